// sorvanectl check against boxes whose clocks are off by known amounts.
#include "box_simulator.h"
#include "cli_context.h"
#include "support/cli_run.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

class CliCheckTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    BoxSimulator box;
    CliEnvironment env;

private slots:
    void initTestCase() {
        QVERIFY(box.start(dir.filePath("box").toStdString()));
        env.settings_path = dir.filePath("sorvane-setup.ini");
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
        QFile file(env.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Comport]\n1=COM1\n[Devices]\nCOM1=%1\n")
                       .arg(dir.filePath("box"))
                       .toUtf8());
    }

    void offset_is_measured_to_the_millisecond_data() {
        QTest::addColumn<int>("offset_ms");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("status");
        QTest::newRow("-1500") << -1500 << 1 << "WARNING";
        QTest::newRow("-250") << -250 << 0 << "OK";
        QTest::newRow("0") << 0 << 0 << "OK";
        QTest::newRow("+437") << 437 << 0 << "OK";
        QTest::newRow("+999") << 999 << 1 << "WARNING";
        QTest::newRow("-4321") << -4321 << 2 << "CRITICAL";
    }
    void offset_is_measured_to_the_millisecond() {
        QFETCH(int, offset_ms);
        QFETCH(QString, status);
        box.set_clock_offset_us(int64_t(offset_ms) * 1000);
        box.clear_frames();
        QElapsedTimer took;
        took.start();
        const CliRun run = run_cli({"--json", "check"}, env);
        const qint64 elapsed = took.elapsed();
        QTEST(run.code, "code");
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(json["status"].toString(), status);
        const double measured = json["offset_ms"].toDouble();
        const double uncertainty = json["uncertainty_ms"].toDouble();
        // Judged against the truth and the stated uncertainty, which a loaded
        // machine widens; only a bound far past a sound measurement fails.
        QVERIFY2(std::fabs(measured - offset_ms) <= uncertainty,
                 qPrintable(QString("%1 ± %2").arg(measured).arg(uncertainty)));
        QVERIFY2(uncertainty <= 60.0, qPrintable(QString::number(uncertainty)));
        // The check ends by its budget of about 5 s, not by the box.
        QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
        // Never more than four queries in any second. The simulator stamps a
        // frame when its thread wakes, which may lag by a millisecond or two.
        const auto frames = box.frames();
        for (size_t i = 4; i < frames.size(); ++i)
            QVERIFY2(frames[i].first_byte_utc_us - frames[i - 4].first_byte_utc_us >= 998'000,
                     qPrintable(QString::number(frames[i].first_byte_utc_us -
                                                frames[i - 4].first_byte_utc_us)));
    }

    void states_at_and_past_the_thresholds_data() {
        QTest::addColumn<double>("offset_ms");
        QTest::addColumn<bool>("unexpected");
        QTest::addColumn<int>("state");
        QTest::newRow("at --warn") << 500.0 << false << 0;
        QTest::newRow("past --warn") << 500.5 << false << 1;
        QTest::newRow("behind, past --warn") << -500.5 << false << 1;
        QTest::newRow("at --crit") << 2000.0 << false << 1;
        QTest::newRow("past --crit") << 2000.5 << false << 2;
        QTest::newRow("behind, past --crit") << -2000.5 << false << 2;
        QTest::newRow("in range, other mode") << 3.0 << true << 1;
        QTest::newRow("past --crit, other mode") << 2500.0 << true << 2;
    }
    void states_at_and_past_the_thresholds() {
        QFETCH(double, offset_ms);
        QFETCH(bool, unexpected);
        QTEST(offset_status(offset_ms, 500, 2000, unexpected), "state");
    }

    void json_tells_the_pc_clocks_own_error_fields() {
        box.set_clock_offset_us(0);
        CliEnvironment e = env;
        e.clock_state = [] {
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
        QTest::newRow("ok") << QStringList{"check"} << 0
                            << "^SORVANE OK - offset [+-]\\d+ ms ±\\d+ ms, "
                               "mode gps, interval 60 min, PC clock "
                               "synchronised, maximum error 12 ms \\| "
                               "offset=-?\\d\\.\\d{3}s;0\\.5;2 "
                               "uncertainty=\\d\\.\\d{3}s$";
        QTest::newRow("tighter warning")
            << QStringList{"check", "--warn", "5", "--crit", "100"} << 1
            << "^SORVANE WARNING - offset [+-]\\d+ ms.*;0\\.005;0\\.1 ";
        QTest::newRow("critical") << QStringList{"check", "--warn", "1", "--crit", "5"} << 2
                                  << "^SORVANE CRITICAL - ";
        QTest::newRow("mode other than expected")
            << QStringList{"check", "--expect-mode", "datetime"} << 1
            << "^SORVANE WARNING - .*mode gps, interval 60 min, expected mode datetime";
        QTest::newRow("interval other than expected")
            << QStringList{"check", "--expect-interval", "30"} << 1
            << "^SORVANE WARNING - .*expected interval 30 min";
        QTest::newRow("as expected")
            << QStringList{"check", "--expect-mode", "gps", "--expect-interval", "60"} << 0
            << "^SORVANE OK - ";
    }
    void status_line_follows_the_plugin_convention() {
        QFETCH(QStringList, args);
        QFETCH(QString, line);
        box.set_clock_offset_us(12'000);
        box.set_parameters('1', 60);
        const CliRun run = run_cli(args, env);
        QTEST(run.code, "code");
        QCOMPARE(run.out.count('\n'), 1);
        QVERIFY2(QRegularExpression(line).match(run.out.trimmed()).hasMatch(), qPrintable(run.out));
        // The offset shown must hold the truth within the uncertainty shown.
        const auto shown = QRegularExpression("offset ([+-]\\d+) ms ±(\\d+) ms").match(run.out);
        QVERIFY2(shown.hasMatch(), qPrintable(run.out));
        QVERIFY2(std::abs(shown.captured(1).toInt() - 12) <= shown.captured(2).toInt() + 1,
                 qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(CliCheckTest)
#include "test_cli_check.moc"
