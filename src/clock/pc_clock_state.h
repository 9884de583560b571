#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// What the kernel says of its clock: ntp_adjtime() with no modes set.
struct KernelClockReading {
    bool readable = false;
    QString reason;          // why it could not be read
    bool unsync_flag = true; // STA_UNSYNC
    int64_t max_error_us = 0;
    int64_t est_error_us = 0;
};

// The kernel's answer as ntp_adjtime() gives it: its return value, errno
// when that is -1, and the fields of struct timex that matter here.
struct KernelTimex {
    int result = 0;
    int error_number = 0;
    int64_t status = 0;   // STA_* bits
    int64_t maxerror = 0; // microseconds
    int64_t esterror = 0; // microseconds
};

// Decodes the kernel's answer; the call itself is the only part not tested.
KernelClockReading decode_kernel_clock(const KernelTimex &tx);
KernelClockReading read_kernel_clock();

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
