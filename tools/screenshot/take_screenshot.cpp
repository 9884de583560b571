// Takes the README's pictures: the window against a simulated box on COM1
// after a Read and a Check, with the help unfolded, under the desktop's
// palette or a dark one, alone or on its screen; and, when asked, the
// History window over two days of that box's checks, a write and a step.
#include "box_simulator.h"
#include "globals.h"
#include "history/history_rows.h"
#include "history/history_store.h"
#include "history_recorder.h"
#include "history_view/history_window.h"
#include "language/translations.h"
#include "support/dark_palette.h"
#include "tform1.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {
constexpr int64_t hour_us = 3'600'000'000LL;
constexpr double drift_ppm = 0.8;

// Two days of checks every two hours: set at the start, gaining 0.8 ppm,
// resynchronised by 60 ms a day later. Gives the offset the line predicts now.
int64_t seed_history(const QString &path, const QString &port, const QString &box, int64_t now_us) {
    HistoryStore store(path);
    const int64_t start = now_us - 48 * hour_us;
    HistoryRow write;
    write.utc_us = start;
    write.program = QStringLiteral("sorvane-setup");
    write.user = QStringLiteral("ops");
    write.port = port;
    write.device = write.identity = box;
    write.kind = history_kind::write;
    write.outcome = history_outcome::answered;
    write.written = written_text(start, QStringLiteral("gps"), 60);
    write.confirmed = true;
    write.pc_clock = QStringLiteral("synchronised");
    store.append(write);
    int64_t line_start = start, line_offset = 0;
    const int64_t step_at = start + 26 * hour_us;
    for (int64_t t = start + hour_us; t < now_us - hour_us; t += 2 * hour_us) {
        if (t >= step_at && line_start < step_at) {
            line_offset = int64_t(drift_ppm * double(t - line_start) / 1e6) - 60'000;
            line_start = t;
        }
        HistoryRow check = write;
        check.program = QStringLiteral("sorvanectl");
        check.kind = history_kind::check;
        check.written.clear();
        check.confirmed.reset();
        check.utc_us = t;
        const int64_t wobble = (t / hour_us) % 3 - 1;
        check.offset_us =
            line_offset + int64_t(drift_ppm * double(t - line_start) / 1e6) + wobble * 900;
        check.uncertainty_us = 2000 + (t / hour_us) % 4 * 500;
        if (t == line_start && t != start + hour_us)
            check.step_us = -60'000;
        store.append(check);
    }
    return line_offset + int64_t(drift_ppm * double(now_us - line_start) / 1e6);
}
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    install_translations(); // as the program does: LANG=de_DE.UTF-8 takes German pictures
    QStringList args = app.arguments().mid(1);
    // --dark: under a dark palette, as a dark desktop theme gives it;
    // --screen: the whole screen with the window on it, not the window alone.
    const bool dark = args.removeAll(QStringLiteral("--dark")) > 0;
    const bool whole_screen = args.removeAll(QStringLiteral("--screen")) > 0;
    // --unwritable-history: a folder stands where the history should be.
    const bool unwritable = args.removeAll(QStringLiteral("--unwritable-history")) > 0;
    // --folded: with the help folded away, at the designed size.
    const bool folded = args.removeAll(QStringLiteral("--folded")) > 0;
    // --port COMn: the simulated box answers as COMn instead of COM1.
    QString port = QStringLiteral("COM1");
    if (const qsizetype at = args.indexOf(QStringLiteral("--port"));
        at >= 0 && at + 1 < args.size()) {
        port = args[at + 1];
        args.remove(at, 2);
    }
    if (args.size() != 1 && args.size() != 2) {
        std::fprintf(stderr, "usage: take-screenshot [--dark] [--screen] [--unwritable-history] "
                             "[--folded] [--port COMn] WINDOW.png [HISTORY.png]\n");
        return 2;
    }
    if (dark)
        QApplication::setPalette(dark_palette());
    QTemporaryDir dir;
    BoxSimulator box;
    const QString link = dir.filePath(port);
    if (!box.start(link.toStdString()))
        return 1;
    box.set_parameters('1', 60);
    QFile ini(dir.filePath(QStringLiteral("sorvane-setup.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[Comport]\n1=%1\n[Devices]\n%1=%2\n").arg(port, link).toUtf8());
    ini.close();
    AppEnvironment env = default_environment();
    env.settings_path = ini.fileName();
    env.history_path = dir.filePath(QStringLiteral("history.sqlite"));
    env.show_message = [](const QString &, const QString &) {};
    if (unwritable)
        QDir().mkpath(env.history_path);
    else
        box.set_clock_offset_us(
            seed_history(env.history_path, port, link, QDateTime::currentMSecsSinceEpoch() * 1000));
    TForm1 window(env);
    window.show();
    QSignalSpy read(&window, &TForm1::read_finished);
    window.BitBtn4Click();
    read.wait(3000);
    if (!folded)
        window.BitBtn1Click();
    QTest::qWait(1200); // a clock tick, so the local time is shown
    window.BitBtn4Click();
    read.wait(3000);
    QSignalSpy checked(&window, &TForm1::check_recorded);
    window.BitBtnCheckClick();
    checked.wait(15000);
    const QPixmap picture = whole_screen ? window.screen()->grabWindow(0) : window.grab();
    if (!picture.save(args[0]))
        return 1;
    if (args.size() == 2) {
        QSignalSpy shown(&window, &TForm1::history_shown);
        window.BitBtnHistoryClick();
        shown.wait(5000);
        QTest::qWait(300); // the chart lays itself out
        if (!window.history_window()->grab().save(args[1]))
            return 1;
    }
    return 0;
}
