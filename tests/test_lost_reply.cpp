// A reply lost on the line must cost that one reply and nothing more: every
// later query still reaches the box whole, in the window, in sorvanectl read
// and in sorvanectl check.
#include "support/cli_run.h"
#include "support/window_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>

using Kind = BoxSimulator::Frame::Kind;

namespace {
const std::string time_query("\x5A\x53\x41\x12\x59", 5);
const std::string param_query("\x5A\x53\x42\x11\x59", 5);

// Every frame the box received, as its kind and its bytes.
QStringList received(const BoxSimulator &box) {
    QStringList frames;
    for (const auto &frame : box.frames())
        frames << QString::fromLatin1(QByteArray::fromStdString(frame.bytes).toHex(' '));
    return frames;
}

bool all_queries_whole(const BoxSimulator &box) {
    for (const auto &frame : box.frames())
        if (frame.bytes != time_query && frame.bytes != param_query)
            return false;
    return !box.frames().empty();
}
} // namespace

class LostReplyTest : public QObject {
    Q_OBJECT

private slots:
    void window_read_sends_the_parameter_query_after_a_lost_time_reply() {
        WindowFixture fx;
        BoxSimulator &box = fx.add_box("COM1");
        box.set_parameters('2', 90);
        fx.write_settings("COM1");
        auto form = fx.make_window();
        box.set_unanswered_query(1);
        QVERIFY(WindowFixture::read_and_wait(*form));
        QCOMPARE(received(box), (QStringList{"5a 53 41 12 59", "5a 53 42 11 59"}));
        QCOMPARE(form->Edit3->text(), QString());
        QCOMPARE(form->Label4->text(), QString("Clock Mode : Date Time Mode"));
        QCOMPARE(form->Label5->text(), QString("Sync Interval : 1 Hours  & 30 Minutes"));
        // And the next Read is whole again.
        QVERIFY(WindowFixture::read_and_wait(*form));
        QVERIFY(all_queries_whole(box));
        QVERIFY(!form->Edit3->text().isEmpty());
    }

    void cli_read_and_check_keep_sending_whole_queries_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("lost");
        QTest::addColumn<int>("code");
        // read: the time reply is lost, so the read fails, but the parameter
        // query still goes out whole.
        QTest::newRow("read, time reply lost") << QStringList{"read"} << 1 << 1;
        // check: its first query is for the parameters; the third is a time query.
        QTest::newRow("check, a time reply lost") << QStringList{"--json", "check"} << 3 << 0;
        QTest::newRow("check, the first time reply lost")
            << QStringList{"--json", "check"} << 2 << 0;
    }
    void cli_read_and_check_keep_sending_whole_queries() {
        QFETCH(QStringList, args);
        QFETCH(int, lost);
        QTemporaryDir dir;
        BoxSimulator box;
        QVERIFY(box.start(dir.filePath("box").toStdString()));
        const int64_t truth_us = 250'000;
        box.set_clock_offset_us(truth_us);
        box.set_unanswered_query(lost);
        CliEnvironment env;
        env.settings_path = dir.filePath("sorvane-setup.ini");
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
        const CliRun run = run_cli(QStringList{"--port", dir.filePath("box")} + args, env);
        QTEST(run.code, "code");
        QVERIFY2(all_queries_whole(box), qPrintable(received(box).join(" | ")));
        if (args.contains("read")) {
            QCOMPARE(box.count(Kind::ParamQuery), 1);
            return;
        }
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        const double offset = json["offset_ms"].toDouble();
        const double uncertainty = json["uncertainty_ms"].toDouble();
        QVERIFY2(std::fabs(offset - truth_us / 1000.0) <= uncertainty,
                 qPrintable(QString("%1 ± %2").arg(offset).arg(uncertainty)));
        QVERIFY2(uncertainty <= 60.0, qPrintable(QString::number(uncertainty)));
    }
};

QTEST_MAIN(LostReplyTest)
#include "test_lost_reply.moc"
