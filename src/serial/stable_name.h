#pragma once

#include <QString>

// Where the system keeps stable names for USB serial adapters: links named
// after the adapter's maker, model and serial number.
inline const QString serial_by_id_dir = QStringLiteral("/dev/serial/by-id");

// The stable name (a link in by_id_dir) of the device, or an empty text.
QString stable_device_name(const QString &device, const QString &by_id_dir = serial_by_id_dir);

// The maker, model and serial number in a by-id name such as
// usb-FTDI_FT232R_USB_UART_A12345-if00-port0; empty parts where it says none.
struct AdapterName {
    QString make, model, serial;
    bool known() const { return !make.isEmpty(); }
};
AdapterName adapter_from_by_id(const QString &by_id_path);
