#pragma once
// What the system says of its own clock. On Linux the kernel's state from
// ntp_adjtime() with no modes set; on Windows the time service's status
// (w32tm /query /status). Both come to the same reading, which the clock
// room judges.

#include <QString>
#include <cstdint>

struct KernelClockReading {
    bool readable = false;
    QString reason;          // why it could not be read
    bool unsync_flag = true; // STA_UNSYNC, or the time service's "not synchronised"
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

// Decodes what "w32tm /query /status" printed and how it ended (its exit
// code). Its labels are in the system's language, so the values are taken by
// their place: the leap indicator first, the stratum second, the root delay
// fourth and the root dispersion fifth. Synchronised needs a leap indicator
// other than 3, a stratum from 1 to 15 and both roots read; the maximum error
// is the root dispersion and half the root delay (the root distance).
KernelClockReading decode_time_service_status(const QString &output, int exit_code);

// The reading of this machine's clock.
KernelClockReading read_kernel_clock();
