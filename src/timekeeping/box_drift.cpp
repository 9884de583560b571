/*
 * Follows one box's clock through its history as a line of offset samples that a write or a step
 * begins anew. current_line reads the stored rows and has box_drift build the line; record_check
 * tests a new check against that line, stores it, and uses with_check to extend the line without a
 * second read. Samples must stay oldest first throughout, because the span, the trimming and the
 * step times are taken from the ends of the vector.
 */
#include "box_drift.h"

#include "clock/clock_text.h"
#include "language/text_context.h"
#include "language/translations.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

std::optional<OffsetSample> check_sample(const HistoryRow &row) {
    if (row.kind != history_kind::check || row.outcome != history_outcome::answered ||
        !row.offset_us || !row.uncertainty_us)
        return std::nullopt;
    return OffsetSample{row.utc_us, *row.offset_us, *row.uncertainty_us};
}

BoxDrift box_drift(const std::vector<HistoryRow> &rows) {
    BoxDrift drift;
    for (const HistoryRow &row : rows) {
        // A write row with nothing in written falls through to check_sample, which rejects it, so
        // the line runs on. A real write also forgets the last step, since the write now begins
        // the line.
        if (row.kind == history_kind::write && !row.written.isEmpty()) {
            drift.line_samples.clear();
            drift.last_write_us = row.utc_us;
            drift.last_step_us.reset();
            continue;
        }
        const std::optional<OffsetSample> sample = check_sample(row);
        if (!sample)
            continue;
        // The clearing comes before the push, so the check that found the step is the first sample
        // of the new line: checks A, B, C (step), D leave C and D.
        if (row.step_us) {
            drift.line_samples.clear();
            drift.last_step_us = row.utc_us;
        }
        drift.line_samples.push_back(*sample);
    }
    drift.report = drift_report(drift.line_samples);
    return drift;
}

std::optional<BoxDrift> current_line(HistoryStore &store, const QString &identity,
                                     const std::function<bool()> &stop) {
    const std::optional<LineStart> start = store.line_start(identity);
    if (!start)
        return std::nullopt;
    HistoryFilter filter;
    filter.identity = identity;
    filter.since_us = start->from_us();
    // Only checks lie on a line: the write or step that begins it is where
    // the read starts, and the reads between them (a Repeat's, one a
    // second) are never fetched, nor the checks that found no offset.
    filter.kind = history_kind::check;
    filter.line_rows_only = true;
    filter.newest_first = true;
    // Newest first, so the read stops a line's span before its newest check.
    std::vector<HistoryRow> on_line;
    std::optional<int64_t> newest_check;
    bool stopped = false;
    const bool read = store.each_row(filter, [&](const HistoryRow &row) {
        // Rows come newest first, so the first one more than a week older than the newest sample
        // ends the read: with the newest on day 10, a row from exactly day 3 is kept and an
        // earlier one stops it. Until a sample is found there is no limit.
        if (newest_check && row.utc_us < *newest_check - line_span_us)
            return false;
        if (stop && stop()) {
            // Kept apart from reaching the span, which also returns false: that still yields a
            // line, while a stopped read yields nothing.
            stopped = true;
            return false;
        }
        const bool sample = check_sample(row).has_value();
        if (sample && !newest_check)
            newest_check = row.utc_us;
        if (sample)
            on_line.push_back(row);
        return true;
    });
    if (!read || stopped)
        return std::nullopt;
    // box_drift needs the oldest first; in the order read, a step would clear the checks that came
    // after it.
    std::reverse(on_line.begin(), on_line.end());
    BoxDrift drift = box_drift(on_line);
    // The write or step that began the line may lie beyond its span.
    drift.last_write_us = start->last_write_us;
    // A step from before the last write belongs to an earlier line and is not taken over.
    if (start->last_step_us && start->last_step_us >= start->last_write_us)
        drift.last_step_us = start->last_step_us;
    return drift;
}

BoxDrift with_check(BoxDrift line, const HistoryRow &row) {
    if (const std::optional<OffsetSample> sample = check_sample(row)) {
        if (row.step_us) {
            line.line_samples.clear();
            line.last_step_us = row.utc_us;
        }
        std::vector<OffsetSample> &samples = line.line_samples;
        samples.push_back(*sample);
        // The new sample itself meets this condition, so the search finds an element and the
        // trimming leaves at least that one.
        const auto first_kept = std::find_if(samples.begin(), samples.end(), [&](const auto &s) {
            return s.utc_us >= sample->utc_us - line_span_us;
        });
        samples.erase(samples.begin(), first_kept);
    }
    line.report = drift_report(line.line_samples);
    return line;
}

// The line is read before the row is appended, or the check would be tested against a line that
// already holds it. A step is marked in the caller's row before the append, so the stored row
// carries the mark and later reads begin the line there.
RecordedCheck record_check(HistoryStore &store, HistoryRow &row) {
    RecordedCheck recorded;
    const std::optional<BoxDrift> line = current_line(store, row.identity);
    if (!line)
        recorded.problem = store.problem();
    const BoxDrift before = line.value_or(BoxDrift{});
    if (const std::optional<OffsetSample> sample = check_sample(row); sample && line) {
        if (const std::optional<int64_t> jump = step_from_line(before.line_samples, *sample)) {
            row.step_us = *jump;
            // step_from_line gives no jump for an empty line, so back() has a sample to return
            // here.
            recorded.step = Step{*jump, before.line_samples.back().utc_us, row.utc_us};
        }
    }
    recorded.recorded = store.append(row);
    if (!recorded.recorded)
        recorded.problem = store.problem();
    // Works from the line read earlier, so the drift includes this check even when the append
    // failed.
    recorded.drift = with_check(before, row);
    // The line then holds this check at most, and the report would blame too few checks; the real
    // reason replaces that.
    if (!line)
        recorded.drift.report.missing = TimekeepingText::tr("the history could not be read");
    return recorded;
}

QString step_text(const Step &step) {
    // To the minute, or to the second where both fall in the same minute.
    const auto minute = [](int64_t utc_us) {
        return QDateTime::fromMSecsSinceEpoch(utc_us / 1000).toString(QStringLiteral("HH:mm"));
    };
    // Steps found between 10:02:10 and 10:02:40 would otherwise read "between 10:02 and 10:02".
    const bool same_minute = minute(step.after_us) == minute(step.before_us);
    const auto local = [&](int64_t utc_us) {
        return QDateTime::fromMSecsSinceEpoch(utc_us / 1000)
            .toString(same_minute ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    };
    const QString jump = signed_number(double(step.jump_us) / 1000.0, 0, shown_locale());
    return TimekeepingText::tr("the box's clock stepped by %1 ms between %2 and %3: set elsewhere, "
                               "or resynchronised to GPS")
        .arg(jump, local(step.after_us), local(step.before_us));
}
