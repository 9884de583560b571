// The drift as both programs write it: the uncertainty to two significant
// figures, so a small one never reads as zero, and the drift to as many decimals.
#include "clock/drift_fit.h"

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
};

QTEST_GUILESS_MAIN(DriftTextTest)
#include "test_drift_text.moc"
