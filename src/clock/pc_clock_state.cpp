/*
 * Judges from a kernel clock reading whether the PC clock is synchronised, and puts the verdict
 * into words. system_clock_state takes a fresh reading at each call and passes it to
 * pc_clock_state.
 */
#include "pc_clock_state.h"

#include "language/text_context.h"

namespace {
constexpr int64_t unsynchronised_error_us = 16'000'000;
}

PcClockState pc_clock_state(const KernelClockReading &reading) {
    PcClockState state;
    if (!reading.readable) {
        // The state stays Unknown, with only the reason filled in.
        state.reason = reading.reason;
        return state;
    }
    state.max_error_us = reading.max_error_us;
    state.est_error_us = reading.est_error_us;
    // Either sign is enough to refuse: the flag set, or an error of exactly 16 s or more.
    state.sync = !reading.unsync_flag && reading.max_error_us < unsynchronised_error_us
                     ? PcClockState::Sync::Synchronised
                     : PcClockState::Sync::NotSynchronised;
    return state;
}

PcClockState system_clock_state() {
    return pc_clock_state(read_kernel_clock());
}

QString error_text(int64_t error_us) {
    // From 999.5 ms on, milliseconds would round to "1000 ms".
    if (error_us >= 999'500)
        return ClockText::tr("%1 s").arg(
            QString::number(static_cast<double>(error_us) / 1e6, 'g', 3));
    // Adding 500 rounds to the nearest millisecond: 12,400 us gives 12, and 999,499 us still gives
    // 999.
    return ClockText::tr("%1 ms").arg((error_us + 500) / 1000);
}

QString PcClockState::description() const {
    switch (sync) {
    case Sync::Synchronised:
        return ClockText::tr("PC clock synchronised, maximum error %1")
            .arg(error_text(max_error_us));
    case Sync::NotSynchronised:
        return ClockText::tr("PC clock not synchronised to a time server (maximum error %1)")
            .arg(error_text(max_error_us));
    default:
        return ClockText::tr("PC clock state unknown (%1)").arg(reason);
    }
}
