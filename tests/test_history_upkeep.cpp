// The history stays bounded: checks older than the raw span are folded into
// one row a box and hour with their figures, writes, steps and failures stay,
// the file gives the pages back; Repeat's reads that say the same become one.
#include "history/history_store.h"
#include "support/history_maker.h"
#include "timekeeping/box_drift.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>

namespace {
// Fills a history with made rows, runs upkeep for a given now and compares tallies from before and
// after. A folded row carries the number of checks it stands for, so the sum of checks must stay
// equal while the number of rows falls. Expected figures for one hour are worked out again from
// made_row, apart from the store. The folding tests turn off upkeep with writes and call upkeep
// themselves. The last test covers merging at append, where a repeated read extends the row before
// it instead of adding one.
constexpr int64_t minute_us = 60'000'000;
constexpr int64_t hour_us = 60 * minute_us;
constexpr int64_t day_us = 24 * hour_us;
constexpr int64_t end_us = 1'797'768'000'000'000; // 2026-12-20 12:00 UTC

struct Tally {
    int64_t checks = 0, writes = 0, steps = 0, failures = 0, reads = 0, rows = 0;
};

Tally tally(HistoryStore &store, int64_t from_us, int64_t to_us) {
    // A folded row of 59 checks adds 59 to checks but 1 to rows. Its failures field is not added,
    // because failures keep rows of their own and would be counted twice.
    Tally t;
    HistoryFilter filter;
    filter.since_us = from_us;
    filter.until_us = to_us;
    store.each_row(filter, [&](const HistoryRow &r) {
        ++t.rows;
        // A row goes into the first class that fits, so the order matters: a step counts as a step
        // whatever its outcome, and a read without an answer is a failure, not a read.
        if (r.kind == history_kind::write)
            ++t.writes;
        else if (r.step_us)
            ++t.steps;
        else if (r.outcome != history_outcome::answered)
            ++t.failures;
        else if (r.kind == history_kind::check)
            t.checks += r.count;
        else if (r.kind == history_kind::read)
            ++t.reads;
        return true;
    });
    return t;
}

// The second argument shifts what the box's clock says and leaves utc_us alone: 5 gives a box_time
// five seconds ahead of the row's own time.
HistoryRow read_row(int64_t utc_us, int64_t box_clock_offset_s = 0) {
    HistoryRow row;
    row.utc_us = utc_us;
    row.program = "sorvane-setup";
    row.port = "COM5";
    row.device = "/dev/ttyUSB0";
    row.identity = "box";
    row.kind = history_kind::read;
    row.outcome = history_outcome::answered;
    // The text format drops fractions, so reads at 12:00:01.0 and 12:00:01.2 both say 12:00:01.
    // UTC keeps the text independent of the machine's time zone.
    const QDateTime said =
        QDateTime::fromMSecsSinceEpoch(utc_us / 1000 + box_clock_offset_s * 1000, Qt::UTC);
    row.box_date = said.toString("yyyy-MM-dd");
    row.box_time = said.toString("HH:mm:ss");
    row.box_mode = "gps";
    row.box_interval = 60;
    row.joins_a_run = true;
    return row;
}
} // namespace

class HistoryUpkeepTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString path() const { return dir->filePath("history.sqlite"); }

private slots:
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    void old_checks_are_folded_by_the_hour_and_the_rest_kept() {
        HistoryShape shape;
        shape.minutes = 100 * 24 * 60;
        shape.end_us = end_us;
        // The last of the 144,000 minutes is end_us itself, so the first lies 143,999 minutes
        // before it, at 2026-09-11 12:01 UTC.
        const int64_t start_us = end_us - (shape.minutes - 1) * minute_us;
        // 90 days is a new file's raw span, as the next test reads back. The cutoff is 2026-09-21
        // 12:00 UTC, which leaves about ten days to fold.
        const int64_t cutoff_us = end_us - 90 * day_us;
        qint64 size_before = 0;
        Tally old_before, new_before;
        std::optional<BoxDrift> line_before;
        {
            HistoryStore store(path());
            // With folding left to the explicit calls further down, the tallies in this block are
            // of raw rows.
            store.set_upkeep_with_writes(false);
            QVERIFY(make_history(store, shape));
            HistoryRow write = made_row(shape, 0, 5 * 24 * 60);
            write.kind = history_kind::write;
            write.written = "2026-09-15 00:00:00 UTC, gps, 60 min";
            write.offset_us.reset();
            write.uncertainty_us.reset();
            write.utc_us += 30'000'000;
            QVERIFY(store.append(write));
            HistoryRow step = made_row(shape, 0, 6 * 24 * 60);
            step.utc_us += 30'000'000;
            step.step_us = 250'000;
            QVERIFY(store.append(step));
            // Repeat's reads: one that answered, which folding lets go, and one
            // that did not, the record that the box was silent, which stays.
            HistoryRow answered = read_row(made_row(shape, 0, 7 * 24 * 60).utc_us + 20'000'000);
            QVERIFY(store.append(answered));
            HistoryRow silent = read_row(made_row(shape, 0, 8 * 24 * 60).utc_us + 20'000'000);
            silent.outcome = history_outcome::no_reply;
            silent.reason = "no reply to the time query, no reply to the parameter query";
            silent.box_date = silent.box_time = silent.box_mode = QString();
            silent.box_interval.reset();
            QVERIFY(store.append(silent));
            // Stops an hour short of the cutoff, so that an hour at the edge cannot blur the
            // comparison.
            old_before = tally(store, 0, cutoff_us - hour_us);
            new_before = tally(store, cutoff_us, INT64_MAX);
            line_before = current_line(store, made_box_identity(0));
        }
        // Keeps the later comparisons from passing as 0 against 0. One failure is the silent read;
        // the others come from make_history.
        QVERIFY(old_before.steps >= 1 && old_before.writes == 1 && old_before.failures >= 2);
        QCOMPARE(old_before.reads, int64_t(1));
        size_before = QFileInfo(path()).size();
        auto opened = std::make_unique<HistoryStore>(path());
        HistoryStore &store = *opened;
        store.set_upkeep_with_writes(false);
        history_upkeep::Done done;
        int runs = 0;
        // A call folds at most one batch of hours, so it is repeated until caught up; the bound of
        // 1000 ends the loop if that does not happen.
        do {
            QVERIFY2(store.upkeep(end_us, &done), qPrintable(store.problem()));
            QVERIFY(done.hours <= history_upkeep::Batch{}.hours);
            ++runs;
        } while (!done.caught_up && runs < 1000);
        QVERIFY(done.caught_up);
        QVERIFY2(runs > 1, "folded in small runs");
        const Tally old_after = tally(store, 0, cutoff_us - hour_us);
        QCOMPARE(old_after.checks, old_before.checks);
        QCOMPARE(old_after.writes, old_before.writes);
        QCOMPARE(old_after.steps, old_before.steps);
        QCOMPARE(old_after.failures, old_before.failures);
        QCOMPARE(old_after.reads, int64_t(0));
        // Sixty minutely checks become one row, and asking for a factor of 40 leaves room for the
        // rows that are kept.
        QVERIFY2(old_after.rows * 40 < old_before.rows,
                 qPrintable(QString("%1 of %2 rows").arg(old_after.rows).arg(old_before.rows)));
        const Tally new_after = tally(store, cutoff_us, INT64_MAX);
        QCOMPARE(new_after.rows, new_before.rows);
        // The figures of one hour: the third hour, with the failure in it.
        const int64_t failed_at = start_us + 4999 * minute_us;
        // Rounds down to a whole hour since the epoch: minute 4999 is 2026-09-14 23:20 UTC, so the
        // hour begins at 23:00.
        const int64_t hour = failed_at - failed_at % hour_us;
        std::vector<int64_t> offsets;
        for (int64_t m = 0; m < shape.minutes; ++m) {
            const HistoryRow r = made_row(shape, 0, m);
            if (r.utc_us >= hour && r.utc_us < hour + hour_us && r.offset_us && !r.step_us)
                offsets.push_back(*r.offset_us);
        }
        HistoryFilter in_hour = box_span(made_box_identity(0), hour, hour + hour_us);
        std::vector<HistoryRow> rows = store.rows(in_hour);
        QCOMPARE(rows.size(), size_t(2)); // the folded checks and the failure
        // Works whichever of the two comes first: the folded row is the one with a smallest
        // offset.
        const HistoryRow &folded = rows.front().offset_min_us ? rows.front() : rows.back();
        QCOMPARE(folded.count, int64_t(offsets.size()));
        QCOMPARE(folded.failures, std::optional<int64_t>(1));
        QCOMPARE(folded.offset_min_us, *std::min_element(offsets.begin(), offsets.end()));
        QCOMPARE(folded.offset_max_us, *std::max_element(offsets.begin(), offsets.end()));
        double sum = 0;
        for (int64_t o : offsets)
            sum += double(o);
        QCOMPARE(*folded.offset_us, std::llround(sum / double(offsets.size())));
        QCOMPARE(folded.uncertainty_us, std::optional<int64_t>(2000));
        QVERIFY(folded.last_utc_us && *folded.last_utc_us < hour + hour_us);
        // The current line is as it was.
        const std::optional<BoxDrift> line_after = current_line(store, made_box_identity(0));
        QCOMPARE(line_after->line_samples.size(), line_before->line_samples.size());
        QCOMPARE(line_after->report.line->drift_ppm, line_before->report.line->drift_ppm);
        // Nothing more to do the next time.
        QVERIFY(store.upkeep(end_us, &done));
        QCOMPARE(done.hours, 0);
        QVERIFY(done.caught_up);
        // store refers to this object, so it must not be used from here on.
        opened.reset(); // the last connection closes: the WAL goes into the file
        const qint64 size_after = QFileInfo(path()).size();
        // Ten of the hundred days were folded: the file gives back nearly a tenth.
        QVERIFY2(size_after < size_before * 93 / 100,
                 qPrintable(QString("%1 → %2 bytes").arg(size_before).arg(size_after)));
    }

    void the_raw_span_is_the_files_own_setting() {
        HistoryStore store(path());
        store.set_upkeep_with_writes(false);
        QCOMPARE(store.raw_days(), std::optional<int>(90));
        QVERIFY(store.set_raw_days(7));
        HistoryShape shape;
        shape.minutes = 10 * 24 * 60;
        shape.end_us = end_us;
        QVERIFY(make_history(store, shape));
        // Seven raw days and an hour's margin leave 2026-12-10 12:01 to 2026-12-13 11:00 UTC,
        // which touches 71 clock hours.
        const int64_t old_until = end_us - 7 * day_us - hour_us;
        const Tally before = tally(store, 0, old_until);
        history_upkeep::Done done;
        do
            QVERIFY(store.upkeep(end_us, &done));
        while (!done.caught_up);
        // Opened while the first store still is; it sees 7 because the setting is in the file, not
        // in the object.
        HistoryStore again(path());
        QCOMPARE(again.raw_days(), std::optional<int>(7));
        const Tally after = tally(again, 0, old_until);
        QCOMPARE(after.checks, before.checks);
        QVERIFY2(after.rows < 3 * 24 + 10,
                 qPrintable(QString::number(after.rows))); // 3 days by the hour
    }

    // Repeat's reads a second apart: the same reading is one row; what
    // differs, or follows a pause, begins another.
    void reads_that_say_the_same_become_one_row() {
        HistoryStore store(path());
        int64_t t = end_us;
        // box_time moves on with each read and the arrival varies by up to 0.2 s, yet all 60 must
        // count as the same reading.
        for (int i = 0; i < 60; ++i, t += 1'000'000) {
            HistoryRow row = read_row(t + (i % 3) * 100'000);
            QVERIFY(store.append(row));
        }
        std::vector<HistoryRow> rows = store.rows();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].count, int64_t(60));
        QCOMPARE(rows[0].utc_us, end_us);
        // The last read has i = 59, so it comes 59 s after the first plus (59 % 3) × 0.1 s = 0.2
        // s.
        QCOMPARE(rows[0].last_utc_us, std::optional<int64_t>(end_us + 59'000'000 + 200'000));
        // Appends a row and the same reading a second later; true when the first begins a row and
        // the second joins it, giving one more row with a count of 2.
        const auto breaks = [&](HistoryRow row) {
            const size_t before = store.rows().size();
            HistoryRow again = row;
            again.utc_us += 1'000'000;
            // The box's clock must advance along with utc_us for the copy to say the same. For a
            // silent read the texts are empty, the parsed time is invalid and box_time stays
            // empty.
            again.box_time =
                QDateTime::fromString(row.box_date + ' ' + row.box_time, "yyyy-MM-dd HH:mm:ss")
                    .addSecs(1)
                    .toString("HH:mm:ss");
            return store.append(row) && store.append(again) && store.rows().size() == before + 1 &&
                   store.rows().back().count == 2;
        };
        t += 1'000'000;
        HistoryRow other_mode = read_row(t);
        other_mode.box_mode = "datetime";
        QVERIFY(breaks(other_mode));
        t += 3'000'000;
        QVERIFY(breaks(read_row(t, 5))); // the box's clock jumped 5 s
        // The box is still 5 s ahead, so the clock gives no reason to part; the last read was 59 s
        // earlier.
        t += 60'000'000;
        QVERIFY(breaks(read_row(t, 5))); // a pause of a minute
        t += 3'000'000;
        HistoryRow silent = read_row(t);
        silent.outcome = history_outcome::no_reply;
        silent.reason = "no reply to the time query, no reply to the parameter query";
        silent.box_date = silent.box_time = silent.box_mode = QString();
        silent.box_interval.reset();
        QVERIFY(breaks(silent));
        // Alike in all but the outcome: another reading.
        t += 3'000'000;
        HistoryRow broken = silent;
        broken.utc_us = t;
        broken.outcome = history_outcome::broken_reply;
        QVERIFY(breaks(broken));
        // A row of another kind between two reads keeps them apart.
        t += 3'000'000;
        HistoryRow first = read_row(t);
        QVERIFY(store.append(first));
        HistoryRow check = read_row(t + 500'000);
        check.kind = history_kind::check;
        QVERIFY(store.append(check));
        const size_t before = store.rows().size();
        // One second after first, a spacing that merged in the loop above, so the check in between
        // is what keeps them apart.
        HistoryRow after = read_row(t + 1'000'000);
        QVERIFY(store.append(after));
        QCOMPARE(store.rows().size(), before + 1);
        // A read of its own (pressed, or sorvanectl's) is a row of its own.
        HistoryRow pressed = read_row(t + 1'500'000);
        // Mode, interval and box time equal those of the read half a second before; the cleared
        // flag makes the difference.
        pressed.joins_a_run = false;
        QVERIFY(store.append(pressed));
        QCOMPARE(store.rows().size(), before + 2);
    }
};

QTEST_GUILESS_MAIN(HistoryUpkeepTest)
#include "test_history_upkeep.moc"
