// The history reads what a question needs and hides nothing: a drift line
// fetches only the rows a line is made of, however many reads lie between;
// a box whose line cannot be read is said so in the listing, never left
// out.
#include "history/history_store.h"
#include "support/cli_run.h"
#include "support/history_maker.h"
#include "timekeeping/box_drift.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int64_t minute_us = 60'000'000;
constexpr int64_t day_us = 1440 * minute_us;
constexpr int64_t noon_us = 1'797'768'000'000'000; // 2026-12-20 12:00 UTC

HistoryRow row_of(const QString &kind, int64_t utc_us) {
    HistoryRow row;
    row.utc_us = utc_us;
    row.program = "sorvane-setup";
    row.port = "COM5";
    row.device = "/dev/ttyUSB0";
    row.identity = "box";
    row.kind = kind;
    row.outcome = history_outcome::answered;
    return row;
}

HistoryRow check_at(int64_t utc_us, int64_t offset_us) {
    HistoryRow row = row_of(history_kind::check, utc_us);
    row.offset_us = offset_us;
    row.uncertainty_us = 2000;
    return row;
}

// Overwrites one leaf page of a table or index, as a failing disk would.
bool damage_a_page_of(const QString &path, const QString &object) {
    int page = 0, page_size = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "pages");
        db.setDatabaseName(path);
        if (!db.open())
            return false;
        QSqlQuery q(db);
        if (!q.exec("PRAGMA page_size") || !q.next())
            return false;
        page_size = q.value(0).toInt();
        q.prepare("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY "
                  "pageno DESC LIMIT 1");
        q.addBindValue(object);
        if (!q.exec() || !q.next())
            return false;
        page = q.value(0).toInt();
        db.close();
    }
    QSqlDatabase::removeDatabase("pages");
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(qint64(page - 1) * page_size) &&
           file.write(QByteArray(page_size, '\xff')) == page_size;
}
} // namespace

class HistoryWholeReadsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString path() const { return dir->filePath("history.sqlite"); }

private slots:
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    // A box read by Repeat for weeks since its last checks: its line is
    // three checks after a write, and they are all the line read fetches.
    // The whole rows, read as the History window reads them, give the same
    // line: no failed exchange joins it or begins a new one.
    void a_line_fetches_no_read_and_no_failure() {
        HistoryStore store(path());
        store.set_upkeep_with_writes(false);
        const int64_t start = noon_us - 30 * day_us;
        HistoryRow write = row_of(history_kind::write, start);
        write.written = "2026-11-20 12:00:00 UTC, gps, 60 min";
        std::vector<HistoryRow> rows{write};
        for (int i = 0; i < 3; ++i)
            rows.push_back(check_at(start + day_us + i * 10 * minute_us, 1000 + i * 50));
        HistoryRow silent = check_at(start + 2 * day_us, 0);
        silent.outcome = history_outcome::no_reply;
        silent.offset_us.reset();
        silent.uncertainty_us.reset();
        rows.push_back(silent);
        // A check whose parameter reply was broken: its offset was measured,
        // but the box's answer as a whole cannot be trusted, so it joins no line.
        HistoryRow broken = check_at(start + 2 * day_us + 30'000'000, 9'000);
        broken.outcome = history_outcome::broken_reply;
        rows.push_back(broken);
        HistoryRow unsent = row_of(history_kind::write, start + 2 * day_us + minute_us);
        unsent.outcome = history_outcome::no_reply; // nothing went out: no new line
        rows.push_back(unsent);
        for (int64_t t = start + 3 * day_us; t < noon_us; t += minute_us) {
            HistoryRow read = row_of(history_kind::read, t);
            read.box_mode = "gps";
            rows.push_back(read);
        }
        QVERIFY2(store.append_all(rows), qPrintable(store.problem()));
        const int64_t before = store.rows_fetched();
        const std::optional<BoxDrift> line = current_line(store, "box");
        QVERIFY2(line, qPrintable(store.problem()));
        QCOMPARE(store.rows_fetched() - before, int64_t(3)); // the three checks
        const BoxDrift whole = box_drift(store.rows(box_span("box", 0, INT64_MAX)));
        QCOMPARE(line->line_samples.size(), size_t(3));
        QCOMPARE(line->line_samples.size(), whole.line_samples.size());
        QCOMPARE(line->last_write_us, whole.last_write_us);
        QCOMPARE(line->report.line->drift_ppm, whole.report.line->drift_ppm);
    }

    // The listing reads the rows in time order; a box's line is read through
    // the index of its rows by kind. With that damaged every row is still listed,
    // but the box's drift cannot be told: said, with exit 1, never dropped.
    void a_box_whose_line_cannot_be_read_is_said_data() {
        QTest::addColumn<QStringList>("format");
        QTest::newRow("table") << QStringList{};
        QTest::newRow("json") << QStringList{"--json"};
        QTest::newRow("json lines") << QStringList{"--json-lines"};
    }
    void a_box_whose_line_cannot_be_read_is_said() {
        QFETCH(QStringList, format);
        HistoryShape shape;
        shape.boxes = 2;
        shape.minutes = 2 * 1440;
        shape.end_us = noon_us;
        {
            HistoryStore store(path());
            store.set_upkeep_with_writes(false);
            QVERIFY(make_history(store, shape));
        }
        QVERIFY(damage_a_page_of(path(), "exchanges_by_box_kind"));
        CliEnvironment env;
        env.settings_path = dir->filePath("none.ini");
        env.history_path = path();
        const CliRun listed = run_cli(QStringList{"history", "--kind", "check"} + format, env);
        QCOMPARE(listed.code, 1);
        QVERIFY2(listed.err.contains("damaged"), qPrintable(listed.err));
        const QStringList lines = listed.out.split('\n', Qt::SkipEmptyParts);
        if (format.isEmpty()) {
            const QStringList drift = lines.filter(QRegularExpression("^drift of "));
            QVERIFY2(drift.size() >= 1, qPrintable(listed.out.right(500)));
            QVERIFY2(drift.filter("its line could not be read").size() >= 1,
                     qPrintable(drift.join('\n')));
            return;
        }
        const QJsonObject end =
            QJsonDocument::fromJson(format.front() == "--json" ? lines.front().toUtf8()
                                                               : lines.back().toUtf8())
                .object();
        QCOMPARE(end["ok"].toBool(), false);
        QVERIFY2(end["error"].toString().contains("damaged"), qPrintable(lines.back()));
        const QJsonArray boxes = end["boxes"].toArray();
        QCOMPARE(boxes.size(), 2);
        int unread = 0;
        for (const QJsonValue &box : boxes)
            unread += box.toObject()["note"].toString() == "its line could not be read";
        QVERIFY2(unread >= 1, qPrintable(lines.back()));
    }
};

QTEST_GUILESS_MAIN(HistoryWholeReadsTest)
#include "test_history_whole_reads.moc"
