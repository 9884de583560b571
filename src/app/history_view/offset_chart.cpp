#include "offset_chart.h"

#include "clock/clock_text.h"
#include "clock/local_time_text.h"
#include "language/translations.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr double far_off_ms = 500;
constexpr size_t most_far_listed = 10;

double ms_of(double us) {
    return us / 1000.0;
}

// The checks that set the offset axis: the current line's within the span,
// or all of the span's while that line has too few to go by. A line that a
// set began is followed from its first check: the box was put right, and
// the old line (10 years off, say) is what lies off the chart now.
std::vector<const ChartCheck *> axis_checks(const std::vector<ChartCheck> &checks,
                                            const BoxDrift &drift) {
    std::vector<const ChartCheck *> on_line, all;
    const int64_t line_from = drift.line_samples.empty() ? std::numeric_limits<int64_t>::max()
                                                         : drift.line_samples.front().utc_us;
    for (const ChartCheck &c : checks) {
        all.push_back(&c);
        if (c.utc_us >= line_from)
            on_line.push_back(&c);
    }
    const bool begun_by_a_set =
        drift.last_write_us && drift.last_write_us.value() >= drift.last_step_us.value_or(0);
    if (!on_line.empty() && begun_by_a_set)
        return on_line;
    return on_line.size() >= size_t(drift_min_samples) ? on_line : all;
}

// Leaves out checks more than five median deviations from the median
// offset: offsets no line of this box would pass through. The median holds
// while fewer than half of the checks are such.
std::vector<const ChartCheck *> without_outliers(std::vector<const ChartCheck *> checks) {
    if (checks.size() < 3)
        return checks;
    const auto median = [](std::vector<int64_t> values) {
        std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    std::vector<int64_t> values;
    for (const ChartCheck *c : checks)
        values.push_back(c->offset_us);
    const int64_t middle = median(values);
    for (int64_t &v : values)
        v = std::llabs(v - middle);
    const int64_t fence = 5 * median(values);
    checks.erase(std::remove_if(checks.begin(), checks.end(),
                                [&](const ChartCheck *c) {
                                    return std::llabs(c->offset_us - middle) > fence;
                                }),
                 checks.end());
    return checks;
}

struct Range {
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    void take(double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    bool empty() const { return low > high; }
};

// Marks: one a check, or one a stretch of time when there are too many;
// stretch_us says which (0: a check each).
std::vector<ChartMark> marks_of(const std::vector<const ChartCheck *> &shown, int64_t from_us,
                                int64_t to_us, int most_marks, int64_t &stretch_us) {
    const bool grouped = shown.size() > size_t(std::max(most_marks, 1));
    stretch_us = grouped ? std::max<int64_t>(1, (to_us - from_us) / most_marks + 1) : 0;
    const int64_t width = stretch_us;
    const auto stretch_of = [&](size_t i) {
        return grouped ? (shown[i]->utc_us - from_us) / width : int64_t(i);
    };
    std::vector<ChartMark> marks;
    for (size_t i = 0; i < shown.size();) {
        const int64_t stretch = stretch_of(i), first = shown[i]->utc_us;
        double time_sum = 0, offset_sum = 0;
        Range bounds;
        int n = 0;
        for (; i < shown.size() && stretch_of(i) == stretch; ++i, ++n) {
            const ChartCheck &c = *shown[i];
            time_sum += double(c.utc_us - first);
            offset_sum += double(c.offset_us);
            bounds.take(ms_of(double(c.offset_us - c.uncertainty_us)));
            bounds.take(ms_of(double(c.offset_us + c.uncertainty_us)));
        }
        marks.push_back(
            {first + int64_t(time_sum / n), ms_of(offset_sum / n), bounds.low, bounds.high, n});
    }
    return marks;
}

// Far-off checks: counted, the newest few kept to be listed, and drawn
// at the edge they lie beyond as marks, those above apart from those below.
void place_far_off(OffsetChart &chart, const std::vector<const ChartCheck *> &far, int most_marks) {
    chart.far_off_count = int(far.size());
    for (size_t i = far.size() > most_far_listed ? far.size() - most_far_listed : 0; i < far.size();
         ++i)
        chart.far_off.push_back(*far[i]);
    std::vector<const ChartCheck *> above, below;
    for (const ChartCheck *c : far)
        (ms_of(double(c->offset_us)) > chart.high_ms ? above : below).push_back(c);
    int64_t stretch = 0;
    for (const auto *side : {&above, &below})
        for (const ChartMark &m :
             marks_of(*side, chart.from_us, chart.to_us, most_marks / 2, stretch))
            chart.far_off_marks.push_back(m);
}

void place_time_axis(OffsetChart &chart, const std::vector<ChartCheck> &checks,
                     const std::vector<int64_t> &writes, int64_t from_us, int64_t to_us) {
    int64_t first = to_us;
    if (!checks.empty())
        first = std::min(first, checks.front().utc_us);
    if (!writes.empty())
        first = std::min(first, writes.front());
    // A little room before the first mark, never before the span.
    const int64_t room = std::max<int64_t>((to_us - first) / 20, 60'000'000);
    chart.from_us = std::max(from_us, first - room);
    chart.to_us = to_us;
}

void place_drift_line(OffsetChart &chart, const BoxDrift &drift) {
    if (!drift.report.line || drift.line_samples.empty())
        return;
    const DriftLine &line = *drift.report.line;
    const int64_t from = std::max(drift.line_samples.front().utc_us, chart.from_us);
    const int64_t to = std::min(drift.line_samples.back().utc_us, chart.to_us);
    if (to <= from)
        return;
    chart.drift_line = ChartLine{from, to, ms_of(line.offset_at(from)), ms_of(line.offset_at(to))};
}

// The next set due, and the time axis carried on to it when that no more
// than doubles it.
void place_next_set(OffsetChart &chart, const BoxDrift &drift, int64_t max_offset_us) {
    if (drift.line_samples.empty())
        return;
    const int64_t last = drift.line_samples.back().utc_us;
    chart.next_set_us = next_set_due(drift.report.line, last, max_offset_us).due_us;
    if (!chart.next_set_us || !drift.report.line ||
        *chart.next_set_us > 2 * chart.to_us - chart.from_us)
        return;
    const int64_t due = std::max(*chart.next_set_us, last);
    chart.next_set_drawn = true;
    chart.to_us = std::max(chart.to_us, due + (due - chart.from_us) / 20);
    if (due > last)
        chart.drift_ahead = ChartLine{last, due, ms_of(drift.report.line->offset_at(last)),
                                      ms_of(drift.report.line->offset_at(due))};
}

} // namespace

OffsetChart offset_chart(const std::vector<ChartCheck> &checks, const std::vector<int64_t> &writes,
                         const BoxDrift &drift, int64_t from_us, int64_t to_us, int most_marks,
                         int64_t max_offset_us) {
    OffsetChart chart;
    chart.checks = int(checks.size());
    place_time_axis(chart, checks, writes, from_us, to_us);
    for (int64_t w : writes)
        if (w >= chart.from_us && w <= chart.to_us)
            chart.writes.push_back(w);
    Range core;
    for (const ChartCheck *c : without_outliers(axis_checks(checks, drift))) {
        core.take(ms_of(double(c->offset_us - c->uncertainty_us)));
        core.take(ms_of(double(c->offset_us + c->uncertainty_us)));
    }
    // Checks near the core's range are drawn in full; beyond twice its height,
    // and beyond the warning threshold of a check (500 ms), they are far off.
    const double reach = core.empty() ? 0 : std::max(2 * (core.high - core.low), far_off_ms);
    std::vector<const ChartCheck *> shown, far;
    Range axis = core;
    for (const ChartCheck &c : checks) {
        const double offset = ms_of(double(c.offset_us));
        if (!core.empty() && (offset < core.low - reach || offset > core.high + reach)) {
            far.push_back(&c);
            continue;
        }
        shown.push_back(&c);
        if (c.step)
            chart.steps.push_back(c);
        // Its bar, as far as the reach goes: a wide uncertainty does not
        // stretch the axis more than a far-off offset would.
        for (const int64_t bound : {c.offset_us - c.uncertainty_us, c.offset_us + c.uncertainty_us})
            axis.take(core.empty()
                          ? ms_of(double(bound))
                          : std::clamp(ms_of(double(bound)), core.low - reach, core.high + reach));
    }
    if (axis.empty())
        axis = Range{-1, 1};
    const double pad = std::max(1.0, (axis.high - axis.low) * 0.08);
    chart.low_ms = axis.low - pad;
    chart.high_ms = axis.high + pad;
    chart.marks = marks_of(shown, chart.from_us, chart.to_us, most_marks, chart.stretch_us);
    place_far_off(chart, far, most_marks);
    place_drift_line(chart, drift);
    place_next_set(chart, drift, max_offset_us);
    return chart;
}

QString far_off_text(const OffsetChart &chart, int most_listed) {
    const int count = chart.far_off_count;
    if (count == 0)
        return QString();
    QStringList listed;
    for (int i = int(chart.far_off.size()) - 1; i >= 0 && listed.size() < most_listed; --i) {
        const ChartCheck &c = chart.far_off[size_t(i)];
        listed << QCoreApplication::translate("OffsetChart", "%1 ms at %2")
                      .arg(signed_number(ms_of(double(c.offset_us)), 1, shown_locale()),
                           local_time_with_zone(c.utc_us));
    }
    QString list = listed.join(QStringLiteral("; "));
    if (count > listed.size())
        list = QCoreApplication::translate("OffsetChart", "%1; and %n more", nullptr,
                                           count - int(listed.size()))
                   .arg(list);
    // One sentence for a single check, whatever the language's plural forms.
    return count == 1
               ? QCoreApplication::translate("OffsetChart",
                                             "1 check lies off the chart, drawn at its edge: %1")
                     .arg(list)
               : QCoreApplication::translate("OffsetChart",
                                             "%n checks lie off the chart, drawn at its edge: %1",
                                             nullptr, count)
                     .arg(list);
}

QString grouping_text(const OffsetChart &chart) {
    if (chart.stretch_us <= 0)
        return QString();
    const int64_t s = std::max<int64_t>(1, (chart.stretch_us + 500'000) / 1'000'000);
    const QString stretch =
        s < 120    ? QCoreApplication::translate("OffsetChart", "%1 s").arg(s)
        : s < 7200 ? QCoreApplication::translate("OffsetChart", "%1 min").arg((s + 30) / 60)
                   : QCoreApplication::translate("OffsetChart", "%1 h")
                         .arg(shown_locale().toString(double(s) / 3600, 'f', 1));
    return QCoreApplication::translate("OffsetChart",
                                       "%n checks; each mark is the mean of those within %1, its "
                                       "bar from the lowest to the highest of their bounds",
                                       nullptr, chart.checks)
        .arg(stretch);
}
