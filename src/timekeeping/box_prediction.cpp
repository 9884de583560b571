/*
 * Estimates a box's offset at a given time from its recorded checks: current_line reads the line,
 * prediction_inputs takes its newest check and drift, and predict_offset works out the result.
 */
#include "box_prediction.h"

std::optional<PredictionInputs> prediction_inputs(const BoxDrift &drift) {
    if (drift.line_samples.empty())
        return std::nullopt;
    const OffsetSample &last = drift.line_samples.back();
    PredictionInputs in;
    in.last_check_us = last.utc_us;
    in.last_offset_us = last.offset_us;
    in.last_uncertainty_us = last.uncertainty_us;
    // With too few checks for a line, the drift fields keep the defaults PredictionInputs gives
    // them.
    if (drift.report.line) {
        in.drift_ppm = drift.report.line->drift_ppm;
        in.drift_uncertainty_ppm = drift.report.line->drift_uncertainty_ppm;
    }
    return in;
}

std::optional<OffsetPrediction> predicted_offset(HistoryStore &store, const QString &identity,
                                                 int64_t now_us) {
    const std::optional<BoxDrift> line = current_line(store, identity);
    const std::optional<PredictionInputs> in = line ? prediction_inputs(*line) : std::nullopt;
    return in ? predict_offset(*in, now_us) : std::nullopt;
}
