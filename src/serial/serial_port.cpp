/*
 * Opens a serial line and wraps it in a PortHandle, which the byte, drain and settle functions
 * then work through. Opening failures travel as a handle without a line that carries the reason
 * and error kind, so nothing is thrown here. The helpers test for that null line first and answer
 * 0, false or the stored failure.
 */
#include "serial_port.h"

#include "language/text_context.h"

int32_t read_timeout = 0;

PortHandle::PortHandle() = default;

PortHandle::PortHandle(SerialLinePtr line, const QString &device, int timeout_ms)
    : line_(std::move(line)), timeout_ms_(timeout_ms), device_(device) {}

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

// Flags go back first, while the line whose descriptor low_latency_ was built from still exists.
// Afterwards the handle counts as invalid.
void PortHandle::close() {
    low_latency_.restore();
    line_.reset();
}

// Number 12 gives "COM12"; no range is checked, so 0 gives "COM0". An entry shorter than seven
// characters comes back whole for 99.
QString port_name_for_number(int number, const QString &selected_entry) {
    if (number == 99)
        return selected_entry.left(7);
    return QStringLiteral("COM%1").arg(number);
}

PortHandle open_device(const QString &device, int baud, int timeout_ms, const LineSettings &line) {
    if (device.isEmpty())
        return PortHandle::invalid(device, SerialText::tr("No device is mapped to this port"),
                                   QSerialPort::DeviceNotFoundError);
    SerialOpening opening = open_serial_line(device, baud, line);
    if (!opening.line)
        return PortHandle::invalid(device, opening.reason, opening.error);
    PortHandle handle(std::move(opening.line), opening.name, timeout_ms);
    handle.lower_latency(LowLatency(opening.descriptor, system_serial_flags()),
                         latency_timer_ms(device));
    return handle;
}

// A time-out and a handle without a line both give 0; is_valid() tells them apart.
int read_byte(PortHandle &handle, uint8_t &place) {
    SerialLine *line = handle.line();
    return line ? serial_read_byte(*line, handle.timeout_ms(), place) : 0;
}

bool write_byte(PortHandle &handle, uint8_t byte) {
    SerialLine *line = handle.line();
    return line && serial_write_byte(*line, byte);
}

QString port_error(const PortHandle &handle) {
    const SerialLine *line = handle.line();
    return line ? serial_line_error(*line, handle.device()) : handle.failure();
}

bool drain_output(PortHandle &handle) {
    SerialLine *line = handle.line();
    return line && serial_drain_output(*line);
}

void discard_input(PortHandle &handle) {
    if (SerialLine *line = handle.line())
        serial_discard_input(*line);
}

bool input_waiting(PortHandle &handle) {
    SerialLine *line = handle.line();
    return line && serial_input_waiting(*line);
}

bool settle_input(PortHandle &handle, int quiet_ms, int longest_ms) {
    // Marked before the wait, so it holds even if longest_ms runs out. quiet_from() stays
    // unchanged, so quiet time already passed still counts.
    handle.mark_input_settled();
    SerialLine *line = handle.line();
    return line && serial_settle_input(*line, handle.quiet_from(), quiet_ms, longest_ms);
}
