// sorvanectl check of several boxes in one run, each over a simulated box of
// its own: states, one status line worst first, one textfile a box, a JSON
// array, and --all-ports taking the ports of [Devices].
#include "box_simulator.h"
#include "support/cli_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

class CheckFleetTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    BoxSimulator good, far_off, silent;
    CliEnvironment env;

    QString textfiles() const { return dir.filePath("textfiles"); }

private slots:
    void initTestCase() {
        QVERIFY(good.start(dir.filePath("good").toStdString()));
        QVERIFY(far_off.start(dir.filePath("far").toStdString()));
        QVERIFY(silent.start(dir.filePath("silent").toStdString()));
        good.set_clock_offset_us(20'000);
        far_off.set_clock_offset_us(3'000'000);
        silent.set_behaviour(BoxSimulator::Behaviour::Silent);
        env.settings_path = dir.filePath("sorvane-setup.ini");
        env.history_path = dir.filePath("history.sqlite");
        env.by_id_dir = dir.filePath("by-id");
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
        QFile file(env.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Devices]\nCOM5=%1\nCOM6=%2\nCOM7=%3\n")
                       .arg(dir.filePath("good"), dir.filePath("far"), dir.filePath("silent"))
                       .toUtf8());
    }
    void init() {
        QDir(textfiles()).removeRecursively();
        QVERIFY(QDir().mkpath(textfiles()));
    }

    void one_line_worst_first_one_file_a_box_data() {
        QTest::addColumn<QStringList>("ports");
        QTest::newRow("--port three times")
            << QStringList{"--port", "COM5", "--port", "com6", "--port", "COM7"};
        QTest::newRow("--all-ports") << QStringList{"--all-ports"};
    }
    void one_line_worst_first_one_file_a_box() {
        QFETCH(QStringList, ports);
        const CliRun run = run_cli(
            QStringList{"check"} + ports + QStringList{"-t", "5", "--textfile", textfiles()}, env);
        QCOMPARE(run.code, 2);
        QCOMPARE(run.out.count('\n'), 1);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        // The two CRITICAL boxes in the order given, then the OK one. Within
        // -t 5 a box is measured to some ±25 ms, so the good box (+20 ms) may
        // read either side of zero: its offset is judged against the truth.
        const QRegularExpressionMatch line =
            QRegularExpression(
                "^SORVANE CRITICAL - COM6 CRITICAL: offset beyond 2000 ms.*; COM7 CRITICAL: "
                "no reply from the box.*; COM5 OK: offset [+-]?\\d+ ms .* \\| "
                "COM6_offset=(2\\.9|3\\.0)\\d+s;"
                ".* COM7_offset=U .* COM5_offset=(-?\\d+\\.\\d+)s;.* "
                "COM5_uncertainty=(\\d+\\.\\d+)s")
                .match(run.out);
        QVERIFY2(line.hasMatch(), qPrintable(run.out));
        // Perfdata gives the offset to the millisecond: half of one more.
        QVERIFY2(std::fabs(line.captured(2).toDouble() - 0.020) <=
                     line.captured(3).toDouble() + 0.0005,
                 qPrintable(run.out));
        QCOMPARE(QDir(textfiles()).entryList({"*.prom"}),
                 (QStringList{"sorvane-COM5.prom", "sorvane-COM6.prom", "sorvane-COM7.prom"}));
    }

    // A box the check cannot judge (its textfile cannot be written: UNKNOWN)
    // ranks below one found CRITICAL and above one OK, in the line and the
    // exit code.
    void critical_ranks_above_unknown_above_ok_data() {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("other");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        QTest::newRow("CRITICAL beside UNKNOWN")
            << "COM5"
            << "COM7" << 2
            << "^SORVANE CRITICAL - COM7 CRITICAL: no reply from the box.*; COM5 UNKNOWN: "
               "textfile \\S+ not written";
        QTest::newRow("UNKNOWN beside OK")
            << "COM6"
            << "COM5" << 3
            << "^SORVANE UNKNOWN - COM6 UNKNOWN: textfile \\S+ not written.*; COM5 OK: offset";
    }
    void critical_ranks_above_unknown_above_ok() {
        QFETCH(QString, blocked);
        QFETCH(QString, other);
        QFETCH(int, code);
        QFETCH(QString, line);
        // A folder where its file goes.
        QVERIFY(QDir().mkpath(QDir(textfiles()).filePath("sorvane-" + blocked + ".prom")));
        const CliRun run = run_cli(
            {"check", "--port", blocked, "--port", other, "-t", "5", "--textfile", textfiles()},
            env);
        QVERIFY2(QRegularExpression(line).match(run.out).hasMatch(), qPrintable(run.out));
        QCOMPARE(run.code, code);
    }

    void json_is_an_array_of_the_boxes() {
        const CliRun run =
            run_cli({"--json", "--port", "COM7", "--port", "COM5", "check", "-t", "5"}, env);
        QCOMPARE(run.code, 2);
        const QJsonArray boxes = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0]["port"].toString(), QString("COM7"));
        QCOMPARE(boxes[0]["state"].toString(), QString("CRITICAL"));
        QCOMPARE(boxes[1]["port"].toString(), QString("COM5"));
        QCOMPARE(boxes[1]["state"].toString(), QString("OK"));
    }

    void the_same_box_twice_is_checked_once() {
        const CliRun run = run_cli({"--port", "COM5", "--port", "com5", "check"}, env);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith("SORVANE OK - COM5 OK: offset"), qPrintable(run.out));
        QVERIFY2(!run.out.contains("; COM5"), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(CheckFleetTest)
#include "test_check_fleet.moc"
