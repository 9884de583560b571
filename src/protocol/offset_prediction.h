#pragma once

#include <cstdint>
#include <optional>

// Where a box's offset is expected now, from its last check and its drift.
struct OffsetPrediction {
    int64_t offset_us = 0;
    int64_t uncertainty_us = 0; // the offset is expected within ± this
};

// What the history tells about a box: its last check and, once known, the
// drift line through its checks (offset and uncertainty at the last check).
struct PredictionInputs {
    int64_t last_check_us = 0;
    int64_t last_offset_us = 0;
    int64_t last_uncertainty_us = 0;
    std::optional<double> drift_ppm, drift_uncertainty_ppm;
};

// How far a box's clock may run off between checks when its drift is not
// known: more than any working crystal does.
constexpr double unknown_drift_bound_ppm = 100.0;
// Added to a known drift's uncertainty, for a crystal that warms or ages.
constexpr double drift_change_bound_ppm = 5.0;
// A prediction older than this, or wider than max_prediction_us, guides nothing.
constexpr int64_t prediction_max_age_us = 3600LL * 1'000'000;
constexpr int64_t max_prediction_us = 200'000;

// The offset expected at now_us: the last check's, run on by the drift,
// widened by its uncertainty and by the time since times a drift bound.
// None when the check is too old, in the future, or the width too wide
// to help.
std::optional<OffsetPrediction> predict_offset(const PredictionInputs &inputs, int64_t now_us);
