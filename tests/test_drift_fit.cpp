// The drift line through a box's checks on figures worked out by hand: its
// bounds where checks scatter, where a check leaves it, and the drift in s/day.
#include "timekeeping/drift_fit.h"

#include <QRegularExpression>
#include <QTest>
#include <cmath>

namespace {
constexpr int64_t minute_us = 60'000'000;
constexpr int64_t noon_us = 1'797'768'000'000'000; // 2026-12-21 12:00 UTC

// Checks every five minutes from noon, each ±uncertainty_us.
std::vector<OffsetSample> checks_at(const std::vector<int64_t> &offsets_us,
                                    int64_t uncertainty_us) {
    std::vector<OffsetSample> samples;
    for (size_t i = 0; i < offsets_us.size(); ++i)
        samples.push_back({noon_us + int64_t(i) * 5 * minute_us, offsets_us[i], uncertainty_us});
    return samples;
}
} // namespace

class DriftFitTest : public QObject {
    Q_OBJECT
private slots:
    // Checks ±1 ms that lie 20 ms apart cannot all be right about one line:
    // the line's bounds take the scatter, not the checks' own ±1 ms.
    void checks_that_scatter_beyond_their_bounds_widen_the_line_data() {
        QTest::addColumn<std::vector<int64_t>>("offsets_us");
        QTest::newRow("three") << std::vector<int64_t>{0, 20'000, 0};
        QTest::newRow("five") << std::vector<int64_t>{0, 20'000, 0, 20'000, 0};
    }
    void checks_that_scatter_beyond_their_bounds_widen_the_line() {
        QFETCH(std::vector<int64_t>, offsets_us);
        const std::optional<DriftLine> line = fit_drift(checks_at(offsets_us, 1000));
        QVERIFY(line);
        QVERIFY2(line->offset_uncertainty_us >= 5000,
                 qPrintable(QString::number(line->offset_uncertainty_us)));
        QVERIFY2(line->drift_uncertainty_ppm >= 5, qPrintable(drift_text(*line)));
        // Checks that keep to their bounds keep the line's narrow.
        const std::optional<DriftLine> straight =
            fit_drift(checks_at(std::vector<int64_t>(offsets_us.size(), 0), 1000));
        QVERIFY(straight);
        QVERIFY(straight->offset_uncertainty_us <= 1000);
    }

    // A line through 0 ± 1 ms at 0, 5 and 10 minutes; the next check, five
    // minutes on, lies the given number of combined uncertainties (the
    // line's there and the check's own) off it.
    void a_step_is_more_than_three_combined_uncertainties_off_the_line_data() {
        QTest::addColumn<double>("times_combined");
        QTest::addColumn<int>("own_uncertainty_us");
        QTest::addColumn<bool>("step");
        QTest::newRow("2.5 off") << 2.5 << 1000 << false;
        QTest::newRow("2.95 off") << 2.95 << 1000 << false;
        QTest::newRow("3.05 off") << 3.05 << 1000 << true;
        QTest::newRow("3.05 off, backwards") << -3.05 << 1000 << true;
        QTest::newRow("2.5 backwards") << -2.5 << 1000 << false;
        QTest::newRow("2.9 off a rough check") << 2.9 << 20'000 << false;
        QTest::newRow("3.1 off a rough check") << 3.1 << 20'000 << true;
    }
    void a_step_is_more_than_three_combined_uncertainties_off_the_line() {
        QFETCH(double, times_combined);
        QFETCH(int, own_uncertainty_us);
        QFETCH(bool, step);
        const std::vector<OffsetSample> line_checks = checks_at({0, 0, 0}, 1000);
        const std::optional<DriftLine> line = fit_drift(line_checks);
        QVERIFY(line);
        const int64_t at = noon_us + 15 * minute_us;
        // The line's own bound there: ±1 ms at its centre, more five minutes
        // beyond its last check.
        QVERIFY(line->uncertainty_at(at) > 1000);
        const double combined = line->uncertainty_at(at) + own_uncertainty_us;
        const auto jump = int64_t(std::llround(times_combined * combined));
        const OffsetSample check{at, jump, own_uncertainty_us};
        const std::optional<int64_t> found = step_from_line(line_checks, check);
        QCOMPARE(found.has_value(), step);
        if (found)
            QCOMPARE(*found, jump);
    }

    // A line of one check, as just after a step, tells a step from it by
    // that check's offset, its bound and a drift of at most 500 ppm since.
    void a_line_of_one_check_tells_a_step_data() {
        QTest::addColumn<int64_t>("later_us");
        QTest::addColumn<int64_t>("jump_us");
        QTest::addColumn<bool>("step");
        QTest::newRow("-200 ms a minute on") << minute_us << int64_t(-200'000) << true;
        QTest::newRow("+200 ms a minute on") << minute_us << int64_t(200'000) << true;
        QTest::newRow("-20 ms a minute on") << minute_us << int64_t(-20'000) << false;
        // 500 ppm over an hour is 1.8 s: three times that with the bounds.
        QTest::newRow("-2 s an hour on") << 60 * minute_us << int64_t(-2'000'000) << false;
        QTest::newRow("+5.5 s an hour on") << 60 * minute_us << int64_t(5'500'000) << true;
        // A box that gains 400 ppm stays on its line of one check.
        QTest::newRow("+56 ms 140 s on") << int64_t(140'000'000) << int64_t(56'000) << false;
    }
    void a_line_of_one_check_tells_a_step() {
        QFETCH(int64_t, later_us);
        QFETCH(int64_t, jump_us);
        QFETCH(bool, step);
        const std::vector<OffsetSample> line{{noon_us, 750'000, 2000}};
        const std::optional<int64_t> found =
            step_from_line(line, OffsetSample{noon_us + later_us, 750'000 + jump_us, 2000});
        QCOMPARE(found.has_value(), step);
        if (found)
            QCOMPARE(*found, jump_us);
        QVERIFY(!step_from_line({}, OffsetSample{noon_us, 0, 2000}));
    }

    // 1 ppm is 86.4 ms a day.
    void the_drift_in_seconds_a_day_data() {
        QTest::addColumn<double>("drift_ppm");
        QTest::addColumn<double>("seconds_a_day");
        QTest::newRow("gains 1 ppm") << 1.0 << 0.0864;
        QTest::newRow("loses 0.81 ppm") << -0.81 << -0.069984;
        QTest::newRow("gains 400 ppm") << 400.0 << 34.56;
    }
    void the_drift_in_seconds_a_day() {
        QFETCH(double, drift_ppm);
        QFETCH(double, seconds_a_day);
        DriftLine line;
        line.samples = 3;
        line.drift_ppm = drift_ppm;
        line.drift_uncertainty_ppm = 0.05;
        QVERIFY(std::fabs(line.seconds_a_day() - seconds_a_day) < 1e-9);
        const QRegularExpressionMatch said =
            QRegularExpression("\\(([-+][0-9.]+) s/day\\)$").match(drift_text(line));
        QVERIFY2(said.hasMatch(), qPrintable(drift_text(line)));
        QVERIFY2(std::fabs(said.captured(1).toDouble() - seconds_a_day) <= 0.0005,
                 qPrintable(drift_text(line)));
    }
};

QTEST_GUILESS_MAIN(DriftFitTest)
#include "test_drift_fit.moc"
