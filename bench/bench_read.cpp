// Milliseconds of one Read through the window, against a box that answers at
// once and against a silent one. Run with QT_QPA_PLATFORM=offscreen.
#include "support/window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Takes a copy, so the caller's order stays. The list must not be empty; nine values give index 4,
// the true middle.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each call builds its own window and box, so one behaviour leaves nothing behind for the next.
void measure(const char *label, BoxSimulator::Behaviour behaviour, int runs) {
    WindowFixture fx;
    BoxSimulator &box = fx.add_box("COM1");
    fx.write_settings("COM1");
    box.set_behaviour(behaviour);
    auto form = fx.make_window();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // A Read that does not finish is reported but still timed, so its waiting time enters the
        // median and the maximum.
        if (!WindowFixture::read_and_wait(*form))
            std::fprintf(stderr, "a Read did not finish\n");
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("read %-10s median %7.1f ms  min %7.1f  max %7.1f  (%d runs)\n", label,
                median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), runs);
}
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Odd run counts give the median a single middle value.
    measure("answering", BoxSimulator::Behaviour::Normal, 9);
    measure("silent", BoxSimulator::Behaviour::Silent, 5);
    return 0;
}
