#pragma once

#include "platform/clock_reading.h"

#include <QString>
#include <cstdint>
#include <functional>

// Whether the PC's time can be trusted: synchronised when the kernel's
// unsynchronised flag is clear and its maximum error is below 16 s (the
// judgement systemd makes).
struct PcClockState {
    enum class Sync { Synchronised, NotSynchronised, Unknown };
    Sync sync = Sync::Unknown;
    int64_t max_error_us = 0;
    int64_t est_error_us = 0;
    QString reason; // for Unknown

    bool known() const { return sync != Sync::Unknown; }
    bool synchronised() const { return sync == Sync::Synchronised; }
    // "PC clock synchronised, maximum error 12 ms", or why not.
    QString description() const;
};

PcClockState pc_clock_state(const KernelClockReading &reading);

// The state of this machine's clock; replaceable so tests can set it.
using ClockStateSource = std::function<PcClockState()>;
PcClockState system_clock_state();

// An error bound as people read it: "12 ms", "16 s".
QString error_text(int64_t error_us);
