/*
 * Extrapolates a drifting offset in a straight line to its limit and words the answer. The
 * overload taking a line answers for a missing one itself, otherwise evaluates it at at_us and
 * hands over to the numeric one.
 */
#include "next_set.h"

#include "clock/duration_text.h"
#include "language/text_context.h"

#include <cmath>

namespace {
constexpr double century_s = 100.0 * 365.25 * 86400.0;
}

NextSet next_set_due(double offset_us, int64_t at_us, double drift_ppm,
                     double drift_uncertainty_ppm, int64_t max_offset_us) {
    NextSet next;
    const double limit = double(max_offset_us);
    if (std::fabs(offset_us) >= limit) {
        next.due_us = at_us;
        return next;
    }
    // Negated so that a NaN drift stops here too, as does a zero drift with zero uncertainty,
    // which would otherwise divide by zero below.
    if (!(std::fabs(drift_ppm) > drift_uncertainty_ppm)) {
        next.missing = TimekeepingText::tr("drift too small to tell");
        return next;
    }
    // The drift in ppm is microseconds gained a second: the offset moves
    // towards the limit on the side it drifts to.
    const double target = drift_ppm > 0 ? limit : -limit;
    // Both parts have the same sign, so the time is positive: 100000 us at -0.8 ppm gives -600000
    // / -0.8 = 750000 s.
    const double seconds = (target - offset_us) / drift_ppm;
    if (seconds > century_s) {
        next.missing = TimekeepingText::tr("drift too small to tell");
        return next;
    }
    // The century cap keeps the product near 3.2e15 at most, well inside int64_t.
    next.due_us = at_us + int64_t(std::llround(seconds * 1e6));
    return next;
}

NextSet next_set_due(const std::optional<DriftLine> &line, int64_t at_us, int64_t max_offset_us) {
    if (!line)
        return NextSet{std::nullopt, TimekeepingText::tr("drift not known yet")};
    return next_set_due(line->offset_at(at_us), at_us, line->drift_ppm, line->drift_uncertainty_ppm,
                        max_offset_us);
}

QString next_set_text(int64_t due_us, int64_t now_us) {
    // A due time already past gives a negative difference and lands here too.
    if (due_us - now_us < 60'000'000)
        return TimekeepingText::tr("next set due now");
    return TimekeepingText::tr("next set due in about %1").arg(duration_text(due_us - now_us));
}
