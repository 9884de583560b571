// The settings file's load, save and load again: a file saved unchanged keeps
// every byte, a changed port changes that entry alone, and nothing grows from
// one save to the next.
#include "settings/ini_file.h"

#include <cstdlib>

namespace {
void check(bool holds) {
    if (!holds)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    IniFile ini;
    if (!ini.parse(text))
        return 0;
    check(ini.text() == text);
    const QString port = ini.value("Comport", "1", QString());
    const auto devices = ini.entries("Devices");
    ini.set_value("Comport", "1", port);
    const QByteArray once = ini.text();

    IniFile again;
    check(again.parse(once));
    check(again.value("Comport", "1", "-") == port);
    check(again.entries("Devices") == devices);
    again.set_value("Comport", "1", port);
    check(again.text() == once);

    again.set_value("Comport", "1", "COM12");
    IniFile changed;
    check(changed.parse(again.text()));
    check(changed.value("Comport", "1", "-") == "COM12");
    check(changed.entries("Devices") == devices);
    changed.set_value("Comport", "1", "COM12");
    check(changed.text() == again.text());
    return 0;
}
