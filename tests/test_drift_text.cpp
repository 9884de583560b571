// The drift as both programs write it: the uncertainty to two significant
// figures, so a small one never reads as zero, and the drift to as many
// decimals; and the times a step is placed between.
#include "timekeeping/box_drift.h"
#include "timekeeping/drift_fit.h"

#include <QDateTime>

#include <QTest>

class DriftTextTest : public QObject {
    Q_OBJECT
private slots:
    void figures_follow_the_uncertainty_data() {
        QTest::addColumn<double>("drift");
        QTest::addColumn<double>("uncertainty");
        QTest::addColumn<QString>("text");
        QTest::newRow("a week of good checks") << 0.8123 << 0.0034 << "+0.8123 ppm ±0.0034 ppm";
        QTest::newRow("a day") << 0.81 << 0.08 << "+0.810 ppm ±0.080 ppm";
        QTest::newRow("tenths") << -0.84 << 0.3 << "-0.84 ppm ±0.30 ppm";
        QTest::newRow("a few ppm") << 12.34 << 2.6 << "+12.3 ppm ±2.6 ppm";
        QTest::newRow("tens") << 400.2 << 38.0 << "+400.2 ppm ±38.0 ppm";
        QTest::newRow("a tiny one") << 0.000004 << 0.0000012 << "+0.0000040 ppm ±0.0000012 ppm";
        QTest::newRow("none stated") << 1.0 << 0.0 << "+1.0 ppm ±0.0 ppm";
    }
    void figures_follow_the_uncertainty() {
        QFETCH(double, drift);
        QFETCH(double, uncertainty);
        DriftLine line;
        line.drift_ppm = drift;
        line.drift_uncertainty_ppm = uncertainty;
        QTEST(drift_ppm_text(line), "text");
        QVERIFY(drift_text(line).startsWith(drift_ppm_text(line) + " ("));
    }

    // A step is placed between the two checks in local time: to the minute,
    // or to the second when both fall in one minute, so the two never read alike.
    void a_step_names_two_times_data() {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("between");
        QTest::newRow("minutes apart") << "10:02:10"
                                       << "10:05:40"
                                       << "between 10:02 and 10:05";
        QTest::newRow("one minute") << "11:05:16"
                                    << "11:05:26"
                                    << "between 11:05:16 and 11:05:26";
        QTest::newRow("across a minute") << "11:05:56"
                                         << "11:06:02"
                                         << "between 11:05 and 11:06";
    }
    void a_step_names_two_times() {
        QFETCH(QString, after);
        QFETCH(QString, before);
        const auto at = [](const QString &time) {
            const QDateTime local(QDate(2026, 12, 21), QTime::fromString(time, "HH:mm:ss"));
            return local.toMSecsSinceEpoch() * 1000;
        };
        const QString text = step_text(Step{-199'000, at(after), at(before)});
        QVERIFY2(text.startsWith("the box's clock stepped by -199 ms "), qPrintable(text));
        QFETCH(QString, between);
        QVERIFY2(text.contains(" " + between + ": "), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(DriftTextTest)
#include "test_drift_text.moc"
