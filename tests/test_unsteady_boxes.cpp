// check and keep over boxes whose clock or replies are unsteady: a box that
// drifts fast but steadily is measured and set (drift, not a move), a step
// of its clock during the check is still a move, and a box that answers
// late is said to, its late replies never taken for the next query's.
#include "box_simulator.h"
#include "support/cli_run.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {
using Kind = BoxSimulator::Frame::Kind;

struct Box {
    int64_t offset_ms = 0;
    double drift_ppm = 0;
    int step_after = 0; // queries, then a step of step_ms
    int64_t step_ms = 0;
    int late_ms = 0;
};

QString said(const CliRun &run) {
    return run.out + run.err;
}
} // namespace

Q_DECLARE_METATYPE(Box)

class UnsteadyBoxesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BoxSimulator> box;
    CliEnvironment env;

    QString link() const { return dir->filePath("box"); }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        box = std::make_unique<BoxSimulator>();
        QVERIFY(box->start(link().toStdString()));
        env = CliEnvironment{};
        env.settings_path = dir->filePath("sorvane-setup.ini");
        env.history_path = dir->filePath("history.sqlite");
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised, 1'000); };
        QFile file(env.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Devices]\nCOM1=%1\n").arg(link()).toUtf8());
    }

    // Each box is checked, then kept. measured: the check gives an offset,
    // and it covers the box's clock as it stands after the check (a drifting
    // box moves on by its drift while the parameter query and the close go
    // by). set: keep sets the box, which then runs within a few ms of the PC
    // clock. What the check's and keep's lines must say, and never.
    void unsteady_boxes_data() {
        QTest::addColumn<Box>("kind");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("check_says");
        QTest::addColumn<QString>("keep_says");
        QTest::addColumn<QStringList>("never");
        const QStringList no_move{"moved", "answers late"};
        const QString late_300 = "the box answers late: 3 of its replies came after the 150 ms a "
                                 "query waits for one, and were not taken";
        QTest::newRow("fast steady drift, +2000 ppm")
            << Box{584, 2000, 0, 0, 0} << true << true << "offset beyond 500 ms"
            << "box set: +" << no_move;
        QTest::newRow("fast steady drift, -2000 ppm")
            << Box{584, -2000, 0, 0, 0} << true << true << "offset beyond 500 ms"
            << "box set: +" << no_move;
        QTest::newRow("a step of 300 ms during the check")
            << Box{584, 0, 6, 300, 0} << false << false << ""
            << "not set: the box's clock moved during the check"
            << QStringList{"steady drift", "answers late"};
        QTest::newRow("300 ms late")
            << Box{584, 0, 0, 0, 300} << false << false << late_300
            << "not set: the box answers late: "
            << QStringList{"did not answer", "broken reply", "stopped answering", "moved"};
        QTest::newRow("120 ms late, within the wait")
            << Box{0, 0, 0, 0, 120} << true << false << "SORVANE OK"
            << "box within ±0.5 s" << QStringList{"answers late", "moved", "broken reply"};
    }
    void unsteady_boxes() {
        QFETCH(Box, kind);
        QFETCH(bool, measured);
        QFETCH(bool, set);
        QFETCH(QString, check_says);
        QFETCH(QString, keep_says);
        QFETCH(QStringList, never);
        box->set_clock_offset_us(kind.offset_ms * 1000);
        box->set_drift_ppm(kind.drift_ppm);
        if (kind.late_ms)
            box->set_behaviour(BoxSimulator::Behaviour::Late, kind.late_ms);

        box->set_clock_step(kind.step_after, kind.step_ms * 1000);
        const CliRun check = run_cli({"--port", "COM1", "check"}, env);
        const CliRun check_json = run_cli({"--port", "COM1", "--json", "check"}, env);
        const int64_t truth_us = box->clock_offset_us();
        const QJsonObject json = QJsonDocument::fromJson(check_json.out.toUtf8()).object();
        const QString told = said(check) + said(check_json);
        // The offset is the one at the last reply; the box drifts on until
        // the run ends, well within a second.
        const double moved_on_ms = std::fabs(kind.drift_ppm) * 1e-3;
        const bool covers = !json["offset_ms"].isNull() &&
                            std::fabs(json["offset_ms"].toDouble() - double(truth_us) / 1000) <=
                                json["uncertainty_ms"].toDouble() + moved_on_ms + 1;
        const QString truth_told = QStringLiteral("truth %1 us: ").arg(truth_us) + told;
        if (measured)
            QVERIFY2(covers, qPrintable(truth_told));
        else if (kind.late_ms)
            QVERIFY2(json["offset_ms"].isNull() && json["state"].toString() == "CRITICAL",
                     qPrintable(told));
        else // a step: said as a move, or measured again after it and right
            QVERIFY2(covers || json["message"].toString().contains("moved"),
                     qPrintable(truth_told));
        QVERIFY2(check.out.contains(check_says), qPrintable(told));
        for (const QString &word : never)
            QVERIFY2(!told.contains(word), qPrintable(told));

        box->set_clock_step(kind.step_after, kind.step_ms * 1000);
        const CliRun keep =
            run_cli({"--port", "COM1", "--json", "keep", "--min-interval", "0"}, env);
        const QJsonObject kept = QJsonDocument::fromJson(keep.out.toUtf8()).object();
        QVERIFY2(kept["message"].toString().startsWith(keep_says), qPrintable(said(keep)));
        for (const QString &word : never)
            QVERIFY2(!said(keep).contains(word), qPrintable(said(keep)));
        QCOMPARE(kept["set"].toBool(), set);
        QCOMPARE(box->count(Kind::Set), set ? 1 : 0);
        if (!set)
            return;
        // Set to the PC clock, from where it drifts on.
        int64_t set_at_us = 0;
        for (const BoxSimulator::Frame &frame : box->frames())
            if (frame.kind == Kind::Set)
                set_at_us = frame.first_byte_utc_us;
        const int64_t drifted_us =
            std::llround(double(utc_now_us() - set_at_us) * kind.drift_ppm / 1e6);
        QVERIFY2(std::abs(box->clock_offset_us() - drifted_us) <= 10'000,
                 qPrintable(QStringLiteral("%1 us, drifted %2 us: ")
                                .arg(box->clock_offset_us())
                                .arg(drifted_us) +
                            said(keep)));
    }
};

QTEST_GUILESS_MAIN(UnsteadyBoxesTest)
#include "test_unsteady_boxes.moc"
