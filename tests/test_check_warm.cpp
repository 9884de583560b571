// sorvanectl check begun from the box's history, and the queries it sends
// as the simulator logs them: no more than four in any second.
#include "box_simulator.h"
#include "protocol/offset_prediction.h"
#include "support/box_frames.h"
#include "support/cli_run.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {
// One box on a line of its own kind, with a history of its own.
struct Rig {
    QTemporaryDir dir;
    BoxSimulator box;
    CliEnvironment env;
    explicit Rig(bool wire, int hold_ms = 0, int clock_read_ms = 0, int late_ms = 0) {
        box.start(dir.filePath("box").toStdString());
        if (late_ms > 0)
            box.set_behaviour(BoxSimulator::Behaviour::Late, late_ms);
        box.set_wire(wire);
        box.set_reply_hold_ms(hold_ms);
        box.set_clock_read_ms(clock_read_ms);
        env.settings_path = dir.filePath("sorvane-setup.ini");
        env.history_path = dir.filePath("history.sqlite");
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
        if (wire)
            env.line_timing = [](const QString &) { return wire_9600; };
    }
    QJsonObject check() {
        const CliRun run = run_cli({"--json", "--port", dir.filePath("box"), "check"}, env);
        return QJsonDocument::fromJson(run.out.toUtf8()).object();
    }
    // A check with an offset to go by: one whose confirming pair a busy PC
    // sent too late says so and gives no offset, and the next is taken (three
    // checks at most).
    QJsonObject confirmed_check() {
        QJsonObject json;
        for (int i = 0; i < 3; ++i) {
            json = check();
            if (!json["message"].toString().startsWith("offset too uncertain: not confirmed"))
                break;
        }
        return json;
    }
};

// Run beside a load that keeps every core busy (tests/load/under_load.sh): a
// check is then judged by the truth and what it says alone, not by how
// narrow or quick it gets.
bool busy_pc() {
    return qEnvironmentVariableIsSet("SORVANE_TEST_BUSY_PC");
}

QString said(const QJsonObject &json) {
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

bool covers(const QJsonObject &json, double truth_ms, double slack_ms = 0.0) {
    return std::fabs(json["offset_ms"].toDouble() - truth_ms) <=
           json["uncertainty_ms"].toDouble() + slack_ms;
}

bool busy_pc();

// A check begun from a prediction that held, right within what it says. On a
// busy PC a right prediction may still be called contradicted (the bounds,
// wider there, centred outside it): then only the truth is judged.
bool warm_and_right(const QJsonObject &json, double truth_ms) {
    return (json["warm_start"].toString() == "held" || busy_pc()) && covers(json, truth_ms);
}

// A step of the box's clock before the confirming pair that leaves its offset
// outside the bounds by less than the pair can reach past them (half a
// millisecond before the change for a late wake-up, and the widest read
// window a confirming query may have: twice the narrowest or the median, at
// least half a millisecond) cannot be told from a clock that stood: the check
// may be that much wrong. On a pty that is 1 ms; on a clean wire, whose
// narrowest windows are up to 1.7 ms, 4 ms.
double pair_reach_ms(bool wire) {
    return wire ? 4.0 : 1.0;
}

// What a check that saw the box's clock step may say: not OK with an offset
// that misses the truth after the step. Not OK, it says why: the clock
// moved, or the offset is too wide or too uncertain (not confirmed) to judge.
bool stepped_and_said_so(const QJsonObject &json, double truth_ms, bool wire) {
    if (json["state"].toString() == "OK")
        return covers(json, truth_ms, pair_reach_ms(wire));
    const QString message = json["message"].toString();
    return message.contains("moved") || message.contains("too wide") ||
           message.contains("too uncertain") || covers(json, truth_ms, pair_reach_ms(wire));
}

// The time queries after the opening one, each against the change of the
// box's second nearest to its read (the query is whole at the box five
// byte-times after its first byte).
struct Probes {
    std::vector<int64_t> change, from_change_us;
    QString told() const {
        QStringList parts;
        for (size_t i = 0; i < change.size(); ++i)
            parts << QStringLiteral("%1: %2 us").arg(change[i]).arg(from_change_us[i]);
        return parts.join(", ");
    }
};
Probes time_probes(const std::vector<BoxSimulator::Frame> &frames, int64_t offset_us) {
    Probes probes;
    bool opening = true;
    for (const BoxSimulator::Frame &f : frames) {
        if (f.kind != BoxSimulator::Frame::TimeQuery || std::exchange(opening, false))
            continue;
        const int64_t box_us = f.first_byte_utc_us + 5'208 + offset_us;
        const int64_t change = (box_us + 500'000) / 1'000'000;
        probes.change.push_back(change);
        probes.from_change_us.push_back(box_us - change * 1'000'000);
    }
    return probes;
}

} // namespace

class CheckWarmTest : public QObject {
    Q_OBJECT

private slots:
    // Where a box is expected: its last check run on by its drift, widened by
    // the time since; none from a check too old or wider than helps.
    void prediction_from_the_last_check_data() {
        QTest::addColumn<int64_t>("since_us");
        QTest::addColumn<bool>("drift_known");
        QTest::addColumn<bool>("predicted");
        QTest::addColumn<int64_t>("offset_us");
        QTest::addColumn<int64_t>("uncertainty_us");
        // Last check +12 ms ±2 ms; drift +10 ppm ±1 ppm when known.
        QTest::newRow("a minute, drift known")
            << int64_t(60'000'000) << true << true << int64_t(12'600) << int64_t(2'000 + 360 + 1);
        QTest::newRow("a minute, drift not known") << int64_t(60'000'000) << false << true
                                                   << int64_t(12'000) << int64_t(2'000 + 6'000 + 1);
        QTest::newRow("forty minutes, drift not known: too wide")
            << int64_t(2'400'000'000) << false << false << int64_t(0) << int64_t(0);
        QTest::newRow("two hours: too old")
            << int64_t(7'200'000'000) << true << false << int64_t(0) << int64_t(0);
        QTest::newRow("in the future")
            << int64_t(-1'000'000) << true << false << int64_t(0) << int64_t(0);
    }
    void prediction_from_the_last_check() {
        QFETCH(int64_t, since_us);
        QFETCH(bool, drift_known);
        PredictionInputs in;
        in.last_check_us = 1'000'000'000'000;
        in.last_offset_us = 12'000;
        in.last_uncertainty_us = 2'000;
        if (drift_known) {
            in.drift_ppm = 10.0;
            in.drift_uncertainty_ppm = 1.0;
        }
        const std::optional<OffsetPrediction> p = predict_offset(in, in.last_check_us + since_us);
        QTEST(p.has_value(), "predicted");
        if (!p)
            return;
        QTEST(p->offset_us, "offset_us");
        QTEST(p->uncertainty_us, "uncertainty_us");
    }

    // Each line with the widest a warm check on it may state, in whole
    // milliseconds rounded up: on a clean wire the search ends at two of the
    // narrowest read windows, up to about 3.5 ms; where the windows are wider
    // than the aim (a holding adapter, a box that reads its clock late: 9 ms
    // leaves each reply's window about 5 ms), at one of them and the aim.
    void lines_data() {
        QTest::addColumn<bool>("wire");
        QTest::addColumn<int>("hold_ms");
        QTest::addColumn<int>("clock_read_ms");
        QTest::addColumn<int>("late_ms");
        QTest::addColumn<double>("widest_ms");
        QTest::newRow("pty") << false << 0 << 0 << 0 << 2.0;
        QTest::newRow("wire") << true << 0 << 0 << 0 << 4.0;
        QTest::newRow("held wire") << true << 16 << 3 << 0 << 8.0;
        QTest::newRow("slow box on a wire") << true << 0 << 0 << 9 << 8.0;
    }

    // A box checked a moment ago: the next check begins where that one left
    // it, is right within what it says, no wider than its line allows, and
    // keeps to four queries a second; so does the one after it.
    void a_checked_box_is_checked_warm_data() { lines_data(); }
    void a_checked_box_is_checked_warm() {
        QFETCH(bool, wire);
        QFETCH(int, hold_ms);
        QFETCH(int, clock_read_ms);
        QFETCH(int, late_ms);
        QFETCH(double, widest_ms);
        Rig rig(wire, hold_ms, clock_read_ms, late_ms);
        rig.box.set_clock_offset_us(-234'567);
        rig.box.set_log_file(rig.dir.filePath("box.log").toStdString());
        const QJsonObject cold = rig.confirmed_check();
        QVERIFY2(cold["warm_start"].isNull(), qPrintable(said(cold)));
        QVERIFY2(covers(cold, -234.567), qPrintable(said(cold)));
        QVERIFY2(five_queries_in_a_second(rig.box.frames()).isEmpty(),
                 qPrintable(five_queries_in_a_second(rig.box.frames())));
        rig.box.clear_frames();
        const QJsonObject warm = rig.confirmed_check();
        QVERIFY2(warm_and_right(warm, -234.567), qPrintable(said(warm)));
        QVERIFY2(warm["state"].toString() == "OK", qPrintable(said(warm)));
        QVERIFY2(five_queries_in_a_second(rig.box.frames()).isEmpty(),
                 qPrintable(five_queries_in_a_second(rig.box.frames())));
        const QJsonObject again = rig.confirmed_check();
        QVERIFY2(warm_and_right(again, -234.567), qPrintable(said(again)));
        if (busy_pc())
            return;
        // The warm check needs fewer queries than a search from scratch would.
        QVERIFY2(warm["queries"].toInt() < cold["queries"].toInt(), qPrintable(said(warm)));
        for (const QJsonObject &json : {warm, again})
            QVERIFY2(json["uncertainty_ms"].toDouble() <= widest_ms, qPrintable(said(json)));
    }

    // A box that moved since its last check, within what the prediction
    // allows, to either side of its middle: the warm check searches the
    // whole prediction, and it holds.
    void a_box_anywhere_in_its_prediction_is_checked_warm_data() {
        QTest::addColumn<bool>("wire");
        QTest::addColumn<double>("share"); // of the last check's uncertainty, from its offset
        QTest::newRow("pty, upper half") << false << 0.8;
        QTest::newRow("wire, lower half") << true << -0.8;
    }
    void a_box_anywhere_in_its_prediction_is_checked_warm() {
        QFETCH(bool, wire);
        QFETCH(double, share);
        Rig rig(wire);
        rig.box.set_clock_offset_us(-234'567);
        const QJsonObject cold = rig.check();
        QVERIFY2(covers(cold, -234.567), qPrintable(said(cold)));
        // The prediction is the last offset with at least its uncertainty.
        const double moved_ms =
            cold["offset_ms"].toDouble() + share * cold["uncertainty_ms"].toDouble();
        rig.box.set_clock_offset_us(std::llround(moved_ms * 1000));
        const QJsonObject warm = rig.check();
        QVERIFY2(warm_and_right(warm, moved_ms),
                 qPrintable(QString("moved to %1 ms: %2").arg(moved_ms).arg(said(warm))));
    }

    // Where a wire leaves room for one probe around a change, the first
    // change a warm check aims at takes two: one an exchange before the
    // predicted change, which a box ahead of its prediction answers with the
    // new second, and one inside the prediction that splits it. The time
    // queries after the opening one fall at three changes of the box's
    // second or more (two that bound the offset, one that confirms it).
    void a_warm_check_on_a_wire_splits_its_prediction_at_the_first_change_data() {
        QTest::addColumn<int>("hold_ms");
        QTest::addColumn<int>("clock_read_ms");
        QTest::newRow("clean") << 0 << 0;
        QTest::newRow("held") << 16 << 3;
    }
    void a_warm_check_on_a_wire_splits_its_prediction_at_the_first_change() {
        QFETCH(int, hold_ms);
        QFETCH(int, clock_read_ms);
        Rig rig(true, hold_ms, clock_read_ms);
        constexpr int64_t offset_us = 1'318'250;
        rig.box.set_clock_offset_us(offset_us);
        const QJsonObject cold = rig.confirmed_check();
        QVERIFY2(covers(cold, offset_us / 1000.0), qPrintable(said(cold)));
        rig.box.clear_frames();
        const QJsonObject warm = rig.check();
        QVERIFY2(warm_and_right(warm, offset_us / 1000.0), qPrintable(said(warm)));
        const Probes probes = time_probes(rig.box.frames(), offset_us);
        QVERIFY2(probes.change.size() >= 4, qPrintable(said(warm)));
        QCOMPARE(probes.change[1], probes.change[0]);
        QVERIFY2(probes.from_change_us[0] < -10'000, qPrintable(probes.told()));
        // The prediction's middle is the last check's offset, within its
        // uncertainty of the truth; the read falls up to the clock read later,
        // and a wake-up a little late.
        const double from_truth_ms = cold["uncertainty_ms"].toDouble() + clock_read_ms + 2.0;
        QVERIFY2(std::fabs(static_cast<double>(probes.from_change_us[1])) < from_truth_ms * 1000.0,
                 qPrintable(probes.told()));
        QVERIFY2(probes.change.back() - probes.change.front() >= 2, qPrintable(probes.told()));
    }

    // Once a clean wire's prediction is narrower than the width that ends
    // the search, the probe after the split reads at the prediction's far
    // edge, on the other side of the change: its reply ends the search, and
    // the confirming pair follows at the next change, three in all (four
    // where a late wake-up spoilt the aim: the probe is aimed once, and
    // halving goes on from there, rather than aiming it again and again).
    void a_narrow_prediction_on_a_clean_wire_is_bounded_at_the_next_change() {
        Rig rig(true);
        constexpr int64_t offset_us = -2'406'730;
        rig.box.set_clock_offset_us(offset_us);
        QVERIFY(covers(rig.confirmed_check(), offset_us / 1000.0));
        QVERIFY(covers(rig.confirmed_check(), offset_us / 1000.0));
        rig.box.clear_frames();
        const QJsonObject again = rig.check();
        QVERIFY2(warm_and_right(again, offset_us / 1000.0), qPrintable(said(again)));
        const Probes probes = time_probes(rig.box.frames(), offset_us);
        QVERIFY2(probes.change.size() >= 4, qPrintable(said(again)));
        // On the other side of the change, or at it within a busy PC's wake-up
        // (it read 15 us before it once, beside a full build): a probe aimed
        // anywhere else is milliseconds off.
        constexpr int64_t wake_up_us = 1000;
        QVERIFY2((probes.from_change_us[1] < 0) != (probes.from_change_us[2] < 0) ||
                     std::abs(probes.from_change_us[1]) <= wake_up_us,
                 qPrintable(probes.told()));
        QVERIFY2(probes.change.back() - probes.change.front() <= 3, qPrintable(probes.told()));
    }

    // The box was set elsewhere since its last check: the first replies show
    // the prediction wrong, and the same check searches from scratch.
    void a_box_set_since_is_searched_afresh_data() { lines_data(); }
    void a_box_set_since_is_searched_afresh() {
        QFETCH(bool, wire);
        QFETCH(int, hold_ms);
        QFETCH(int, clock_read_ms);
        QFETCH(int, late_ms);
        Rig rig(wire, hold_ms, clock_read_ms, late_ms);
        rig.box.set_clock_offset_us(12'000);
        QVERIFY(covers(rig.confirmed_check(), 12.0));
        rig.box.set_clock_offset_us(412'000);
        rig.box.clear_frames();
        const QJsonObject json = rig.confirmed_check();
        QCOMPARE(json["warm_start"].toString(), QString("contradicted"));
        QVERIFY2(covers(json, 412.0), qPrintable(said(json)));
        QCOMPARE(json["attempts"].toInt(), 1);
        QVERIFY2(five_queries_in_a_second(rig.box.frames()).isEmpty(),
                 qPrintable(five_queries_in_a_second(rig.box.frames())));
    }

    // The box's clock steps during a warm check, before the confirming pair:
    // by 300 ms after its first or second query, or by a few milliseconds
    // just before the pair, where only the pair can see it. The check is
    // never OK with an offset that misses the truth. Measured again or not,
    // it keeps to four queries a second.
    // On a wire the query after the change of the confirming pair goes an
    // exchange after the one before it, so only a step ahead is the pair's
    // to see; the wire rows step between the probes that bound the offset.
    void a_step_during_a_warm_check_is_never_ok_and_wrong_data() {
        QTest::addColumn<bool>("wire");
        QTest::addColumn<int>("after_queries");
        QTest::addColumn<int>("step_ms");
        QTest::newRow("300 ms after query 1") << false << 1 << 300;
        QTest::newRow("300 ms after query 2") << false << 2 << 300;
        QTest::newRow("5 ms ahead after query 2") << false << 2 << 5;
        QTest::newRow("5 ms ahead after query 3") << false << 3 << 5;
        QTest::newRow("3 ms ahead after query 3") << false << 3 << 3;
        QTest::newRow("3 ms behind after query 3") << false << 3 << -3;
        QTest::newRow("wire: 300 ms after query 2") << true << 2 << 300;
        QTest::newRow("wire: 300 ms behind after query 3") << true << 3 << -300;
        QTest::newRow("wire: 5 ms ahead after query 3") << true << 3 << 5;
        QTest::newRow("wire: 5 ms ahead after query 4") << true << 4 << 5;
    }
    void a_step_during_a_warm_check_is_never_ok_and_wrong() {
        QFETCH(bool, wire);
        QFETCH(int, after_queries);
        QFETCH(int, step_ms);
        Rig rig(wire);
        rig.box.set_clock_offset_us(40'000);
        QVERIFY(covers(rig.confirmed_check(), 40.0));
        rig.box.set_clock_step(after_queries, int64_t(step_ms) * 1000);
        rig.box.clear_frames();
        const QJsonObject json = rig.check();
        QVERIFY(!json["warm_start"].isNull());
        QVERIFY2(five_queries_in_a_second(rig.box.frames()).isEmpty(),
                 qPrintable(five_queries_in_a_second(rig.box.frames())));
        QVERIFY2(stepped_and_said_so(json, 40.0 + step_ms, wire), qPrintable(said(json)));
    }

    // The box's clock steps while a check from scratch narrows its bounds
    // (a search takes eight queries or more, the last two the confirming
    // pair, which may go inside the bounds to narrow them): never OK with an
    // offset that misses the truth after the step.
    void a_step_during_a_search_is_never_ok_and_wrong_data() {
        QTest::addColumn<int>("after_queries");
        QTest::addColumn<int>("step_ms");
        QTest::newRow("ahead") << 6 << 300;
        QTest::newRow("behind by a little") << 4 << -40;
        QTest::newRow("ahead by a little") << 5 << 25;
    }
    void a_step_during_a_search_is_never_ok_and_wrong() {
        QFETCH(int, after_queries);
        QFETCH(int, step_ms);
        Rig rig(false);
        rig.box.set_clock_offset_us(40'000);
        rig.box.set_clock_step(after_queries, int64_t(step_ms) * 1000);
        const QJsonObject json = rig.check();
        QVERIFY2(json["warm_start"].isNull(), qPrintable(said(json)));
        QVERIFY2(stepped_and_said_so(json, 40.0 + step_ms, false), qPrintable(said(json)));
    }
};

QTEST_GUILESS_MAIN(CheckWarmTest)
#include "test_check_warm.moc"
