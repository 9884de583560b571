// sorvanectl check against boxes whose clocks are off by known amounts.
#include "box_simulator.h"
#include "check_judgement.h"
#include "cli_context.h"
#include "serial/port_diagnosis.h"
#include "support/box_frames.h"
#include "support/cli_run.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

class CliCheckTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared after dir so that it is destroyed first, while the directory holding its path still
    // exists.
    BoxSimulator box;
    CliEnvironment env;

private slots:
    void initTestCase() {
        QVERIFY(box.start(dir.filePath("box").toStdString()));
        env.settings_path = dir.filePath("sorvane-setup.ini");
        // A fixed clock state keeps the results independent of whether the machine running the
        // tests is synchronised.
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
        QFile file(env.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Maps COM1 to the path the simulator was started on. The data reaches the disk at the
        // latest when file closes at the end of this function, before any test reads it.
        file.write(QStringLiteral("[Comport]\n1=COM1\n[Devices]\nCOM1=%1\n")
                       .arg(dir.filePath("box"))
                       .toUtf8());
    }

    void offset_is_measured_to_the_millisecond_data() {
        QTest::addColumn<int>("offset_ms");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("clock_read_ms");
        QTest::addColumn<int>("hold_ms");
        QTest::newRow("-1500") << -1500 << 1 << "WARNING" << 0 << 0;
        QTest::newRow("-250") << -250 << 0 << "OK" << 0 << 0;
        QTest::newRow("0") << 0 << 0 << "OK" << 0 << 0;
        QTest::newRow("+437") << 437 << 0 << "OK" << 0 << 0;
        QTest::newRow("+999") << 999 << 1 << "WARNING" << 0 << 0;
        QTest::newRow("-4321") << -4321 << 2 << "CRITICAL" << 0 << 0;
        // A box slow to read its clock behind an adapter that holds replies
        // as FTDI's latency timer does: wider, and still true.
        QTest::newRow("+437, slow box, held replies") << 437 << 0 << "OK" << 3 << 16;
        QTest::newRow("-250, held replies") << -250 << 0 << "OK" << 0 << 16;
    }
    void offset_is_measured_to_the_millisecond() {
        QFETCH(int, offset_ms);
        QFETCH(QString, status);
        QFETCH(int, clock_read_ms);
        QFETCH(int, hold_ms);
        box.set_clock_offset_us(int64_t(offset_ms) * 1000);
        box.set_clock_read_ms(clock_read_ms);
        box.set_reply_hold_ms(hold_ms);
        box.clear_frames();
        QElapsedTimer took;
        took.start();
        const CliRun run = run_cli({"--json", "check"}, env);
        const qint64 elapsed = took.elapsed();
        box.set_clock_read_ms(0);
        box.set_reply_hold_ms(0);
        QTEST(run.code, "code");
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(json["state"].toString(), status);
        QCOMPARE(json["status"].toInt(), run.code);
        const double measured = json["offset_ms"].toDouble();
        const double uncertainty = json["uncertainty_ms"].toDouble();
        // Judged against the truth and the stated uncertainty, which a loaded
        // machine widens; only a bound far past a sound measurement fails.
        QVERIFY2(std::fabs(measured - offset_ms) <= uncertainty,
                 qPrintable(QString("%1 ± %2").arg(measured).arg(uncertainty)));
        QVERIFY2(uncertainty <= 60.0, qPrintable(QString::number(uncertainty)));
        // The check ends by its budget of about 5 s, not by the box.
        QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
        // Never more than four queries in any second.
        const QString crowded = five_queries_in_a_second(box.frames());
        QVERIFY2(crowded.isEmpty(), qPrintable(crowded));
    }

    // OK only when offset ± uncertainty lies wholly within --warn.
    void states_take_the_uncertainty_into_account_data() {
        QTest::addColumn<double>("offset_ms");
        QTest::addColumn<double>("uncertainty_ms");
        QTest::addColumn<int>("state");
        QTest::newRow("well within") << 12.0 << 2.0 << 0;
        // 498 + 2 = 500: touching the limit still counts as within it, while 499 + 2 = 501 in the
        // next row does not.
        QTest::newRow("reaching exactly --warn") << 498.0 << 2.0 << 0;
        QTest::newRow("reaching past --warn") << 499.0 << 2.0 << 1;
        QTest::newRow("behind, reaching past --warn") << -499.0 << 2.0 << 1;
        QTest::newRow("wholly past --warn") << 900.0 << 2.0 << 1;
        // CRITICAL needs the whole range beyond the limit. Here 2002 - 2 = 2000 only touches it,
        // so the state stays WARNING; 2003 - 2 = 2001 in the next row is past it.
        QTest::newRow("reaching exactly --crit") << 2002.0 << 2.0 << 1;
        QTest::newRow("wholly past --crit") << 2003.0 << 2.0 << 2;
        QTest::newRow("behind, wholly past --crit") << -2500.0 << 2.0 << 2;
        // The range runs from -183 to 819 ms, partly inside 500 ms and partly outside, which gives
        // WARNING. In the next row even the near end, 3000 - 501 = 2499 ms, is past 2000, so width
        // does not soften it.
        QTest::newRow("answered once: too wide to judge") << 318.0 << 501.0 << 1;
        QTest::newRow("wide but wholly past --crit") << 3000.0 << 501.0 << 2;
    }
    void states_take_the_uncertainty_into_account() {
        QFETCH(double, offset_ms);
        QFETCH(double, uncertainty_ms);
        QString why;
        // This call also fills why, so the comparison below has to come after it.
        QTEST(offset_state(offset_ms, uncertainty_ms, CheckThresholds{500, 2000}, why), "state");
        QFETCH(int, state);
        // A reason is given exactly when the state is not OK.
        QCOMPARE(why.isEmpty(), state == 0);
    }

    void perfdata_in_the_plugin_range_syntax_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("perfdata");
        QTest::newRow("C") << "C" << true
                           << "offset=-1.250s;-0.5:0.5;-2:2 uncertainty=0.002s pc_maxerror=0.012s "
                              "queries=11 replies=10";
        QTest::newRow("de_DE") << "de_DE" << true
                               << "offset=-1.250s;-0.5:0.5;-2:2 uncertainty=0.002s "
                                  "pc_maxerror=0.012s queries=11 replies=10";
        QTest::newRow("nothing measured") << "de_DE" << false
                                          << "offset=U uncertainty=U pc_maxerror=U "
                                             "queries=11 replies=10";
    }
    void perfdata_in_the_plugin_range_syntax() {
        QFETCH(QString, locale);
        QFETCH(bool, known);
        const QLocale old;
        QLocale::setDefault(QLocale(locale));
        const auto value = [known](double v) { return known ? std::optional(v) : std::nullopt; };
        const QString perfdata = check_perfdata(value(-1250.0), value(2.0), value(12.0),
                                                CheckThresholds{500, 2000}, 11, 10);
        QLocale::setDefault(old);
        QTEST(perfdata, "perfdata");
    }

    // An offset under half a millisecond either way reads 0.000, never -0.000.
    void a_tiny_negative_offset_is_zero_in_the_perfdata() {
        const QString perfdata =
            check_perfdata(-0.4, 2.0, 12.0, CheckThresholds{500, 2000}, 11, 10);
        QVERIFY2(perfdata.startsWith("offset=0.000s;-0.5:0.5;-2:2 "), qPrintable(perfdata));
    }

    void perfdata_gives_the_drift_once_known_data() {
        QTest::addColumn<double>("ppm");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QString>("drift");
        QTest::newRow("no limit") << -0.8123 << 0.0
                                  << " drift=-0.812ppm drift_uncertainty=0.080ppm";
        QTest::newRow("--warn-drift 2")
            << 2.5 << 2.0 << " drift=2.500ppm;-2:2 drift_uncertainty=0.080ppm";
    }
    void perfdata_gives_the_drift_once_known() {
        QFETCH(double, ppm);
        QFETCH(double, limit);
        const QLocale old;
        QLocale::setDefault(QLocale("de_DE"));
        const DriftPerfdata line{ppm, 0.08, limit > 0 ? std::optional(limit) : std::nullopt};
        const QString perfdata =
            check_perfdata(-1250.0, 2.0, 12.0, CheckThresholds{500, 2000}, 11, 10, line);
        QLocale::setDefault(old);
        QVERIFY2(perfdata.startsWith("offset=-1.250s;-0.5:0.5;-2:2 "), qPrintable(perfdata));
        QFETCH(QString, drift);
        QVERIFY2(perfdata.endsWith(drift), qPrintable(perfdata));
    }

    // Uses a child process so that the locale comes from the environment at program start. The
    // child cannot receive env.clock_state, so the pattern stops before pc_maxerror, which depends
    // on the machine.
    void a_german_locale_keeps_the_dot_in_the_status_line() {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LANG", "de_DE.UTF-8");
        environment.insert("LC_ALL", "de_DE.UTF-8");
        process.setProcessEnvironment(environment);
        box.set_clock_offset_us(-1'250'000);
        process.start(QStringLiteral(SORVANECTL_PATH),
                      {"--settings", env.settings_path, "check", "--allow-unsynced"});
        QVERIFY(process.waitForFinished(20000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(
            QRegularExpression("\\| offset=-1\\.\\d{3}s;-0\\.5:0\\.5;-2:2 uncertainty=0\\.\\d{3}s ")
                .match(out)
                .hasMatch(),
            qPrintable(out));
        QCOMPARE(process.readAllStandardError(), QByteArray());
    }

    void json_tells_the_pc_clocks_own_error_fields() {
        box.set_clock_offset_us(0);
        // Works on a copy, so the altered clock state does not reach other tests.
        CliEnvironment e = env;
        e.clock_state = [] {
            // Both errors are set in microseconds and reported in milliseconds: 12'000 becomes
            // 12.0 and 3'000 becomes 3.0.
            PcClockState state = clock_state_of(PcClockState::Sync::Synchronised, 12'000);
            state.est_error_us = 3'000;
            return state;
        };
        const CliRun run = run_cli({"--json", "check"}, e);
        const QJsonObject clock =
            QJsonDocument::fromJson(run.out.toUtf8()).object()["pc_clock"].toObject();
        QCOMPARE(clock["state"].toString(), QString("synchronised"));
        QCOMPARE(clock["max_error_ms"].toDouble(), 12.0);
        QCOMPARE(clock["est_error_ms"].toDouble(), 3.0);
    }

    void status_line_follows_the_plugin_convention_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        // The clause about a stepped clock is optional in the pattern, so the row passes with or
        // without it; the tests move the same box's clock between checks.
        QTest::newRow("ok")
            << QStringList{"check"} << 0
            << "^SORVANE OK - offset [+-]\\d+ ms ±\\d+ ms against the PC clock, ±\\d+ ms "
               "against UTC, drift: not enough checks yet \\([^)]*\\), (the box's clock stepped by "
               "[^,]*, or "
               "resynchronised to GPS, )?no write on record, mode gps, interval 60 min, PC clock "
               "synchronised, maximum error 12 ms, \\d+ of \\d+ queries answered \\| "
               "offset=-?\\d\\.\\d{3}s;-0\\.5:0\\.5;-2:2 "
               "uncertainty=\\d\\.\\d{3}s pc_maxerror=0\\.012s queries=\\d+ "
               "replies=\\d+$";
        // 12 ms off, known to ±14 ms against UTC: too wide to call it within 5 ms or beyond.
        QTest::newRow("tighter warning")
            << QStringList{"check", "--warn", "5", "--crit", "100"} << 1
            << "^SORVANE WARNING - uncertainty too wide to judge against 5 ms.*;-0\\.005:0\\.005;"
               "-0\\.1:0\\.1 ";
        // The offset alone would be OK here; the mismatch with the box's mode raises the result to
        // WARNING.
        QTest::newRow("mode other than expected")
            << QStringList{"check", "--expect-mode", "datetime"} << 1
            << "^SORVANE WARNING - expected mode datetime.*mode gps, interval 60 min";
        QTest::newRow("interval other than expected")
            << QStringList{"check", "--expect-interval", "30"} << 1
            << "^SORVANE WARNING - expected interval 30 min";
        // GPS in capitals must match the mode that the status line prints as gps.
        QTest::newRow("as expected")
            << QStringList{"check", "--expect-mode", "GPS", "--expect-interval", "60"} << 0
            << "^SORVANE OK - ";
    }
    void status_line_follows_the_plugin_convention() {
        QFETCH(QStringList, args);
        QFETCH(QString, line);
        box.set_clock_offset_us(12'000);
        // The rows rely on these settings: they appear in the line as mode gps and interval 60
        // min.
        box.set_parameters('1', 60);
        const CliRun run = run_cli(args, env);
        QTEST(run.code, "code");
        // The whole output must be a single line, ended by its newline.
        QCOMPARE(run.out.count('\n'), 1);
        QVERIFY2(QRegularExpression(line).match(run.out.trimmed()).hasMatch(), qPrintable(run.out));
        // The offset shown must hold the truth within the uncertainty shown.
        const auto shown = QRegularExpression("offset ([+-]\\d+) ms ±(\\d+) ms").match(run.out);
        QVERIFY2(shown.hasMatch(), qPrintable(run.out));
        // The extra millisecond leaves room for figures shown in whole milliseconds: +15 ms ±2 ms
        // passes, as 3 <= 3, but +16 ms ±2 ms fails.
        QVERIFY2(std::abs(shown.captured(1).toInt() - 12) <= shown.captured(2).toInt() + 1,
                 qPrintable(run.out));
    }

    // A monitoring engine's check and a timer's check of the same box meet:
    // the second finds the port held by the first and waits for it within
    // its -t, instead of UNKNOWN "busy" at once.
    void a_check_waits_for_another_check_of_the_same_port() {
        box.set_clock_offset_us(0);
        box.set_reply_hold_ms(16); // the first check holds the port a little longer
        QProcess first;
        first.start(QStringLiteral(SORVANECTL_PATH),
                    {"--settings", env.settings_path, "--history", dir.filePath("first.sqlite"),
                     "check", "--allow-unsynced"});
        QVERIFY(first.waitForStarted());
        // Timed into its window: the first check holds the port now.
        const QString device = dir.filePath("box");
        QDeadlineTimer within(5000);
        while (!device_holders(device).join(' ').contains("sorvanectl") && !within.hasExpired())
            QThread::msleep(1);
        QVERIFY2(!within.hasExpired(), "the first check never held the port");
        // The second is a sorvanectl of its own, as a second monitor would be:
        // each of the two waits for the other, never for another program.
        QProcess second;
        second.start(QStringLiteral(SORVANECTL_PATH),
                     {"--settings", env.settings_path, "--history", dir.filePath("second.sqlite"),
                      "check", "-t", "10", "--allow-unsynced"});
        QVERIFY(second.waitForFinished(15000));
        QVERIFY(first.waitForFinished(10000));
        box.set_reply_hold_ms(0);
        // Neither was turned away: each measured, or on a busy PC (the
        // sanitizers' build) honestly not confirmed, never busy or failed.
        // The simulated box's own terminal is held by this test program, which
        // no real box's is: a check that found only that holder was told so.
        const QByteArray box_holder = QStringLiteral("busy: held by test_cli_check (process %1)")
                                          .arg(QCoreApplication::applicationPid())
                                          .toUtf8();
        for (QProcess *check : {&first, &second}) {
            const QByteArray out = check->readAllStandardOutput();
            if (out.contains(box_holder))
                continue;
            QVERIFY2(!out.contains("busy") &&
                         (out.startsWith("SORVANE OK - ") ||
                          out.startsWith("SORVANE UNKNOWN - offset too uncertain: not confirmed")),
                     out.constData());
        }
    }

    void a_stopped_check_gives_the_port_back_and_records_nothing_data() {
        QTest::addColumn<int>("signal_number");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM, as systemd stops it") << int(SIGTERM) << "SIGTERM";
        QTest::newRow("SIGINT, as Ctrl-C does") << int(SIGINT) << "SIGINT";
    }
    // Stopped while it exchanges frames with the box, a check ends by that
    // signal at once, as before, but gives the port back first, and leaves the
    // history and the textfile as they were.
    void a_stopped_check_gives_the_port_back_and_records_nothing() {
        QFETCH(int, signal_number);
        box.set_clock_offset_us(0);
        const QString history = dir.filePath("stopped.sqlite");
        QFile::remove(history);
        const QString textfiles = dir.filePath("stopped-textfiles");
        QVERIFY(QDir().mkpath(textfiles));
        const QStringList args{"--settings", env.settings_path,  "--history",  history,
                               "check",      "--allow-unsynced", "--textfile", textfiles};
        QProcess done;
        done.start(QStringLiteral(SORVANECTL_PATH), args);
        QVERIFY(done.waitForFinished(20000));
        QCOMPARE(done.exitStatus(), QProcess::NormalExit);
        const QByteArray file_before = read_file(textfiles + "/sorvane-COM1.prom");
        QVERIFY(file_before.contains("sorvane_up{"));
        const int rows_before = check_rows(history);
        QCOMPARE(rows_before, 1);

        box.clear_frames();
        QProcess check;
        check.start(QStringLiteral(SORVANECTL_PATH), args);
        QVERIFY(check.waitForStarted());
        // Timed into its window: the check is asking the box now.
        QDeadlineTimer within(10000);
        while (box.count(BoxSimulator::Frame::TimeQuery) == 0 && !within.hasExpired())
            QThread::msleep(1);
        QVERIFY2(!within.hasExpired(), "the check never asked the box");
        QCOMPARE(::kill(pid_t(check.processId()), signal_number), 0);
        QVERIFY(check.waitForFinished(10000));

        // Ended by the signal, without a status line: not a check's verdict.
        QCOMPARE(check.exitStatus(), QProcess::CrashExit);
        QCOMPARE(check.exitCode(), signal_number);
        QCOMPARE(check.readAllStandardOutput(), QByteArray());
        QFETCH(QString, name);
        QCOMPARE(QString::fromUtf8(check.readAllStandardError()).trimmed(),
                 QStringLiteral("check stopped by %1 before it ended: nothing recorded").arg(name));
        QCOMPARE(read_file(textfiles + "/sorvane-COM1.prom"), file_before);
        QCOMPARE(QDir(textfiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"sorvane-COM1.prom"});
        QCOMPARE(check_rows(history), rows_before);
        // The port given back: no exclusive hold left on the terminal, which
        // the simulator keeps open (a check killed outright leaves it held).
        const int fd = ::open(qPrintable(dir.filePath("box")), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        int exclusive = -1;
        const int asked = ::ioctl(fd, TIOCGEXCL, &exclusive);
        ::close(fd);
        QCOMPARE(asked, 0);
        QCOMPARE(exclusive, 0);
    }

private:
    static QByteArray read_file(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int check_rows(const QString &history) const {
        const CliRun run =
            run_cli({"--json", "--history", history, "history", "--kind", "check"}, env);
        return int(QJsonDocument::fromJson(run.out.toUtf8()).object()["rows"].toArray().size());
    }
};

QTEST_GUILESS_MAIN(CliCheckTest)
#include "test_cli_check.moc"
