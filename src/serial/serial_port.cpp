#include "serial_port.h"

#include "language/text_context.h"

#include <QFileInfo>
#include <QSerialPort>

int32_t read_timeout = 0;

namespace {
constexpr int write_wait_ms = 1000;
}

PortHandle::PortHandle() = default;

PortHandle::PortHandle(std::unique_ptr<QSerialPort> port, int timeout_ms)
    : port_(std::move(port)), timeout_ms_(timeout_ms), device_(port_->portName()) {}

PortHandle PortHandle::invalid(const QString &device, const QString &reason,
                               QSerialPort::SerialPortError error) {
    PortHandle handle;
    handle.device_ = device;
    handle.failure_ = reason;
    handle.open_error_ = error;
    return handle;
}

PortHandle::PortHandle(PortHandle &&) noexcept = default;
PortHandle &PortHandle::operator=(PortHandle &&) noexcept = default;

PortHandle::~PortHandle() {
    close();
}

void PortHandle::close() {
    low_latency_.restore();
    if (port_) {
        port_->close();
        port_.reset();
    }
}

QString port_name_for_number(int number, const QString &selected_entry) {
    if (number == 99)
        return selected_entry.left(7);
    return QStringLiteral("COM%1").arg(number);
}

namespace {
// Applies one line setting; false, with the port's reason, when it is refused.
bool apply(QSerialPort &port, bool accepted, const char *setting, QString &reason) {
    if (accepted)
        return true;
    reason = SerialText::tr("The device refused %1: %2")
                 .arg(SerialText::tr(setting), port.errorString());
    return false;
}
} // namespace

PortHandle open_device(const QString &device, int baud, int timeout_ms, const LineSettings &line) {
    if (device.isEmpty())
        return PortHandle::invalid(device, SerialText::tr("No device is mapped to this port"),
                                   QSerialPort::DeviceNotFoundError);
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(device);
    if (!port->open(QIODevice::ReadWrite))
        return PortHandle::invalid(device, port->errorString(), port->error());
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
        port->close();
        return PortHandle::invalid(device, reason);
    }
    const int fd = static_cast<int>(port->handle());
    PortHandle handle(std::move(port), timeout_ms);
    handle.lower_latency(LowLatency(fd, system_serial_flags()), latency_timer_ms(device));
    return handle;
}

int read_byte(PortHandle &handle, uint8_t &place) {
    QSerialPort *port = handle.port();
    if (!port)
        return 0;
    if (port->bytesAvailable() == 0 && !port->waitForReadyRead(handle.timeout_ms())) {
        // A byte that did not come is the answer here, not a fault of the
        // port: the time-out is consumed, so later transfers are judged afresh.
        if (port->error() == QSerialPort::TimeoutError)
            port->clearError();
        return 0;
    }
    char byte = 0;
    if (port->read(&byte, 1) != 1)
        return 0;
    place = static_cast<uint8_t>(byte);
    return 1;
}

bool write_byte(PortHandle &handle, uint8_t byte) {
    QSerialPort *port = handle.port();
    if (!port)
        return false;
    const char c = static_cast<char>(byte);
    // Judged by this write alone: an error left from an earlier transfer says
    // nothing about this byte.
    return port->write(&c, 1) == 1 && port->waitForBytesWritten(write_wait_ms);
}

QString port_error(const PortHandle &handle) {
    QSerialPort *port = handle.port();
    if (!port)
        return handle.failure();
    // A device that is gone answers every call with some unrelated errno
    // ("Inappropriate ioctl for device"); say what happened instead.
    if (port->error() == QSerialPort::ResourceError || !QFileInfo::exists(handle.device()))
        return SerialText::tr("the device %1 went away (the adapter was unplugged or lost power)")
            .arg(handle.device());
    return port->error() == QSerialPort::NoError ? QString() : port->errorString();
}

void discard_input(PortHandle &handle) {
    QSerialPort *port = handle.port();
    if (!port)
        return;
    port->clear(QSerialPort::Input);
    port->readAll();
}

void settle_input(PortHandle &handle, int quiet_ms, int longest_ms) {
    using clock = std::chrono::steady_clock;
    handle.mark_input_settled();
    QSerialPort *port = handle.port();
    if (!port)
        return;
    const clock::time_point give_up = clock::now() + std::chrono::milliseconds(longest_ms);
    clock::time_point quiet_since = handle.opened_at();
    for (;;) {
        // What is already there, in the driver or in the port's buffer.
        if (port->bytesAvailable() > 0 || port->waitForReadyRead(0)) {
            discard_input(handle);
            quiet_since = clock::now();
        }
        const clock::time_point until =
            std::min(quiet_since + std::chrono::milliseconds(quiet_ms), give_up);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
        if (left <= 0 || !port->waitForReadyRead(int(left)))
            break;
    }
    discard_input(handle);
    if (port->error() == QSerialPort::TimeoutError)
        port->clearError();
}
