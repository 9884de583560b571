#pragma once

#include "box_exchange.h"

#include <QString>
#include <cstdint>

// The time the line takes for each byte. On a serial line at 9600 baud 8N1 a
// byte takes 10 bits, 1.042 ms; the figure used is 4 % below that, for the
// two ends' baud-rate error, so that edges built on it stay sound. A
// pseudo-terminal passes bytes at once, and so may a virtual serial port:
// such a line has no wire time (0).
struct LineTiming {
    int64_t byte_us = 0;
    bool has_wire() const { return byte_us > 0; }
};
constexpr int64_t least_byte_us_9600 = 1'000;
constexpr LineTiming wire_9600{least_byte_us_9600};

// The line behind a device: a USB serial adapter (its tty sits under a USB
// device in sys_class_tty) passes the bytes over its own UART at the line's
// rate, so the box's line has wire time. Anything else, a pseudo-terminal or
// a serial port that may be virtual, is taken to have none.
LineTiming line_timing_of_device(const QString &device,
                                 const QString &sys_class_tty = QStringLiteral("/sys/class/tty"));

// When the box can have read its clock for one exchange. Earliest: once the
// query's bytes have crossed the line, five byte-times after the first was
// handed over, one after the last. Latest: a reply's first byte (its STX)
// carries no time and may go out before the box reads its clock, but the
// k-th byte after it cannot reach the PC sooner than k byte-times after the
// box had its time; without wire time, the first byte's arrival. Empty (latest
// before earliest) when the replies came sooner than the line allows.
struct ReadWindow {
    int64_t earliest_us = 0, latest_us = 0;
    bool empty() const { return latest_us < earliest_us; }
};
ReadWindow clock_read_window(const QueryTiming &timing, const LineTiming &line);
