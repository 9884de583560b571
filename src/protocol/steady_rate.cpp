#include "steady_rate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int64_t second_us = 1'000'000;
// The rates are tried this far apart; between two of them the bounds can
// reach further by the span of the reads times this, which the result allows.
constexpr double rate_step_ppm = 1.0;
constexpr int64_t step_slack_us = 10;
} // namespace

// For a rate r the offset at T lies, after a read in [e, l] of second S,
// within [S - l + r(T - l), S + 1 s - e + r(T - e)) (the clock read at t shows
// t + c(T) + r(t - T)); the reads agree where those ranges overlap.
SteadyFit fit_steady_rate(const std::vector<ClockRead> &reads, int64_t at_us, double lowest_ppm,
                          double highest_ppm) {
    SteadyFit fit;
    if (reads.empty())
        return fit;
    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
    const int first_step = int(std::floor(lowest_ppm / rate_step_ppm));
    const int last_step = int(std::ceil(highest_ppm / rate_step_ppm));
    for (int k = first_step; k <= last_step; ++k) {
        const double rate = k * rate_step_ppm * 1e-6;
        double lo = std::numeric_limits<double>::lowest();
        double hi = std::numeric_limits<double>::max();
        for (const ClockRead &read : reads) {
            lo = std::max(lo, double(read.box_second_us - read.latest_us) +
                                  rate * double(at_us - read.latest_us));
            hi = std::min(hi, double(read.box_second_us + second_us - read.earliest_us) +
                                  rate * double(at_us - read.earliest_us));
        }
        if (lo >= hi)
            continue;
        if (!fit.found)
            fit.lowest_ppm = k * rate_step_ppm;
        fit.highest_ppm = k * rate_step_ppm;
        fit.found = true;
        lowest = std::min(lowest, lo);
        highest = std::max(highest, hi);
    }
    if (!fit.found)
        return fit;
    fit.lo_us = int64_t(std::floor(lowest)) - step_slack_us;
    fit.hi_us = int64_t(std::ceil(highest)) + step_slack_us;
    return fit;
}
