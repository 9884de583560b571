#pragma once

#include "clock/utc_clock.h"
#include "serial/serial_port.h"
#include "set_frame.h"

#include <atomic>

// The setting frame that names the UTC second beginning at second_ms.
SetFrameResult set_frame_for_second(qint64 second_ms, int clock_mode_index, int interval_minutes);

// A wait that has passed its second by more than this aims at the next one.
constexpr int re_aim_after_ms = 5;
// The wait sleeps until this long before the second, then naps in short
// steps until its last millisecond, which it spends watching the clock.
constexpr int sleep_lead_ms = 15;
constexpr int nap_us = 200;

struct TimedWrite {
    bool sent = false;
    bool cancelled = false;
    qint64 named_second_ms = 0;
    QByteArray frame;
    QString problem; // why the frame did not get out
};

// Sends the frame of the next whole UTC second of clock on that second, the
// way hwclock sets a clock: sleep until just before it, then watch the clock.
// The naps keep a busy machine from taking the core away just then: a thread
// that spins uses up its share, one that wakes from a nap runs at once.
// If the wait overran its second (the machine was busy), the frame names the
// second that is starting when it goes out, never one that has passed.
TimedWrite write_on_next_second(PortHandle &handle, const UtcClock &clock, int clock_mode_index,
                                int interval_minutes, const std::atomic<bool> &cancel);
