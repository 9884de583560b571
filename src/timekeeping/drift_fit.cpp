#include "drift_fit.h"

#include "clock/clock_text.h"
#include "language/text_context.h"
#include "language/translations.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

double DriftLine::offset_at(int64_t utc_us) const {
    return offset_at_reference_us + drift_ppm * double(utc_us - reference_us) / 1e6;
}

double DriftLine::uncertainty_at(int64_t utc_us) const {
    // Both parameters' bounds, as far out as the time lies from their centre.
    const double dt_s = double(utc_us - reference_us) / 1e6;
    return offset_uncertainty_us + drift_uncertainty_ppm * std::fabs(dt_s);
}

namespace {
// Weights from the uncertainties; a check can never claim better than 1 µs.
double bound_of(const OffsetSample &s) {
    return std::max<double>(double(s.uncertainty_us), 1.0);
}
double weight_of(const OffsetSample &s) {
    return 1.0 / (bound_of(s) * bound_of(s));
}
} // namespace

std::optional<DriftLine> fit_drift(const std::vector<OffsetSample> &samples) {
    if (samples.size() < 2)
        return std::nullopt;
    const int64_t origin = samples.front().utc_us;
    const auto seconds = [origin](const OffsetSample &s) {
        return double(s.utc_us - origin) / 1e6;
    };
    double sum_w = 0, sum_wt = 0;
    for (const OffsetSample &s : samples) {
        sum_w += weight_of(s);
        sum_wt += weight_of(s) * seconds(s);
    }
    const double mean_t = sum_wt / sum_w;
    double sum_wtt = 0, sum_wy = 0, sum_wty = 0;
    for (const OffsetSample &s : samples) {
        const double t = seconds(s) - mean_t;
        sum_wtt += weight_of(s) * t * t;
        sum_wy += weight_of(s) * double(s.offset_us);
        sum_wty += weight_of(s) * t * double(s.offset_us);
    }
    if (sum_wtt <= 0)
        return std::nullopt;
    DriftLine line;
    line.samples = int(samples.size());
    line.span_us = samples.back().utc_us - samples.front().utc_us;
    line.reference_us = origin + std::llround(mean_t * 1e6);
    line.offset_at_reference_us = sum_wy / sum_w;
    line.drift_ppm = sum_wty / sum_wtt;
    // Each check's uncertainty is a bound its offset keeps: the line's
    // parameters move by at most the sum of each check's share of them.
    double offset_bound = 0, drift_bound = 0;
    for (const OffsetSample &s : samples) {
        offset_bound += weight_of(s) / sum_w * bound_of(s);
        drift_bound += weight_of(s) * std::fabs(seconds(s) - mean_t) / sum_wtt * bound_of(s);
    }
    line.offset_uncertainty_us = offset_bound;
    line.drift_uncertainty_ppm = drift_bound;
    // Checks that scatter beyond their bounds (a clock that does not run on a
    // straight line) widen the uncertainty as the scatter says.
    if (samples.size() > 2) {
        double chi2 = 0;
        for (const OffsetSample &s : samples) {
            const double r = (double(s.offset_us) - line.offset_at(s.utc_us)) / bound_of(s);
            chi2 += r * r;
        }
        const double ratio = std::sqrt(chi2 / double(samples.size() - 2));
        line.offset_uncertainty_us = std::max(offset_bound, ratio * std::sqrt(1.0 / sum_w));
        line.drift_uncertainty_ppm = std::max(drift_bound, ratio * std::sqrt(1.0 / sum_wtt));
    }
    return line;
}

DriftReport drift_report(const std::vector<OffsetSample> &samples) {
    DriftReport report;
    const int count = int(samples.size());
    const int64_t span = count > 1 ? samples.back().utc_us - samples.front().utc_us : 0;
    QStringList missing;
    if (count < drift_min_samples)
        missing << TimekeepingText::tr("%1 of %2 checks").arg(count).arg(drift_min_samples);
    if (span < drift_min_span_us)
        missing << TimekeepingText::tr("%1 of %2 min")
                       .arg(span / 60'000'000)
                       .arg(drift_min_span_us / 60'000'000);
    if (missing.isEmpty())
        report.line = fit_drift(samples);
    if (!report.line)
        report.missing = TimekeepingText::tr("not enough checks yet (%1)")
                             .arg(missing.isEmpty() ? TimekeepingText::tr("no line")
                                                    : missing.join(QStringLiteral(", ")));
    return report;
}

namespace {
// Where a check is expected on a line of one check, which has no drift of its
// own yet (just after a write or a step): at that check's offset, within its
// bound and as far as a clock of plausible drift runs in the time between.
std::pair<double, double> expected_from_one(const OffsetSample &only, int64_t utc_us) {
    const double seconds = std::fabs(double(utc_us - only.utc_us)) / 1e6;
    return {double(only.offset_us), bound_of(only) + plausible_drift_ppm * seconds};
}
} // namespace

std::optional<int64_t> step_from_line(const std::vector<OffsetSample> &line_samples,
                                      const OffsetSample &check) {
    if (line_samples.empty())
        return std::nullopt;
    std::pair<double, double> expected; // the offset and its uncertainty
    if (line_samples.size() == 1) {
        expected = expected_from_one(line_samples.front(), check.utc_us);
    } else {
        const std::optional<DriftLine> line = fit_drift(line_samples);
        if (!line)
            return std::nullopt;
        expected = {line->offset_at(check.utc_us), line->uncertainty_at(check.utc_us)};
    }
    const double combined = expected.second + bound_of(check);
    const double jump = double(check.offset_us) - expected.first;
    if (std::fabs(jump) <= 3 * combined)
        return std::nullopt;
    return std::llround(jump);
}

int drift_decimals(double uncertainty_ppm) {
    // Two significant figures of the uncertainty, at least one decimal: a
    // small uncertainty never reads as ±0.00.
    if (!(uncertainty_ppm > 0) || !std::isfinite(uncertainty_ppm))
        return 1;
    const int leading = int(std::floor(std::log10(uncertainty_ppm)));
    return std::clamp(1 - leading, 1, 9);
}

QString drift_ppm_text(const DriftLine &line) {
    const int decimals = drift_decimals(line.drift_uncertainty_ppm);
    return TimekeepingText::tr("%1 ppm ±%2 ppm")
        .arg(signed_number(line.drift_ppm, decimals, shown_locale()))
        .arg(shown_locale().toString(line.drift_uncertainty_ppm, 'f', decimals));
}

QString drift_text(const DriftLine &line) {
    return TimekeepingText::tr("%1 (%2 s/day)")
        .arg(drift_ppm_text(line), signed_number(line.seconds_a_day(), 3, shown_locale()));
}
