/*
 * Translates between COM names and device paths, in both directions. device_for_port goes from
 * name to device, canonical_port_name from either to the one name used; both rely on com_number
 * and try the overrides before the default table.
 */
#include "device_map.h"

#include "platform/serial_devices.h"

#include <QFileInfo>
#include <QRegularExpression>

int com_number(const QString &com_name) {
    // Names match without regard to case, as Windows does: com5 is COM5.
    static const QRegularExpression pattern(QStringLiteral("^COM([1-9][0-9]*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(com_name);
    // A number too large for an int also gives 0, because toInt fails on it.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString device_for_port(const QString &com_name, const DeviceMap &overrides) {
    // The lookup is exact, so override keys are found only when spelt in upper case.
    const auto it = overrides.constFind(com_name.toUpper());
    if (it != overrides.constEnd() && !it.value().isEmpty())
        return it.value();
    return default_serial_device(com_number(com_name));
}

namespace {

// Whether two device paths name the same device: the same text, or links
// that end at the same file.
bool same_device(const QString &a, const QString &b) {
    if (a == b)
        return true;
    const QString real_a = QFileInfo(a).canonicalFilePath();
    // A path that does not exist resolves to empty text; without this test two missing devices
    // would count as the same.
    return !real_a.isEmpty() && real_a == QFileInfo(b).canonicalFilePath();
}

} // namespace

QString canonical_port_name(const QString &name, const DeviceMap &overrides) {
    if (const int number = com_number(name); number > 0)
        return QStringLiteral("COM%1").arg(number);
    if (!name.contains(u'/'))
        return name;
    // Keys are walked in text order, so if COM10 and COM2 both map to this device, COM10 is
    // returned.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        if (com_number(it.key()) > 0 && !it.value().isEmpty() && same_device(name, it.value()))
            return QStringLiteral("COM%1").arg(com_number(it.key()));
    for (int number = 1; number <= 20; ++number) {
        const QString com = QStringLiteral("COM%1").arg(number);
        const QString device = default_serial_device(number);
        if (!overrides.contains(com) && !device.isEmpty() && same_device(name, device))
            return com;
    }
    return name;
}
