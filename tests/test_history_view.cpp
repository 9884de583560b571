// What the History window is given to show: the chart of a box's offsets
// over a span, the table fetched a page at a time, and why a history cannot
// be opened; all without a window.
#include "clock/local_time_text.h"
#include "history/history_access.h"
#include "history/history_rows.h"
#include "history/history_span.h"
#include "history_view/history_reader.h"
#include "history_view/history_table_model.h"
#include "history_view/offset_chart.h"
#include "support/damaged_page.h"
#include "support/small_mount.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mount.h>

namespace {
constexpr int64_t minute_us = 60'000'000;
constexpr int64_t day_us = 1440 * minute_us;
constexpr int64_t noon_us = 1'797'854'400'000'000; // 2026-12-21 12:00 UTC

HistoryRow check_row(int64_t utc_us, double offset_ms, bool step = false) {
    HistoryRow row;
    row.utc_us = utc_us;
    row.program = QStringLiteral("sorvanectl");
    row.port = QStringLiteral("COM3");
    row.device = row.identity = QStringLiteral("/dev/ttyUSB0");
    row.kind = history_kind::check;
    row.outcome = history_outcome::answered;
    row.offset_us = int64_t(offset_ms * 1000);
    row.uncertainty_us = 2000;
    if (step)
        row.step_us = 1;
    return row;
}

HistoryRow write_row(int64_t utc_us) {
    HistoryRow row = check_row(utc_us, 0);
    row.kind = history_kind::write;
    row.offset_us.reset();
    row.uncertainty_us.reset();
    row.written = written_text(utc_us, QStringLiteral("gps"), 60);
    row.confirmed = true;
    return row;
}

// The chart of rows, as the reader gives them to it.
OffsetChart chart_of(const std::vector<HistoryRow> &rows, int64_t from_us, int64_t to_us,
                     int most_marks = 600) {
    std::vector<ChartCheck> checks;
    std::vector<int64_t> writes;
    for (const HistoryRow &r : rows) {
        if (r.kind == history_kind::write)
            writes.push_back(r.utc_us);
        else if (r.offset_us && r.utc_us >= from_us)
            checks.push_back({r.utc_us, *r.offset_us, *r.uncertainty_us, r.step_us.has_value()});
    }
    return offset_chart(checks, writes, box_drift(rows), from_us, to_us, most_marks);
}

// The spans a reader sends, as the window takes them: queued into this
// thread. (A signal spy records them in the reader's own thread, where one
// can come before a wait for it begins, which then waits for another.)
struct SpansTaken {
    QObject context;
    std::vector<HistorySpanView> views;
    explicit SpansTaken(HistoryReader &reader) {
        QObject::connect(&reader, &HistoryReader::span_read, &context,
                         [this](const HistorySpanView &view) { views.push_back(view); });
    }
    // True once count spans have come.
    bool wait_for(size_t count, int ms = 5000) {
        return QTest::qWaitFor([&] { return views.size() >= count; }, ms);
    }
};

// Makes a small file system read-only; false when that needs a privilege
// this process lacks.
struct ReadOnlyMount {
    QByteArray at;
    bool mounted = false;
    explicit ReadOnlyMount(const QString &where) : at(QFile::encodeName(where)) {
        mounted = ::mount("tmpfs", at.constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    }
    ~ReadOnlyMount() {
        if (mounted)
            ::umount(at.constData());
    }
};
} // namespace

class HistoryViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    // The offset axis follows the checks of the current line: what lies far
    // beyond them is drawn at the edge and listed, never squashes the rest.
    void the_offset_axis_holds_the_current_line_data() {
        QTest::addColumn<QList<double>>("offsets_ms"); // a check a minute
        QTest::addColumn<int>("write_before");         // a write before this check; -1 none
        QTest::addColumn<int>("step_at");              // the check marked a step; -1 none
        QTest::addColumn<int>("far_off");
        QTest::addColumn<double>("widest_axis_ms");
        const QList<double> steady{10, 11, 9, 10, 12, 10, 11, 9, 10, 11, 10, 9};
        QTest::newRow("steady") << steady << -1 << -1 << 0 << 40.0;
        QTest::newRow("one far-off check on the line")
            << (QList<double>(steady) << 80'000'000.0 << 10) << -1 << -1 << 1 << 40.0;
        QTest::newRow("one far-off check that began a line")
            << (QList<double>(steady) << 80'000'000.0) << -1 << 12 << 1 << 40.0;
        QTest::newRow("a step of 300 ms: one check on the new line, both drawn")
            << (QList<double>(steady) << 310.0) << -1 << 12 << 0 << 400.0;
        QTest::newRow("set from 5000 s off: the old line is far off")
            << (QList<double>{5e6, 5e6, 5e6, 5e6, 20, 21, 20, 22}) << 4 << -1 << 4 << 40.0;
        // Ten years off, then set: one check after the set, and the axis
        // follows it; the old line is what lies off the chart.
        QTest::newRow("set from 10 years off: one check after it, the axis on it")
            << (QList<double>{-315'575'999'996.0, -315'575'999'996.0, -315'575'999'996.0, 2}) << 3
            << -1 << 3 << 40.0;
        QTest::newRow("all alike but one a few ms off")
            << QList<double>{0, 0, 0, 0, 0, 0, 3} << -1 << -1 << 0 << 40.0;
        QTest::newRow("no checks") << QList<double>{} << -1 << -1 << 0 << 5.0;
    }
    void the_offset_axis_holds_the_current_line() {
        QFETCH(QList<double>, offsets_ms);
        QFETCH(int, write_before);
        QFETCH(int, step_at);
        QFETCH(int, far_off);
        QFETCH(double, widest_axis_ms);
        std::vector<HistoryRow> rows;
        for (int i = 0; i < offsets_ms.size(); ++i) {
            if (i == write_before)
                rows.push_back(write_row(noon_us + i * minute_us - 1));
            rows.push_back(check_row(noon_us + i * minute_us, offsets_ms[i], i == step_at));
        }
        const OffsetChart chart = chart_of(rows, noon_us - day_us, noon_us + day_us);
        QCOMPARE(chart.far_off_count, far_off);
        QCOMPARE(int(chart.far_off.size()), far_off);
        QVERIFY2(chart.high_ms - chart.low_ms <= widest_axis_ms,
                 qPrintable(QString("%1 .. %2").arg(chart.low_ms).arg(chart.high_ms)));
        // Every check is drawn: within the axis with its bar, or at its edge.
        int within = 0;
        for (const ChartMark &m : chart.marks) {
            QVERIFY(m.offset_ms >= chart.low_ms && m.offset_ms <= chart.high_ms);
            QVERIFY(m.low_ms <= m.offset_ms && m.offset_ms <= m.high_ms);
            within += m.checks;
        }
        QCOMPARE(within + far_off, int(offsets_ms.size()));
        for (const ChartCheck &c : chart.far_off)
            QVERIFY(double(c.offset_us) / 1000 < chart.low_ms ||
                    double(c.offset_us) / 1000 > chart.high_ms);
    }

    void far_off_checks_are_listed_newest_first() {
        std::vector<HistoryRow> rows;
        for (int i = 0; i < 10; ++i)
            rows.push_back(check_row(noon_us + i * minute_us, 10));
        for (int i = 0; i < 5; ++i)
            rows.push_back(check_row(noon_us + (10 + i) * minute_us, -80'000'000 - i));
        rows.push_back(check_row(noon_us + 15 * minute_us, 10));
        const OffsetChart chart = chart_of(rows, noon_us - day_us, noon_us + day_us);
        QCOMPARE(far_off_text(chart),
                 QString("5 checks lie off the chart, drawn at its edge: -80000004.0 ms at "
                         "2026-12-21 13:14:00 CET; -80000003.0 ms at 2026-12-21 13:13:00 CET; "
                         "-80000002.0 ms at 2026-12-21 13:12:00 CET; and 2 more"));
        // However many, a few marks draw them and the newest ten are kept.
        // (an old line, written over since, far above the current one)
        std::vector<HistoryRow> many;
        for (int i = 0; i < 20'000; ++i)
            many.push_back(check_row(noon_us - 10 * minute_us + i * 20'000, 9e6));
        many.push_back(write_row(noon_us - 1));
        many.insert(many.end(), rows.begin(), rows.end());
        const OffsetChart crowded = chart_of(many, noon_us - day_us, noon_us + day_us);
        QCOMPARE(crowded.far_off_count, 20'005);
        QCOMPARE(crowded.far_off.size(), size_t(10));
        QCOMPARE(crowded.far_off.back().utc_us, rows[14].utc_us);
        QVERIFY(crowded.far_off_marks.size() <= 600);
        QVERIFY(far_off_text(crowded).startsWith("20005 checks lie off the chart"));
        rows.resize(11);
        QCOMPARE(far_off_text(chart_of(rows, noon_us - day_us, noon_us + day_us)),
                 QString("1 check lies off the chart, drawn at its edge: -80000000.0 ms at "
                         "2026-12-21 13:10:00 CET"));
        rows.resize(10);
        QCOMPARE(far_off_text(chart_of(rows, noon_us - day_us, noon_us + day_us)), QString());
    }

    // A week of minutely checks in at most 600 marks, none lost; the time
    // axis is the span, the drift line within it.
    void a_week_of_checks_is_drawn_in_few_marks() {
        std::vector<HistoryRow> rows;
        const int64_t from = noon_us - 7 * day_us;
        rows.push_back(write_row(from - 3 * day_us));
        for (int64_t t = from - 2 * day_us; t < noon_us; t += minute_us)
            rows.push_back(
                check_row(t, 0.08e-6 * double(t - from) / 1000 + double((t / minute_us) % 3)));
        const OffsetChart chart = chart_of(rows, from, noon_us);
        QCOMPARE(chart.from_us, from);
        QCOMPARE(chart.to_us, noon_us);
        QCOMPARE(chart.checks, 7 * 1440);
        QVERIFY(chart.marks.size() <= 600 && chart.marks.size() >= 500);
        int counted = 0;
        for (const ChartMark &m : chart.marks) {
            counted += m.checks;
            QVERIFY(m.utc_us >= from && m.utc_us < noon_us);
        }
        QCOMPARE(counted, 7 * 1440);
        QVERIFY(chart.writes.empty()); // the write lies before the span
        QVERIFY(chart.drift_line);
        QCOMPARE(chart.drift_line->from_us, from);
        QVERIFY(chart.drift_line->from_ms >= chart.low_ms &&
                chart.drift_line->to_ms <= chart.high_ms);
        QVERIFY2(grouping_text(chart).startsWith("10080 checks; each mark is the mean of those "
                                                 "within 17 min"),
                 qPrintable(grouping_text(chart)));
        // A few checks: one mark each, no note.
        rows.resize(50);
        const OffsetChart few = chart_of(rows, from - 10 * day_us, noon_us);
        QCOMPARE(few.marks.size(), size_t(49));
        QCOMPARE(grouping_text(few), QString());
        QCOMPARE(few.from_us, rows[0].utc_us - (noon_us - rows[0].utc_us) / 20);
    }

    // Where the drift line reaches 500 ms no further ahead than the chart
    // reaches back, the chart runs on to it and the line is carried on;
    // further off, it is only known.
    void the_next_set_due_is_drawn_when_near_data() {
        QTest::addColumn<double>("drift_ppm");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("0.8 ppm: due in 5 hours") << 0.8 << true;
        QTest::newRow("-0.8 ppm: due in 5 hours") << -0.8 << true;
        QTest::newRow("0.4 ppm: due in 7.5 days, beyond a week") << 0.4 << false;
        QTest::newRow("0.1 ppm: due in 51 days") << 0.1 << false;
    }
    void the_next_set_due_is_drawn_when_near() {
        QFETCH(double, drift_ppm);
        QFETCH(bool, drawn);
        const int64_t from = noon_us - 7 * day_us;
        std::vector<HistoryRow> rows{write_row(from)};
        for (int64_t t = from + minute_us; t < noon_us; t += 10 * minute_us)
            rows.push_back(check_row(t, drift_ppm * 1e-6 * double(t - rows[0].utc_us) / 1000));
        const OffsetChart chart = chart_of(rows, from, noon_us);
        QVERIFY(chart.next_set_us);
        const int64_t due = rows[0].utc_us + int64_t(500'000 / std::abs(drift_ppm) * 1e6);
        QVERIFY2(std::llabs(*chart.next_set_us - due) < 60 * minute_us,
                 qPrintable(QString::number(double(*chart.next_set_us - due) / 1e6)));
        QCOMPARE(chart.next_set_drawn, drawn);
        QCOMPARE(chart.drift_ahead.has_value(), drawn);
        if (drawn) {
            QVERIFY(chart.to_us > *chart.next_set_us);
            QCOMPARE(chart.drift_ahead->to_us, *chart.next_set_us);
            QVERIFY(std::abs(std::abs(chart.drift_ahead->to_ms) - 500) < 1);
            QCOMPARE(chart.drift_ahead->from_us, rows.back().utc_us);
        } else {
            QCOMPARE(chart.to_us, noon_us);
        }
    }

    void local_times_say_their_zone() {
        QCOMPARE(local_time_with_zone(noon_us), QString("2026-12-21 13:00:00 CET"));
        QCOMPARE(local_time_with_zone(noon_us - 180 * day_us), QString("2026-06-24 14:00:00 CEST"));
        QCOMPARE(local_zone_name(noon_us - day_us, noon_us), QString("CET"));
        QCOMPARE(local_zone_name(noon_us - 365 * day_us, noon_us), QString("CET/CEST"));
    }

    void why_a_history_cannot_be_opened_data() {
        QTest::addColumn<QString>("case_name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a folder") << "folder"
                                  << "it is a folder";
        QTest::newRow("a file where its folder should be") << "file in the way"
                                                           << "is a file, not a folder";
        QTest::newRow("a new file in a folder to be made") << "new"
                                                           << "";
        QTest::newRow("a read-only file system") << "read-only"
                                                 << "read-only";
    }
    void why_a_history_cannot_be_opened() {
        QFETCH(QString, case_name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QString path = dir.filePath("state/history.sqlite");
        std::unique_ptr<ReadOnlyMount> mount;
        if (case_name == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (case_name == "file in the way") {
            QFile file(dir.filePath("state"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            path = dir.filePath("state/sub/history.sqlite");
        } else if (case_name == "read-only") {
            QVERIFY(QDir().mkpath(dir.filePath("state")));
            mount = std::make_unique<ReadOnlyMount>(dir.filePath("state"));
            if (!mount->mounted)
                QSKIP("mounting a file system needs root");
        }
        const QString problem = history_access_problem(path);
        if (expected.isEmpty())
            QCOMPARE(problem, QString());
        else
            QVERIFY2(problem.contains(expected), qPrintable(problem));
        // The reader says the same and makes nothing.
        HistoryReader reader(path);
        SpansTaken read(reader);
        reader.read_span("/dev/ttyUSB0", 0, noon_us);
        QVERIFY(read.wait_for(1));
        const HistorySpanView view = read.views.at(0);
        if (expected.isEmpty()) {
            QCOMPARE(view.problem, QString());
            QVERIFY(!QFileInfo::exists(path));
        } else {
            QVERIFY2(view.problem.startsWith("The history " + path + " cannot be opened: "),
                     qPrintable(view.problem));
            QVERIFY2(view.problem.contains(expected), qPrintable(view.problem));
        }
    }

    // The span's rows come a page at a time, newest first, each once; rows
    // of other boxes and from before the span never.
    void the_table_fetches_the_span_a_page_at_a_time() {
        QTemporaryDir dir;
        const QString path = dir.filePath("history.sqlite");
        const int64_t from = noon_us - 7 * day_us;
        std::vector<int64_t> expected;
        {
            HistoryStore store(path);
            for (int i = 0; i < 700; ++i) {
                const int64_t t = from - 50 * minute_us + i * minute_us; // 50 before the span
                HistoryRow row = check_row(t, 1);
                if (i % 7 == 0)
                    row.utc_us = t - minute_us + 1; // rows that share a time with another
                QVERIFY(store.append(row));
                if (row.utc_us >= from)
                    expected.push_back(row.id);
                HistoryRow other = check_row(t, 2);
                other.identity = "another box";
                QVERIFY(store.append(other));
            }
        }
        std::sort(expected.rbegin(), expected.rend());
        HistoryReader reader(path);
        HistoryTableModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        connect(&model, &HistoryTableModel::more_wanted, &reader, &HistoryReader::read_page);
        // Pages as the model takes them, in its thread.
        std::vector<size_t> pages;
        connect(&reader, &HistoryReader::page_read, &model, [&](const HistoryPage &page) {
            pages.push_back(page.rows.size());
            model.add_older(page.rows, page.more);
        });
        SpansTaken spans(reader);
        int asked = 0, most_outstanding = 0;
        connect(&model, &HistoryTableModel::more_wanted, this, [&] {
            ++asked;
            most_outstanding = std::max(most_outstanding, asked - int(pages.size()));
        });
        reader.read_span("/dev/ttyUSB0", from, noon_us);
        QVERIFY(spans.wait_for(1));
        const HistorySpanView view = spans.views.at(0);
        QCOMPARE(int(view.newest.size()), HistoryReader::page_rows);
        QCOMPARE(int(view.checks.size()), int(expected.size()));
        model.reset(view.newest, view.more);
        QCOMPARE(model.rowCount(), HistoryReader::page_rows);
        // The view asks as it scrolls (the model tester asks too): one page
        // at a time, each a page at most.
        for (int guard = 0; guard < 20 && model.rowCount() < int(expected.size()); ++guard) {
            if (model.canFetchMore(QModelIndex()))
                model.fetchMore(QModelIndex());
            QVERIFY(!model.canFetchMore(QModelIndex()));
            QTRY_COMPARE(int(pages.size()), asked);
        }
        QVERIFY(!model.canFetchMore(QModelIndex()));
        QCOMPARE(most_outstanding, 1);
        for (const size_t rows : pages)
            QVERIFY(rows <= size_t(HistoryReader::page_rows));
        QCOMPARE(model.rowCount(), int(expected.size()));
        for (int i = 0; i < model.rowCount(); ++i)
            QCOMPARE(model.row(i).id, expected[size_t(i)]);
        // A check just made goes on top.
        model.add_newest(check_row(noon_us, 3));
        QCOMPARE(model.rowCount(), int(expected.size()) + 1);
        QCOMPARE(model.index(0, HistoryTableModel::Offset).data().toString(),
                 QString("+3.0 ±2.0 ms"));
        QCOMPARE(model.index(0, HistoryTableModel::Time).data().toString(),
                 QString("2026-12-21 13:00:00 CET"));
    }

    // Ten days of checks with a page of the first day's damaged: a span that
    // reaches it says it could not be read whole and shows nothing, however
    // the file is open; a span that does not reach it reads whole, also
    // after one that failed.
    void a_span_that_cannot_be_read_whole_says_so_data() {
        QTest::addColumn<bool>("read_only");
        QTest::newRow("writable") << false;
        QTest::newRow("read-only") << true;
    }
    void a_span_that_cannot_be_read_whole_says_so() {
        QFETCH(bool, read_only);
        QTemporaryDir dir;
        const QString folder = dir.filePath("state");
        QVERIFY(QDir().mkpath(folder));
        std::unique_ptr<SmallMount> mount;
        if (read_only) {
            mount = std::make_unique<SmallMount>(folder, "16m");
            if (!mount->mounted)
                QSKIP("mounting a file system needs root");
        }
        const QString path = folder + "/history.sqlite";
        constexpr int64_t gap = 5 * minute_us;
        int checks_in_week = 0;
        {
            HistoryStore store(path);
            std::vector<HistoryRow> rows;
            for (int64_t t = noon_us - 10 * day_us; t < noon_us; t += gap) {
                rows.push_back(check_row(t, 1.0));
                checks_in_week += t >= noon_us - 7 * day_us;
            }
            QVERIFY(store.append_all(rows));
        }
        QVERIFY(damage_leaf_page(path, "exchanges", 0.05) > 0);
        if (mount)
            QVERIFY(mount->set_read_only(true));
        HistoryReader reader(path);
        SpansTaken read(reader);
        reader.read_span("/dev/ttyUSB0", 0, noon_us);
        QVERIFY(read.wait_for(1));
        const HistorySpanView everything = read.views.at(0);
        QVERIFY2(everything.problem.startsWith("The history " + path +
                                               " could not be read whole: the file is damaged"),
                 qPrintable(everything.problem));
        QVERIFY(everything.checks.empty() && everything.newest.empty());
        reader.read_span("/dev/ttyUSB0", noon_us - 7 * day_us, noon_us);
        QVERIFY(read.wait_for(2));
        const HistorySpanView week = read.views.at(1);
        QVERIFY2(week.problem.isEmpty(), qPrintable(week.problem));
        QCOMPARE(int(week.checks.size()), checks_in_week);
        QCOMPARE(week.note.isEmpty(), !read_only);
    }

    // Reads older than the first page damaged: the span is shown, and the
    // table ends where its rows could not be read, saying why.
    void the_table_ends_where_its_rows_cannot_be_read() {
        QTemporaryDir dir;
        const QString path = dir.filePath("history.sqlite");
        constexpr int reads = 3000, checks = 150;
        {
            HistoryStore store(path);
            std::vector<HistoryRow> rows;
            const int64_t from = noon_us - (reads + checks) * minute_us;
            for (int i = 0; i < reads + checks; ++i) {
                HistoryRow row = check_row(from + i * minute_us, 1.0);
                if (i < reads) {
                    row.kind = history_kind::read;
                    row.offset_us.reset();
                }
                rows.push_back(row);
            }
            QVERIFY(store.append_all(rows));
        }
        QVERIFY(damage_leaf_page(path, "exchanges", 0.3) > 0);
        HistoryReader reader(path);
        HistoryTableModel model;
        connect(&model, &HistoryTableModel::more_wanted, &reader, &HistoryReader::read_page);
        std::vector<HistoryPage> pages;
        connect(&reader, &HistoryReader::page_read, &model, [&](const HistoryPage &page) {
            pages.push_back(page);
            model.add_older(page.rows, page.more);
        });
        SpansTaken spans(reader);
        reader.read_span("/dev/ttyUSB0", noon_us - 7 * day_us, noon_us);
        QVERIFY(spans.wait_for(1));
        const HistorySpanView view = spans.views.at(0);
        QVERIFY2(view.problem.isEmpty(), qPrintable(view.problem));
        QCOMPARE(int(view.checks.size()), checks);
        model.reset(view.newest, view.more);
        for (int guard = 0; guard < 30 && model.canFetchMore(QModelIndex()); ++guard) {
            const size_t asked = pages.size() + 1;
            model.fetchMore(QModelIndex());
            QTRY_COMPARE(pages.size(), asked);
        }
        QVERIFY(!pages.empty());
        const HistoryPage &last = pages.back();
        QVERIFY2(last.problem.startsWith("The history " + path +
                                         " could not be read whole: the file is damaged"),
                 qPrintable(last.problem));
        QVERIFY(last.rows.empty() && !last.more);
        QVERIFY(!model.canFetchMore(QModelIndex()));
        QVERIFY(model.rowCount() < reads + checks);
        for (size_t i = 0; i + 1 < pages.size(); ++i)
            QVERIFY(pages[i].problem.isEmpty());
    }

    void spans_end_now_and_begin_their_length_before() {
        const auto &choices = history_span_choices();
        QCOMPARE(choices[default_history_span].name, QString("Last 7 days"));
        QCOMPARE(history_span_start(choices[default_history_span], noon_us), noon_us - 7 * day_us);
        QCOMPARE(history_span_start(choices.back(), noon_us), int64_t(0));
    }
};

QTEST_GUILESS_MAIN(HistoryViewTest)
#include "test_history_view.moc"
