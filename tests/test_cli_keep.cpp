// sorvanectl keep over simulated boxes: it sets a box that is far off once,
// on the second, leaves one that is within its limit, refuses (and says why)
// whenever the check cannot be trusted, and leaves every set on record.
#include "box_simulator.h"
#include "history/history_store.h"
#include "support/box_frames.h"
#include "support/cli_run.h"
#include "support/pty_pair.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cmath>
#include <csignal>

namespace {
constexpr int64_t minute_us = 60'000'000;
using Kind = BoxSimulator::Frame::Kind;

QJsonObject json_of(const CliRun &run) {
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

int64_t now_us() {
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// A metric's value in a textfile, or NaN when it is not there.
double metric(const QString &text, const QString &name) {
    const auto match =
        QRegularExpression("^" + name + "\\{[^}]*\\} (\\S+)$", QRegularExpression::MultilineOption)
            .match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}
} // namespace

class CliKeepTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BoxSimulator> box;
    CliEnvironment env;

    QString link() const { return dir->filePath("box"); }
    QString history() const { return dir->filePath("history.sqlite"); }
    QString textfile() const { return dir->filePath("sorvane-COM1.prom"); }
    CliRun keep(const QStringList &args = {}) const {
        return run_cli(QStringList{"--port", "COM1", "--json", "keep"} + args, env);
    }
    QString textfile_text() const {
        QFile file(textfile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    std::vector<HistoryRow> rows() const {
        HistoryStore store(history());
        return store.rows();
    }
    int frames_other_than_queries() const {
        return box->count(Kind::Set) + box->count(Kind::Rejected);
    }

    void add_row(HistoryRow row) const {
        HistoryStore store(history());
        QVERIFY2(store.is_open(), qPrintable(store.problem()));
        row.port = "COM1";
        row.device = row.identity = link();
        QVERIFY(store.append(row));
    }
    // Checks already on record: a line of drift_ppm through offset_now_us
    // now, minutes back, each ±2 ms.
    void seed_checks(double drift_ppm, int64_t offset_now_us, std::initializer_list<int> minutes) {
        const int64_t now = now_us();
        for (int back : minutes) {
            HistoryRow row;
            row.utc_us = now - back * minute_us;
            row.program = "sorvanectl";
            row.kind = "check";
            row.outcome = "answered";
            row.offset_us = offset_now_us - int64_t(drift_ppm * double(back * minute_us) / 1e6);
            row.uncertainty_us = 2000;
            add_row(row);
        }
    }
    // A write some minutes ago, as the window makes it.
    void seed_write(int minutes_ago) {
        HistoryRow row;
        row.utc_us = now_us() - minutes_ago * minute_us;
        row.program = "sorvane-setup";
        row.kind = "write";
        row.outcome = "answered";
        row.written = "2026-12-21 00:12:05 UTC, gps, 60 min";
        row.confirmed = true;
        add_row(row);
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        box = std::make_unique<BoxSimulator>();
        QVERIFY(box->start(link().toStdString()));
        box->set_clock_offset_us(900'000);
        env = CliEnvironment{};
        env.settings_path = dir->filePath("sorvane-setup.ini");
        env.history_path = history();
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
        QFile file(env.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Devices]\nCOM1=%1\n").arg(link()).toUtf8());
    }

    // A box 900 ms off is set once, on the second, keeping its own mode and
    // interval; a second keep right after finds it within the limit. The
    // check, the set's read-back and the check after it keep to four queries
    // in any second between them.
    void sets_a_box_far_off_once_then_leaves_it() {
        box->set_parameters('2', 15);
        const CliRun first = keep({"--textfile", dir->path()});
        const QJsonObject json = json_of(first);
        QVERIFY2(json["set"].toBool(), qPrintable(first.out));
        QCOMPARE(first.code, 0);
        QCOMPARE(json["state"].toString(), QString("OK"));
        QCOMPARE(box->count(Kind::Set), 1);
        QVERIFY2(five_queries_in_a_second(box->frames()).isEmpty(),
                 qPrintable(five_queries_in_a_second(box->frames())));
        // The box now runs within a few ms of the PC clock, and the check after
        // the set found it there.
        const int64_t truth_us = box->clock_offset_us();
        QVERIFY2(std::abs(truth_us) <= 10'000, qPrintable(QString::number(truth_us)));
        const QJsonObject before = json["before"].toObject(), after = json["after"].toObject();
        QVERIFY2(std::fabs(before["offset_ms"].toDouble() - 900) <=
                     before["uncertainty_ms"].toDouble() + 1,
                 qPrintable(first.out));
        QVERIFY2(std::fabs(after["offset_ms"].toDouble() - double(truth_us) / 1000) <=
                     after["uncertainty_ms"].toDouble() + 1,
                 qPrintable(first.out));
        QCOMPARE(json["offset_ms"].toDouble(), after["offset_ms"].toDouble());
        QCOMPARE(box->clock_mode(), '2');
        QCOMPARE(box->interval(), 15);
        QVERIFY2(QRegularExpression("^box set: \\+\\d+ ms ±\\d+ ms → [+-]\\d+ ms ±\\d+ ms, ")
                     .match(json["message"].toString())
                     .hasMatch(),
                 qPrintable(first.out));
        QVERIFY(json["confirmed"].toBool());
        QVERIFY(json["written"].toString().endsWith("UTC, datetime, 15 min"));

        // On record: the check, the write with what it sent, and the check
        // after it, the first on a new drift line.
        const std::vector<HistoryRow> recorded = rows();
        QCOMPARE(recorded.size(), size_t(3));
        QCOMPARE(recorded[0].kind, QString("check"));
        QCOMPARE(recorded[1].kind, QString("write"));
        QCOMPARE(recorded[1].written, json["written"].toString());
        QCOMPARE(recorded[1].confirmed, std::optional<bool>(true));
        QCOMPARE(recorded[1].made_by, QString("keep"));
        QVERIFY(recorded[1].offset_before_us &&
                std::llabs(*recorded[1].offset_before_us - 900'000) <= 3'000);
        QCOMPARE(recorded[1].offset_after_us, recorded[2].offset_us);
        QCOMPARE(recorded[2].kind, QString("check"));
        QVERIFY(recorded[2].offset_us && std::abs(*recorded[2].offset_us) <= 12'000);
        QVERIFY2(json["drift_note"].toString().contains("1 of 3 checks"), qPrintable(first.out));
        QCOMPARE(json["last_write"].toString(),
                 QDateTime::fromMSecsSinceEpoch(recorded[1].utc_us / 1000, Qt::UTC)
                     .toString(Qt::ISODateWithMs));

        const QString metrics = textfile_text();
        QCOMPARE(metric(metrics, "sorvane_sets_total"), 1.0);
        QVERIFY(metrics.contains("# TYPE sorvane_sets_total counter"));
        QVERIFY(std::fabs(metric(metrics, "sorvane_last_set_timestamp_seconds") -
                          double(recorded[1].utc_us) / 1e6) < 0.01);
        QCOMPARE(metric(metrics, "sorvane_offset_seconds"), after["offset_ms"].toDouble() / 1000);

        const CliRun second = keep({"--textfile", dir->path()});
        const QJsonObject again = json_of(second);
        QCOMPARE(second.code, 0);
        QCOMPARE(again["set"].toBool(), false);
        QCOMPARE(again["reason"].toString(), QString("box within ±0.5 s"));
        QCOMPARE(box->count(Kind::Set), 1);
        QCOMPARE(metric(textfile_text(), "sorvane_sets_total"), 1.0);
        QCOMPARE(rows().size(), size_t(4));

        // The plugin's line says the same.
        const CliRun text = run_cli({"--port", "COM1", "keep"}, env);
        QCOMPARE(text.code, 0);
        QVERIFY2(text.out.startsWith("SORVANE OK - box within ±0.5 s, offset "),
                 qPrintable(text.out));
        QCOMPARE(text.out.count('\n'), 1);
        QVERIFY(text.err.isEmpty());
    }

    // Every reason not to set is one clear reason, the state is the check's,
    // and nothing but queries reaches the box.
    void refuses_when_the_check_cannot_be_trusted_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("PC clock not synchronised")
            << "unsynced" << QStringList{} << 1
            << "not set: the PC clock is not synchronised \\(--allow-unsynced sets the box from "
               "it as it is\\)";
        QTest::newRow("uncertainty too wide")
            << "late" << QStringList{} << 1
            << "not set: uncertainty too wide to judge against ±0\\.5 s";
        QTest::newRow("a step during the check")
            << "step" << QStringList{} << 1 << "not set: the box's clock moved during the check";
        QTest::newRow("a still clock") << "still" << QStringList{} << 2
                                       << "not set: the box's clock stood still during the check";
        QTest::newRow("stopped answering") << "stopped" << QStringList{} << 2
                                           << "not set: the box stopped answering during the check";
        QTest::newRow("set by hand 10 min ago")
            << "too soon" << QStringList{} << 1
            << "not set: the box was set 10 min ago, less than --min-interval 1 h 0 min";
        QTest::newRow("set 50 min ago, --min-interval 2h")
            << "set 50 min ago" << QStringList{"--min-interval", "2h"} << 1
            << "not set: the box was set 50 min ago, less than --min-interval 2 h 0 min";
        QTest::newRow("port held by another program")
            << "held" << QStringList{} << 3 << "not set: the port is held by another program";
        QTest::newRow("broken parameter reply")
            << "broken" << QStringList{} << 2 << "not set: a reply from the box was broken";
        QTest::newRow("silent box")
            << "silent" << QStringList{} << 2 << "not set: the box did not answer the check";
        QTest::newRow("no parameter reply") << "no parameters" << QStringList{} << 1
                                            << "not set: the box's mode and interval are not known";
        QTest::newRow("within --max-offset 2")
            << "far" << QStringList{"--max-offset", "2"} << 1 << "box within ±2 s";
        QTest::newRow("within the limit") << "near" << QStringList{} << 0 << "box within ±0\\.5 s";
    }
    void refuses_when_the_check_cannot_be_trusted() {
        QFETCH(QString, kind);
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        std::unique_ptr<QSerialPort> holder;
        if (kind == "unsynced")
            env.clock_state = [] { return clock_state_of(PcClockState::Sync::NotSynchronised); };
        else if (kind == "late") {
            // Replies 140 ms late: ±70 ms at best, across the limit.
            box->set_clock_offset_us(500'000);
            box->set_behaviour(BoxSimulator::Behaviour::Late, 140);
        } else if (kind == "step")
            box->set_clock_step(6, 300'000);
        else if (kind == "still")
            box->set_clock_still(true);
        else if (kind == "stopped")
            box->set_silent_after(5);
        else if (kind == "too soon")
            seed_write(10);
        else if (kind == "set 50 min ago")
            seed_write(50);
        else if (kind == "held")
            QVERIFY((holder = hold_port(link())));
        else if (kind == "broken")
            box->set_param_reply("\x02"
                                 "70060"
                                 "0\x03");
        else if (kind == "silent")
            box->set_behaviour(BoxSimulator::Behaviour::Silent);
        else if (kind == "no parameters")
            box->set_param_queries_unanswered(true);
        else if (kind == "near")
            box->set_clock_offset_us(100'000);
        const size_t rows_before = rows().size();
        const CliRun run = keep(args);
        const QJsonObject json = json_of(run);
        QTEST(run.code, "code");
        QCOMPARE(json["status"].toInt(), run.code);
        QCOMPARE(json["command"].toString(), QString("keep"));
        QCOMPARE(json["set"].toBool(), false);
        QVERIFY2(QRegularExpression("^" + reason + "$").match(json["reason"].toString()).hasMatch(),
                 qPrintable(run.out));
        // The reason leads the status line.
        QVERIFY2(json["message"].toString().startsWith(json["reason"].toString()),
                 qPrintable(run.out));
        QCOMPARE(frames_other_than_queries(), 0);
        // Only the check is on record: no write.
        const std::vector<HistoryRow> recorded = rows();
        QCOMPARE(recorded.size(), rows_before + 1);
        QCOMPARE(recorded.back().kind, QString("check"));
    }

    // --min-interval 0 lets a box be set again at once; unsynchronised, only
    // with --allow-unsynced, against the PC clock as it is.
    void options_that_allow_a_set() {
        seed_write(5);
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::NotSynchronised); };
        const CliRun run = keep({"--min-interval", "0", "--allow-unsynced"});
        const QJsonObject json = json_of(run);
        QVERIFY2(json["set"].toBool(), qPrintable(run.out));
        QCOMPARE(json["reference"].toString(), QString("PC clock"));
        QCOMPARE(box->count(Kind::Set), 1);
    }

    // A history that cannot be written (here: one of a newer version) cannot
    // tell when the box was last set, nor keep this set for the next run: no
    // set, unless --min-interval 0 asks for none of that.
    void a_history_that_fails_sets_nothing_unless_no_interval_is_asked() {
        { HistoryStore newer(history()); }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bump");
            db.setDatabaseName(history());
            QVERIFY(db.open());
            QSqlQuery(db).exec("PRAGMA user_version = 7");
        }
        QSqlDatabase::removeDatabase("bump");
        const CliRun refused = keep();
        QCOMPARE(refused.code, 1);
        QCOMPARE(json_of(refused)["reason"].toString(),
                 QString("not set: the history cannot be read, so the box's last setting is not "
                         "known"));
        QVERIFY(!json_of(refused)["history_problem"].toString().isEmpty());
        QCOMPARE(frames_other_than_queries(), 0);
        const CliRun allowed = keep({"--min-interval", "0"});
        QVERIFY2(json_of(allowed)["set"].toBool(), qPrintable(allowed.out));
        QCOMPARE(box->count(Kind::Set), 1);
    }

    // Several --port: each box kept on its own port at the same time, one
    // line worst first (or a JSON array); only the one far off is set.
    void several_ports_each_kept_on_its_own() {
        BoxSimulator near, silent;
        QVERIFY(near.start(dir->filePath("near").toStdString()));
        QVERIFY(silent.start(dir->filePath("silent").toStdString()));
        near.set_clock_offset_us(100'000);
        silent.set_behaviour(BoxSimulator::Behaviour::Silent);
        QFile file(env.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[Devices]\nCOM1=%1\nCOM2=%2\nCOM3=%3\n")
                       .arg(link(), dir->filePath("near"), dir->filePath("silent"))
                       .toUtf8());
        file.close();
        const CliRun run = run_cli({"--json", "--port", "COM1", "--port", "COM2", "--port", "COM3",
                                    "keep", "--textfile", dir->path()},
                                   env);
        QCOMPARE(run.code, 2);
        const QJsonArray boxes = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(boxes.size(), 3);
        QCOMPARE(boxes[0]["port"].toString(), QString("COM3"));
        QCOMPARE(boxes[0]["reason"].toString(),
                 QString("not set: the box did not answer the check"));
        QCOMPARE(boxes[1]["port"].toString(), QString("COM1"));
        QVERIFY2(boxes[1]["set"].toBool(), qPrintable(run.out));
        QCOMPARE(boxes[2]["port"].toString(), QString("COM2"));
        QCOMPARE(boxes[2]["reason"].toString(), QString("box within ±0.5 s"));
        QCOMPARE(box->count(Kind::Set), 1);
        QCOMPARE(near.count(Kind::Set) + silent.count(Kind::Set), 0);
        QVERIFY(std::abs(box->clock_offset_us()) <= 10'000);
        QCOMPARE(metric(textfile_text(), "sorvane_sets_total"), 1.0);
        // Right after, the whole line: the silent box first, nothing set again.
        const CliRun text =
            run_cli({"--port", "COM1", "--port", "COM2", "--port", "COM3", "keep"}, env);
        QCOMPARE(text.code, 2);
        QCOMPARE(text.out.count('\n'), 1);
        QVERIFY2(QRegularExpression("^SORVANE CRITICAL - COM3 CRITICAL: not set: the box did not "
                                    "answer the check.*; COM1 OK: box within ±0\\.5 s, .*; COM2 "
                                    "OK: box within ±0\\.5 s, ")
                     .match(text.out)
                     .hasMatch(),
                 qPrintable(text.out));
        QCOMPARE(box->count(Kind::Set), 1);
    }

    void usage_errors_are_unknown_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("max-offset 0") << QStringList{"--max-offset", "0"}
                                      << "usage error: keep: --max-offset must be seconds above 0";
        QTest::newRow("max-offset text") << QStringList{"--max-offset", "half"}
                                         << "usage error: keep: --max-offset must be seconds";
        QTest::newRow("min-interval unit")
            << QStringList{"--min-interval", "1 week"}
            << "usage error: keep: --min-interval must be a time such as";
        QTest::newRow("min-interval negative")
            << QStringList{"--min-interval", "-5"}
            << "usage error: keep: --min-interval must be a time such as";
        QTest::newRow("check's own threshold")
            << QStringList{"-w", "600", "-c", "500"}
            << "usage error: keep: --warn \\(600 ms\\) must be below";
    }
    void usage_errors_are_unknown() {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const CliRun run = run_cli(QStringList{"--port", "COM1", "keep"} + args, env);
        QCOMPARE(run.code, 3);
        QVERIFY2(QRegularExpression("^SORVANE UNKNOWN - " + says).match(run.out).hasMatch(),
                 qPrintable(run.out));
        QCOMPARE(box->frames().size(), size_t(0));
    }

    // From the drift line through the checks on record, check and keep say
    // when the offset will reach --max-offset: at +400 ppm from +100 ms,
    // 400 ms take 1000 s.
    void next_set_due_from_the_drift_line_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("check") << "check";
        QTest::newRow("keep") << "keep";
    }
    void next_set_due_from_the_drift_line() {
        QFETCH(QString, command);
        box->set_clock_offset_us(100'000);
        seed_checks(400, 100'000, {30, 20, 10});
        const int64_t started = now_us();
        const CliRun run = run_cli(
            {"--port", "COM1", "--json", command, "--textfile", dir->path(), "-w", "1000"}, env);
        const QJsonObject json = json_of(run);
        QCOMPARE(run.code, 0);
        QVERIFY2(json["step_ms"].isNull(), qPrintable(run.out));
        const QDateTime due = QDateTime::fromString(json["next_set_due"].toString(), Qt::ISODate);
        QVERIFY2(due.isValid(), qPrintable(run.out));
        const double due_in_s = double(due.toMSecsSinceEpoch() * 1000 - started) / 1e6;
        QVERIFY2(std::fabs(due_in_s - 1000) < 30, qPrintable(QString::number(due_in_s)));
        QVERIFY2(json["message"].toString().contains(", next set due in about 16 min, "),
                 qPrintable(run.out));
        QCOMPARE(metric(textfile_text(), "sorvane_next_set_timestamp_seconds"),
                 double(due.toMSecsSinceEpoch()) / 1000);
        // The same on the plugin's line.
        const CliRun text = run_cli({"--port", "COM1", command, "-w", "1000"}, env);
        QVERIFY2(text.out.contains(QRegularExpression(", next set due in about 1[56] min, ")),
                 qPrintable(text.out));
    }

    // A box that takes the frame but not its time: one whose read-back
    // gives its own time (3 s off), and one that reads back within the
    // second the read-back can tell, found as far off as before by the
    // measurement after the set. No set either way: said first, set false
    // with what was sent, not counted, no last set moved, a reason of its
    // own; on record with what was sent, and the box's line goes on.
    void a_set_the_box_did_not_take_is_said_data() {
        QTest::addColumn<int>("offset_ms");
        QTest::addColumn<QString>("max_offset");
        QTest::addColumn<QString>("why");
        QTest::newRow("read back wrong")
            << 3000 << "0.5"
            << "the box did not take the setting: time \\S+ \\S+ instead of ";
        QTest::newRow("as far off as before")
            << 300 << "0.2"
            << "the box did not take the setting: its clock is still \\+\\d+ ms ±\\d+ ms off";
    }
    void a_set_the_box_did_not_take_is_said() {
        QFETCH(int, offset_ms);
        QFETCH(QString, max_offset);
        QFETCH(QString, why);
        box->set_ignore_set_frames(true);
        box->set_clock_offset_us(offset_ms * 1000);
        const QStringList args{"--max-offset", max_offset,   "--crit",
                               "5000",         "--textfile", dir->path()};
        const CliRun run = keep(args);
        const QJsonObject json = json_of(run);
        QCOMPARE(box->count(Kind::Set), 1);
        QCOMPARE(run.code, 1);
        QCOMPARE(json["state"].toString(), QString("WARNING"));
        QCOMPARE(json["confirmed"].toBool(true), false);
        QCOMPARE(json["set"].toBool(true), false);
        QVERIFY2(json["written"].toString().contains(" UTC, gps, 60 min"), qPrintable(run.out));
        const QRegularExpression not_taken(why);
        QVERIFY2(not_taken.match(json["reason"].toString()).hasMatch(), qPrintable(run.out));
        QVERIFY2(json["message"].toString().startsWith("not set: the box did not take the setting"),
                 qPrintable(run.out));
        QVERIFY2(not_taken.match(json["message"].toString()).hasMatch(), qPrintable(run.out));
        QVERIFY(json["last_write"].isNull());
        const std::vector<HistoryRow> recorded = rows();
        QCOMPARE(recorded.size(), size_t(3));
        QCOMPARE(recorded[1].kind, QString("write"));
        QCOMPARE(recorded[1].confirmed, std::optional<bool>(false));
        QVERIFY2(not_taken.match(recorded[1].reason).hasMatch(), qPrintable(recorded[1].reason));
        QVERIFY2(recorded[1].reason.endsWith("(sent: " + json["written"].toString() + ")"),
                 qPrintable(recorded[1].reason));
        QVERIFY(recorded[1].written.isEmpty());
        // Again: still no set counted, none on record, and the reason for alerts.
        const CliRun again = keep(args);
        QCOMPARE(json_of(again)["set"].toBool(true), false);
        QVERIFY(json_of(again)["last_write"].isNull());
        const QString metrics = textfile_text();
        QCOMPARE(metric(metrics, "sorvane_sets_total"), 0.0);
        QVERIFY(std::isnan(metric(metrics, "sorvane_last_set_timestamp_seconds")));
        QVERIFY2(metrics.contains("reason=\"set_not_taken\"} 1"), qPrintable(metrics));
    }

    // Due to be set, but set 10 minutes ago: the line says from when the
    // set is allowed, and the metric holds that time, not the check's own.
    void a_set_held_back_says_when_it_is_allowed() {
        seed_write(10);
        const int64_t allowed_us = rows().back().utc_us + 3'600'000'000LL;
        const CliRun run = keep({"--textfile", dir->path()});
        const QJsonObject json = json_of(run);
        QCOMPARE(json["set"].toBool(true), false);
        QCOMPARE(box->count(Kind::Set), 0);
        const QString at =
            QDateTime::fromMSecsSinceEpoch(allowed_us / 1000).toString(QStringLiteral("HH:mm"));
        QVERIFY2(json["message"].toString().contains("next set due; allowed from " + at),
                 qPrintable(run.out));
        QCOMPARE(metric(textfile_text(), "sorvane_next_set_timestamp_seconds"),
                 double(allowed_us / 1000) / 1000.0);
    }

    // A box drifting +400 ppm is set when it passes the limit; the next set is
    // foreseen from the drift before it, though the new line has one check.
    void a_set_foresees_the_next_from_the_drift_before() {
        box->set_clock_offset_us(600'000);
        seed_checks(400, 600'000, {30, 20, 10});
        const CliRun run = keep();
        const QJsonObject json = json_of(run);
        QVERIFY2(json["set"].toBool(), qPrintable(run.out));
        QVERIFY2(json["drift_ppm"].isNull(), qPrintable(run.out)); // a new line
        const QDateTime due = QDateTime::fromString(json["next_set_due"].toString(), Qt::ISODate);
        const double due_in_s =
            double(due.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch()) / 1e3;
        // 500 ms at 400 ppm: 1250 s, less what the box is off after the set.
        QVERIFY2(std::fabs(due_in_s - 1250) < 60, qPrintable(run.out));
        QVERIFY2(json["message"].toString().contains("next set due in about 2"),
                 qPrintable(run.out));
    }

    void a_stopped_keep_finishes_a_set_it_began_and_nothing_else_data() {
        QTest::addColumn<int>("signal_number");
        QTest::addColumn<bool>("during_the_set");
        QTest::addColumn<QString>("said");
        QTest::newRow("SIGTERM during the check")
            << int(SIGTERM) << false << "keep stopped by SIGTERM before it ended: nothing recorded";
        QTest::newRow("SIGINT during the check")
            << int(SIGINT) << false << "keep stopped by SIGINT before it ended: nothing recorded";
        QTest::newRow("SIGTERM during the set")
            << int(SIGTERM) << true
            << "keep stopped by SIGTERM during the set: the set was finished and recorded first";
        QTest::newRow("SIGINT during the set")
            << int(SIGINT) << true
            << "keep stopped by SIGINT during the set: the set was finished and recorded first";
    }
    // Stopped (systemctl stop, Ctrl-C) before it sets the box, keep ends as a
    // stopped check does: nothing sent, nothing recorded. Stopped once the set
    // frame is out, it reads the box back, checks it again, records the set
    // and writes its textfile, then ends by the signal: a box set is never
    // left unconfirmed or off the record.
    void a_stopped_keep_finishes_a_set_it_began_and_nothing_else() {
        QFETCH(int, signal_number);
        QFETCH(bool, during_the_set);
        QProcess keep;
        keep.start(QStringLiteral(SORVANECTL_PATH),
                   {"--settings", env.settings_path, "--history", history(), "--port", "COM1",
                    "keep", "--allow-unsynced", "--textfile", dir->path()});
        QVERIFY(keep.waitForStarted());
        // Timed into its window: the box asked, or its set frame received.
        QDeadlineTimer within(20000);
        const auto in_window = [&] {
            return during_the_set ? box->count(Kind::Set) > 0 : box->count(Kind::TimeQuery) > 0;
        };
        while (!in_window() && !within.hasExpired())
            QThread::msleep(1);
        QVERIFY2(!within.hasExpired(), "keep never reached its window");
        QCOMPARE(::kill(pid_t(keep.processId()), signal_number), 0);
        QVERIFY(keep.waitForFinished(30000));

        QCOMPARE(keep.exitStatus(), QProcess::CrashExit);
        QCOMPARE(keep.exitCode(), signal_number);
        QFETCH(QString, said);
        QCOMPARE(QString::fromUtf8(keep.readAllStandardError()).trimmed(), said);
        const QByteArray out = keep.readAllStandardOutput();
        int writes = 0, checks = 0;
        for (const HistoryRow &row : rows()) {
            checks += row.kind == "check";
            if (row.kind != "write")
                continue;
            ++writes;
            QCOMPARE(row.made_by, QString("keep"));
            QVERIFY2(row.confirmed && *row.confirmed, qPrintable(row.reason));
            QVERIFY(row.offset_after_us.has_value());
        }
        if (!during_the_set) {
            QCOMPARE(out, QByteArray());
            QCOMPARE(box->count(Kind::Set), 0);
            QCOMPARE(writes + checks, 0);
            QVERIFY(!QFile::exists(textfile()));
            return;
        }
        // The box 900 ms off before the set.
        QVERIFY2(out.startsWith("SORVANE ") && QString::fromUtf8(out).contains(QRegularExpression(
                                                   " box set: \\+(89|90)\\d ms")),
                 out.constData());
        QCOMPARE(box->count(Kind::Set), 1);
        QCOMPARE(writes, 1);
        QCOMPARE(checks, 2); // before and after the set
        const QString text = textfile_text();
        QCOMPARE(metric(text, "sorvane_sets_total"), 1.0);
        QVERIFY2(std::fabs(metric(text, "sorvane_offset_seconds")) < 0.05, qPrintable(text));
        QVERIFY2(text.trimmed().split('\n').last().startsWith("sorvane_info{"), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(CliKeepTest)
#include "test_cli_keep.moc"
