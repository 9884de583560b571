// sorvanectl check against boxes off by known amounts: the worst error against
// the truth and the time each check took. Then the window with Repeat on: its
// longest stall against an answering, a silent and a slow box; and a check
// of eight boxes in one run against the time of each alone. "bench_check
// steps" runs only the boxes whose clocks step during a warm check.
// Run with QT_QPA_PLATFORM=offscreen.
#include "support/cli_run.h"
#include "support/core_load.h"
#include "support/stall_probe.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>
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

// A line as the bench drives it: the simulator's options and whether the
// check is told it is a real line with wire time.
struct Line {
    const char *name;
    bool wire;
    int clock_read_ms, hold_ms;
    bool hold_whole = false; // the reply held whole, then passed at the line's pace
};

// Puts the simulated box on the line, and tells the check whether it has wire time.
void put_on_line(CliBox &cli, const Line &line) {
    cli.box.set_wire(line.wire);
    cli.box.set_clock_read_ms(line.clock_read_ms);
    cli.box.set_reply_hold_ms(line.hold_ms);
    cli.box.set_hold_model(line.hold_whole ? BoxSimulator::HoldModel::Whole
                                           : BoxSimulator::HoldModel::Ticks);
    if (line.wire)
        cli.env.line_timing = [](const QString &) { return wire_9600; };
}

struct Figures {
    double worst_error = 0, widest = 0, worst_time = 0, total_time = 0;
    int uncovered = 0, ok_wrong = 0, runs = 0, warm = 0, no_offset = 0;
    void add(const QJsonObject &json, double truth_ms, double seconds) {
        worst_time = std::max(worst_time, seconds);
        total_time += seconds;
        warm += json["warm_start"].toString() == "held" ? 1 : 0;
        ++runs;
        if (json["offset_ms"].isNull()) {
            ++no_offset; // not measured, or not to go by (said why)
            return;
        }
        const double error = json["offset_ms"].toDouble() - truth_ms;
        const bool outside = std::fabs(error) > json["uncertainty_ms"].toDouble();
        uncovered += outside ? 1 : 0;
        ok_wrong += outside && json["state"].toString() == "OK" ? 1 : 0;
        worst_error = std::max(worst_error, std::fabs(error));
        widest = std::max(widest, json["uncertainty_ms"].toDouble());
    }
    void print(const char *line, const char *kind) const {
        std::printf("check, %-34s %-10s: %2d checks (%d from a prediction that held), time mean "
                    "%.2f s worst %.2f s, "
                    "widest uncertainty ±%.0f ms, worst error %.3f ms, %d outside their "
                    "uncertainty (%d of them OK), %d without an offset\n",
                    line, kind, runs, warm, total_time / runs, worst_time, widest, worst_error,
                    uncovered, ok_wrong, no_offset);
    }
};

// One check; its figures against the truth.
QJsonObject timed_check(const CliBox &cli, double &seconds) {
    QElapsedTimer took;
    took.start();
    const CliRun run = run_cli({"--json", "--port", cli.dir.filePath("box"), "check"}, cli.env);
    seconds = static_cast<double>(took.elapsed()) / 1000.0;
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

// Boxes from -5000 to +5000 ms off, each checked from scratch (a history of
// its own), then warm from what that first check left, then warm again from
// the warm check, as a box checked every minute is.
void measure_check(const Line &line) {
    Figures cold, warm, again;
    for (int offset = -5000; offset <= 5000; offset += 731) {
        CliBox cli;
        put_on_line(cli, line);
        cli.box.set_clock_offset_us(int64_t(offset) * 1000);
        for (Figures *figures : {&cold, &warm, &again}) {
            double seconds = 0;
            const QJsonObject json = timed_check(cli, seconds);
            figures->add(json, offset, seconds);
            if (json["offset_ms"].isNull())
                std::printf("  %s, offset %+5d ms: %s, %.2f s\n", line.name, offset,
                            qPrintable(json["message"].toString().section(',', 0, 0)), seconds);
            else
                std::printf("  %s, offset %+5d ms: %+9.3f ms ± %.0f ms, %.2f s\n", line.name,
                            offset, json["offset_ms"].toDouble(), json["uncertainty_ms"].toDouble(),
                            seconds);
            QTest::qWait(int(QRandomGenerator::global()->bounded(1000)));
        }
    }
    cold.print(line.name, "cold");
    warm.print(line.name, "warm");
    again.print(line.name, "warm again");
}

// A box whose clock steps during a warm check: never OK with an uncertainty
// that misses the truth after the step. The check sees what happened until
// the confirming pair's first query; a step after that is the next check's
// to find.
struct StepSeries {
    const char *name;
    std::vector<int> after_queries; // taken in turn, run by run
    std::vector<int> step_ms;       // likewise
    int runs;
    bool wire = false; // on a simulated 9600-baud line
};
void measure_step_during_warm_check(const StepSeries &series) {
    // Wrong by no more than this is what the pair cannot tell from a clock
    // that stood: its margin for a late wake-up and the widest read window
    // it confirms with (twice the narrowest or the median: on a clean wire up
    // to 3.4 ms).
    const double pair_reach_ms = series.wire ? 4.0 : 1.0;
    int ok_right = 0, other = 0, ok_within_reach = 0, ok_wrong = 0;
    double worst_miss = 0;
    for (int run = 0; run < series.runs; ++run) {
        CliBox cli;
        put_on_line(cli, {series.name, series.wire, 0, 0});
        cli.box.set_clock_offset_us(40'000);
        double seconds = 0;
        timed_check(cli, seconds);
        const int step = series.step_ms[size_t(run) % series.step_ms.size()];
        const int after = series.after_queries[size_t(run) % series.after_queries.size()];
        cli.box.set_clock_step(after, int64_t(step) * 1000);
        const QJsonObject json = timed_check(cli, seconds);
        const double miss = std::fabs(json["offset_ms"].toDouble() - (40.0 + step)) -
                            json["uncertainty_ms"].toDouble();
        if (json["state"].toString() != "OK") {
            ++other;
            continue;
        }
        worst_miss = std::max(worst_miss, miss);
        ok_right += miss <= 0 ? 1 : 0;
        ok_within_reach += miss > 0 && miss <= pair_reach_ms ? 1 : 0;
        ok_wrong += miss > pair_reach_ms ? 1 : 0;
    }
    std::printf("check, box stepping %s: %d OK and right after the step, %d not OK (moved or too "
                "wide), %d OK and wrong within %.0f ms, %d OK and wrong by more (must be none), "
                "worst miss %.3f ms\n",
                series.name, ok_right, other, ok_within_reach, pair_reach_ms, ok_wrong, worst_miss);
}

void measure_steps_during_warm_checks(const char *loaded = "") {
    const std::string a = std::string(loaded) + "+300 ms after the first or second query of a "
                                                "warm check";
    const std::string b = std::string(loaded) +
                          "+5, +3 or -3 ms after the third query of a warm check, just before "
                          "the confirming pair";
    const std::string c = std::string(loaded) + "on a wire, +300 or -300 ms after the second or "
                                                "third query of a warm check";
    measure_step_during_warm_check({a.c_str(), {1, 2}, {300}, 8});
    measure_step_during_warm_check({b.c_str(), {3}, {5, 3, -3}, 24});
    measure_step_during_warm_check({c.c_str(), {2, 3}, {300, -300}, 8, true});
}

// The same cold, warm and step series with every core busy beside the check.
void measure_loaded(const Line *lines, int count) {
    CoreLoad load;
    std::printf("with every core busy (%d spinning threads on %u cores):\n", load.threads(),
                std::thread::hardware_concurrency());
    for (int i = 0; i < count; ++i)
        measure_check(lines[i]);
    measure_steps_during_warm_checks("busy PC, ");
}

// One check from scratch and two warm ones of a box offset_ms off, each
// query shown where it fell against the box's second change: how a search
// spends its changes on a line.
void trace_check(const Line &line, int offset_ms) {
    CliBox cli;
    put_on_line(cli, line);
    cli.box.set_clock_offset_us(int64_t(offset_ms) * 1000);
    for (const char *kind : {"cold", "warm", "warm again"}) {
        cli.box.clear_frames();
        const int64_t start = system_utc_usecs();
        double seconds = 0;
        const QJsonObject json = timed_check(cli, seconds);
        std::printf("%s, %s, offset %+d ms: %+.3f ms ± %.1f ms, %.2f s\n", line.name, kind,
                    offset_ms, json["offset_ms"].toDouble(), json["uncertainty_ms"].toDouble(),
                    seconds);
        for (const BoxSimulator::Frame &f : cli.box.frames()) {
            const int64_t box_us = f.first_byte_utc_us + int64_t(offset_ms) * 1000;
            const int64_t into = ((box_us % 1'000'000) + 1'000'000) % 1'000'000;
            const int64_t to_change = into < 500'000 ? into : into - 1'000'000;
            std::printf("  %7.3f s  %s  %+8.3f ms from the box's second change\n",
                        double(f.first_byte_utc_us - start) / 1e6,
                        f.kind == BoxSimulator::Frame::ParamQuery ? "param" : "time ",
                        double(to_change) / 1000.0);
        }
    }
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

// How long the kernel takes to hand a query's five bytes to the line and
// drain them (tcdrain): on a real UART at 9600 baud at least their 5.2 ms of
// wire time, on a pseudo-terminal or a virtual port next to nothing.
void measure_drain(const QString &device) {
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::printf("tcdrain on %s: cannot open it\n", qPrintable(device));
        return;
    }
    termios line{};
    tcgetattr(fd, &line);
    cfmakeraw(&line);
    cfsetspeed(&line, B9600);
    tcsetattr(fd, TCSANOW, &line);
    std::vector<double> ms;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer took;
        took.start();
        const ssize_t n = ::write(fd, "\x5A\x53\x41\x12\x59", 5);
        tcdrain(fd);
        ms.push_back(double(took.nsecsElapsed()) / 1e6);
        (void)n;
        QTest::qWait(50);
    }
    ::close(fd);
    std::sort(ms.begin(), ms.end());
    std::printf(
        "tcdrain on %s after a 5-byte query: median %.3f ms, longest %.3f ms (its wire time "
        "at 9600 baud: 5.208 ms)\n",
        qPrintable(device), ms[ms.size() / 2], ms.back());
}

// Several boxes in one run against each alone: the run should take about as
// long as its slowest box, not the sum of all.
void measure_fleet_check() {
    constexpr int boxes = 8;
    QTemporaryDir dir;
    std::vector<std::unique_ptr<BoxSimulator>> simulated;
    QString ini = QStringLiteral("[Devices]\n");
    QStringList ports;
    for (int i = 0; i < boxes; ++i) {
        auto box = std::make_unique<BoxSimulator>();
        const QString link = dir.filePath(QStringLiteral("box%1").arg(i));
        if (!box->start(link.toStdString()))
            return;
        box->set_clock_offset_us(int64_t(i) * 37'000);
        if (i == boxes - 1)
            box->set_behaviour(BoxSimulator::Behaviour::Silent);
        ports << QStringLiteral("COM%1").arg(i + 5);
        ini += QStringLiteral("%1=%2\n").arg(ports.back(), link);
        simulated.push_back(std::move(box));
    }
    CliEnvironment env;
    env.settings_path = dir.filePath("sorvane-setup.ini");
    env.history_path = dir.filePath("history.sqlite");
    env.by_id_dir = dir.filePath("by-id");
    env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
    QFile file(env.settings_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(ini.toUtf8());
    file.close();
    double slowest = 0, sum = 0;
    for (const QString &port : ports) {
        QElapsedTimer timer;
        timer.start();
        run_cli({"--port", port, "check", "-t", "6"}, env);
        const double s = double(timer.elapsed()) / 1000.0;
        slowest = std::max(slowest, s);
        sum += s;
    }
    // A history of its own, so that no box starts warm from the checks above.
    env.history_path = dir.filePath("fleet-history.sqlite");
    QElapsedTimer timer;
    timer.start();
    const CliRun run = run_cli({"check", "--all-ports", "-t", "6"}, env);
    const double together = double(timer.elapsed()) / 1000.0;
    std::printf("check of %d boxes in one run (one silent): %.2f s; alone, the slowest %.2f s, "
                "all one after another %.2f s; exit %d\n",
                boxes, together, slowest, sum, run.code);
}

// "bench_check check [pty|wire|held|whole]" measures sorvanectl check alone
// (on one line: "whole" is a wire whose adapter holds each reply whole);
// "bench_check loaded [pty]" the cold, warm and step series with every core
// busy (on the pty alone, or the pty and both wires); "bench_check drain
// DEVICE" how long the kernel takes to drain a query on that device;
// "bench_check fleet" a check of several boxes in one run alone.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && QByteArray(argv[1]) == "fleet") {
        measure_fleet_check();
        return 0;
    }
    if (argc > 2 && QByteArray(argv[1]) == "drain") {
        measure_drain(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "steps") {
        measure_steps_during_warm_checks();
        return 0;
    }
    const Line lines[] = {{"pty", false, 0, 0},
                          {"wire, clean", true, 0, 0},
                          {"wire, 16 ms hold, 3 ms clock read", true, 3, 16},
                          {"wire, held whole up to 16 ms, 3 ms read", true, 3, 16, true}};
    const char *keys[] = {"pty", "wire", "held", "whole"};
    constexpr int line_count = 4;
    if (argc > 1 && QByteArray(argv[1]) == "loaded") {
        measure_loaded(lines, argc > 2 && QByteArray(argv[2]) == "pty" ? 1 : 3);
        return 0;
    }
    if (argc > 3 && QByteArray(argv[1]) == "trace") {
        for (int i = 0; i < line_count; ++i)
            if (QByteArray(argv[2]) == keys[i])
                trace_check(lines[i], QByteArray(argv[3]).toInt());
        return 0;
    }
    const bool check_only = argc > 1 && QByteArray(argv[1]) == "check";
    if (!check_only) {
        measure_stall("answering", BoxSimulator::Behaviour::Normal);
        measure_stall("silent", BoxSimulator::Behaviour::Silent);
        measure_stall("slow", BoxSimulator::Behaviour::Slow);
        measure_cli_write();
        measure_window_check();
    }
    {
        CliBox pty;
        measure_drain(pty.dir.filePath("box"));
    }
    // "bench_check check LINE" measures one line alone: pty, wire or held.
    const QByteArray only = check_only && argc > 2 ? QByteArray(argv[2]) : QByteArray();
    for (int i = 0; i < line_count; ++i)
        if (only.isEmpty() || only == keys[i])
            measure_check(lines[i]);
    if (!only.isEmpty())
        return 0;
    measure_steps_during_warm_checks();
    measure_loaded(lines, 3);
    measure_fleet_check();
    return 0;
}
