#pragma once

#include <QMap>
#include <QString>

// Maps the COM names the window shows onto devices of this system.
// Overrides come from the settings file's "Devices" section; keys are COM names.
using DeviceMap = QMap<QString, QString>;

// The device a COM name stands for: an override if there is one, else the default
// (COM1-4 /dev/ttyS0-3, COM5-12 /dev/ttyUSB0-7, COM13-20 /dev/ttyACM0-7 on Linux;
// the name itself on Windows). Empty when the name maps to nothing.
QString device_for_port(const QString &com_name, const DeviceMap &overrides);

// The number n of a name "COMn" (no leading zero), or 0 if the text is no such name.
int com_number(const QString &com_name);

// The one name a box goes by: a COM name in its canonical spelling (com8 is
// COM8); a device path that the overrides (or, for a name without one, the
// default table) give to a COM name is that name, also through a link to the
// same device; anything else stays as given.
QString canonical_port_name(const QString &name, const DeviceMap &overrides);
