#pragma once

#include "serial_port.h"

#include <QString>
#include <QStringList>

// Why a port will not open, told so that the user can act on it.
enum class PortState { Free, Busy, NoDevice, NoPermission, Failed };

// "free", "busy", "no device", "no permission", "failed".
QString port_state_name(PortState state);

struct PortDiagnosis {
    PortState state = PortState::Failed;
    QString device;
    QString reason; // the system's words
    QString advice; // what to do, one or more sentences
};

// What a failed open means: com_name and settings_path name the COM name and
// the settings file for the advice on a missing device.
PortDiagnosis diagnose_open_failure(const PortHandle &failed, const QString &com_name,
                                    const QString &settings_path);

// Opens the device and closes it again at once: Free, or why not.
PortDiagnosis probe_device(const QString &device, const QString &com_name,
                           const QString &settings_path);

// The programs, as "name (process 123)", that hold the device open or its
// lock file, this process left out.
QStringList device_holders(const QString &device);

// "busy: held by NAME (process N)", the holders as device_holders names them,
// or "busy: held by another program" when none can be named.
QString busy_reason(const QString &device);
