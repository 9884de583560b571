/*
 * Explains why a port could not be opened, as a state, a reason and advice for the user.
 * probe_device tries the open itself and hands a failed handle to diagnose_open_failure, which
 * tests for a missing device first, then for missing permission, then for a busy port; what
 * remains is a plain failure. The order matters, because the later tests assume that the earlier
 * ones did not match.
 */
#include "port_diagnosis.h"
#include "device_map.h"
#include "language/text_context.h"
#include "platform/serial_devices.h"

#include <QDir>

QString port_state_name(PortState state) {
    switch (state) {
    case PortState::Free:
        return QStringLiteral("free");
    case PortState::Busy:
        return QStringLiteral("busy");
    case PortState::NoDevice:
        return QStringLiteral("no device");
    case PortState::NoPermission:
        return QStringLiteral("no permission");
    default:
        return QStringLiteral("failed");
    }
}

QStringList device_holders(const QString &device) {
    return serial_device_holders(device);
}

QString busy_reason(const QString &device) {
    const QStringList holders = device_holders(device);
    // The list of holders can be empty although the port is busy, so the text then names no
    // program.
    return holders.isEmpty()
               ? SerialText::tr("busy: held by another program")
               : SerialText::tr("busy: held by %1").arg(holders.join(QStringLiteral(", ")));
}

PortDiagnosis diagnose_open_failure(const PortHandle &failed, const QString &com_name,
                                    const QString &settings_path) {
    PortDiagnosis d;
    d.device = failed.device();
    // The system's own words stay as the reason in each state but Busy, which replaces them below.
    d.reason = failed.failure();
    const bool exists = serial_device_exists(d.device);
    // Either sign is enough: a device that is gone by now counts as missing whatever error the
    // open reported.
    if (failed.open_error() == QSerialPort::DeviceNotFoundError || !exists) {
        d.state = PortState::NoDevice;
        const QString where = settings_path.isEmpty() ? SerialText::tr("the settings file")
                                                      : QDir::toNativeSeparators(settings_path);
        // Only a COM name can be mapped; a device path given as it is cannot.
        if (d.device.isEmpty())
            d.advice = SerialText::tr("%1 has no device. Map it to one in the [Devices] section "
                                      "of %2.")
                           .arg(com_name, where);
        else if (com_number(com_name) == 0)
            d.advice = SerialText::tr("The device %1 does not exist: the adapter may be "
                                      "unplugged.")
                           .arg(d.device);
        else
            d.advice = SerialText::tr("The device %1 does not exist: the adapter may be "
                                      "unplugged, or %2 may need an entry in the [Devices] "
                                      "section of %3.")
                           .arg(d.device, com_name, where);
        return d;
    }
    // Qt reports PermissionError both for denied access and for a port that another process holds,
    // so the device's access rights tell the two apart. If we are allowed to use it, the port must
    // be busy.
    if (failed.open_error() == QSerialPort::PermissionError && !serial_device_allows_us(d.device)) {
        d.state = PortState::NoPermission;
        d.advice = serial_permission_advice(d.device);
        return d;
    }
    if (failed.open_error() == QSerialPort::PermissionError) {
        // Called busy whatever the system's words were ("Permission error
        // while locking the device"); those follow for who wants them.
        d.state = PortState::Busy;
        d.reason = busy_reason(d.device);
        d.advice = SerialText::tr("Close it, or choose another port");
        if (!failed.failure().isEmpty())
            d.advice += SerialText::tr(" (the system said: %1)").arg(failed.failure());
        d.advice += u'.';
        return d;
    }
    // Reached by errors other than a missing device or PermissionError; the reason is kept and the
    // advice stays empty.
    d.state = PortState::Failed;
    return d;
}

PortDiagnosis probe_device(const QString &device, const QString &com_name,
                           const QString &settings_path) {
    PortHandle handle = open_device(device, 9600, 100);
    if (!handle.is_valid())
        return diagnose_open_failure(handle, com_name, settings_path);
    // Closed before the result is returned, so that a port reported as free is not still held by
    // this probe.
    handle.close();
    PortDiagnosis d;
    d.state = PortState::Free;
    d.device = device;
    return d;
}
