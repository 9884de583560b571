#pragma once
// A serial line as the platform opens, reads and writes it. On
// Linux through Qt's serial port class, on Windows through the Win32
// communications calls.

#include <QSerialPort>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

// The frame format of the line; the box wants 8N1.
struct LineSettings {
    QSerialPort::DataBits data_bits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stop_bits = QSerialPort::OneStop;
};

// An open line; what it holds is the platform's own.
class SerialLine;
struct SerialLineCloser {
    void operator()(SerialLine *line) const;
};
using SerialLinePtr = std::unique_ptr<SerialLine, SerialLineCloser>;

struct SerialOpening {
    SerialLinePtr line; // empty when opening failed
    QString name;       // the port's name as the platform gives it
    QString reason;     // why it failed, in the system's words
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    int descriptor = -1; // a terminal's file descriptor where there is one
};

// Opens a device exclusively at the baud rate and line settings without flow
// control. Each setting is checked: a device that refuses one is closed again.
SerialOpening open_serial_line(const QString &device, int baud, const LineSettings &line);

// Reads one byte within timeout_ms: 1, or 0 with place left as it was.
int serial_read_byte(SerialLine &line, int timeout_ms, uint8_t &place);

// Hands one byte to the device and waits until it has gone to it; false when
// the device failed.
bool serial_write_byte(SerialLine &line, uint8_t byte);

// The line's last error in the system's words, or an empty text; a device
// that went away is told as such.
QString serial_line_error(const SerialLine &line, const QString &device);

// Whether the line has received bytes not yet read; leaves them there.
bool serial_input_waiting(SerialLine &line);

// Throws away whatever the line has received and not yet been read.
void serial_discard_input(SerialLine &line);

// Waits until everything handed to the line has been sent (on Linux tcdrain:
// on a real UART until the bytes have left it); false where the platform
// cannot tell.
bool serial_drain_output(SerialLine &line);

// Throws away what comes in until nothing has come for quiet_ms since
// quiet_since or the last byte, for at most longest_ms; true when something
// came and was thrown away.
bool serial_settle_input(SerialLine &line, std::chrono::steady_clock::time_point quiet_since,
                         int quiet_ms, int longest_ms);
