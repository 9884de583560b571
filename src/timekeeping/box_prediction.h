#pragma once

#include "box_drift.h"
#include "protocol/offset_prediction.h"

// What a prediction of the box's offset goes by, from its current line: the
// last check on it, and the drift once the line gives one. None when the
// line holds no check (a box never checked, or written since).
std::optional<PredictionInputs> prediction_inputs(const BoxDrift &drift);

// Where the history in store expects the box of this identity now.
std::optional<OffsetPrediction> predicted_offset(HistoryStore &store, const QString &identity,
                                                 int64_t now_us);
