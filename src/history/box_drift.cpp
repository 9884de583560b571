/*
 * Works out how one box's clock drifts from the PC clock by replaying its history rows.
 * box_drift() gathers the samples since the last write or step and hands them to drift_report().
 * record_check() replays the stored rows, tests the new check against that line, stores it, and
 * replays again with it included. Rows must come oldest first, as HistoryStore::rows() gives them.
 */
#include "box_drift.h"

#include "clock/clock_text.h"

#include <QDateTime>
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
        if (row.kind == history_kind::write && !row.written.isEmpty()) {
            // Offsets from before a write belong to the old setting and would bend the new line.
            drift.line_samples.clear();
            drift.last_write_us = row.utc_us;
            drift.last_step_us.reset();
            continue;
        }
        const std::optional<OffsetSample> sample = check_sample(row);
        if (!sample)
            continue;
        if (row.step_us) {
            // Cleared before the push below, so the check that stepped is itself the first sample
            // of the new line.
            drift.line_samples.clear();
            drift.last_step_us = row.utc_us;
        }
        drift.line_samples.push_back(*sample);
    }
    drift.report = drift_report(drift.line_samples);
    return drift;
}

RecordedCheck record_check(HistoryStore &store, HistoryRow &row) {
    HistoryFilter filter;
    filter.identity = row.identity;
    std::vector<HistoryRow> rows = store.rows(filter);
    RecordedCheck recorded;
    const BoxDrift before = box_drift(rows);
    if (const std::optional<OffsetSample> sample = check_sample(row)) {
        if (const std::optional<int64_t> jump = step_from_line(before.line_samples, *sample)) {
            // Set before append(), so the stored row carries the step and later replays begin a
            // new line here too.
            row.step_us = *jump;
            recorded.step = Step{*jump, before.line_samples.back().utc_us, row.utc_us};
        }
    }
    recorded.recorded = store.append(row);
    // Added by hand, so the drift counts this check even when append() failed.
    rows.push_back(row);
    recorded.drift = box_drift(rows);
    return recorded;
}

QString step_text(const Step &step) {
    const auto local = [](int64_t utc_us) {
        return QDateTime::fromMSecsSinceEpoch(utc_us / 1000).toString(QStringLiteral("HH:mm"));
    };
    const QString jump = signed_number(double(step.jump_us) / 1000.0) + QStringLiteral(" ms");
    return QStringLiteral("the box's clock stepped by %1 between %2 and %3: set elsewhere, or "
                          "resynchronised to GPS")
        .arg(jump, local(step.after_us), local(step.before_us));
}
