// sorvanectl check's states as a monitoring system sees them, each over a
// simulated box of its own: one status line, the exit code, and the JSON.
#include "box_simulator.h"
#include "support/box_frames.h"
#include "support/cli_run.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

// Runs one check for each row through run_cli and judges its exit code, output and error text. The
// data function names a kind of box and check_states turns that name into simulator settings, so
// the two must change together. The query rate is checked for each row before anything else. Rows
// with a stepping clock depend on timing, so they have branches of their own and may return early.
// Silent and normal boxes are then checked a second time with --json, and that answer is held
// against the first run.
class CheckStatesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Each row works on a copy of this, so one row's paths and clock state do not reach the next.
    CliEnvironment env;

private slots:
    // Every state a monitoring system sees, over the simulated box.
    void check_states_data() {
        // Matched by its exact text in check_states. A kind that no branch there knows gives an
        // answering box that is 12 ms ahead.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("sync");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // A regular expression tied to the start of the line but open at its end, so whatever
        // follows the quoted part passes.
        QTest::addColumn<QString>("says");
        const int synced = int(PcClockState::Sync::Synchronised);
        const int unsynced = int(PcClockState::Sync::NotSynchronised);
        // Drift can only read "not enough checks yet" because the row has a history file of its
        // own. The clause about a stepped clock is optional: the row passes with or without it.
        QTest::newRow("in time")
            << "normal" << synced << QStringList{} << 0
            << "^SORVANE OK - offset [+-]\\d+ ms ±\\d+ ms against the PC clock, ±\\d+ "
               "ms against UTC, drift: not enough checks yet \\([^)]*\\), (the box's clock stepped "
               "by [^,]*, or "
               "resynchronised to GPS, )?no write on record, mode gps, interval 60 min";
        QTest::newRow("silent") << "silent" << synced << QStringList{} << 2
                                << "^SORVANE CRITICAL - no reply from the box";
        // The same box as in the row before: the option changes the state word and turns exit code
        // 2 into 3, while the reason stays.
        QTest::newRow("silent, unreachable is unknown")
            << "silent" << synced << QStringList{"--unreachable", "unknown"} << 3
            << "^SORVANE UNKNOWN - no reply from the box";
        QTest::newRow("broken replies") << "corrupt" << synced << QStringList{} << 2
                                        << "^SORVANE CRITICAL - broken reply to the time query";
        QTest::newRow("parameter reply with an unknown mode")
            << "bad mode" << synced << QStringList{} << 2
            << "^SORVANE CRITICAL - broken reply to the parameter query";
        QTest::newRow("parameter reply with letters in the interval")
            << "bad interval" << synced << QStringList{} << 2
            << "^SORVANE CRITICAL - broken reply to the parameter query";
        // The number in the kind is what the box is set to: "interval " has nine characters, so
        // mid(9) of "interval 0" leaves "0". Zero lies just below the lowest value accepted, 1.
        QTest::newRow("parameter reply with interval 0")
            << "interval 0" << synced << QStringList{} << 2
            << "^SORVANE CRITICAL - broken reply to the parameter query \\(interval 0 outside 1 "
               "to 1440 minutes\\)";
        QTest::newRow("parameter reply with interval 9999")
            << "interval 9999" << synced << QStringList{} << 2
            << "^SORVANE CRITICAL - broken reply to the parameter query \\(interval 9999 outside";
        QTest::newRow("device missing") << "missing" << synced << QStringList{} << 2
                                        << "^SORVANE CRITICAL - COM1 \\(.*\\): device missing";
        QTest::newRow("PC clock not synchronised")
            << "normal" << unsynced << QStringList{} << 1
            << "^SORVANE WARNING - offset against UTC not known: PC clock not synchronised";
        // With the option the same clock state gives 0 instead of 1, but the line must still say
        // that the clock is not synchronised.
        QTest::newRow("PC clock not synchronised, allowed")
            << "normal" << unsynced << QStringList{"--allow-unsynced"} << 0
            << "^SORVANE OK - offset [+-]\\d+ ms ±\\d+ ms against the PC clock \\(not "
               "synchronised; "
               "allowed\\)";
        // One reply is enough to turn "no reply from the box" into "stopped answering". The number
        // of queries sent is left open.
        QTest::newRow("answered once, then silent")
            << "once" << synced << QStringList{} << 2
            << "^SORVANE CRITICAL - stopped answering during the check \\(1 of \\d+ answered\\)";
        QTest::newRow("stopped answering during the check")
            << "dying" << synced << QStringList{} << 2
            << "^SORVANE CRITICAL - stopped answering during the check \\(5 of \\d+ answered\\)";
        QTest::newRow("stopped answering, unreachable is unknown")
            << "dying" << synced << QStringList{"--unreachable", "unknown"} << 3
            << "^SORVANE UNKNOWN - stopped answering during the check \\(5 of \\d+ answered\\)";
        // Only the fifth query goes unanswered and later ones are answered, so a single gap must
        // not count as a box that stopped answering.
        QTest::newRow("one reply lost in the middle")
            << "lost one" << synced << QStringList{} << 0 << "^SORVANE OK - offset ";
        QTest::newRow("clock stands still") << "still" << synced << QStringList{} << 2
                                            << "^SORVANE CRITICAL - the box's clock stands still";
        // This box does answer, so --unreachable must not soften the result: the code stays 2.
        QTest::newRow("clock stands still, unreachable is unknown")
            << "still" << synced << QStringList{"--unreachable", "unknown"} << 2
            << "^SORVANE CRITICAL - the box's clock stands still";
        // The code given here is not compared, since check_states accepts several outcomes for
        // this kind. That is also why the pattern takes any state word.
        QTest::newRow("clock stepped once: measured again")
            << "step once" << synced << QStringList{} << 0
            << "^SORVANE [A-Z]+ - .*offset \\+\\d+ ms ";
        QTest::newRow("clock stepping all the time")
            << "stepping" << synced << QStringList{} << 3
            << "^SORVANE UNKNOWN - (the box's clock moved during the check|offset too uncertain: "
               "not confirmed)";
        // Equal thresholds are the edge case: 500 is not below 500, so the command line is
        // refused.
        QTest::newRow("--warn not below --crit")
            << "normal" << synced << QStringList{"-w", "500", "-c", "500"} << 3
            << "^SORVANE UNKNOWN - usage error: check: --warn \\(500 ms\\) must be below";
        QTest::newRow("negative threshold") << "normal" << synced << QStringList{"-w", "-5"} << 3
                                            << "^SORVANE UNKNOWN - usage error";
        // Thresholds are given in milliseconds and come back in seconds as a range around zero: 5
        // becomes -0.005:0.005 and 900 becomes -0.9:0.9.
        QTest::newRow("short options")
            << "normal" << synced << QStringList{"-w", "5", "-c", "900", "-t", "8"} << 1
            << "^SORVANE WARNING - uncertainty too wide to judge against "
               "5 ms.*;-0\\.005:0\\.005;-0\\.9:0\\.9 ";
    }
    void check_states() {
        QFETCH(QString, kind);
        QFETCH(int, sync);
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        BoxSimulator local;
        const QString link = dir.filePath("states-box");
        // A missing device is a box never started, so nothing may be left at the link by an
        // earlier row, as all rows share its path.
        if (kind != "missing")
            QVERIFY(local.start(link.toStdString()));
        // The true offset, 12 ms, that the measured one is compared with further down.
        local.set_clock_offset_us(12'000);
        if (kind == "silent")
            local.set_behaviour(BoxSimulator::Behaviour::Silent);
        else if (kind == "corrupt")
            local.set_behaviour(BoxSimulator::Behaviour::Corrupt);
        else if (kind == "bad mode")
            local.set_param_reply(std::string("\x02"
                                              "70060"
                                              "0\x03"));
        else if (kind == "bad interval")
            local.set_param_reply(std::string("\x02"
                                              "100A0"
                                              "0\x03"));
        else if (kind.startsWith("interval "))
            local.set_parameters('1', kind.mid(9).toInt());
        else if (kind == "once")
            local.set_silent_after(1); // one time reply (the parameters come last)
        else if (kind == "dying")
            local.set_silent_after(5); // five time replies
        else if (kind == "lost one")
            local.set_unanswered_query(5);
        else if (kind == "still")
            local.set_clock_still(true);
        else if (kind == "step once")
            local.set_clock_step(6, 300'000);
        else if (kind == "stepping")
            local.set_clock_step(3, 300'000, true);
        CliEnvironment e = env;
        e.settings_path = dir.filePath("states.ini");
        // Each state from one check of a box not checked before.
        e.history_path = dir.filePath(QStringLiteral("%1.sqlite").arg(QTest::currentDataTag()));
        QFile file(e.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[Devices]\nCOM1=%1\n").arg(link).toUtf8());
        // Must come before the run: QFile buffers what is written, and the check opens the file by
        // its name.
        file.close();
        e.clock_state = [sync] { return clock_state_of(static_cast<PcClockState::Sync>(sync)); };
        const CliRun run = run_cli(QStringList{"--port", "COM1", "check"} + args, e);
        // However the box answers, and however often the check measures again,
        // the box gets no more than four queries in any second.
        QVERIFY2(five_queries_in_a_second(local.frames()).isEmpty(),
                 qPrintable(five_queries_in_a_second(local.frames())));
        if (kind == "step once") {
            // Measured again after the jump: right within what it says, and OK
            // unless too little time was left to narrow it, or (a busy PC) to
            // measure again or to confirm the offset: then no offset, and why.
            if (run.code == 3) {
                QVERIFY2(QRegularExpression("^SORVANE UNKNOWN - (the box's clock moved during the "
                                            "check|offset too uncertain: not confirmed).*offset=U ")
                             .match(run.out)
                             .hasMatch(),
                         qPrintable(run.out));
                // Without an offset in the line, the comparison with 312 ms below would read 0 and
                // fail.
                return;
            }
            // A warning passes only for too wide an uncertainty; one for the offset itself would
            // mean that the jump was measured wrongly.
            QVERIFY2(run.code == 0 || (run.code == 1 && run.out.contains("uncertainty too wide")),
                     qPrintable(run.out));
        } else if (kind == "stepping") {
            // A box whose clock keeps jumping is never OK: either the jumps were
            // seen twice (UNKNOWN), or what is left is too wide to judge. On a
            // slow machine fewer queries fit and the jumps may go unseen; the
            // last queries then see a clock already two or more jumps ahead,
            // beyond --warn.
            const QRegularExpressionMatch beyond =
                QRegularExpression("^SORVANE WARNING - offset beyond 500 ms, offset \\+(\\d+) ms ")
                    .match(run.out);
            // Two jumps of 300 ms on top of the first 12 ms make 612 ms, so a reading of 600
            // leaves 12 ms for measuring error. One of 520 ms would fail.
            QVERIFY2(run.code == 3 || (run.code == 1 &&
                                       (run.out.contains("uncertainty too wide") ||
                                        (beyond.hasMatch() && beyond.captured(1).toInt() >= 600))),
                     qPrintable(run.out));
            // The row's pattern asks for UNKNOWN, which an accepted warning cannot match.
            if (run.code == 1)
                return;
        } else {
            // QTEST fetches the expected code from the column itself, so there is no QFETCH for it
            // above.
            QTEST(run.code, "code");
        }
        QCOMPARE(run.out.count('\n'), 1);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY2(QRegularExpression(says).match(run.out).hasMatch(), qPrintable(run.out));
        // A measured offset is judged against the truth and the uncertainty shown.
        const auto shown = QRegularExpression("offset ([+-]\\d+) ms ±(\\d+) ms").match(run.out);
        // A usage error shows no offset and is passed over. For example, +20 ms ±8 ms passes, as 8
        // is at most 9; the extra millisecond allows for both figures being shown in whole ones.
        if (kind == "normal" && shown.hasMatch())
            QVERIFY2(std::abs(shown.captured(1).toInt() - 12) <= shown.captured(2).toInt() + 1,
                     qPrintable(run.out));
        if (kind == "step once") { // measured again, and right within what it says
            // 12 ms at the start plus the jump of 300 ms: an offset near 12 would come from before
            // the jump.
            QVERIFY2(std::abs(shown.captured(1).toInt() - 312) <= shown.captured(2).toInt() + 1,
                     qPrintable(run.out));
        }
        // The JSON says the same, with the port, device and PC clock even without a reply.
        const bool usage_error = kind == "normal" && run.code == 3;
        // A refused command line measures nothing, so there is no result to compare in JSON.
        if ((kind == "silent" || kind == "normal") && !usage_error) {
            // This measures the box anew, over a history that now follows the first run, so the
            // state is compared but not the offset.
            const CliRun json_run =
                run_cli(QStringList{"--port", "COM1", "check", "--json"} + args, e);
            const QJsonObject json = QJsonDocument::fromJson(json_run.out.toUtf8()).object();
            QCOMPARE(json["status"].toInt(), run.code);
            QCOMPARE(json["ok"].toBool(), run.code == 0);
            QCOMPARE(json["port"].toString(), QString("COM1"));
            // The path that [Devices] maps COM1 to, not the name given on the command line.
            QCOMPARE(json["device"].toString(), link);
            QVERIFY(json["pc_clock"].toObject().contains("state"));
            QVERIFY(json.contains("queries") && json.contains("replies"));
        }
    }
};

// Needs no display, as only a QCoreApplication is created.
QTEST_GUILESS_MAIN(CheckStatesTest)
#include "test_check_states.moc"
