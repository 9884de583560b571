#pragma once

#include "device_map.h"

#include <QString>
#include <cstdint>
#include <memory>

class QSerialPort;

// Bound, in milliseconds, of every one-byte read on a port opened from now on.
extern int32_t read_timeout;

// An open serial port, or the invalid handle when opening failed. The owner
// closes it within the event handler that opened it; destruction closes too.
class PortHandle {
public:
    PortHandle();
    PortHandle(std::unique_ptr<QSerialPort> port, int timeout_ms);
    static PortHandle invalid(const QString &device, const QString &reason);
    PortHandle(PortHandle &&) noexcept;
    PortHandle &operator=(PortHandle &&) noexcept;
    ~PortHandle();

    bool is_valid() const { return port_ != nullptr; }
    QSerialPort *port() const { return port_.get(); }
    int timeout_ms() const { return timeout_ms_; }
    const QString &device() const { return device_; }
    // Why opening failed, in the system's words.
    const QString &failure() const { return failure_; }
    void close();

private:
    std::unique_ptr<QSerialPort> port_;
    int timeout_ms_ = 0;
    QString device_;
    QString failure_;
};

// The port name for a number: "COM1".."COM98"; 99 stands for the selected list
// entry, cut after its seventh character.
QString port_name_for_number(int number, const QString &selected_entry);

// Opens a device exclusively at baud 8N1 without flow control, with reads
// bounded by timeout_ms. Never throws; failure gives the invalid handle.
PortHandle open_device(const QString &device, int baud, int timeout_ms);

// Reads one byte into place within the handle's time-out: 1, or 0 with place
// left as it was.
int read_byte(PortHandle &handle, uint8_t &place);

// Hands one byte to the port and waits until it has gone to the device.
void write_byte(PortHandle &handle, uint8_t byte);

// Throws away whatever the port has received and not yet been read.
void discard_input(PortHandle &handle);
