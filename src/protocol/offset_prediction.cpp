/*
 * Carries a box's last measured offset forward to now, widening its uncertainty with the time
 * passed.
 */
#include "offset_prediction.h"

#include <cmath>

std::optional<OffsetPrediction> predict_offset(const PredictionInputs &in, int64_t now_us) {
    const int64_t since = now_us - in.last_check_us;
    if (since < 0 || since > prediction_max_age_us)
        return std::nullopt;
    const double seconds = double(since) / 1e6;
    const double drift = in.drift_ppm.value_or(0.0);
    const double bound =
        in.drift_ppm ? std::fabs(in.drift_uncertainty_ppm.value_or(0.0)) + drift_change_bound_ppm
                     : unknown_drift_bound_ppm;
    OffsetPrediction p;
    p.offset_us = in.last_offset_us + std::llround(drift * seconds);
    // With no drift known, 100 ppm over 2,000 s alone adds 200,000 us, so such a prediction ends
    // before the age limit.
    p.uncertainty_us = in.last_uncertainty_us + std::llround(std::ceil(bound * seconds)) + 1;
    if (p.uncertainty_us > max_prediction_us)
        return std::nullopt;
    return p;
}
