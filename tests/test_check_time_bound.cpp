// -t bounds the whole check, the history's part after the exchange
// included: a history another program holds is given up by the end of -t,
// saying so, and the box's figures stand as measured. Under the store, a
// deadline cuts every wait for another writer, and a file nobody holds is
// written at once even past it.
#include "box_simulator.h"
#include "history/history_store.h"
#include "support/cli_run.h"
#include "support/history_maker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

namespace {
constexpr int64_t box_offset_us = 120'000;

HistoryRow check_row(int64_t utc_us) {
    HistoryRow row;
    row.utc_us = utc_us;
    row.program = "sorvanectl";
    row.port = row.device = row.identity = "box";
    row.kind = history_kind::check;
    row.outcome = history_outcome::answered;
    row.offset_us = 1000;
    row.uncertainty_us = 2000;
    return row;
}

// Another connection holding the file's write lock, as a program in the
// middle of a long write does, until it is let go.
class Holder {
public:
    explicit Holder(const QString &path) : name_(QStringLiteral("holder-%1").arg(++count_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(path);
        held_ = db.open() && QSqlQuery(db).exec("BEGIN EXCLUSIVE") &&
                QSqlQuery(db).exec("INSERT INTO upkeep (name, value) VALUES ('held', 1)");
    }
    ~Holder() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_);
            QSqlQuery(db).exec("ROLLBACK");
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool held() const { return held_; }

private:
    static inline int count_ = 0;
    QString name_;
    bool held_ = false;
};

int64_t rows_in(const QString &path) {
    HistoryStore store(path, HistoryStore::Access::ReadOnly);
    return store.count().value_or(-1);
}
} // namespace

class CheckTimeBoundTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString history() const { return dir->filePath("history.sqlite"); }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        HistoryStore store(history());
        HistoryRow first = check_row(1'797'768'000'000'000);
        QVERIFY2(store.append(first), qPrintable(store.problem()));
    }

    // The busy time-out is 2 s; a deadline nearer than that is where a
    // write to a held file gives up, and one already past gives up at once.
    void a_deadline_cuts_the_wait_for_a_held_file_data() {
        QTest::addColumn<int>("deadline_ms");
        QTest::addColumn<int>("longest_ms");
        QTest::newRow("300 ms ahead") << 300 << 1000;
        QTest::newRow("past") << 0 << 500;
    }
    void a_deadline_cuts_the_wait_for_a_held_file() {
        QFETCH(int, deadline_ms);
        QFETCH(int, longest_ms);
        HistoryStore store(history());
        store.wait_until(QDeadlineTimer(deadline_ms));
        HistoryRow row = check_row(1'797'768'060'000'000);
        {
            Holder holder(history());
            QVERIFY(holder.held());
            QElapsedTimer took;
            took.start();
            QVERIFY(!store.append(row));
            QVERIFY2(took.elapsed() < longest_ms, qPrintable(QString::number(took.elapsed())));
            QVERIFY2(took.elapsed() >= deadline_ms - 50,
                     qPrintable(QString::number(took.elapsed())));
            QVERIFY2(store.problem().contains("locked"), qPrintable(store.problem()));
        }
        // Let go, the same store writes at once, the deadline long past.
        QTest::qWait(deadline_ms);
        QVERIFY2(store.append(row), qPrintable(store.problem()));
        QCOMPARE(rows_in(history()), int64_t(2));
    }

    // Without a deadline the store waits up to its busy time-out, so a
    // writer that lets go within it loses nothing.
    void without_a_deadline_a_short_hold_is_waited_for() {
        HistoryStore store(history());
        std::atomic<bool> held{false};
        std::thread other([&] {
            Holder holder(history());
            held = holder.held();
            QThread::msleep(400);
        });
        QTRY_VERIFY(held);
        HistoryRow row = check_row(1'797'768'060'000'000);
        QElapsedTimer took;
        took.start();
        const bool written = store.append(row);
        other.join();
        QVERIFY2(written, qPrintable(store.problem()));
        QVERIFY2(took.elapsed() >= 200, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(rows_in(history()), int64_t(2));
    }

    // The upkeep that follows a write stops where the deadline is: with no
    // time left it folds nothing and leaves it to a later write.
    void an_upkeep_past_its_deadline_leaves_the_folding_for_later() {
        HistoryStore store(history());
        store.set_upkeep_with_writes(false);
        QVERIFY(store.set_raw_days(8));
        HistoryShape shape;
        shape.minutes = 9 * 1440;
        shape.end_us = QDateTime::currentMSecsSinceEpoch() * 1000;
        QVERIFY(make_history(store, shape));
        const int64_t rows = rows_in(history());
        history_upkeep::Done done;
        store.wait_until(QDeadlineTimer(0));
        QVERIFY2(store.upkeep(shape.end_us, &done), qPrintable(store.problem()));
        QCOMPARE(done.hours, 0);
        QCOMPARE(rows_in(history()), rows);
        store.wait_until(QDeadlineTimer(QDeadlineTimer::Forever));
        QVERIFY2(store.upkeep(shape.end_us, &done), qPrintable(store.problem()));
        QVERIFY(done.hours > 0);
        QVERIFY(rows_in(history()) < rows);
    }

    // sorvanectl check as the timer runs it, while another program holds
    // the history past the end of -t: it ends within -t, its figures and
    // textfile as measured, and its JSON says the history was given up.
    void a_held_history_does_not_keep_the_check_past_its_timeout_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("held by another program") << true;
        QTest::newRow("free") << false;
    }
    void a_held_history_does_not_keep_the_check_past_its_timeout() {
        QFETCH(bool, held);
        BoxSimulator box;
        const QString link = dir->filePath("box");
        QVERIFY(box.start(link.toStdString()));
        box.set_clock_offset_us(box_offset_us);
        const QString textfiles = dir->filePath("textfiles");
        QVERIFY(QDir().mkpath(textfiles));
        std::unique_ptr<Holder> holder;
        if (held) {
            holder = std::make_unique<Holder>(history());
            QVERIFY(holder->held());
        }
        constexpr int timeout_s = 4;
        QProcess process;
        QElapsedTimer took;
        took.start();
        process.start(QStringLiteral(SORVANECTL_PATH),
                      {"--history", history(), "--port", link, "--json", "check", "-t",
                       QString::number(timeout_s), "--allow-unsynced", "--textfile", textfiles});
        QVERIFY(process.waitForFinished(20'000));
        const qint64 elapsed_ms = took.elapsed();
        holder.reset();
        const QByteArray out = process.readAllStandardOutput();
        const QJsonObject json = QJsonDocument::fromJson(out).object();
        QVERIFY2(!json.isEmpty(), out.constData());
        // Within -t, and up to a second for the process to start and end on a
        // busy PC; a history that kept the check waiting would add at least
        // the two seconds a statement waits for another writer.
        QVERIFY2(elapsed_ms < timeout_s * 1000 + 1000, qPrintable(QString::number(elapsed_ms)));
        QCOMPARE(json["state"].toString(), QString("OK"));
        const double offset = json["offset_ms"].toDouble();
        const double uncertainty = json["uncertainty_ms"].toDouble();
        QVERIFY2(std::abs(offset - box_offset_us / 1000.0) <= uncertainty + 1.0, out.constData());
        QVERIFY(json["replies"].toInt() > 0);
        const QStringList proms = QDir(textfiles).entryList({"*.prom"}, QDir::Files);
        QCOMPARE(proms.size(), 1);
        QFile prom(textfiles + "/" + proms.front());
        QVERIFY(prom.open(QIODevice::ReadOnly));
        QVERIFY(prom.readAll().contains("sorvane_up"));
        if (held) {
            const QString problem = json["history_problem"].toString();
            QVERIFY2(problem.startsWith("history " + history() +
                                        " not written: database is "
                                        "locked"),
                     qPrintable(problem));
            QVERIFY2(problem.endsWith(
                         QStringLiteral("given up to end the check within -t %1 s").arg(timeout_s)),
                     qPrintable(problem));
            QCOMPARE(rows_in(history()), int64_t(1));
        } else {
            QVERIFY2(json["history_problem"].isNull(), out.constData());
            QCOMPARE(rows_in(history()), int64_t(2));
        }
    }
};

QTEST_GUILESS_MAIN(CheckTimeBoundTest)
#include "test_check_time_bound.moc"
