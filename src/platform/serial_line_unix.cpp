#include "serial_line.h"

#include "language/text_context.h"

#include <QFileInfo>
#include <termios.h>

namespace {
constexpr int write_wait_ms = 1000;

// Applies one line setting; false, with the port's reason, when it is refused.
bool apply(QSerialPort &port, bool accepted, const char *setting, QString &reason) {
    if (accepted)
        return true;
    reason = SerialText::tr("The device refused %1: %2")
                 .arg(SerialText::tr(setting), port.errorString());
    return false;
}
} // namespace

class SerialLine : public QSerialPort {};

void SerialLineCloser::operator()(SerialLine *line) const {
    line->close();
    delete line;
}

SerialOpening open_serial_line(const QString &device, int baud, const LineSettings &line) {
    SerialOpening opening;
    SerialLinePtr port(new SerialLine);
    port->setPortName(device);
    if (!port->open(QIODevice::ReadWrite)) {
        opening.reason = port->errorString();
        opening.error = port->error();
        return opening;
    }
    QSerialPort &p = *port;
    QString reason;
    const bool set =
        apply(p, p.setBaudRate(baud), QT_TRANSLATE_NOOP("Serial", "the baud rate"), reason) &&
        apply(p, p.setDataBits(line.data_bits), QT_TRANSLATE_NOOP("Serial", "the data bits"),
              reason) &&
        apply(p, p.setParity(line.parity), QT_TRANSLATE_NOOP("Serial", "the parity"), reason) &&
        apply(p, p.setStopBits(line.stop_bits), QT_TRANSLATE_NOOP("Serial", "the stop bits"),
              reason) &&
        apply(p, p.setFlowControl(QSerialPort::NoFlowControl),
              QT_TRANSLATE_NOOP("Serial", "no flow control"), reason);
    if (!set) {
        opening.reason = reason;
        opening.error = QSerialPort::OpenError;
        return opening;
    }
    opening.descriptor = static_cast<int>(port->handle());
    opening.name = port->portName();
    opening.line = std::move(port);
    return opening;
}

int serial_read_byte(SerialLine &port, int timeout_ms, uint8_t &place) {
    if (port.bytesAvailable() == 0 && !port.waitForReadyRead(timeout_ms)) {
        // A byte that did not come is the answer here, not a fault of the
        // port: the time-out is consumed, so later transfers are judged afresh.
        if (port.error() == QSerialPort::TimeoutError)
            port.clearError();
        return 0;
    }
    char byte = 0;
    if (port.read(&byte, 1) != 1)
        return 0;
    place = static_cast<uint8_t>(byte);
    return 1;
}

bool serial_write_byte(SerialLine &port, uint8_t byte) {
    const char c = static_cast<char>(byte);
    // Judged by this write alone: an error left from an earlier transfer says
    // nothing about this byte.
    return port.write(&c, 1) == 1 && port.waitForBytesWritten(write_wait_ms);
}

QString serial_line_error(const SerialLine &port, const QString &device) {
    // A device that is gone answers every call with some unrelated errno
    // ("Inappropriate ioctl for device"); say what happened instead.
    if (port.error() == QSerialPort::ResourceError || !QFileInfo::exists(device))
        return SerialText::tr("the device %1 went away (the adapter was unplugged or lost power)")
            .arg(device);
    return port.error() == QSerialPort::NoError ? QString() : port.errorString();
}

bool serial_input_waiting(SerialLine &port) {
    const bool waiting = port.bytesAvailable() > 0 || port.waitForReadyRead(0);
    if (port.error() == QSerialPort::TimeoutError)
        port.clearError();
    return waiting;
}

void serial_discard_input(SerialLine &port) {
    port.clear(QSerialPort::Input);
    port.readAll();
}

bool serial_drain_output(SerialLine &port) {
    return port.handle() >= 0 && ::tcdrain(port.handle()) == 0;
}

bool serial_settle_input(SerialLine &port, std::chrono::steady_clock::time_point quiet_since,
                         int quiet_ms, int longest_ms) {
    using clock = std::chrono::steady_clock;
    const clock::time_point give_up = clock::now() + std::chrono::milliseconds(longest_ms);
    bool came = false;
    for (;;) {
        // What is already there, in the driver or in the port's buffer.
        if (port.bytesAvailable() > 0 || port.waitForReadyRead(0)) {
            serial_discard_input(port);
            quiet_since = clock::now();
            came = true;
        }
        const clock::time_point until =
            std::min(quiet_since + std::chrono::milliseconds(quiet_ms), give_up);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
        if (left <= 0 || !port.waitForReadyRead(int(left)))
            break;
    }
    came = came || port.bytesAvailable() > 0;
    serial_discard_input(port);
    if (port.error() == QSerialPort::TimeoutError)
        port.clearError();
    return came;
}
