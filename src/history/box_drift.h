#pragma once

#include "clock/drift_fit.h"
#include "history_store.h"

// One box's clock as its history tells it: the checks on its current line
// (since its last write or last step), the drift they give, and when it was
// last written.
struct BoxDrift {
    std::vector<OffsetSample> line_samples;
    DriftReport report;
    std::optional<int64_t> last_write_us;
    std::optional<int64_t> last_step_us; // the check that began the line with a jump
};

// From one box's rows, oldest first. A write whose frame went out, or a check
// marked as a step, begins a new line.
BoxDrift box_drift(const std::vector<HistoryRow> &rows);

// A check's offset as a sample; only an answered check with an offset is one.
std::optional<OffsetSample> check_sample(const HistoryRow &row);

// A step found when a check was recorded: its jump and the times between
// which it happened.
struct Step {
    int64_t jump_us = 0;
    int64_t after_us = 0;  // the last check on the old line
    int64_t before_us = 0; // the check that found it
};

// Records a check: tests it against the box's line first (marking it a step
// when it leaves the line), then gives the drift with it included. A store
// that cannot be written leaves the drift as the rows so far give it.
struct RecordedCheck {
    bool recorded = false;
    std::optional<Step> step;
    BoxDrift drift;
};
RecordedCheck record_check(HistoryStore &store, HistoryRow &row);

// "the box's clock stepped by +300 ms between 10:02 and 10:05: set elsewhere,
// or resynchronised to GPS", in local time.
QString step_text(const Step &step);
