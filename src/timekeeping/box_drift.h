#pragma once

#include "drift_fit.h"
#include "history/history_store.h"

#include <functional>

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

// How far back a line reaches from its newest check: a week. A quartz
// clock's rate follows its temperature and ages, so over months the offsets
// bend away from any one straight line, and a fit through all of them would
// claim a drift far more certain than the clock keeps; within a week it runs
// straight to well inside the checks' few milliseconds, and a week of
// minutely checks (10,080) is read in a few milliseconds.
constexpr int64_t line_span_us = 7 * 24 * 3600 * 1'000'000LL;

// One box's current line, read from the history: only its rows since its
// last write or step, and of those only the last line_span_us before its
// newest check. Nothing, with store.problem(), when they could not be read.
// With stop, a read that nobody waits for any more ends early: nothing,
// with no problem, once stop says true.
std::optional<BoxDrift> current_line(HistoryStore &store, const QString &identity,
                                     const std::function<bool()> &stop = {});

// The line with one more check on it: a step begins it anew; checks older
// than line_span_us before it leave it.
BoxDrift with_check(BoxDrift line, const HistoryRow &row);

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
    // Why the history could not be read or written; empty when it could.
    // A line that could not be read is said so even when the row went in.
    QString problem;
    std::optional<Step> step;
    BoxDrift drift;
};
RecordedCheck record_check(HistoryStore &store, HistoryRow &row);

// "the box's clock stepped by +300 ms between 10:02 and 10:05: set elsewhere,
// or resynchronised to GPS", in local time.
QString step_text(const Step &step);
