// sorvanectl check against boxes off by known amounts: the worst error against
// the truth and the time each check took. Then the window with Repeat on: its
// longest stall against an answering, a silent and a slow box.
// Run with QT_QPA_PLATFORM=offscreen.
#include "support/cli_run.h"
#include "support/stall_probe.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A simulated box for sorvanectl, with a synchronised PC clock.
struct CliBox {
    // Declared first, so it is destroyed last: the box and the environment, whose paths lie in
    // this directory, go before the directory is removed.
    QTemporaryDir dir;
    BoxSimulator box;
    CliEnvironment env;
    CliBox() {
        box.start(dir.filePath("box").toStdString());
        env.settings_path = dir.filePath("sorvane-setup.ini");
        env.history_path = dir.filePath("history.sqlite");
        // A fixed answer keeps the result independent of whether the machine running the bench has
        // its own clock synchronised.
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
    }
};

// The line: a clean one, or a box slow to read its clock behind an adapter
// that holds its replies.
void measure_check(const char *line, int clock_read_ms, int hold_ms) {
    CliBox cli;
    BoxSimulator &box = cli.box;
    box.set_clock_read_ms(clock_read_ms);
    box.set_reply_hold_ms(hold_ms);
    double widest = 0;
    const QTemporaryDir &dir = cli.dir;
    const CliEnvironment &env = cli.env;
    double worst_error = 0, worst_time = 0, total_time = 0;
    int uncovered = 0, runs = 0;
    // Steps of 731 ms give 14 offsets, from -5000 to 4503. As 731 shares no factor with 1000, each
    // lands on a different part of the second.
    for (int offset = -5000; offset <= 5000; offset += 731) {
        box.set_clock_offset_us(int64_t(offset) * 1000);
        QElapsedTimer took;
        took.start();
        const CliRun run = run_cli({"--json", "--port", dir.filePath("box"), "check"}, env);
        const double seconds = static_cast<double>(took.elapsed()) / 1000.0;
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        // The difference between the reported and the set offset. A run that printed no JSON reads
        // as offset 0 with uncertainty 0, so at -4269 it would add an error of 4269 ms and count
        // as uncovered.
        const double error = json["offset_ms"].toDouble() - offset;
        // An error exactly as large as the claimed uncertainty still counts as covered.
        uncovered += std::fabs(error) > json["uncertainty_ms"].toDouble() ? 1 : 0;
        worst_error = std::max(worst_error, std::fabs(error));
        widest = std::max(widest, json["uncertainty_ms"].toDouble());
        worst_time = std::max(worst_time, seconds);
        total_time += seconds;
        ++runs;
        std::printf("  offset %+5d ms: measured %+9.3f ms ± %.0f ms, %.2f s\n", offset,
                    json["offset_ms"].toDouble(), json["uncertainty_ms"].toDouble(), seconds);
    }
    std::printf("check, %s: %d offsets, worst error %.3f ms, widest uncertainty ±%.0f ms, %d "
                "outside their uncertainty, time mean %.2f s worst %.2f s\n",
                line, runs, worst_error, widest, uncovered, total_time / runs, worst_time);
}

// Runs the write command ten times and compares, for each, the second named inside the frame with
// the moment its first byte reached the box.
void measure_cli_write() {
    CliBox cli;
    BoxSimulator &box = cli.box;
    const QTemporaryDir &dir = cli.dir;
    const CliEnvironment &env = cli.env;
    std::vector<double> late_ms;
    for (int i = 0; i < 10; ++i) {
        run_cli({"--port", dir.filePath("box"), "write"}, env);
        QTest::qWait(20);
        // The setting frame, not the read-back's queries after it.
        const auto frames = box.frames();
        // Searching from the back finds the newest Set frame, even while frames of earlier writes
        // are still in the list.
        const auto frame = *std::find_if(frames.rbegin(), frames.rend(), [](const auto &f) {
            return f.kind == BoxSimulator::Frame::Set;
        });
        // Positive when the byte came after the second it names: 2500 µs late is stored as 2.5 ms.
        late_ms.push_back(
            static_cast<double>(frame.first_byte_utc_us - BoxSimulator::named_utc_us(frame.bytes)) /
            1000.0);
    }
    // Sorted by signed value, so the last entry is the latest arrival. With ten values the median
    // taken is the sixth smallest, not the mean of the middle two.
    std::sort(late_ms.begin(), late_ms.end());
    std::printf("sorvanectl write: first byte after the named second: median %.2f ms, worst %.2f "
                "ms, %zu writes\n",
                late_ms[late_ms.size() / 2], late_ms.back(), late_ms.size());
}

// Keeps the window repeating its reads for five seconds against one kind of box. The number of
// time queries the box received shows how many reads were really under way.
void measure_stall(const char *label, BoxSimulator::Behaviour behaviour) {
    WindowFixture fx;
    BoxSimulator &box = fx.add_box("COM1");
    box.set_behaviour(behaviour, 140);
    fx.write_settings("COM1");
    auto form = fx.make_window();
    form->CheckBox1->setChecked(true);
    // Made only once the window stands, so the cost of building it is not counted as a stall.
    StallProbe stall;
    // qWait keeps the event loop running, which the window's timers and the probe need; a plain
    // sleep would itself be one long stall.
    QTest::qWait(5000);
    std::printf("window with Repeat on, %-9s box: longest stall %lld ms over 5 s, %d reads\n",
                label, static_cast<long long>(stall.longest_ms()),
                box.count(BoxSimulator::Frame::TimeQuery));
}

// The window's Check: its longest stall and how far its figure is off.
void measure_window_check() {
    WindowFixture fx;
    BoxSimulator &box = fx.add_box("COM1");
    // A known 137 ms, to hold against the figure in the printed status line.
    box.set_clock_offset_us(137'000);
    fx.write_settings("COM1");
    auto form = fx.make_window();
    // Connected before the click, so the spy is already listening when the check ends.
    QSignalSpy done(form.get(), &TForm1::check_finished);
    StallProbe stall;
    QElapsedTimer took;
    took.start();
    form->BitBtnCheckClick();
    // Runs the event loop until the check finishes or 15 s have gone by. The line below is printed
    // in both cases, so a time near 15 s means that no finish was seen.
    done.wait(15000);
    std::printf("window Check: longest stall %lld ms, %.2f s, %s\n",
                static_cast<long long>(stall.longest_ms()), double(took.elapsed()) / 1000.0,
                qPrintable(form->StatusLine->accessibleDescription().section('\n', 0, 0)));
}

} // namespace

// The QApplication must exist before the fixtures create widgets, and it serves the measurements
// one after another.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    measure_stall("answering", BoxSimulator::Behaviour::Normal);
    measure_stall("silent", BoxSimulator::Behaviour::Silent);
    measure_stall("slow", BoxSimulator::Behaviour::Slow);
    measure_cli_write();
    measure_window_check();
    measure_check("clean line", 0, 0);
    measure_check("clock read up to 3 ms, replies held up to 16 ms", 3, 16);
    return 0;
}
