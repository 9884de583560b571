// Twenty Writes in Sync mode: how far the UTC second each frame names lies
// from the UTC at which its first byte reached the box.
#include "support/window_fixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    WindowFixture fx;
    BoxSimulator &box = fx.add_box("COM1");
    fx.write_settings("COM1");
    auto form = fx.make_window();
    QSignalSpy finished(form.get(), &TForm1::write_finished);
    std::vector<double> errors_ms;
    for (int i = 0; i < 20; ++i) {
        form->BitBtn5Click();
        if (!finished.wait(3000)) {
            std::fprintf(stderr, "write %d did not finish\n", i);
            return 1;
        }
        const auto frame = box.frames().back();
        const int64_t named_us = BoxSimulator::named_utc_us(frame.bytes);
        errors_ms.push_back(static_cast<double>(frame.first_byte_utc_us - named_us) / 1000.0);
    }
    std::vector<double> sorted = errors_ms;
    std::sort(sorted.begin(), sorted.end(),
              [](double a, double b) { return std::abs(a) < std::abs(b); });
    std::printf(
        "sync write error (first byte arrival - named second): median %.2f ms, worst %.2f ms, "
        "%zu writes\n",
        sorted[sorted.size() / 2], sorted.back(), sorted.size());
    return 0;
}
