// sorvanectl's commands against simulated boxes: outputs, errors, exit codes,
// the JSON shape and the trace.
#include "box_simulator.h"
#include "support/box_frames.h"
#include "support/cli_run.h"
#include "support/pty_pair.h"
#include "support/test_time.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Behaviour = BoxSimulator::Behaviour;
using Kind = BoxSimulator::Frame::Kind;

// Drives sorvanectl's commands through run_cli, or as a real process where killing, user rights or
// the built program itself matter, and judges them by exit code, the two output streams and the
// frames the simulated box logged. Before each test init() puts a new folder, box and environment
// into the shared members, so a test changes them freely and hands env to run_cli. The data tables
// pair a state of the box with arguments and expected text, and the function of the same name
// applies them. The box's clock is set near a fixed moment in 2015, which is why the expected
// dates and times are literals.
class CliTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // The simulator answers on the path that link() gives, inside dir, and keeps the frames it
    // received. Tests change its behaviour before a run and count its frames after it.
    std::unique_ptr<BoxSimulator> box;
    // What run_cli gets in place of the user's own settings, history and clock state. A sorvanectl
    // started with QProcess does not see it and has to be told on its command line, as the trace
    // test does with --settings.
    CliEnvironment env;

    QString link() const { return dir->filePath("box"); }
    // Replaces the whole file, so a test that writes its own settings loses the saved port and
    // both mappings that init() wrote unless it names them again.
    void write_settings(const QString &text) {
        QFile file(env.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // Text that is not a JSON object comes back as an empty object. Its fields then read as
    // defaults, 0 or false or an empty string, so a check that expects such a value needs a
    // default that differs from it.
    static QJsonObject json_of(const QString &out) {
        return QJsonDocument::fromJson(out.trimmed().toUtf8()).object();
    }

    // A copy of sorvanectl run as nobody, with only the given groups, against the
    // box's pseudo-terminal owned by root and group with mode. The copy lies in
    // the test's folder: the build may lie in one only root can enter.
    struct NobodyRun {
        // Stays -1 when the helper stops before the program has ended, so a run that never took
        // place cannot look like a success.
        int code = -1;
        QString out, err;
    };
    // Needs root: it gives the terminal the owner, group and mode asked for, opens the test's
    // folder to others, and starts the copy with its rights dropped. The result comes back through
    // run because the QVERIFY macros return without a value, which calls for a void function. They
    // leave the helper alone, not the test, so callers look at currentTestFailed() before they
    // read run.
    void run_as_nobody(const QStringList &command, gid_t group, mode_t mode,
                       std::vector<gid_t> groups, NobodyRun &run) {
        // The terminal itself is used here and in --port, not the link in the test's folder, so
        // owner and mode are set on the very path that the program opens and names.
        const QByteArray slave = QByteArray::fromStdString(box->slave_path());
        QVERIFY(::chown(slave.constData(), 0, group) == 0);
        QVERIFY(::chmod(slave.constData(), mode) == 0);
        // A QTemporaryDir is open to its owner alone. Without read and enter rights for others,
        // nobody could not start the copy of the program that lies in it.
        QVERIFY(QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::ExeOther));
        const QString program = dir->filePath("sorvanectl");
        // QFile::copy refuses to overwrite, so a copy left by an earlier call in the same test is
        // used again instead of failing the check.
        QVERIFY(QFile::exists(program) || QFile::copy(QStringLiteral(SORVANECTL_PATH), program));
        QProcess process;
        process.setProgram(program);
        process.setArguments(QStringList{"--port", QString::fromLatin1(slave)} + command);
        // Runs in the child between fork and exec. The order matters: setgroups and setgid need
        // root's rights, and setuid gives those up for good, so it comes last. An empty list of
        // groups drops every supplementary group root had. If a step fails the child ends with 99,
        // a code no caller expects, rather than running the program with too many rights.
        process.setChildProcessModifier([&groups] {
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(65534) != 0 ||
                ::setuid(65534) != 0)
                ::_exit(99);
        });
        process.start();
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
        QVERIFY(process.waitForFinished(10000));
        run.code = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
    }

private slots:
    // Qt Test calls this before every test function and again for each row of its data. The _data
    // functions run earlier than that, so a table cannot hold paths from the folder made here.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        box = std::make_unique<BoxSimulator>();
        QVERIFY(box->start(link().toStdString()));
        // The offset is the wanted time less the present one, in microseconds, so the box reads
        // 08:30:05 at this moment and runs on from there. Expected texts that stop at "08:30:0"
        // therefore hold for just under five seconds, until the box reaches 08:30:10.
        box->set_clock_offset_us(utc_msecs(2015, 5, 25, 8, 30, 5) * 1000 - utc_now_us());
        // Starts from defaults each time, or a clock state that one row put in place would still
        // be there for the next.
        env = CliEnvironment{};
        env.settings_path = dir->filePath("sorvane-setup.ini");
        env.history_path = dir->filePath("history.sqlite");
        // A PC clock that counts as synchronised, so that a write without --at is not refused for
        // the clock. The test of writing on the second replaces it.
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
        // Port 1 is the saved choice, COM3, which leads to the simulator. COM4 leads to a path
        // nothing creates, and so stands for an unplugged adapter throughout these tests.
        write_settings(QStringLiteral("[Comport]\n1=COM3\n\n[Devices]\nCOM3=%1\nCOM4=%2\n")
                           .arg(link(), dir->filePath("absent")));
    }

    // The out and err columns are pieces of text to be found in each stream, not the whole of it.
    // An empty one is found in anything, so it asks nothing; the general checks on both streams
    // are made in the test function.
    void commands_and_their_failures_data() {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const int normal = int(Behaviour::Normal);
        QTest::newRow("read the saved port") << normal << false << QStringList{"read"} << 0
                                             << "date     2015-05-25\ntime     08:30:0"
                                             << "";
        QTest::newRow("read a COM name") << normal << false << QStringList{"--port", "COM3", "read"}
                                         << 0 << "mode     gps\ninterval 60\n"
                                         << "";
        QTest::newRow("read through an echoing adapter")
            << normal << true << QStringList{"read"} << 0 << "date     2015-05-25"
            << "";
        QTest::newRow("read a silent box")
            << int(Behaviour::Silent) << false << QStringList{"read"} << 1 << ""
            << "did not answer the time query";
        QTest::newRow("read a late box")
            << int(Behaviour::Late) << false << QStringList{"read"} << 1 << ""
            << "did not answer the time query";
        // The same run as the row before, looking for the other half of the message. The test
        // function delays the reply by 250 ms, past the 150 ms named here, so it does arrive, too
        // late to be used but in time to be told from silence.
        QTest::newRow("read a late box: said as late")
            << int(Behaviour::Late) << false << QStringList{"read"} << 1 << ""
            << "the box answers late: its reply came after the 150 ms the read waits for it";
        QTest::newRow("read a corrupt reply")
            << int(Behaviour::Corrupt) << false << QStringList{"read"} << 1 << ""
            << "broken reply to the time query: 02 31 35";
        QTest::newRow("read a reply cut off")
            << int(Behaviour::Cut) << false << QStringList{"read"} << 1 << ""
            << "broken reply to the time query";
        QTest::newRow("no device")
            << normal << false << QStringList{"--port", "COM4", "read"} << 2 << ""
            << "COM4 (";
        // A path cannot be mapped in [Devices]: no advice to map it.
        QTest::newRow("no device at a path")
            << normal << false << QStringList{"--port", "/nonexistent-sorvane-tty", "read"} << 2
            << ""
            << "/nonexistent-sorvane-tty: No such file or directory. The device "
               "/nonexistent-sorvane-tty does not exist: the adapter may be unplugged.\n";
        QTest::newRow("write with a bad mode")
            << normal << false << QStringList{"write", "--mode", "nmea"} << 64 << ""
            << "--mode must be gps or datetime, not \"nmea\"";
        QTest::newRow("write with interval 0")
            << normal << false << QStringList{"write", "--interval", "0"} << 64 << ""
            << "--interval must be 1 to 1440 minutes, not \"0\"";
        QTest::newRow("write at month 13")
            << normal << false << QStringList{"write", "--at", "2016-13-01 00:00:00"} << 64 << ""
            << "--at must read like";
        QTest::newRow("write on a day that does not exist")
            << normal << false << QStringList{"write", "--at", "2027-02-29 10:00:00"} << 64 << ""
            << "--at names a day that does not exist: \"2027-02-29 10:00:00\"";
        // /tmp exists and is a folder, which sets this apart from the rows further down where the
        // folder that should hold the file is missing.
        QTest::newRow("a folder for the history")
            << normal << false << QStringList{"--history", "/tmp", "history"} << 64 << ""
            << "--history /tmp: it is a folder, not a file";
        QTest::newRow("write before 2000")
            << normal << false << QStringList{"write", "--at", "1999-12-31 23:59:59"} << 64 << ""
            << "years 2000 to 2099";
        QTest::newRow("write in 2100")
            << normal << false << QStringList{"write", "--at", "2100-01-01 00:00:00"} << 64 << ""
            << "years 2000 to 2099";
        QTest::newRow("a stray word after the command")
            << normal << false << QStringList{"read", "now"} << 64 << ""
            << "\"now\"";
        // For check a usage error ends with 3 and a status line on standard output, where the
        // other commands end with 64 and write to standard error. A monitoring system reads that
        // line and that code, so the rows for check expect nothing in err.
        QTest::newRow("check expecting interval 0")
            << normal << false << QStringList{"check", "--expect-interval", "0"} << 3
            << "--expect-interval must be 1 to 1440 minutes"
            << "";
        QTest::newRow("unknown option")
            << normal << false << QStringList{"read", "--bogus"} << 64 << ""
            << "Unknown option 'bogus'";
        QTest::newRow("unknown command") << normal << false << QStringList{"reset"} << 64 << ""
                                         << "unknown command \"reset\"";
        QTest::newRow("no command") << normal << false << QStringList{} << 64 << ""
                                    << "no command given";
        QTest::newRow("check with a bad threshold")
            << normal << false << QStringList{"check", "--warn", "soon"} << 3
            << "SORVANE UNKNOWN - usage error: check: --warn must be milliseconds from 0, not "
               "\"soon\""
            << "";
        QTest::newRow("check a silent box")
            << int(Behaviour::Silent) << false << QStringList{"check"} << 2
            << "SORVANE CRITICAL - no reply from the box"
            << "";
        QTest::newRow("check without a device")
            << normal << false << QStringList{"--port", "COM4", "check"} << 2
            << "SORVANE CRITICAL - COM4 ("
            << "";
        // What is typed as a port or a history file is used as it is, or refused.
        QTest::newRow("--port with a newline")
            << normal << false << QStringList{"--port", "COM3\n", "read"} << 64 << ""
            << "--port must name a port (COM3) or a device path, not \"COM3\\n\": it holds a "
               "control character";
        QTest::newRow("--port empty")
            << normal << false << QStringList{"--port", "", "read"} << 64 << ""
            << "--port must name a port (COM3) or a device path, "
               "not an empty text";
        QTest::newRow("--port blank")
            << normal << false << QStringList{"--port", " ", "write"} << 64 << ""
            << "not \" \": it holds a blank";
        QTest::newRow("--port= with a tab")
            << normal << false << QStringList{"read", "--port=COM3\t"} << 64 << ""
            << "not \"COM3\\t\": it holds a control character";
        QTest::newRow("--port with an escape")
            << normal << false << QStringList{"--port", "COM\x1b[2J3", "ports"} << 64 << ""
            << "not \"COM\\u001b[2J3\": it holds a control character";
        QTest::newRow("--port without its value after the command")
            << normal << false << QStringList{"read", "--port"} << 64 << ""
            << "sorvanectl: Missing value after '--port'.\n";
        QTest::newRow("check with --history without its value")
            << normal << false << QStringList{"check", "--history"} << 3
            << "SORVANE UNKNOWN - usage error: Missing value after '--history'."
            << "";
        QTest::newRow("check with an empty --port")
            << normal << false << QStringList{"--port", "", "check"} << 3
            << "SORVANE UNKNOWN - usage error: --port must name a port (COM3) or a device path, "
               "not an empty text"
            << "";
        // Two levels are missing, so neither the file nor its folder could be made by opening it.
        // The test function checks that the outer folder does not exist after the run either.
        QTest::newRow("--history in a missing folder")
            << normal << false
            << QStringList{"--history", "/nonexistent-sorvane/dir/h.sqlite", "read"} << 64 << ""
            << "--history /nonexistent-sorvane/dir/h.sqlite: the folder /nonexistent-sorvane/dir "
               "does not exist";
        QTest::newRow("check with --history in a missing folder")
            << normal << false
            << QStringList{"check", "--history", "/nonexistent-sorvane/dir/h.sqlite"} << 3
            << "SORVANE UNKNOWN - usage error: --history /nonexistent-sorvane/dir/h.sqlite: the "
               "folder /nonexistent-sorvane/dir does not exist"
            << "";
        QTest::newRow("help") << normal << false << QStringList{"--help"} << 0
                              << "usage: sorvanectl [--port NAME]"
                              << "";
    }
    // Sets the box up from the row, runs the command once and holds the result first against the
    // row, then against rules for all rows: how many lines, on which stream, and whether the box
    // was queried.
    void commands_and_their_failures() {
        QFETCH(int, behaviour);
        QFETCH(bool, echo);
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // The second argument is the delay in milliseconds that the rows with a late box rely on.
        // It has to stay above the 150 ms that a read waits, or those reads would succeed.
        box->set_behaviour(static_cast<Behaviour>(behaviour), 250);
        box->set_echo(echo);
        const CliRun run = run_cli(args, env);
        QTEST(run.code, "code");
        QVERIFY2(run.out.contains(out), qPrintable(run.out));
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        if (args.contains("check")) { // one status line, nothing on standard error
            // One newline means one line, also for usage errors and for texts that quote a control
            // character: an unescaped newline from an argument would make it two.
            QCOMPARE(run.out.count('\n'), 1);
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        } else if (run.code != 0) { // every error is named on one line first
            QVERIFY2(run.err.startsWith("sorvanectl: "), qPrintable(run.err));
        }
        // Exit code 64 marks a usage error except under check, which ends with 3. The row with
        // --expect-interval is therefore named here to be held to the same rule, that bad
        // arguments are found before the box gets a single frame.
        if (run.code == 64 || args.contains("--expect-interval"))
            QCOMPARE(box->frames().size(), size_t(0)); // refused before the line
        if (run.code == 64)                            // one line and the hint
            QVERIFY2(run.err.count('\n') == 2 && run.err.endsWith("\nTry 'sorvanectl --help'.\n"),
                     qPrintable(run.err));
        // A history named in a folder that is not there is never made.
        QVERIFY(!QFileInfo::exists("/nonexistent-sorvane"));
        // A silent box is given up after a few queries, not queried for the whole budget.
        if (QTest::currentDataTag() == QLatin1String("check a silent box"))
            QVERIFY2(box->frames().size() <= 4, qPrintable(QString::number(box->frames().size())));
        // This row's text depends on the test's folder, which did not exist when the table was
        // filled, so it is checked here. The advice has to name [Devices], because the port was
        // given as a COM name that is mapped there.
        if (QTest::currentDataTag() == QLatin1String("no device"))
            QVERIFY(run.err.contains(dir->filePath("absent") + "): ") &&
                    run.err.contains("does not exist") && run.err.contains("[Devices]"));
    }

    // Replies whose marks are right but whose contents are not.
    void framed_replies_that_cannot_be_used_data() {
        // Each row breaks one of the two replies and leaves the other column empty. The test
        // expects the reply left alone to be read and shown as usual.
        QTest::addColumn<QByteArray>("time_reply");
        QTest::addColumn<QByteArray>("param_reply");
        QTest::addColumn<QString>("err");
        // The date is a real one, 151225, but 25:61:61 is no time of day. The start mark stands in
        // a literal of its own because a hex escape takes in every hex digit after it, so
        // "\x02151225" would not be the byte 02 followed by digits.
        QTest::newRow("time 25:61:61")
            << QByteArray("\x02"
                          "151225256161"
                          "1\x03")
            << QByteArray() << "broken reply to the time query: 02 31 35 31 32 32 35 32 35 36 31";
        QTest::newRow("letters in the date") << QByteArray("\x02"
                                                           "15AB25120000"
                                                           "1\x03")
                                             << QByteArray() << "broken reply to the time query";
        QTest::newRow("parameter reply with an unknown mode")
            << QByteArray()
            << QByteArray("\x02"
                          "70060"
                          "0\x03")
            << "broken reply to the parameter query: 02 37 30 30 36 30 30 03";
        // The eight bytes are the start mark, the mode 1, four characters of interval, one more
        // character and the end mark. The interval here is "131A", so a reader that stopped at the
        // first letter would take it for 131.
        QTest::newRow("parameter reply with a letter in the interval")
            << QByteArray()
            << QByteArray("\x02"
                          "1131A"
                          "0\x03")
            << "broken reply to the parameter query";
        QTest::newRow("parameter reply without its end mark")
            << QByteArray()
            << QByteArray("\x02"
                          "10060"
                          "0\x04")
            << "broken reply to the parameter query";
        // Four proper digits in a well-formed reply, yet 0 is just under the range. Together with
        // 1441, just over it, and 9999, the largest four digits can say, it checks that both ends
        // of 1 to 1440 are enforced on what the box says, as they are on --interval.
        QTest::newRow("parameter reply with interval 0")
            << QByteArray()
            << QByteArray("\x02"
                          "10000"
                          "0\x03")
            << "broken reply to the parameter query: 02 31 30 30 30 30 30 03 (interval 0 "
               "outside 1 to 1440 minutes)";
        QTest::newRow("parameter reply with interval 9999")
            << QByteArray()
            << QByteArray("\x02"
                          "19999"
                          "0\x03")
            << "(interval 9999 outside 1 to 1440 minutes)";
        QTest::newRow("parameter reply with interval 1441")
            << QByteArray()
            << QByteArray("\x02"
                          "11441"
                          "0\x03")
            << "(interval 1441 outside 1 to 1440 minutes)";
    }
    void framed_replies_that_cannot_be_used() {
        QFETCH(QByteArray, time_reply);
        QFETCH(QByteArray, param_reply);
        box->set_time_reply(time_reply.toStdString());
        box->set_param_reply(param_reply.toStdString());
        const CliRun run = run_cli({"read"}, env);
        QCOMPARE(run.code, 1);
        QFETCH(QString, err);
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        // The one error line shows that the sound reply is not complained of as well.
        QCOMPARE(run.err.count('\n'), 1);
        // The reply that could be used is shown; the broken one is not.
        if (time_reply.isEmpty())
            QVERIFY2(run.out.startsWith("date     2015-05-25\ntime     08:30:") &&
                         !run.out.contains("mode") && !run.out.contains("interval"),
                     qPrintable(run.out));
        else
            QCOMPARE(run.out, QString("mode     gps\ninterval 60\n"));
    }

    // A read that got only one of its two replies shows what it got, and
    // fails naming what is missing; its JSON carries both.
    void a_read_with_one_reply_shows_it_data() {
        // The number counts the queries of one read: the time query goes first and the parameter
        // query second, so 1 loses the time and 2 the mode and interval.
        QTest::addColumn<int>("lost");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("time reply lost") << 1 << "mode     datetime\ninterval 90\n"
                                         << "the box did not answer the time query\n";
        QTest::newRow("parameter reply lost") << 2 << "date     2015-05-25\ntime     08:30:0"
                                              << "the box did not answer the parameter query\n";
    }
    void a_read_with_one_reply_shows_it() {
        QFETCH(int, lost);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Values other than the simulator's usual gps and 60, so that what is shown must have come
        // from the box's reply.
        box->set_parameters('2', 90);
        box->set_unanswered_query(lost);
        const CliRun run = run_cli({"read"}, env);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.startsWith(out) && run.out.count('\n') == 2, qPrintable(run.out));
        QVERIFY2(run.err.startsWith("sorvanectl: COM3 (") && run.err.endsWith(err),
                 qPrintable(run.err));
        // Set once more because the run with --json is a second read with queries of its own, and
        // it has to lose the same one.
        box->set_unanswered_query(lost);
        const CliRun json_run = run_cli({"--json", "read"}, env);
        QCOMPARE(json_run.code, 1);
        QCOMPARE(json_run.out.count('\n'), 1);
        const QJsonObject json = json_of(json_run.out);
        QCOMPARE(json["status"].toInt(), 1);
        // The default is true, so an object without "ok" fails here instead of passing as false.
        QCOMPARE(json["ok"].toBool(true), false);
        // The JSON text is the end of the terminal's error line without its newline, which is put
        // back to compare with the same column.
        QCOMPARE(json["error"].toString() + "\n", err);
        QCOMPARE(json["port"].toString(), QString("COM3"));
        if (lost == 1) {
            QVERIFY(json["date"].isNull() && json["time"].isNull());
            QCOMPARE(json["mode"].toString(), QString("datetime"));
            QCOMPARE(json["interval"].toInt(), 90);
        } else {
            QCOMPARE(json["date"].toString(), QString("2015-05-25"));
            QVERIFY(json["time"].toString().startsWith("08:30:0"));
            QVERIFY(json["mode"].isNull() && json["interval"].isNull());
        }
    }

    void an_unreadable_settings_file_is_warned_about() {
        QFile file(env.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The length is given because the text holds a null byte, where a constructor that looks
        // for the end would stop. The 20 bytes are 17 of ordinary settings, the null, 0xff and the
        // null that ends the literal.
        file.write(QByteArray("[Devices]\nCOM3=x\n\0\xff", 20));
        // Closing writes out what is buffered; until then the program could find the file empty
        // and have nothing to warn about.
        file.close();
        const CliRun run = run_cli({"--port", "COM3", "read"}, env);
        QVERIFY2(run.err.contains("warning: the settings file " + env.settings_path) &&
                     run.err.contains("not a text file"),
                 qPrintable(run.err));
    }

    // One zone ahead of UTC and one behind it, the second by hours and a half, so that a slip in
    // either direction, or one that drops the minutes, shows in the frame.
    void at_is_utc_in_any_zone_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Sydney in summer") << QByteArray("Australia/Sydney");
        QTest::newRow("St John's") << QByteArray("America/St_Johns");
    }
    void at_is_utc_in_any_zone() {
        QFETCH(QByteArray, zone);
        // Lives to the end of the test, so the run and the checks after it happen in this zone.
        // Read as Sydney's local time, eleven hours ahead in January, 08:04:30 would go out as
        // 21:04:30 of the day before.
        ZoneGuard guard(zone);
        const CliRun run = run_cli(
            {"write", "--at", "2016-01-07 08:04:30", "--mode", "gps", "--interval", "60"}, env);
        QCOMPARE(run.code, 0);
        QTRY_COMPARE(box->count(Kind::Set), 1);
        // The first 13 characters are the Z and two digits each for year, month, day, hour, minute
        // and second. They must be the digits typed after --at.
        QCOMPARE(QByteArray::fromStdString(last_set_frame(*box).bytes).left(13),
                 QByteArray("Z160107080430"));
        QVERIFY2(run.out.startsWith("wrote 2016-01-07 08:04:30 UTC"), qPrintable(run.out));
    }

    // write sets only what was asked, and proves it by reading the box back.
    void write_reads_before_and_after_data() {
        // A word for the state of the box, which the test function turns into calls on the
        // simulator. "normal" matches none of its cases and leaves the box as init() made it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("frame"); // the set frame's mode and interval, or none sent
        QTest::addColumn<QString>("says");
        const QStringList at{"--at", "2016-09-07 08:04:30"};
        // Neither value is asked for, so both must come from the box's parameter reply: mode 2 and
        // interval 0090 make the expected "20090". Sending defaults instead would change a setting
        // the user never mentioned.
        QTest::newRow("mode and interval kept from the box")
            << "datetime 90" << at << 0 << QByteArray("20090")
            << "wrote 2016-09-07 08:04:30 UTC, "
               "mode datetime, interval 90 min "
               "(confirmed)";
        QTest::newRow("only the interval asked")
            << "datetime 90" << at + QStringList{"--interval", "5"} << 0 << QByteArray("20005")
            << "interval 5 min";
        QTest::newRow("mode in capitals") << "normal" << at + QStringList{"--mode", "GPS"} << 0
                                          << QByteArray("10060") << "mode gps";
        QTest::newRow("mode date/time") << "normal" << at + QStringList{"--mode", "Date/Time"} << 0
                                        << QByteArray("20060") << "mode datetime";
        QTest::newRow("ISO 8601 time")
            << "normal" << QStringList{"--at", "2016-09-07T08:04:30Z"} << 0 << QByteArray("10060")
            << "wrote 2016-09-07 08:04:30 UTC";
        QTest::newRow("a silent box gets nothing") << "silent" << at << 1 << QByteArray()
                                                   << "nothing was written: the box did not "
                                                      "answer the parameter query";
        QTest::newRow("a box that ignores the frame")
            << "ignores" << at + QStringList{"--mode", "datetime", "--interval", "30"} << 1
            << QByteArray("20030") << "the box did not take the setting: time 2015-05-25 08:30:";
        QTest::newRow("a box holding interval 0 gets nothing")
            << "interval 0" << at << 1 << QByteArray()
            << "nothing was written: broken reply to the parameter query (interval 0 outside 1 "
               "to 1440 minutes)";
        QTest::newRow("a box holding interval 9999 gets nothing")
            << "interval 9999" << at + QStringList{"--interval", "60"} << 1 << QByteArray()
            << "nothing was written: broken reply to the parameter query (interval 9999 outside "
               "1 to 1440 minutes)";
        QTest::newRow("a box that stops answering after the frame")
            << "dies after" << at << 1 << QByteArray("10060")
            << "the setting could not be confirmed: the box did not answer\n";
        // A silent box shows that nothing is waited for: with both values given there is nothing
        // to read first, and --no-verify drops the read afterwards, so the run still ends with 0.
        QTest::newRow("no verify, all given")
            << "silent" << at + QStringList{"--no-verify", "--mode", "gps", "--interval", "7"} << 0
            << QByteArray("10007") << "(not read back)";
        // The interval is missing and may not be read from the box, so there is no value to put in
        // the frame. That is a usage error, found before anything is sent.
        QTest::newRow("no verify needs mode and interval")
            << "normal" << at + QStringList{"--no-verify", "--mode", "gps"} << 64 << QByteArray()
            << "--mode and --interval must be given";
    }
    void write_reads_before_and_after() {
        QFETCH(QString, kind);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, frame);
        QFETCH(QString, says);
        if (kind == "datetime 90")
            box->set_parameters('2', 90);
        if (kind == "silent")
            box->set_behaviour(Behaviour::Silent);
        // "interval " is nine characters long, so mid(9) leaves the number: "interval 9999" gives
        // 9999. Values outside the range are meant here, to see that write refuses to build on
        // them.
        if (kind.startsWith("interval "))
            box->set_parameters('1', kind.mid(9).toInt());
        if (kind == "dies after")
            box->set_silent_after(1); // the parameter reply before the frame
        box->set_ignore_set_frames(kind == "ignores");
        const CliRun run = run_cli(QStringList{"write"} + args, env);
        QTEST(run.code, "code");
        QVERIFY2((run.out + run.err).contains(says), qPrintable(run.out + run.err));
        // Gives the simulator time to log a frame still on its way. Without the wait, a frame sent
        // by mistake could be missed by the count of 0 below.
        QTest::qWait(50);
        QCOMPARE(box->count(Kind::Set), frame.isEmpty() ? 0 : 1);
        // Skips the Z and the twelve digits of date and time. In Z16090708043020090 the five
        // characters from position 13 are "20090", the mode and the four-digit interval.
        if (!frame.isEmpty())
            QCOMPARE(QByteArray::fromStdString(last_set_frame(*box).bytes).mid(13, 5), frame);
        // Holds for both rows with this option: the run that writes and the one that is refused
        // send neither kind of query.
        if (args.contains("--no-verify"))
            QCOMPARE(box->count(Kind::TimeQuery) + box->count(Kind::ParamQuery), 0);
        if (kind == "ignores")
            QVERIFY2(run.err.contains("mode gps instead of datetime") &&
                         run.err.contains("interval 60 instead of 30"),
                     qPrintable(run.err));
    }

    void every_outcome_is_one_json_object_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("read") << QStringList{"read"} << 0;
        QTest::newRow("read, no device") << QStringList{"--port", "COM4", "read"} << 2;
        QTest::newRow("read, a stray word") << QStringList{"read", "silent"} << 64;
        QTest::newRow("write, bad mode") << QStringList{"write", "--mode", "nmea"} << 64;
        QTest::newRow("write, no device") << QStringList{"--port", "COM4", "write"} << 2;
        QTest::newRow("unknown command") << QStringList{"reset"} << 64;
        QTest::newRow("ports") << QStringList{"ports"} << 0;
        QTest::newRow("check, no device") << QStringList{"--port", "COM4", "check"} << 2;
        QTest::newRow("no command") << QStringList{} << 64;
    }
    void every_outcome_is_one_json_object() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const CliRun run = run_cli(QStringList{"--json"} + args, env);
        QCOMPARE(run.code, code);
        QCOMPARE(run.out.count('\n'), 1);
        const QJsonObject json = json_of(run.out);
        // With -1 as default an object that lacks "status" fails even in the rows that expect 0.
        // The code is stated twice, here and as the exit code, and the two must agree.
        QCOMPARE(json["status"].toInt(-1), code);
        QCOMPARE(json["ok"].toBool(), code == 0);
        QVERIFY(json.contains("command"));
        // The rows that end with 2 all use COM4, so the object must name both the port as typed
        // and the device it is mapped to, even though nothing could be opened.
        if (code == 2) {
            QCOMPARE(json["port"].toString(), QString("COM4"));
            QCOMPARE(json["device"].toString(), dir->filePath("absent"));
        }
    }

    void help_for_each_command_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("help check") << QStringList{"help", "check"} << "--unreachable";
        QTest::newRow("check --help") << QStringList{"check", "--help"} << "--textfile DIR";
        QTest::newRow("write -h") << QStringList{"write", "-h"} << "--no-verify";
        QTest::newRow("help") << QStringList{"help"} << "usage: sorvanectl";
        // The sign takes more than one byte in UTF-8, so a help text handled byte by byte as
        // Latin-1 would come out with another character in its place.
        QTest::newRow("help keep, its ± as written")
            << QStringList{"help", "keep"} << "offset ± uncertainty";
        QTest::newRow("-V") << QStringList{"-V"} << "sorvanectl ";
    }
    void help_for_each_command() {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const CliRun run = run_cli(args, env);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains(says), qPrintable(run.out));
        QCOMPARE(box->frames().size(), size_t(0));
    }

    // A box that answers 300 ms late: the read gets nothing in time, and its
    // late reply, still on its way when the write begins, is not the write's
    // answer: nothing is written.
    void a_late_reply_is_not_the_next_exchanges_answer() {
        box->set_behaviour(Behaviour::Late, 300);
        const CliRun read = run_cli({"read"}, env);
        QCOMPARE(read.code, 1);
        const CliRun write = run_cli({"write", "--at", "2016-09-07 08:04:30"}, env);
        QCOMPARE(write.code, 1);
        QVERIFY2(write.err.contains("nothing was written: the box did not answer the parameter "
                                    "query"),
                 qPrintable(write.err));
        // Longer than the box's delay of 300 ms, so that whatever was still under way has arrived
        // before the set frames are counted.
        QTest::qWait(400);
        QCOMPARE(box->count(Kind::Set), 0);
    }

    // The simulator stops half-way, rounded down: 7 of 15 bytes and 4 of 8. The seven are the
    // start mark and the six digits of 150525; the four are the mark, mode 1 and the first two
    // digits of 0060. Both broken replies are named in one line, so the read goes on to its second
    // query after the first fails.
    void a_cut_reply_shows_what_arrived() {
        box->set_behaviour(Behaviour::Cut);
        const CliRun run = run_cli({"read"}, env);
        QCOMPARE(run.code, 1);
        QVERIFY2(
            run.err.contains("broken reply to the time query: 7 of 15 bytes: 02 31 35 30 35 32 "
                             "35; broken reply to the parameter query: 4 of 8 bytes: 02 31 30 "
                             "30\n"),
            qPrintable(run.err));
    }

    // The second port has a far longer path than the others, and it comes after the line the
    // column is measured on. The table passes if its widths are worked out from all the paths
    // before the first line is printed.
    void ports_stay_in_columns_with_long_paths() {
        const QString long_path = dir->filePath("a/much/longer/path/to/the/device/than/usual");
        write_settings(QStringLiteral("[Devices]\nCOM1=%1\nCOM2=%2\n").arg(link(), long_path));
        const CliRun run = run_cli({"ports"}, env);
        QCOMPARE(run.code, 0);
        const QStringList lines = run.out.trimmed().split('\n');
        // One line for each of COM1 to COM20, whether mapped or not. The output is trimmed before
        // the split, as its last newline would add an empty line.
        QCOMPARE(lines.size(), 20);
        // Every state begins in the same column.
        const qsizetype column = lines[0].indexOf(" free") + 1;
        // The state must start beyond the length of the longest path, which proves that the first
        // line was padded for the second.
        QVERIFY(column > long_path.size());
        // Asks for two blanks before the column and something else in it. That catches both a
        // state that starts too far right and a path that runs into it.
        for (const QString &line : lines)
            QVERIFY2(line.mid(column - 2, 2) == "  " && line.at(column) != ' ', qPrintable(line));
    }

    void a_settings_file_with_unusable_lines_is_named_once() {
        write_settings(QStringLiteral("[Comport]\n1=COM3\n[Devices\nCOM3=%1\n").arg(link()));
        const CliRun run = run_cli({"--port", "COM5", "read"}, env);
        QCOMPARE(run.err.count("warning"), 1);
        QVERIFY2(run.err.contains(env.settings_path) && run.err.contains("line 3"),
                 qPrintable(run.err));
    }

    void usage_errors_are_one_line_and_a_hint() {
        const CliRun run = run_cli({"read", "--bogus"}, env);
        QCOMPARE(run.code, 64);
        QCOMPARE(run.err, QString("sorvanectl: read: Unknown option 'bogus'.\n"
                                  "Try 'sorvanectl --help'.\n"));
        // Global options after the command work as well as before it.
        const CliRun after = run_cli({"read", "--json", "--port", link()}, env);
        QCOMPARE(after.code, 0);
        QCOMPARE(json_of(after.out)["device"].toString(), link());
    }

    void trace_lines_reach_the_terminal_at_once() {
        // A check killed half-way must have traced what it sent until then.
        box->set_behaviour(Behaviour::Silent);
        QProcess process;
        // A real process, because it has to be killed without a chance to tidy up. The settings
        // file is passed along so that the program does not look for the user's own.
        process.start(QStringLiteral(SORVANECTL_PATH),
                      {"--trace", "--port", link(), "--settings", env.settings_path, "check"});
        QVERIFY(process.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(box->count(Kind::TimeQuery) >= 2, 5000);
        // The box has seen two queries by now, but their trace lines may still be on the way to
        // the pipe. The wait stays short so that the check is killed while it runs.
        QTest::qWait(50);
        // The signal cannot be caught, so trace lines held in a buffer would be lost with the
        // process. Whatever is read afterwards had been written out when its frame was sent.
        process.kill();
        process.waitForFinished(5000);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.count("> 5A 53 41 12 59") >= 2, qPrintable(err));
    }

    // Called busy first, with the program that holds it, whatever the
    // system's words; check says the same in its status line.
    void port_held_by_another_program_is_busy() {
        QProcess holder;
        holder.start(QStringLiteral(PORT_HOLDER_PATH), {link()});
        // The holder's first output is the sign to go on. Without waiting for it the commands
        // could reach the port before the holder does.
        QVERIFY(holder.waitForReadyRead(5000));
        const QString busy = QStringLiteral("COM3 (%1): busy: held by test_port_holder (process "
                                            "%2). Close it, or choose another port")
                                 .arg(link())
                                 .arg(holder.processId());
        const CliRun run = run_cli({"read"}, env);
        const CliRun check = run_cli({"check"}, env);
        // The holder is ended before the first comparison, because a failed one returns from the
        // test at once. Its process number went into the expected text while it still ran.
        holder.kill();
        holder.waitForFinished();
        QCOMPARE(run.code, 2);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("sorvanectl: " + busy), qPrintable(run.err));
        // The same cause gives two codes: read fails with 2, while check reports UNKNOWN with 3,
        // since a port in use says nothing about the state of the box.
        QCOMPARE(check.code, 3);
        QVERIFY2(check.out.startsWith("SORVANE UNKNOWN - " + busy), qPrintable(check.out));
        // The status line goes on after the reason: no full stop within it.
        QVERIFY2(!check.out.contains(")., "), qPrintable(check.out));
        QCOMPARE(box->frames().size(), size_t(0));
    }

    void no_port_given_or_saved_is_a_usage_error() {
        // COM3 is mapped but no port is saved as chosen. One mapping is not taken for a choice,
        // and the message names the settings file where a choice was looked for.
        write_settings("[Devices]\nCOM3=/dev/null\n");
        const CliRun run = run_cli({"read"}, env);
        QCOMPARE(run.code, 64);
        QVERIFY(run.err.contains("no --port given") && run.err.contains(env.settings_path));
    }

    void ports_lists_every_com_name_with_its_state() {
        BoxSimulator held;
        QVERIFY(held.start(dir->filePath("held").toStdString()));
        // The returned object has to live to the end of the test: it keeps the second box's port
        // in use while both listings are made.
        const auto other = hold_port(dir->filePath("held"));
        write_settings(QStringLiteral("[Devices]\nCOM1=%1\nCOM2=%2\nCOM3=%3\n")
                           .arg(link(), dir->filePath("held"), dir->filePath("absent")));
        const CliRun text = run_cli({"ports"}, env);
        QCOMPARE(text.code, 0);
        QCOMPARE(text.out.count('\n'), 20);
        // The multiline option lets ^ and $ match at each line, so name, path and state must stand
        // on the same one. The path is escaped because it may hold characters with a meaning in a
        // pattern.
        QVERIFY(text.out.contains(
            QRegularExpression("^COM1 +" + QRegularExpression::escape(link()) + " +free$",
                               QRegularExpression::MultilineOption)));
        QVERIFY(text.out.contains(
            QRegularExpression("^COM2 +\\S+ +busy$", QRegularExpression::MultilineOption)));
        QVERIFY(text.out.contains(
            QRegularExpression("^COM3 +\\S+ +no device$", QRegularExpression::MultilineOption)));
        const QJsonObject json = json_of(run_cli({"--json", "ports"}, env).out);
        QCOMPARE(json["command"].toString(), QString("ports"));
        const QJsonArray ports = json["ports"].toArray();
        QCOMPARE(ports.size(), 20);
        QCOMPARE(ports[0].toObject()["name"].toString(), QString("COM1"));
        QCOMPARE(ports[0].toObject()["device"].toString(), link());
        QCOMPARE(ports[0].toObject()["state"].toString(), QString("free"));
        QCOMPARE(ports[1].toObject()["state"].toString(), QString("busy"));
        QVERIFY2(ports[1].toObject()["reason"].toString().startsWith("busy: held by "),
                 qPrintable(ports[1].toObject()["reason"].toString()));
        QCOMPARE(ports[19].toObject()["name"].toString(), QString("COM20"));
        // Probing leaves every port free again.
        QVERIFY(port_is_free(link()));
    }

    void json_of_read_and_write() {
        box->set_parameters('2', 90);
        const QJsonObject read = json_of(run_cli({"--json", "read"}, env).out);
        QCOMPARE(read["command"].toString(), QString("read"));
        QCOMPARE(read["port"].toString(), QString("COM3"));
        QCOMPARE(read["device"].toString(), link());
        QCOMPARE(read["date"].toString(), QString("2015-05-25"));
        QVERIFY(read["time"].toString().startsWith("08:30:0"));
        QCOMPARE(read["mode"].toString(), QString("datetime"));
        QCOMPARE(read["interval"].toInt(), 90);
        const CliRun run = run_cli({"--json", "write", "--at", "2016-09-07 08:04:30", "--mode",
                                    "datetime", "--interval", "60"},
                                   env);
        QCOMPARE(run.code, 0);
        const QJsonObject write = json_of(run.out);
        // Read from the left: Z, the date 160907, the time 080430, mode 2 for datetime and
        // interval 0060. The same string is later compared with the bytes the box received, so the
        // JSON cannot report a frame other than the one sent.
        QCOMPARE(write["frame"].toString(), QString("Z1609070804302006068Y"));
        QCOMPARE(write["date"].toString(), QString("2016-09-07"));
        QCOMPARE(write["time"].toString(), QString("08:04:30"));
        // With --at the time is the one typed, not the PC's present second, so the frame is not
        // timed to a second and the JSON must say so.
        QCOMPARE(write["on_the_second"].toBool(), false);
        QTRY_COMPARE(box->count(Kind::Set), 1);
        QCOMPARE(QByteArray::fromStdString(last_set_frame(*box).bytes),
                 QByteArray("Z1609070804302006068Y"));
    }

    void trace_shows_every_frame_with_its_time() {
        box->set_echo(true);
        const CliRun run = run_cli({"--trace", "read"}, env);
        QCOMPARE(run.code, 0);
        const QStringList lines = run.err.trimmed().split('\n');
        // Each line is a UTC time to the millisecond, a direction, > for sent and < for received,
        // and at least one byte in hex. The anchors allow nothing else on standard error.
        const QRegularExpression shape(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z [<>]( [0-9A-F]{2})+$");
        for (const QString &line : lines)
            QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(lines.size(), 6); // query, echo, reply, twice
        QVERIFY(lines[0].endsWith("> 5A 53 41 12 59"));
        QVERIFY(lines[1].endsWith("< 5A 53 41 12 59"));
        QVERIFY(lines[2].contains("< 02 31 35 30 35 32 35"));
        QVERIFY(lines[3].endsWith("> 5A 53 42 11 59"));
        // Such a time is 24 characters long: ten of date, the T, twelve of time with milliseconds
        // and the Z. It must be near the PC's present time, which tells it from the box's clock in
        // 2015.
        const QDateTime at = QDateTime::fromString(lines[0].left(24), Qt::ISODateWithMs);
        QVERIFY(std::abs(at.msecsTo(QDateTime::currentDateTimeUtc())) < 5000);
    }

    // Without --at the second written comes from the PC's clock, so its state decides whether a
    // frame goes out. A state that cannot be told counts like a synchronised one; a clock known to
    // be unsynchronised stops the write unless --allow-unsynced is given.
    void write_on_the_second_data() {
        QTest::addColumn<int>("sync");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("frames");
        QTest::newRow("synchronised")
            << int(PcClockState::Sync::Synchronised) << QStringList{} << 0 << 1;
        QTest::newRow("state unknown")
            << int(PcClockState::Sync::Unknown) << QStringList{} << 0 << 1;
        QTest::newRow("not synchronised")
            << int(PcClockState::Sync::NotSynchronised) << QStringList{} << 1 << 0;
        QTest::newRow("not synchronised, allowed") << int(PcClockState::Sync::NotSynchronised)
                                                   << QStringList{"--allow-unsynced"} << 0 << 1;
    }
    void write_on_the_second() {
        QFETCH(int, sync);
        QFETCH(QStringList, extra);
        QFETCH(int, frames);
        // The lambda holds its own copy of the row's value. 16'000'000 is the maximum error in
        // microseconds and has to come out as "16 s" in the refusal.
        env.clock_state = [sync] {
            return clock_state_of(static_cast<PcClockState::Sync>(sync), 16'000'000);
        };
        const CliRun run = run_cli(QStringList{"write", "--interval", "30"} + extra, env);
        QTEST(run.code, "code");
        QTest::qWait(50);
        QCOMPARE(box->count(Kind::Set), frames);
        if (frames == 0) {
            QVERIFY2(run.err.contains("PC clock not synchronised to a time server (maximum error "
                                      "16 s)") &&
                         run.err.contains("--allow-unsynced"),
                     qPrintable(run.err));
            return;
        }
        const auto frame = last_set_frame(*box);
        // How long after the second named in the frame its first byte came. A frame that names
        // 10:00:05 and begins at 10:00:05.003 gives 3000, which passes. A negative value means it
        // was sent before its second, and from 10 ms on it is too late to count as on the second.
        const int64_t late_us = frame.first_byte_utc_us - BoxSimulator::named_utc_us(frame.bytes);
        QVERIFY2(late_us >= 0 && late_us < 10'000, qPrintable(QString::number(late_us)));
        // The interval is the one asked for, 0030; the mode was not given, so 1 is what the box
        // already held.
        QCOMPARE(QByteArray::fromStdString(frame.bytes).mid(13, 5), QByteArray("10030"));
        // It says the second it wrote.
        const QString named =
            QDateTime::fromMSecsSinceEpoch(BoxSimulator::named_utc_us(frame.bytes) / 1000, Qt::UTC)
                .toString("yyyy-MM-dd HH:mm:ss");
        QVERIFY2(run.out.startsWith("wrote " + named + " UTC"), qPrintable(run.out));
    }

    void a_user_without_the_devices_group_is_told_how_to_join_it_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("code");
        QTest::newRow("read, on standard error") << "read" << 2;
        QTest::newRow("check, UNKNOWN in its status line") << "check" << 3;
    }
    void a_user_without_the_devices_group_is_told_how_to_join_it() {
        QFETCH(QString, command);
        // Giving the terminal away and changing user both need root, so the test is skipped for
        // anyone else rather than failed.
        if (::geteuid() != 0)
            QSKIP("changing to another user needs root");
        const group *dialout = getgrnam("dialout");
        if (!dialout)
            QSKIP("this system has no group dialout");
        NobodyRun run;
        // Mode 0660 lets the group dialout in, so joining it is the right advice for a user who
        // lacks it. The next two tests use 0600, where it would not help.
        run_as_nobody({command}, dialout->gr_gid, 0660, {}, run); // nobody, with no groups
        // A QVERIFY that failed inside the helper has returned from there alone. Going on would
        // judge a run that was never filled in.
        if (QTest::currentTestFailed())
            return;
        const QString err = command == "read" ? run.err : run.out;
        QTEST(run.code, "code");
        if (command == "check")
            QVERIFY2(err.startsWith("SORVANE UNKNOWN - "), qPrintable(err));
        QVERIFY2(err.contains("belongs to the group dialout") &&
                     err.contains("sudo usermod -aG dialout nobody") &&
                     err.contains("log out and in"),
                 qPrintable(err));
    }

    void a_session_with_the_group_is_told_the_mode_denies_it() {
        if (::geteuid() != 0)
            QSKIP("changing to another user needs root");
        const group *dialout = getgrnam("dialout");
        const group *users = getgrnam("users");
        if (!dialout || !users)
            QSKIP("this system lacks the groups dialout and users");
        NobodyRun run; // the device's group last among the session's
        run_as_nobody({"read"}, dialout->gr_gid, 0600, {users->gr_gid, dialout->gr_gid}, run);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(run.code, 2);
        // With mode 0600 the group has no rights at all, so membership changes nothing. The
        // message has to point at the mode and must not offer usermod.
        QVERIFY2(run.err.contains("which this session has") && run.err.contains("0600") &&
                     !run.err.contains("usermod"),
                 qPrintable(run.err));
    }

    // The terminal belongs to root's own group. Advice to join that group would hand out far more
    // than a serial port, so the message sends the user to an administrator and mentions no
    // command.
    void a_root_only_device_names_no_group_to_join() {
        if (::geteuid() != 0)
            QSKIP("changing to another user needs root");
        NobodyRun run;
        run_as_nobody({"read"}, 0, 0600, {}, run);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains("Only an administrator can grant access") &&
                     run.err.contains("mode 0600") && !run.err.contains("usermod"),
                 qPrintable(run.err));
    }

    void the_program_reports_its_version() {
        QProcess process;
        // Started as a process so that the version comes from the built program. The output is
        // compared whole, so an extra line would fail as surely as a wrong number.
        process.start(QStringLiteral(SORVANECTL_PATH), {"--version"});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
                 QStringLiteral("sorvanectl %1\n").arg(SORVANE_TEST_VERSION));
    }
};

// Makes a main() with a QCoreApplication, which the processes and timers here need, and no
// graphical one, so the tests run on a machine without a display.
QTEST_GUILESS_MAIN(CliTest)
#include "test_cli.moc"
