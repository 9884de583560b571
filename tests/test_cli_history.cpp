// What sorvanectl leaves in the history, and what the history gives back:
// rows for each kind and outcome, the drift and steps in check, and a
// history that fails leaving the box's answer as it was.
#include "box_simulator.h"
#include "history/history_store.h"
#include "support/cli_run.h"
#include "support/pty_pair.h"
#include "support/test_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <optional>

namespace {
constexpr int64_t minute_us = 60'000'000;

// Text that is not a JSON object gives an empty object here, so a later lookup finds no value and
// falls back to its default instead of stopping the test at the parse.
QJsonObject json_of(const CliRun &run) {
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

// The clock is read in whole milliseconds, so the last three digits are zero. The tests that use
// it allow for far more than that.
int64_t now_us() {
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}
} // namespace

// QtTest runs each private slot as a test, once for each row of the slot of the same name ending
// in _data. Every run gets its own folder, simulated box and empty history from init(). Commands
// mostly go through run_cli with env. Tests that need real processes, for file locks or
// environment variables, start the program itself.
class CliHistoryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BoxSimulator> box;
    CliEnvironment env;
    // The box starts a quarter of a second off, so an offset that was lost or had its sign turned
    // would not pass for the right one.
    static constexpr int64_t box_offset_us = 250'000;

    QString link() const { return dir->filePath("box"); }
    // init() does not make the state folder, so a first command or seed_checks() also shows that
    // the history makes its own folder.
    QString history() const { return dir->filePath("state/history.sqlite"); }
    // The port goes in front of args, so args may begin with a general option such as --json as
    // well as with the command. Tests that need another port call run_cli themselves.
    CliRun run(const QStringList &args) const {
        return run_cli(QStringList{"--port", link()} + args, env);
    }
    // Reads the history back through the program, not the store, and without a port, so rows of
    // every port are listed unless the filter says otherwise. The tests count on the oldest row
    // coming first: last() is the newest. A listing that is not JSON gives no rows.
    QJsonArray history_rows(const QStringList &filter = {}) const {
        const CliRun listed = run_cli(QStringList{"--json", "history"} + filter, env);
        return json_of(listed)["rows"].toArray();
    }

    // Checks already on record for this box: a line of drift_ppm through the
    // box's offset now, minutes back, each ±uncertainty_us.
    void seed_checks(double drift_ppm, int64_t offset_now_us, std::initializer_list<int> minutes,
                     int64_t uncertainty_us = 2000) {
        // The rows are written straight to the store because a command can only record the present
        // moment, and drift needs checks that lie minutes back. The store is closed on return,
        // before a command opens the same file.
        HistoryStore store(history());
        QVERIFY2(store.is_open(), qPrintable(store.problem()));
        // Read once for all rows, so the spacing between them is exactly the minutes asked for.
        const int64_t now = now_us();
        for (int back : minutes) {
            HistoryRow row;
            row.utc_us = now - back * minute_us;
            row.program = "sorvanectl";
            // Port and identity are what the program records for this link, so seeded checks and
            // those made later count as the same box.
            row.port = row.device = row.identity = link();
            row.kind = "check";
            row.outcome = "answered";
            // A clock that gains was further behind in the past, so the gain since then is taken
            // off. With 400 ppm and 15 minutes back, 400 * 900,000,000 / 1e6 is 360,000 us, and an
            // offset of 250,000 us now gives -110,000 us then. Three minutes back it is 178,000
            // us.
            row.offset_us = offset_now_us - int64_t(drift_ppm * double(back * minute_us) / 1e6);
            row.uncertainty_us = uncertainty_us;
            QVERIFY(store.append(row));
        }
    }

private slots:
    // Runs before every data row as well as before every plain test, so no row sees the history of
    // the one before.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        box = std::make_unique<BoxSimulator>();
        QVERIFY(box->start(link().toStdString()));
        box->set_clock_offset_us(box_offset_us);
        // Begun afresh because a test may point history_path elsewhere, and that must not carry
        // over.
        env = CliEnvironment{};
        env.settings_path = dir->filePath("sorvane-setup.ini");
        env.history_path = history();
        env.by_id_dir = dir->filePath("by-id");
        // A fixed clock state keeps the results from depending on whether the machine running the
        // tests is synchronised. The pc_clock and pc_max_error_us values compared below come from
        // it.
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
    }

    // Each command leaves one row that says what happened.
    void every_exchange_leaves_a_row_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<bool>("ignore_set");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason");
        using B = BoxSimulator::Behaviour;
        QTest::newRow("read") << QStringList{"read"} << int(B::Normal) << false << "read"
                              << "answered"
                              << "";
        QTest::newRow("read, silent box")
            << QStringList{"read"} << int(B::Silent) << false << "read"
            << "no reply"
            << "no reply to the time query, no reply to the parameter query";
        QTest::newRow("read, garbled box")
            << QStringList{"read"} << int(B::Corrupt) << false << "read"
            << "broken reply"
            << "broken reply to the time query, broken reply to the parameter query";
        QTest::newRow("write") << QStringList{"write"} << int(B::Normal) << false << "write"
                               << "answered"
                               << "";
        // The box answers, so the outcome stays "answered"; only the reason and the confirmed
        // field tell that the setting was not kept. The mode and interval asked for differ from
        // the gps and 60 the box has, or the refusal could not be seen.
        QTest::newRow("write not taken")
            << QStringList{"write", "--mode", "datetime", "--interval", "90"} << int(B::Normal)
            << true << "write"
            << "answered"
            << "the box did not take the setting";
        QTest::newRow("check") << QStringList{"check"} << int(B::Normal) << false << "check"
                               << "answered"
                               << "";
        QTest::newRow("check, silent box")
            << QStringList{"check"} << int(B::Silent) << false << "check"
            << "no reply"
            << "no reply from the box";
    }
    void every_exchange_leaves_a_row() {
        QFETCH(QStringList, args);
        QFETCH(int, behaviour);
        QFETCH(bool, ignore_set);
        QFETCH(QString, reason);
        box->set_behaviour(BoxSimulator::Behaviour(behaviour));
        box->set_ignore_set_frames(ignore_set);
        const CliRun done = run(args);
        const QJsonArray rows = history_rows();
        // A read sends both a time and a parameter query, yet the whole command must leave one
        // row, not one for each query.
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows[0].toObject();
        QTEST(row["kind"].toString(), "kind");
        QTEST(row["outcome"].toString(), "outcome");
        // Only the start is compared, so the row's reason may go on with more detail. An empty
        // expected reason matches any text.
        QVERIFY2(row["reason"].toString().startsWith(reason), qPrintable(row["reason"].toString()));
        QCOMPARE(row["program"].toString(), QString("sorvanectl"));
        QCOMPARE(row["port"].toString(), link());
        QCOMPARE(row["identity"].toString(), link());
        QCOMPARE(row["pc_clock"].toString(), QString("synchronised"));
        QCOMPARE(row["pc_max_error_us"].toDouble(), 12000.0);
        QVERIFY(!row["user"].toString().isEmpty());
        const double when = row["utc_us"].toDouble();
        // The row must be within 20 seconds of now. Microseconds since 1970 are about 1.8e15,
        // below the 2^53 up to which a double holds whole numbers exactly, so nothing is lost in
        // the JSON.
        QVERIFY(std::fabs(when - double(now_us())) < 20e6);
        const bool answered = row["outcome"] == "answered";
        if (row["kind"] == "write") {
            QVERIFY(row["written"].toString().contains(" UTC, "));
            // The write is confirmed just when the box took the setting, so the same line serves
            // both write rows.
            QCOMPARE(row["confirmed"].toBool(), !ignore_set);
        }
        if (row["kind"] == "check" && answered) {
            // The row keeps the offset the check stood by: the truth lies within it.
            const double offset = row["offset_us"].toDouble();
            const double uncertainty = row["uncertainty_us"].toDouble();
            QVERIFY2(std::fabs(offset - double(box_offset_us)) <= uncertainty,
                     qPrintable(QString("%1 ±%2").arg(offset).arg(uncertainty)));
        }
        if (row["kind"] == "read" && answered) {
            QCOMPARE(row["box_mode"].toString(), QString("gps"));
            QCOMPARE(row["box_interval"].toInt(), 60);
            QVERIFY(done.out.contains(row["box_time"].toString().left(5)));
        }
    }

    void a_port_that_does_not_open_is_a_row_with_its_reason() {
        // Called without run(), which would put the working link in front. The port failure must
        // still reach the history, although no byte was exchanged.
        const CliRun done = run_cli({"--port", dir->filePath("absent"), "read"}, env);
        QCOMPARE(done.code, 2);
        const QJsonArray rows = history_rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["outcome"].toString(), QString("did not open"));
        QVERIFY(rows[0]["reason"].toString().contains("does not exist"));
    }

    // Timers start many checks in the same second, also on a history that
    // does not exist yet: each process's row must be kept, none may warn.
    // Started at once, they seldom meet in the moment the file is being
    // made; held back by a lock on the empty file, they all wait there and
    // are let go together when it is given up.
    void processes_at_once_on_a_new_history_keep_every_row_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("started at once") << false;
        QTest::newRow("let go at once") << true;
    }
    void processes_at_once_on_a_new_history_keep_every_row() {
        QFETCH(bool, held);
        // Only the making of the file is contended, and that happens once per file. Several
        // rounds, each with a new file, give the processes more chances to collide.
        constexpr int processes = 8, rounds = 6;
        // A settings file named on the command line must be there.
        QFile settings(env.settings_path);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.close();
        for (int round = 0; round < rounds; ++round) {
            const QString fresh =
                dir->filePath(QStringLiteral("fresh-%1-%2/history.sqlite").arg(held).arg(round));
            // A new file in a folder that is there: --history never makes one.
            QVERIFY(QDir().mkpath(QFileInfo(fresh).path()));
            // Qt keeps connections by name for the whole program, so each round uses a name of its
            // own.
            const QString holder = QStringLiteral("holder-%1").arg(round);
            // Held in an optional so that this handle can be let go before the connection is
            // removed by name.
            std::optional<QSqlDatabase> lock;
            if (held) {
                lock = QSqlDatabase::addDatabase("QSQLITE", holder);
                lock->setDatabaseName(fresh);
                QVERIFY(lock->open());
                // As the first of them would have it: in WAL, with the write
                // lock taken. The others read it empty and wait to write.
                QVERIFY(QSqlQuery(*lock).exec("PRAGMA journal_mode=WAL"));
                // IMMEDIATE takes the write lock at once. A plain BEGIN would take none until the
                // first write, and the processes would not be held back.
                QVERIFY(QSqlQuery(*lock).exec("BEGIN IMMEDIATE"));
            }
            std::vector<std::unique_ptr<QProcess>> started;
            for (int p = 0; p < processes; ++p) {
                auto process = std::make_unique<QProcess>();
                // The port is absent on purpose: each process ends quickly with code 2, needs no
                // box to share, and still has one row to write.
                process->start(QStringLiteral(SORVANECTL_PATH),
                               {"--settings", env.settings_path, "--history", fresh, "--port",
                                dir->filePath("absent"), "read"});
                // A QProcess can be neither copied nor moved, so the vector holds pointers.
                started.push_back(std::move(process));
            }
            if (held) {
                // The pause below must count from when all of them run, or a late one could miss
                // the lock.
                for (auto &process : started)
                    QVERIFY(process->waitForStarted(5000));
                QTest::qWait(1000); // each has found the file held and waits
                // Nothing was written under the lock, so the file is given up without tables and
                // the waiting processes still have to make them.
                QVERIFY(QSqlQuery(*lock).exec("ROLLBACK"));
                lock->close();
                // The handle must be gone before removeDatabase, which otherwise warns that the
                // connection is still in use.
                lock.reset();
                QSqlDatabase::removeDatabase(holder);
            }
            for (auto &process : started)
                process->waitForFinished(20000);
            for (auto &process : started) {
                // The state is checked, not what waitForFinished returned, because that is also
                // false for a process that had already ended before the wait.
                QCOMPARE(process->state(), QProcess::NotRunning);
                QCOMPARE(process->exitCode(), 2);
                const QString err = QString::fromUtf8(process->readAllStandardError());
                // The absent port does put an error on this stream, so the text is searched for a
                // warning and not required to be empty.
                QVERIFY2(!err.contains("warning"), qPrintable(err));
            }
            HistoryStore store(fresh);
            QVERIFY2(store.is_open(), qPrintable(store.problem()));
            // Counted after all have ended: eight processes, eight rows. A smaller number means
            // that one process lost its row.
            QCOMPARE(store.rows().size(), size_t(processes));
        }
    }

    // Three rows serve all the filters: a read and a check on the link, and a read on an absent
    // port. So there are two reads and one check by kind, and two rows and one by port.
    void history_filters_and_aligns_its_columns() {
        run({"read"});
        run({"check"});
        run_cli({"--port", dir->filePath("absent"), "read"}, env);
        QCOMPARE(history_rows({"--kind", "check"}).size(), 1);
        QCOMPARE(history_rows({"--kind", "read"}).size(), 2);
        QCOMPARE(history_rows({"--port", dir->filePath("absent")}).size(), 1);
        QCOMPARE(history_rows({"--port", link()}).size(), 2);
        QCOMPARE(history_rows({"--since", "2999-01-01"}).size(), 0);
        QCOMPARE(history_rows({"--since", "2000-01-01T00:00:00Z"}).size(), 3);
        // A time that cannot be read is refused with a message naming the option, not taken as a
        // filter that matches nothing.
        const CliRun bad = run_cli({"history", "--since", "yesterday"}, env);
        QCOMPARE(bad.code, 64);
        QVERIFY(bad.err.contains("--since"));
        const CliRun table = run_cli({"history"}, env);
        QCOMPARE(table.code, 0);
        const QStringList lines = table.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() >= 4);
        QVERIFY(lines[0].startsWith("time (UTC)"));
        // The header gives the column, and each row must have its kind at that same character,
        // followed by a space. A wider value in an earlier column would push it out of place.
        const qsizetype kind_column = lines[0].indexOf("kind");
        for (int i = 1; i <= 3; ++i)
            QVERIFY2(
                QRegularExpression("^(read|check) ").match(lines[i].mid(kind_column)).hasMatch(),
                qPrintable(lines[i]));
    }

    // A history that cannot be written changes nothing of the box's answer.
    void a_history_that_fails_leaves_the_answer_as_it_is_data() {
        QTest::addColumn<QString>("history");
        // The blocker is a plain file, so no folder of that name can be made to hold the history.
        QTest::newRow("folder is a file") << "blocker/history.sqlite";
        QTest::newRow("newer schema") << "newer.sqlite";
    }
    void a_history_that_fails_leaves_the_answer_as_it_is() {
        QFETCH(QString, history);
        QFile blocker(dir->filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        { HistoryStore newer(dir->filePath("newer.sqlite")); }
        {
            // The inner block ends the life of db before the connection is removed by name. The
            // store above has already made a whole database, so the version number is all that
            // changes.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bump");
            db.setDatabaseName(dir->filePath("newer.sqlite"));
            QVERIFY(db.open());
            QSqlQuery(db).exec("PRAGMA user_version = 7");
        }
        QSqlDatabase::removeDatabase("bump");
        env.history_path = dir->filePath(history);
        const CliRun read = run({"read"});
        QCOMPARE(read.code, 0);
        QVERIFY(read.out.contains("interval 60"));
        // One newline means one line: the read says once that its history failed, and nothing
        // more.
        QCOMPARE(read.err.count('\n'), 1);
        QVERIFY2(read.err.startsWith("sorvanectl: warning: history "), qPrintable(read.err));
        const CliRun check = run({"check"});
        QCOMPARE(check.code, 0);
        QVERIFY(check.out.startsWith("SORVANE OK - "));
        // A check does not use the error stream for this. With --json the problem is given in
        // history_problem, as tested below.
        QVERIFY(check.err.isEmpty());
        const CliRun json = run({"--json", "check"});
        QCOMPARE(json.code, 0);
        QVERIFY(json.err.isEmpty());
        QVERIFY(json_of(json)["history_problem"].toString().startsWith("history "));
    }

    // Without a usable HOME or XDG_STATE_HOME there is no place for the
    // history: it is off, said once, and nothing is written anywhere else.
    void no_usable_home_turns_the_history_off_data() {
        // An empty home or state means that the variable is left unset, not set to an empty text.
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("why");
        QTest::newRow("HOME unset") << ""
                                    << ""
                                    << "XDG_STATE_HOME is not set, and HOME is not set";
        QTest::newRow("HOME not a folder") // in the test's own folder: DIR
            << "DIR/no-home"
            << ""
            << "XDG_STATE_HOME is not set, and HOME (DIR/no-home) is not a folder";
        QTest::newRow("XDG_STATE_HOME relative, HOME relative")
            << "home"
            << "state"
            << "XDG_STATE_HOME (state) is not an absolute path, and HOME (home) is not an "
               "absolute path";
    }
    void no_usable_home_turns_the_history_off() {
        QFETCH(QString, home);
        QFETCH(QString, state);
        QFETCH(QString, why);
        // The data slot runs before init() has made this row's folder, so its path can only be
        // filled in here.
        home.replace("DIR", dir->path());
        why.replace("DIR", dir->path());
        // With an empty HOME put in front, the path would begin at the root folder. Such a folder
        // may already be on the machine, so the test compares before and after and does not demand
        // that it be absent.
        const bool root_state_before = QFileInfo::exists("/.local/state/sorvane-setup");
        // The relative HOME named "home" must lead to a real folder from the working folder, so
        // that it is refused for being relative and not for being missing.
        QVERIFY(QDir().mkpath(dir->filePath("home")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("HOME");
        environment.remove("XDG_STATE_HOME");
        if (!home.isEmpty())
            environment.insert("HOME", home);
        if (!state.isEmpty())
            environment.insert("XDG_STATE_HOME", state);
        // Runs the real program, because run_cli is given its history path in env, while here the
        // path has to come from the process's own variables.
        const auto sorvanectl = [&](const QStringList &args) {
            QProcess process;
            process.setProcessEnvironment(environment);
            // A relative path would be resolved from here, so anything written by mistake lands
            // where the checks at the end look for it.
            process.setWorkingDirectory(dir->path());
            process.start(QStringLiteral(SORVANECTL_PATH), QStringList{"--port", link()} + args);
            process.waitForFinished(20000);
            return CliRun{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                          QString::fromUtf8(process.readAllStandardError())};
        };
        const CliRun read = sorvanectl({"read"});
        QCOMPARE(read.code, 0);
        QVERIFY(read.out.contains("interval 60"));
        QCOMPARE(read.err, "sorvanectl: warning: history off: " + why + "\n");
        // The fixed clock state of env does not reach a real process. It sees the machine's own
        // clock, which may not be synchronised.
        const CliRun check = sorvanectl({"--json", "check", "--allow-unsynced"});
        QVERIFY(check.err.isEmpty());
        QCOMPARE(json_of(check)["history_problem"].toString(), "history off: " + why);
        // The drift it cannot give is said unknown, and why, in the status line too.
        QCOMPARE(json_of(check)["drift_note"].toString(), "not known (history off: " + why + ")");
        const CliRun line = sorvanectl({"check", "--allow-unsynced"});
        QVERIFY2(line.out.contains(", drift: not known (history off: " + why + "), "),
                 qPrintable(line.out));
        const CliRun listed = sorvanectl({"history"});
        QCOMPARE(listed.code, 1); // nothing to read: not the code of a port
        QVERIFY(listed.code != 0);
        QVERIFY2(listed.err.contains("history off: " + why), qPrintable(listed.err));
        // Neither under the root folder nor beside the program's working folder.
        QCOMPARE(QFileInfo::exists("/.local/state/sorvane-setup"), root_state_before);
        // These are the places the given values would lead to from the working folder: the
        // relative XDG_STATE_HOME, .local under the relative HOME, and the missing HOME, which
        // must not be made.
        QVERIFY(!QFileInfo::exists(dir->filePath("state")));
        QVERIFY(!QFileInfo::exists(dir->filePath("home/.local")));
        QVERIFY(!QFileInfo::exists(dir->filePath("sorvane-setup")));
        QVERIFY(!QFileInfo::exists(dir->filePath("no-home")));
    }

    void a_file_that_is_not_a_database_is_moved_aside() {
        QVERIFY(QDir().mkpath(dir->filePath("state")));
        QFile junk(history());
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a database\n");
        junk.close();
        const CliRun read = run({"read"});
        QCOMPARE(read.code, 0);
        QVERIFY2(read.err.contains("moved to " + history() + ".broken-"), qPrintable(read.err));
        // The read's own row is in the new history, so the old file was moved before the row was
        // written and the row was not lost with it.
        QCOMPARE(history_rows().size(), 1);
        const QStringList kept =
            QDir(dir->filePath("state")).entryList({"history.sqlite.broken-*"}, QDir::Files);
        // One file only: listing the history afterwards did not move the new one aside again.
        QCOMPARE(kept.size(), 1);
    }

    // Checks on record along a line: the check reports its drift, in the
    // status line, the JSON and the textfile; --warn-drift judges it.
    void check_reports_the_drift_of_its_line_data() {
        QTest::addColumn<double>("drift_ppm");
        QTest::addColumn<int>("seeds_us"); // the uncertainty of the checks on record
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("warning");
        // Upper bound for the reported uncertainty. Without it a very wide one would let any drift
        // pass the comparison with the true value.
        QTest::addColumn<double>("widest_ppm");
        QTest::newRow("steady") << 0.0 << 2000 << QStringList{"--warn-drift", "100"} << 0 << ""
                                << 40.0;
        QTest::newRow("gains 400 ppm") << 400.0 << 2000 << QStringList{} << 0 << "" << 40.0;
        QTest::newRow("gains 400 ppm, warned at 100")
            << 400.0 << 2000 << QStringList{"--warn-drift", "100"} << 1 << "drift beyond 100 ppm"
            << 40.0;
        // Steady within 20 ppm, but known only to some 80 ppm.
        QTest::newRow("steady, checks ±50 ms, warned at 20")
            << 0.0 << 50'000 << QStringList{"--warn-drift", "20"} << 1
            << "drift too uncertain to judge against 20 ppm" << 200.0;
    }
    void check_reports_the_drift_of_its_line() {
        QFETCH(double, drift_ppm);
        QFETCH(int, seeds_us);
        QFETCH(QStringList, extra);
        QFETCH(QString, warning);
        QFETCH(double, widest_ppm);
        // The line is laid through the offset the box has now, so the checks made below fall on it
        // and are not taken for a step.
        seed_checks(drift_ppm, box_offset_us, {15, 12, 9, 6, 3}, seeds_us);
        const QString textfile = dir->filePath("textfile");
        QVERIFY(QDir().mkpath(textfile));
        const CliRun text = run(QStringList{"check", "--textfile", textfile} + extra);
        QTEST(text.code, "code");
        // A figure follows "drift" directly, while a note on why there is none follows "drift:",
        // so the space after the word tells the two apart.
        QVERIFY2(text.out.contains(", drift "), qPrintable(text.out));
        QVERIFY(text.out.contains("no write on record"));
        if (text.code == 1)
            QVERIFY2(text.out.startsWith("SORVANE WARNING - " + warning), qPrintable(text.out));
        const CliRun json = run(QStringList{"--json", "check"} + extra);
        const QJsonObject o = json_of(json);
        const double drift = o["drift_ppm"].toDouble(),
                     width = o["drift_uncertainty_ppm"].toDouble();
        QVERIFY2(std::fabs(drift - drift_ppm) <= width, qPrintable(json.out));
        QVERIFY2(width <= widest_ppm, qPrintable(json.out));
        // Five on record, the text check above and this one: each check counts itself.
        QCOMPARE(o["drift_checks"].toInt(), 7);
        const QStringList files = QDir(textfile).entryList({"*.prom"});
        QCOMPARE(files.size(), 1);
        QFile metrics(textfile + "/" + files.front());
        QVERIFY(metrics.open(QIODevice::ReadOnly));
        const QString all = QString::fromUtf8(metrics.readAll());
        // The line breaks on both sides hold the match to one whole line of the metric, with its
        // labels skipped and the value captured.
        const QRegularExpressionMatch ratio =
            QRegularExpression("\\nsorvane_drift_ratio\\{[^}]*\\} (\\S+)\\n").match(all);
        QVERIFY2(ratio.hasMatch(), qPrintable(all));
        // The metric is a plain ratio, so 400 ppm stands as 0.0004 and is multiplied back. It
        // comes from the first check while the width is from the second, hence the 1 ppm of slack.
        QVERIFY(std::fabs(ratio.captured(1).toDouble() * 1e6 - drift_ppm) <= width + 1);
        QVERIFY(all.contains("\nsorvane_drift_uncertainty_ratio{"));
    }

    void too_few_checks_say_what_is_missing_and_a_write_begins_anew() {
        // One check four minutes back and the one made next give the "2 of 3" and "4 of 10"
        // expected below.
        seed_checks(0, box_offset_us, {4});
        const CliRun first = run({"check"});
        QVERIFY2(first.out.contains("drift: not enough checks yet (2 of 3 checks, 4 of 10 min)"),
                 qPrintable(first.out));
        QVERIFY(run({"write"}).code == 0);
        const CliRun after = run({"--json", "check"});
        const QJsonObject o = json_of(after);
        // For a missing key a const object gives undefined, which is not null. So drift_ppm must
        // be there and be null.
        QVERIFY(o["drift_ppm"].isNull());
        QCOMPARE(o["drift_note"].toString(),
                 QString("not enough checks yet (1 of 3 checks, 0 of 10 min)"));
        QVERIFY(!o["last_write"].isNull());
        QVERIFY2(
            QRegularExpression(", last set \\d+ s ago, ").match(o["message"].toString()).hasMatch(),
            qPrintable(o["message"].toString()));
    }

    // An exchange that did not get its answer leaves the box's line as it
    // was: a write whose frame never reached the box sets nothing, and a
    // check whose parameter reply was broken is not one of the line's checks.
    void a_failed_exchange_leaves_the_line_as_it_was_data() {
        QTest::addColumn<QString>("exchange");
        QTest::newRow("write that did not reach the box") << "write";
        QTest::newRow("check with a broken parameter reply") << "check";
    }
    void a_failed_exchange_leaves_the_line_as_it_was() {
        QFETCH(QString, exchange);
        seed_checks(0, box_offset_us, {15, 12, 9, 6, 3});
        if (exchange == "write") {
            // The simulator has to leave the link first, as the pair takes the same path. The pair
            // ends with this block, which frees the path for the new simulator below.
            box->stop();
            PtyPair stalled(link());
            QVERIFY(stalled.ok());
            stalled.fill_line();
            const CliRun write = run({"write", "--no-verify", "--mode", "gps", "--interval", "60",
                                      "--at", "2026-12-21 12:00:00"});
            QCOMPARE(write.code, 1);
            QVERIFY2(write.err.contains("the frame did not reach the box"), qPrintable(write.err));
        } else {
            // The text is in pieces because a hex escape takes in every hex digit after it: joined
            // up, \x02 would swallow the 70060 that follows.
            box->set_param_reply(std::string("\x02"
                                             "70060"
                                             "0\x03"));
            QVERIFY(run({"check"}).code != 0);
            box->set_param_reply("");
        }
        const QJsonArray rows = history_rows({"--kind", exchange});
        QCOMPARE(rows.last()["outcome"].toString(),
                 QString(exchange == "write" ? "no reply" : "broken reply"));
        if (exchange == "write") {
            // A new box on the same path, with the same offset, is the same box to the history, so
            // the seeded line goes on.
            box = std::make_unique<BoxSimulator>();
            QVERIFY(box->start(link().toStdString()));
            box->set_clock_offset_us(box_offset_us);
        }
        const CliRun after = run({"--json", "check"});
        const QJsonObject o = json_of(after);
        QVERIFY2(o["last_write"].isNull(), qPrintable(after.out));
        QVERIFY(o["message"].toString().contains("no write on record"));
        // Five on record and this check make 6. Had the broken check been counted it would be 7,
        // and had the failed write begun a new line it would be 1.
        QCOMPARE(o["drift_checks"].toInt(), 6);
        QVERIFY(o["step_ms"].isNull());
    }

    // A step back soon after a step forward is the check's that left the
    // line, and the check after it stays on the new line: no step of its own.
    void a_second_step_is_told_where_it_happened_data() {
        QTest::addColumn<int>("checks_between");
        QTest::newRow("right after the first") << 0;
        QTest::newRow("a check after the first") << 1;
    }
    void a_second_step_is_told_where_it_happened() {
        QFETCH(int, checks_between);
        seed_checks(0, box_offset_us, {12, 9, 6, 3});
        // Each check is OK, and gives its step, null for none.
        const auto step_ms = [this] {
            // The wide limits keep the status OK while the clock is up to 750 ms off, so only the
            // step differs between the checks.
            const QJsonObject check = json_of(run({"--json", "check", "-w", "1500", "-c", "3000"}));
            // A check that is not OK gives a text, which is not null and reads as 0, so both kinds
            // of comparison below fail on it. A missing status becomes -1, because the usual
            // default of 0 would count as OK.
            return check["status"].toInt(-1) == 0 ? check["step_ms"] : QJsonValue("not OK");
        };
        box->set_clock_offset_us(box_offset_us + 500'000);
        const QJsonValue forward = step_ms();
        QVERIFY2(std::fabs(forward.toDouble() - 500) < 20,
                 qPrintable(QString::number(forward.toDouble())));
        for (int i = 0; i < checks_between; ++i)
            QVERIFY(step_ms().isNull());
        // The offset goes from 750 ms to 550 ms, so the step is -200 ms when measured from the new
        // line. Measured from the old line at 250 ms it would be +300.
        box->set_clock_offset_us(box_offset_us + 300'000);
        const QJsonValue back = step_ms();
        QVERIFY2(std::fabs(back.toDouble() + 200) < 20,
                 qPrintable(QString::number(back.toDouble())));
        const QJsonValue after = step_ms();
        QVERIFY2(after.isNull(), qPrintable(QString::number(after.toDouble())));
        // The history marks the same checks.
        const QJsonArray checks = history_rows({"--kind", "check"});
        QCOMPARE(checks.size(), 4 + 3 + checks_between);
        for (qsizetype i = 0; i < checks.size(); ++i) {
            // Rows 0 to 3 are seeded and row 4 is the step forward. The step back follows the
            // checks between: row 5 with none, row 6 with one.
            const bool stepped = i == 4 || i == 5 + checks_between;
            QCOMPARE(checks[i]["step_us"].isNull(), !stepped);
        }
    }

    void a_check_off_the_line_is_a_step_and_begins_a_new_one() {
        // The line on record lies at -50 ms and the box is at 250 ms, which makes a jump of +300
        // ms.
        seed_checks(0, box_offset_us - 300'000, {12, 9, 6, 3});
        const CliRun stepped = run({"check"});
        // A step is reported but does not by itself turn the check into a warning.
        QCOMPARE(stepped.code, 0);
        // The jump, within the checks' uncertainties of the 300 ms the box moved.
        QVERIFY2(QRegularExpression("the box's clock stepped by \\+(29[5-9]|30[0-5]) ms between ")
                     .match(stepped.out)
                     .hasMatch(),
                 qPrintable(stepped.out));
        QVERIFY(stepped.out.contains("drift: not enough checks yet (1 of 3"));
        const QJsonArray checks = history_rows({"--kind", "check"});
        QCOMPARE(checks.size(), 5);
        // The row keeps the step in microseconds, while the message gives it in milliseconds.
        const double step = checks.last()["step_us"].toDouble();
        QVERIFY2(std::fabs(step - 300'000) < 10'000, qPrintable(QString::number(step)));
        // The next check is on the new line: no second step.
        const CliRun next = run({"--json", "check"});
        QVERIFY(json_of(next)["step_ms"].isNull());
        // The check that stepped is the first of the new line and this one the second. The four
        // older checks no longer count.
        QVERIFY(json_of(next)["drift_note"].toString().startsWith("not enough checks yet (2 of 3"));
    }
};

// Makes a main() with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(CliHistoryTest)
#include "test_cli_history.moc"
