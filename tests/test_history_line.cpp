// A check reads only its box's current line from the history: the rows since
// the last write or step, and of those only the last week, whatever lies
// before them.
#include "history/history_store.h"
#include "timekeeping/box_drift.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int64_t minute_us = 60'000'000;
constexpr int64_t noon_us = 1'797'768'000'000'000; // 2026-12-20 12:00 UTC

HistoryRow check_row(const QString &identity, int64_t utc_us, double drift_ppm) {
    HistoryRow row;
    row.utc_us = utc_us;
    row.program = "sorvanectl";
    row.port = "COM5";
    row.identity = identity;
    row.kind = history_kind::check;
    row.outcome = history_outcome::answered;
    row.offset_us = 40'000 + int64_t(drift_ppm * double(utc_us - noon_us) / 1e6);
    row.uncertainty_us = 2000;
    return row;
}

HistoryRow write_row(const QString &identity, int64_t utc_us) {
    HistoryRow row = check_row(identity, utc_us, 0);
    row.kind = history_kind::write;
    row.written = "2026-12-21 12:00:00 UTC, gps, 60 min";
    row.offset_us.reset();
    row.uncertainty_us.reset();
    return row;
}

// Checks of one box every gap from a time on, with another box's between.
std::vector<HistoryRow> checks(const QString &identity, int64_t from_us, int count, int64_t gap_us,
                               double drift_ppm) {
    std::vector<HistoryRow> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(check_row(identity, from_us + i * gap_us, drift_ppm));
        rows.push_back(check_row("other box", from_us + i * gap_us + 1, -3));
    }
    return rows;
}

} // namespace

class HistoryLineTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<HistoryStore> store;

    void put(std::vector<HistoryRow> rows) { QVERIFY(store->append_all(rows)); }

    // Records a check and says how many rows it read.
    int64_t rows_read_by_check(HistoryRow row, RecordedCheck &recorded) {
        const int64_t before = store->rows_fetched();
        recorded = record_check(*store, row);
        return store->rows_fetched() - before;
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<HistoryStore>(dir->filePath("history.sqlite"));
        QVERIFY2(store->is_open(), qPrintable(store->problem()));
    }

    // Days of checks, then a write, then 40 checks: the next check reads
    // those 40 and nothing of what came before the write or of another box.
    void a_check_reads_no_row_before_the_last_write() {
        put(checks("box", noon_us, 3000, minute_us, 0.8));
        const int64_t written_at = noon_us + 3000 * minute_us;
        put({write_row("box", written_at)});
        put(checks("box", written_at + minute_us, 40, minute_us, 0.8));
        RecordedCheck recorded;
        const int64_t read =
            rows_read_by_check(check_row("box", written_at + 41 * minute_us, 0.8), recorded);
        QVERIFY2(read <= 41, qPrintable(QString::number(read)));
        QVERIFY(recorded.problem.isEmpty());
        QCOMPARE(recorded.drift.line_samples.size(), size_t(41));
        QCOMPARE(recorded.drift.last_write_us, std::optional<int64_t>(written_at));
        QVERIFY2(recorded.drift.report.line, qPrintable(recorded.drift.report.missing));
        QVERIFY(std::fabs(recorded.drift.report.line->drift_ppm - 0.8) <=
                recorded.drift.report.line->drift_uncertainty_ppm);
    }

    // A step begins the line: the check after it reads from the step on.
    void a_check_reads_no_row_before_the_last_step() {
        put(checks("box", noon_us, 500, minute_us, 0));
        HistoryRow stepped = check_row("box", noon_us + 500 * minute_us, 0);
        *stepped.offset_us += 300'000;
        RecordedCheck recorded = record_check(*store, stepped);
        QVERIFY(recorded.step);
        // The checks after it are on the new line, 300 ms on.
        std::vector<HistoryRow> after = checks("box", stepped.utc_us + minute_us, 20, minute_us, 0);
        for (HistoryRow &row : after)
            if (row.identity == "box")
                *row.offset_us += 300'000;
        put(after);
        HistoryRow next = check_row("box", stepped.utc_us + 21 * minute_us, 0);
        *next.offset_us += 300'000;
        const int64_t read = rows_read_by_check(next, recorded);
        QVERIFY(!recorded.step);
        QCOMPARE(recorded.drift.line_samples.size(), size_t(22));
        QVERIFY2(read <= 22, qPrintable(QString::number(read)));
        QCOMPARE(recorded.drift.last_step_us, std::optional<int64_t>(stepped.utc_us));
    }

    // A line longer than a week: only its last week is read and fitted;
    // the write that began it is still known.
    void a_long_line_is_read_for_its_last_week_only() {
        put({write_row("box", noon_us - minute_us)});
        constexpr int64_t gap = 10 * minute_us;
        constexpr int count = 10 * 144; // ten days
        put(checks("box", noon_us, count, gap, 0.8));
        RecordedCheck recorded;
        const HistoryRow last = check_row("box", noon_us + count * gap, 0.8);
        const int64_t read = rows_read_by_check(last, recorded);
        const int64_t week_of_checks = line_span_us / gap + 1;
        QVERIFY2(read <= week_of_checks + 1,
                 qPrintable(QString("%1 of %2").arg(read).arg(week_of_checks)));
        QVERIFY(recorded.drift.line_samples.front().utc_us >= last.utc_us - line_span_us);
        QCOMPARE(recorded.drift.line_samples.back().utc_us, last.utc_us);
        QCOMPARE(recorded.drift.last_write_us, std::optional<int64_t>(noon_us - minute_us));
        const std::optional<BoxDrift> line = current_line(*store, "box");
        QVERIFY(line);
        QCOMPARE(line->line_samples.size(), recorded.drift.line_samples.size());
        QCOMPARE(line->report.line->drift_ppm, recorded.drift.report.line->drift_ppm);
    }

    // Repeat reads a box every second, sixty reads to each minutely check:
    // the line is read for its checks alone.
    void a_line_among_repeat_reads_reads_its_checks_only() {
        const int64_t written_at = noon_us - minute_us;
        put({write_row("box", written_at)});
        std::vector<HistoryRow> rows;
        for (int minute = 0; minute < 60; ++minute) {
            rows.push_back(check_row("box", noon_us + minute * minute_us, 0.8));
            for (int second = 1; second < 60; ++second) {
                HistoryRow read =
                    check_row("box", noon_us + minute * minute_us + second * 1'000'000, 0);
                read.kind = history_kind::read;
                read.offset_us.reset();
                read.uncertainty_us.reset();
                rows.push_back(read);
            }
        }
        put(rows);
        RecordedCheck recorded;
        const int64_t read =
            rows_read_by_check(check_row("box", noon_us + 60 * minute_us, 0.8), recorded);
        QVERIFY2(read <= 60, qPrintable(QString::number(read)));
        QVERIFY(recorded.problem.isEmpty());
        QCOMPARE(recorded.drift.line_samples.size(), size_t(61));
        QCOMPARE(recorded.drift.last_write_us, std::optional<int64_t>(written_at));
        QVERIFY2(recorded.drift.report.line, qPrintable(recorded.drift.report.missing));
    }

    // A read nobody waits for any more (a History window closed meanwhile)
    // ends at once, and is no failure of the history.
    void a_line_read_nobody_waits_for_stops_early() {
        put(checks("box", noon_us, 1000, minute_us, 0.8));
        int asked = 0;
        const int64_t before = store->rows_fetched();
        const std::optional<BoxDrift> line =
            current_line(*store, "box", [&] { return ++asked > 10; });
        QVERIFY(!line);
        QVERIFY2(store->problem().isEmpty(), qPrintable(store->problem()));
        QVERIFY2(store->rows_fetched() - before <= 11,
                 qPrintable(QString::number(store->rows_fetched() - before)));
        QCOMPARE(current_line(*store, "box", [] { return false; })->line_samples.size(),
                 size_t(1000));
    }

    void a_box_never_seen_has_an_empty_line() {
        const std::optional<BoxDrift> line = current_line(*store, "nobody");
        QVERIFY(line);
        QVERIFY(line->line_samples.empty());
        QVERIFY(!line->last_write_us);
        QCOMPARE(store->rows_fetched(), int64_t(0));
    }
};

QTEST_GUILESS_MAIN(HistoryLineTest)
#include "test_history_line.moc"
