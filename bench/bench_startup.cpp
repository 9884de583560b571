// Milliseconds from launching a process to its window being on the screen,
// with all twenty ports absent and with two simulated boxes mapped.
// Run with QT_QPA_PLATFORM=offscreen (or under Xvfb).
#include "support/window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The child: one start of the window over the given settings file.
int show_window(const QString &settings_path) {
    AppEnvironment env = default_environment();
    env.settings_path = settings_path;
    TForm1 form(env);
    form.show();
    QApplication::processEvents();
    std::printf("shown\n");
    std::fflush(stdout);
    return 0;
}

double launch_median(const QString &self, const QString &settings_path, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(self, {QStringLiteral("--child"), settings_path});
        while (child.waitForReadyRead(5000))
            if (child.readAll().contains("shown"))
                break;
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        child.waitForFinished(5000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return show_window(QString::fromLocal8Bit(argv[2]));
    const QString self = QCoreApplication::applicationFilePath();
    {
        WindowFixture fx;
        fx.write_settings();
        std::printf("start-up, no port present:   median %6.1f ms\n",
                    launch_median(self, fx.settings_path, 7));
    }
    {
        WindowFixture fx;
        fx.add_box("COM3");
        fx.add_box("COM12");
        fx.write_settings("COM3");
        std::printf("start-up, two boxes mapped:  median %6.1f ms\n",
                    launch_median(self, fx.settings_path, 7));
    }
    return 0;
}
