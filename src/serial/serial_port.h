#pragma once

#include "device_map.h"
#include "low_latency.h"
#include "platform/serial_line.h"
#include "query_rate_limit.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// Bound, in milliseconds, of every one-byte read on a port opened from now on.
extern int32_t read_timeout;

// Sees every frame that goes out or comes in: direction '>' sent or '<'
// received, the bytes, and the UTC microsecond of the first byte.
using FrameTracer = std::function<void(char direction, const QByteArray &bytes, int64_t utc_us)>;

// An open serial port, or the invalid handle when opening failed. The owner
// closes it within the event handler that opened it; destruction closes too.
class PortHandle {
public:
    PortHandle();
    PortHandle(SerialLinePtr line, const QString &device, int timeout_ms);
    static PortHandle invalid(const QString &device, const QString &reason,
                              QSerialPort::SerialPortError error = QSerialPort::OpenError);
    PortHandle(PortHandle &&) noexcept;
    PortHandle &operator=(PortHandle &&) noexcept;
    ~PortHandle();

    bool is_valid() const { return line_ != nullptr; }
    SerialLine *line() const { return line_.get(); }
    int timeout_ms() const { return timeout_ms_; }
    const QString &device() const { return device_; }
    // Why opening failed, in the system's words, and the kind of failure.
    const QString &failure() const { return failure_; }
    QSerialPort::SerialPortError open_error() const { return open_error_; }
    void close();

    // The adapter's latency timer (-1: none), and whether low latency was
    // set for this handle; the old flags come back when it closes.
    int latency_timer_ms() const { return latency_timer_ms_; }
    bool low_latency() const { return low_latency_.lowered(); }
    void lower_latency(LowLatency low, int timer_ms) {
        low_latency_ = std::move(low);
        latency_timer_ms_ = timer_ms;
    }

    // Whether the line has been quiet since the port was opened: until then a
    // reply to an earlier exchange may still be on its way.
    bool input_settled() const { return input_settled_; }
    std::chrono::steady_clock::time_point opened_at() const { return opened_at_; }
    void mark_input_settled() {
        input_settled_ = true;
        late_input_expected_ = false;
    }
    // A query's reply did not come in time: it may still come, late, and
    // must not be taken for the next query's. The line is quiet from now on
    // until it shows otherwise.
    void expect_late_input() {
        input_settled_ = false;
        late_input_expected_ = true;
        quiet_from_ = std::chrono::steady_clock::now();
    }
    bool late_input_expected() const { return !input_settled_ && late_input_expected_; }
    std::chrono::steady_clock::time_point quiet_from() const { return quiet_from_; }

    // The queries sent while this port has been open, for a pace that holds
    // over every exchange made through it, whichever sends them.
    QueryRateLimit &query_rate() { return query_rate_; }

    void set_tracer(FrameTracer tracer) { tracer_ = std::move(tracer); }
    void trace(char direction, const QByteArray &bytes, int64_t utc_us) const {
        if (tracer_ && !bytes.isEmpty())
            tracer_(direction, bytes, utc_us);
    }

private:
    SerialLinePtr line_;
    int timeout_ms_ = 0;
    QString device_;
    QString failure_;
    QSerialPort::SerialPortError open_error_ = QSerialPort::NoError;
    FrameTracer tracer_;
    LowLatency low_latency_;
    int latency_timer_ms_ = -1;
    std::chrono::steady_clock::time_point opened_at_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point quiet_from_ = opened_at_;
    bool late_input_expected_ = false;
    bool input_settled_ = false;
    QueryRateLimit query_rate_;
};

// The port name for a number: "COM1".."COM98"; 99 stands for the selected list
// entry, cut after its seventh character.
QString port_name_for_number(int number, const QString &selected_entry);

// Opens a device exclusively at the baud rate and line settings without flow
// control, with reads bounded by timeout_ms. Each setting is checked: a device
// that refuses one is closed again. Never throws; failure gives the invalid
// handle with the device's reason.
PortHandle open_device(const QString &device, int baud, int timeout_ms,
                       const LineSettings &line = {});

// Reads one byte into place within the handle's time-out: 1, or 0 with place
// left as it was.
int read_byte(PortHandle &handle, uint8_t &place);

// Hands one byte to the port and waits until it has gone to the device; false
// when the device failed (an adapter pulled out, for one).
bool write_byte(PortHandle &handle, uint8_t byte);

// The port's last error in the system's words, or an empty text.
QString port_error(const PortHandle &handle);

// Waits until the kernel has sent everything handed to the port (tcdrain):
// on a real UART until the bytes have left it. False where the port cannot
// tell.
bool drain_output(PortHandle &handle);

// Throws away whatever the port has received and not yet been read.
void discard_input(PortHandle &handle);

// Whether bytes came that nobody has read yet; leaves them where they are.
bool input_waiting(PortHandle &handle);

// Throws away what comes in until nothing has come for quiet_ms since the
// port was opened (or a reply was last waited for in vain) or the last byte
// came, for at most longest_ms: a late reply to the exchange before this one,
// still on its way when this one began, is not then taken for the answer to
// its first query. True when something came and was thrown away.
bool settle_input(PortHandle &handle, int quiet_ms, int longest_ms = 1000);
