#pragma once

#include "timekeeping/box_drift.h"
#include "timekeeping/next_set.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// One check as the History chart draws it.
struct ChartCheck {
    int64_t utc_us = 0;
    int64_t offset_us = 0;
    int64_t uncertainty_us = 0;
    bool step = false;
};

// One mark on the chart: a check with its uncertainty, or, where there are
// more checks than the chart can tell apart, the checks of one stretch of
// time: their mean, with a bar from the lowest to the highest of their bounds.
struct ChartMark {
    int64_t utc_us = 0;
    double offset_ms = 0, low_ms = 0, high_ms = 0;
    int checks = 1;
};

// The drift line over the part of the span its checks cover.
struct ChartLine {
    int64_t from_us = 0, to_us = 0;
    double from_ms = 0, to_ms = 0;
};

// What the chart shows of one box over a span. The offset axis is held on
// the checks of the current line (all the span's checks while that line has
// fewer than three, leaving out offsets far from their median),
// so that one far-off check cannot squash the rest: checks more than 500 ms
// and twice those checks' spread beyond them are drawn at the axis's edge and
// listed instead.
struct OffsetChart {
    int64_t from_us = 0, to_us = 0;       // the time axis
    double low_ms = -1, high_ms = 1;      // the offset axis
    std::vector<ChartMark> marks;         // the checks within the axis
    int64_t stretch_us = 0;               // the time one mark covers; 0: one check each
    std::vector<ChartCheck> steps;        // checks that began a new line, within the axis
    int far_off_count = 0;                // checks beyond the axis
    std::vector<ChartCheck> far_off;      // the newest ten of them, newest last
    std::vector<ChartMark> far_off_marks; // drawn at the edge they lie beyond
    std::vector<int64_t> writes;
    std::optional<ChartLine> drift_line;
    // When the drift line reaches the offset at which the box is due to be
    // set. Drawn, with the line carried on to it, when carrying the time axis on
    // to it no more than doubles the axis; else only said.
    std::optional<int64_t> next_set_us;
    bool next_set_drawn = false;
    std::optional<ChartLine> drift_ahead;
    int checks = 0; // in the span
};

// From the span's checks and writes (oldest first) and the box's current line.
// At most most_marks marks; the time axis ends at to_us and begins at from_us
// or a little before the first check or write, whichever is later.
OffsetChart offset_chart(const std::vector<ChartCheck> &checks, const std::vector<int64_t> &writes,
                         const BoxDrift &drift, int64_t from_us, int64_t to_us,
                         int most_marks = 600, int64_t max_offset_us = default_max_offset_us);

// "10080 checks; each mark is the mean of those within 17 min, its bar from
// the lowest to the highest of their bounds": when marks stand for several
// checks. Empty when each mark is one check.
QString grouping_text(const OffsetChart &chart);

// "2 checks lie off the chart, drawn at its edge: +80000000 ms at 2026-12-20
// 10:00:00 CET, …": the newest few, in local time. Empty when none.
QString far_off_text(const OffsetChart &chart, int most_listed = 3);
