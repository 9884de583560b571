/*
 * Asks the kernel for its clock state and passes the plain numbers to decode_kernel_clock().
 */
#include "clock_reading.h"

#include <cerrno>
#include <sys/timex.h>

static_assert(STA_UNSYNC == 0x0040, "the decoding's status bit is the kernel's");

KernelClockReading read_kernel_clock() {
    timex tx{};
    tx.modes = 0;
    KernelTimex answer;
    answer.result = ntp_adjtime(&tx);
    // Taken straight after the call, before another can overwrite it; the decoder uses it only
    // when result is -1.
    answer.error_number = errno;
    answer.status = tx.status;
    answer.maxerror = tx.maxerror;
    answer.esterror = tx.esterror;
    return decode_kernel_clock(answer);
}
