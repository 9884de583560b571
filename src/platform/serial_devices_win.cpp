#include "serial_devices.h"

#include "language/text_context.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <windows.h>

namespace {
// "COM7" or "\\.\COM7": the DOS device name, else an empty text.
QString dos_device_name(const QString &device) {
    static const QRegularExpression pattern(
        QStringLiteral("^(?:\\\\\\\\\\.\\\\)?(COM[1-9][0-9]*)$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(device);
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}
} // namespace

QString default_serial_device(int number) {
    return number > 0 ? QStringLiteral("COM%1").arg(number) : QString();
}

bool serial_device_exists(const QString &device) {
    const QString name = dos_device_name(device);
    if (name.isEmpty())
        return !device.isEmpty() && QFileInfo::exists(device);
    wchar_t target[1024];
    return QueryDosDeviceW(reinterpret_cast<const wchar_t *>(name.utf16()), target, 1024) != 0;
}

// Windows refuses a port that another program has open with "access
// denied": that is a busy port, not a missing permission.
bool serial_device_allows_us(const QString &) {
    return true;
}

QString serial_permission_advice(const QString &device) {
    return SerialText::tr("Windows refused %1 to this user: ask an administrator to check the "
                          "port's driver and its permissions in the Device Manager.")
        .arg(device);
}

// Windows does not tell an ordinary program which process holds a port.
QStringList serial_device_holders(const QString &) {
    return {};
}
