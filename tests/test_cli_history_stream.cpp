// sorvanectl history streams its rows: a large history lists in bounded
// memory in every format; --since, --until and --limit choose the rows; a
// damaged file is said so, never passed off as a short history.
#include "history/history_store.h"
#include "support/child_peak.h"
#include "support/cli_run.h"
#include "support/history_maker.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Spacing of the ten rows in small.sqlite, in microseconds: row i lies i minutes after noon_us, so
// the rows run from 12:00 to 12:09.
constexpr int64_t minute_us = 60'000'000;
constexpr int64_t noon_us = 1'797'768'000'000'000; // 2026-12-20 12:00 UTC

// Reads one line at a time, so a huge listing never sits in memory here. Gives -1 if the file
// cannot be opened, which matches no expected count. A last line without its newline is not
// counted.
qint64 lines_in(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 lines = 0;
    while (!file.atEnd())
        lines += file.readLine().endsWith('\n') ? 1 : 0;
    return lines;
}

QByteArray tail_of(const QString &path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Clamped at 0 because a file shorter than the tail would otherwise give a negative position:
    // 300 bytes with a tail of 400 reads from the start.
    file.seek(std::max<qint64>(0, file.size() - bytes));
    return file.readAll();
}
} // namespace

// The slots share one directory. big.sqlite is made once, before the tests, and must stay
// undamaged, since later slots read it again; the damage test therefore works on a copy.
class CliHistoryStreamTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    static constexpr int64_t big_rows = 150'000;
    QString big() const { return dir.filePath("big.sqlite"); }

    // Runs the program on the given history with a settings path that no test here creates, so no
    // settings are taken from the machine running the test.
    CliRun run(const QString &history, const QStringList &args) const {
        CliEnvironment env;
        env.settings_path = dir.filePath("none.ini");
        env.history_path = history;
        return run_cli(args, env);
    }

private slots:
    void initTestCase() {
        HistoryStore store(big());
        QVERIFY2(store.is_open(), qPrintable(store.problem()));
        // Must come before make_history: the line counts below expect one row for each of the
        // 150,000 minutes.
        store.set_upkeep_with_writes(false); // an old history, as it was before folding
        HistoryShape shape;
        shape.minutes = big_rows;
        shape.end_us = noon_us;
        QVERIFY2(make_history(store, shape), qPrintable(store.problem()));
    }

    // The old listing held every row: about 2 KiB a row of table or JSON.
    // Streamed, what the program needs does not grow with the rows.
    void a_large_history_lists_in_bounded_memory_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<qint64>("lines");
        QTest::newRow("table") << QStringList{"history"} << qint64(big_rows + 2); // header, drift
        QTest::newRow("csv") << QStringList{"history", "--csv"} << qint64(big_rows + 1);
        // The whole JSON document is a single line, so only the tail check in the test looks at
        // its content.
        QTest::newRow("json") << QStringList{"--json", "history"} << qint64(1);
        // One object a row, then a closing object that names the command.
        QTest::newRow("json lines")
            << QStringList{"history", "--json-lines"} << qint64(big_rows + 1);
    }
    void a_large_history_lists_in_bounded_memory() {
        QFETCH(QStringList, args);
        QFETCH(qint64, lines);
        const QString out = dir.filePath("listing");
        // Run as a child process with its output going to a file, so the peak measured is the
        // program's and the listing is not held by the test.
        const ChildRun listed =
            run_child(SORVANECTL_PATH, QStringList{"--history", big()} + args, out);
        QCOMPARE(listed.code, 0);
        QCOMPARE(lines_in(out), lines);
        // The list is matched by whole elements, so "--json-lines" does not count here. The tail
        // shows that the rows array was closed and the boxes summary written after it.
        if (args.contains("--json"))
            QVERIFY(tail_of(out, 400).contains("],\"boxes\":[{\"checks\":"));
#ifndef SORVANE_SANITIZED
        // At 2 KiB a row, holding 150,000 rows would take about 300,000 KiB, nearly five times
        // this bound of 61,440 KiB.
        constexpr long bound_kib = 60 * 1024;
        QVERIFY2(listed.peak_kib < bound_kib, qPrintable(QString("%1 KiB for %2 bytes of output")
                                                             .arg(listed.peak_kib)
                                                             .arg(listed.output_bytes)));
#endif
    }

    void since_until_and_limit_choose_the_rows_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        QTest::newRow("all") << QStringList{} << 10 << "2026-12-20 12:00:00";
        // The start is included: 12:07, 12:08 and 12:09 make three rows.
        QTest::newRow("since") << QStringList{"--since", "2026-12-20 12:07"} << 3
                               << "2026-12-20 12:07:00";
        QTest::newRow("until, not including it")
            << QStringList{"--until", "2026-12-20T12:03:00Z"} << 3 << "2026-12-20 12:00:00";
        // Start included, end left out: 12:02, 12:03 and 12:04.
        QTest::newRow("both") << QStringList{"--since", "2026-12-20 12:02", "--until",
                                             "2026-12-20 12:05"}
                              << 3 << "2026-12-20 12:02:00";
        // Six rows, 12:04 to 12:09, pass --since; the limit keeps the earliest two, not the
        // latest.
        QTest::newRow("limit") << QStringList{"--since", "2026-12-20 12:04", "--limit", "2"} << 2
                               << "2026-12-20 12:04:00";
    }
    void since_until_and_limit_choose_the_rows() {
        QFETCH(QStringList, args);
        QFETCH(int, rows);
        QFETCH(QString, first);
        const QString path = dir.filePath("small.sqlite");
        // Whichever data row runs first makes the file and the others reuse it, so each can also
        // run alone. The store is closed at the end of this block, before the program opens the
        // file.
        if (!QFile::exists(path)) {
            HistoryStore store(path);
            std::vector<HistoryRow> made;
            for (int i = 0; i < 10; ++i) {
                HistoryRow row;
                row.utc_us = noon_us + i * minute_us;
                row.identity = "box";
                row.kind = history_kind::read;
                row.outcome = history_outcome::answered;
                made.push_back(row);
            }
            QVERIFY(store.append_all(made));
        }
        const CliRun lines = run(path, QStringList{"history", "--json-lines"} + args);
        QCOMPARE(lines.code, 0);
        const QStringList got = lines.out.split('\n', Qt::SkipEmptyParts);
        // Rows plus the closing object. It also guards front() and back() below, since a failed
        // compare leaves the test before they touch an empty list.
        QCOMPARE(got.size(), rows + 1);
        const QJsonObject row = QJsonDocument::fromJson(got.front().toUtf8()).object();
        QVERIFY2(row["time"].toString().startsWith(first), qPrintable(got.front()));
        QCOMPARE(QJsonDocument::fromJson(got.back().toUtf8()).object()["command"].toString(),
                 QString("history"));
        const CliRun json = run(path, QStringList{"--json", "history"} + args);
        QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8()).object()["rows"].toArray().size(),
                 rows);
        const CliRun csv = run(path, QStringList{"history", "--csv"} + args);
        QCOMPARE(csv.out.count('\n'), rows + 1);
        QVERIFY(csv.out.startsWith("time,utc_us,program,"));
    }

    void options_that_do_not_go_together_are_a_usage_error_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("csv and json lines") << QStringList{"history", "--csv", "--json-lines"};
        QTest::newRow("json and csv") << QStringList{"--json", "history", "--csv"};
        QTest::newRow("limit 0") << QStringList{"history", "--limit", "0"};
        QTest::newRow("until not a date") << QStringList{"history", "--until", "soon"};
    }
    void options_that_do_not_go_together_are_a_usage_error() {
        QFETCH(QStringList, args);
        // A usage error has its own exit code, apart from the 1 that a damaged history gives.
        QCOMPARE(run(big(), args).code, 64);
    }

    // A page of the table damaged: the listing says so and fails, however
    // many rows it printed first; --check finds it.
    void a_damaged_page_is_reported() {
        const QString path = dir.filePath("damaged.sqlite");
        QVERIFY(QFile::copy(big(), path));
        int page = 0, page_size = 0;
        {
            // The inner block destroys the query and the database handle before removeDatabase,
            // which Qt requires; otherwise it warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "pages");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("PRAGMA page_size") && q.next());
            page_size = q.value(0).toInt();
            QVERIFY2(q.exec("SELECT pageno FROM dbstat WHERE name = 'exchanges' AND "
                            "pagetype = 'leaf' ORDER BY pageno"),
                     "SQLite without its dbstat table");
            std::vector<int> leaves;
            while (q.next())
                leaves.push_back(q.value(0).toInt());
            QVERIFY(leaves.size() > 100);
            // A leaf from the middle leaves many readable pages on both sides, so the listing can
            // print rows before it fails.
            page = leaves[leaves.size() / 2];
            db.close();
        }
        QSqlDatabase::removeDatabase("pages");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1: with 4096-byte pages, page 3 starts at byte 8192. The cast
        // comes before the multiplication so that it is done in 64 bits.
        QVERIFY(file.seek(qint64(page - 1) * page_size));
        // 0xff is not a valid b-tree page type, so SQLite reports corruption when it reaches this
        // page.
        file.write(QByteArray(page_size, '\xff'));
        file.close();
        const CliRun listed = run(path, {"history", "--csv"});
        QCOMPARE(listed.code, 1);
        QVERIFY(listed.out.count('\n') < big_rows + 1);
        QVERIFY2(listed.err.contains("not read whole: the file is damaged"),
                 qPrintable(listed.err));
        // The text table streams too: the rows before the damaged page are
        // printed as they are read, under one header, and the listing fails.
        const CliRun table = run(path, {"history"});
        QCOMPARE(table.code, 1);
        QVERIFY2(table.out.startsWith("time (UTC)"), qPrintable(table.out.left(200)));
        // Shows that rows came out before the failure; the next line shows that the listing still
        // stopped short.
        QVERIFY(table.out.count('\n') > 1000);
        QVERIFY(table.out.count('\n') < big_rows + 1);
        QCOMPARE(table.out.count("time (UTC)"), 1);
        QVERIFY2(table.err.contains("not read whole: the file is damaged"),
                 qPrintable(table.err));
        const CliRun json = run(path, {"--json", "history"});
        QCOMPARE(json.code, 1);
        const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(o["ok"].toBool(), false);
        // Output that did not parse would give an empty object, whose "ok" also reads as false;
        // the error text tells the two apart.
        QVERIFY2(o["error"].toString().contains("damaged"), qPrintable(json.out.right(300)));
        const CliRun checked = run(path, {"history", "--check"});
        QCOMPARE(checked.code, 1);
        QVERIFY2(checked.err.contains(" damaged: "), qPrintable(checked.err));
        // The undamaged original must pass the same check, so the failure above comes from the
        // overwritten page.
        const CliRun whole = run(big(), {"history", "--check"});
        QCOMPARE(whole.code, 0);
        QVERIFY(whole.out.contains("whole (integrity check ok)"));
    }
};

QTEST_GUILESS_MAIN(CliHistoryStreamTest)
#include "test_cli_history_stream.moc"
