#pragma once

#include "box_exchange.h"

#include <QString>
#include <cstdint>

#include <vector>

// The time the line takes for each byte. On a serial line at 9600 baud 8N1 a
// byte takes 10 bits, 1.042 ms; the figure used is 4 % below that, for the
// two ends' baud-rate error, so that edges built on it stay sound. A
// pseudo-terminal passes bytes at once, and so may a virtual serial port:
// such a line has no wire time (0). A native port may be either: its wire
// time is not counted on until the time the kernel takes to drain the
// check's first queries shows a real line (drain_decides).
struct LineTiming {
    int64_t byte_us = 0;
    bool drain_decides = false;
    bool has_wire() const { return byte_us > 0; }
};
constexpr int64_t least_byte_us_9600 = 1'000;
constexpr LineTiming wire_9600{least_byte_us_9600};
constexpr LineTiming drain_decides_9600{0, true};

// The line behind a device: a USB serial adapter (its tty sits under a USB
// device in sys_class_tty) passes the bytes over its own UART at the line's
// rate, so the box's line has wire time. A native port (a tty with a device
// of its own that is not virtual: a UART on the board or a card) has it
// where its drain times show it (drain_decides_9600). Anything else, a
// pseudo-terminal or a virtual tty, is taken to have none.
LineTiming line_timing_of_device(const QString &device,
                                 const QString &sys_class_tty = QStringLiteral("/sys/class/tty"));

// How many drain times the decision waits for, and what they show: a line
// with wire time at 9600 baud when the quickest of them took at least four
// of a five-byte query's byte-times (a real UART drains it in about 5.2 ms,
// from its first byte) and no more than three times its whole wire time
// (longer is something else: flow control, a stalled device). A virtual
// port drains at once (0.3 ms here), a pseudo-terminal sooner still; the
// quickest of several is taken so that a PC that was busy during one of them
// cannot make a virtual port look real. Anything between shows nothing
// certain, and the line keeps the wide bounds of one without wire time.
constexpr int drains_needed = 3;
LineTiming line_timing_from_drains(const std::vector<int64_t> &drain_us);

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
