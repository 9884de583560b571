#pragma once
// The serial devices of this system: which device a COM number stands for by
// default, whether a device is there and may be used, and who holds it.

#include <QString>
#include <QStringList>

// The device COMn stands for when no override names one: on Linux COM1-4
// /dev/ttyS0-3, COM5-12 /dev/ttyUSB0-7, COM13-20 /dev/ttyACM0-7; on Windows
// the name itself. Empty when the number maps to nothing.
QString default_serial_device(int number);

// Whether the device exists at all (a missing adapter, a wrong mapping).
bool serial_device_exists(const QString &device);

// Whether this user may read and write the device, as far as the system says
// before it is opened.
bool serial_device_allows_us(const QString &device);

// What to do about a device this user may not open, in one or more sentences.
QString serial_permission_advice(const QString &device);

// The programs, as "name (process 123)", that hold the device open or its
// lock file, this process left out; empty where the system does not tell.
QStringList serial_device_holders(const QString &device);
