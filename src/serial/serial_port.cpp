#include "serial_port.h"

#include <QSerialPort>

int32_t read_timeout = 0;

namespace {
constexpr int write_wait_ms = 1000;
}

PortHandle::PortHandle() = default;

PortHandle::PortHandle(std::unique_ptr<QSerialPort> port, int timeout_ms)
    : port_(std::move(port)), timeout_ms_(timeout_ms), device_(port_->portName()) {}

PortHandle PortHandle::invalid(const QString &device, const QString &reason) {
    PortHandle handle;
    handle.device_ = device;
    handle.failure_ = reason;
    return handle;
}

PortHandle::PortHandle(PortHandle &&) noexcept = default;
PortHandle &PortHandle::operator=(PortHandle &&) noexcept = default;

PortHandle::~PortHandle() {
    close();
}

void PortHandle::close() {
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

PortHandle open_device(const QString &device, int baud, int timeout_ms) {
    if (device.isEmpty())
        return PortHandle::invalid(device, QStringLiteral("No device is mapped to this port"));
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(device);
    if (!port->open(QIODevice::ReadWrite))
        return PortHandle::invalid(device, port->errorString());
    port->setBaudRate(baud);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    return PortHandle(std::move(port), timeout_ms);
}

int read_byte(PortHandle &handle, uint8_t &place) {
    QSerialPort *port = handle.port();
    if (!port)
        return 0;
    if (port->bytesAvailable() == 0 && !port->waitForReadyRead(handle.timeout_ms()))
        return 0;
    char byte = 0;
    if (port->read(&byte, 1) != 1)
        return 0;
    place = static_cast<uint8_t>(byte);
    return 1;
}

void write_byte(PortHandle &handle, uint8_t byte) {
    QSerialPort *port = handle.port();
    if (!port)
        return;
    const char c = static_cast<char>(byte);
    port->write(&c, 1);
    port->waitForBytesWritten(write_wait_ms);
}

void discard_input(PortHandle &handle) {
    QSerialPort *port = handle.port();
    if (!port)
        return;
    port->clear(QSerialPort::Input);
    port->readAll();
}
