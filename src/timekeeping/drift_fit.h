#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// One check of a box's clock: when, its offset, and that offset's uncertainty.
struct OffsetSample {
    int64_t utc_us = 0;
    int64_t offset_us = 0;
    int64_t uncertainty_us = 0;
};

// A weighted least-squares line through offsets against time, each weighed
// by its uncertainty: the offset at a reference time and the drift, with
// their uncertainties. Each check's uncertainty is taken as a bound, so the
// line's are bounds too (widened where the checks scatter more than that).
// The drift in ppm is microseconds gained a second.
struct DriftLine {
    int samples = 0;
    int64_t span_us = 0;
    int64_t reference_us = 0; // the weighted mean time of the samples
    double offset_at_reference_us = 0;
    double offset_uncertainty_us = 0;
    double drift_ppm = 0;
    double drift_uncertainty_ppm = 0;

    double offset_at(int64_t utc_us) const;
    // The line's own uncertainty at a time, from both of its parameters.
    double uncertainty_at(int64_t utc_us) const;
    double seconds_a_day() const { return drift_ppm * 86400e-6; }
};

// Fewer than two samples, or all at one time, give no line.
std::optional<DriftLine> fit_drift(const std::vector<OffsetSample> &samples);

// What a drift needs before it is told: three checks over ten minutes.
constexpr int drift_min_samples = 3;
constexpr int64_t drift_min_span_us = 10 * 60 * 1'000'000LL;

struct DriftReport {
    std::optional<DriftLine> line; // set once there are enough checks
    QString missing;               // "not enough checks yet: …" otherwise
};
DriftReport drift_report(const std::vector<OffsetSample> &samples);

// The most a box's clock is taken to drift, in ppm, where no line tells it
// yet: 500 ppm is 43 s a day, far beyond any quartz clock that runs.
constexpr double plausible_drift_ppm = 500;

// A check leaves the line when it differs from it by more than three times
// their combined uncertainty. The jump, or nothing when it stays on it. A
// line of one check (the first after a write or a step) is that check's
// offset, with as much drift as plausible_drift_ppm allows since; so a step
// right after a step is told too, and is not taken as the line's drift.
std::optional<int64_t> step_from_line(const std::vector<OffsetSample> &line_samples,
                                      const OffsetSample &check);

// "+0.81 ppm ±0.30 ppm (+0.070 s/day)": the uncertainty to two significant
// figures (at least one decimal), the drift to as many decimals.
QString drift_text(const DriftLine &line);
// The same without the seconds a day: "+0.81 ppm ±0.30 ppm".
QString drift_ppm_text(const DriftLine &line);
int drift_decimals(double uncertainty_ppm);
