#pragma once

#include "drift_fit.h"

#include <QString>
#include <cstdint>
#include <optional>

// The offset at which a box is due to be set, unless told otherwise.
constexpr int64_t default_max_offset_us = 500'000;

// When a box's offset will reach the limit at which it is due to be set,
// from its drift: the UTC microsecond, or why that cannot be said.
struct NextSet {
    std::optional<int64_t> due_us;
    QString missing; // "drift not known yet", "drift too small to tell"
};

// From an offset at a time and a drift (ppm, microseconds gained a second)
// with its uncertainty. A drift that may be zero, or one that takes longer
// than a century, gives no time; an offset already at the limit is due now.
NextSet next_set_due(double offset_us, int64_t at_us, double drift_ppm,
                     double drift_uncertainty_ppm, int64_t max_offset_us);

// From the box's drift line, whose offset at at_us is where it starts.
NextSet next_set_due(const std::optional<DriftLine> &line, int64_t at_us, int64_t max_offset_us);

// "next set due in about 3 d 4 h", "next set due now", seen from now_us.
QString next_set_text(int64_t due_us, int64_t now_us);
