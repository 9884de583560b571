// The History window and the main window over big histories, each in a
// process of its own: how long the History window takes to show its span,
// the longest the event loop stood still meanwhile (and while the table is
// scrolled to its end), and the process's peak memory.
// Run with QT_QPA_PLATFORM=offscreen (or under Xvfb).
#include "box_simulator.h"
#include "globals.h"
#include "history/history_rows.h"
#include "history/history_span.h"
#include "history/history_store.h"
#include "history_view/history_window.h"
#include "support/stall_probe.h"
#include "tform1.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {
// Times in this program are whole microseconds of UTC held in int64_t, because a single day is
// already 86,400,000,000 and would overflow an int.
constexpr int64_t minute_us = 60'000'000;
constexpr int64_t day_us = 1440 * minute_us;
// One ppm is one microsecond gained per second, so at 0.8 the made box gains 48 us a minute and
// 69,120 us a day.
constexpr double drift_ppm = 0.8;

int64_t now_us() {
    return int64_t(QDateTime::currentMSecsSinceEpoch()) * 1000;
}

// The process's peak resident memory in MB, as the kernel counts it.
double peak_mb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line holds a label, padding, a count in kB and the unit. Cutting the six characters of
    // the label and trimming leaves the count as the first word, so 153600 kB gives 150. Without
    // the file or the line the answer is -1.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1;
}

// Fills in what the made rows have in common. The identity also serves as the device, and the
// caller adds the fields that belong to the row's kind.
HistoryRow row_of(const QString &identity, const QString &kind, int64_t utc_us) {
    HistoryRow row;
    row.utc_us = utc_us;
    row.program = QStringLiteral("sorvanectl");
    row.user = QStringLiteral("ops");
    row.port = QStringLiteral("COM1");
    row.device = row.identity = identity;
    row.kind = kind;
    row.outcome = history_outcome::answered;
    row.pc_clock = QStringLiteral("synchronised");
    row.pc_max_error_us = 12'000;
    return row;
}

// A check a minute for the given days up to now, gaining drift_ppm, set
// every 90 days, resynchronised by -60 ms every 40 days; and, where asked,
// a Repeat read every second over the last days. Made in batches, then
// folded as the writes would have folded it over the time it spans.
int64_t build_history(const QString &path, const QString &identity, int days, int repeat_days) {
    HistoryStore store(path);
    store.set_upkeep_with_writes(false);
    const int64_t now = now_us(), start = now - days * day_us;
    int64_t rows = 0, line_start = start, line_offset = 0;
    std::vector<HistoryRow> batch;
    // Collects rows and hands them over 10,000 at a time. A batch the store refuses is dropped and
    // left out of the count, so the total returned covers accepted rows only.
    const auto put = [&](const HistoryRow &row) {
        batch.push_back(row);
        if (batch.size() < 10'000)
            return;
        rows += store.append_all(batch) ? int64_t(batch.size()) : 0;
        batch.clear();
    };
    // Within a minute the write stands at t, the check 1 us later and the reads from 2 us on, so
    // no two rows of the box share a time.
    for (int64_t t = start; t < now; t += minute_us) {
        // The first pass always writes, at start itself. A 365-day history therefore has writes on
        // days 0, 90, 180, 270 and 360.
        if ((t - start) % (90 * day_us) == 0) {
            HistoryRow write = row_of(identity, history_kind::write, t);
            write.written = written_text(t, QStringLiteral("gps"), 60);
            write.confirmed = true;
            put(write);
            line_start = t;
            line_offset = 0;
        }
        HistoryRow check = row_of(identity, history_kind::check, t + 1);
        const bool step = (t - start) % (40 * day_us) == 0 && t != start;
        if (step) {
            // The drift gained so far is moved into line_offset before line_start moves, or the
            // line would lose it. On day 40 that is 2,764,800 - 60,000 = 2,704,800 us. On day 360
            // a write falls in the same minute and has just zeroed the line, which leaves -60,000.
            line_offset += int64_t(drift_ppm * double(t - line_start) / 1e6) - 60'000;
            line_start = t;
            check.step_us = -60'000;
        }
        // The last term scatters the checks by 0, 300, 600, 900 or 1200 us in turn, which stays
        // inside the 2000 us uncertainty given below.
        check.offset_us = line_offset + int64_t(drift_ppm * double(t - line_start) / 1e6) +
                          (t / minute_us) % 5 * 300;
        check.uncertainty_us = 2000;
        check.box_mode = QStringLiteral("gps");
        check.box_interval = 60;
        put(check);
        // With repeat_days at 0 this never holds, since t stays below now. With 6 it adds 60 reads
        // to each minute, 518,400 over six days.
        if (t >= now - repeat_days * day_us)
            for (int s = 0; s < 60; ++s) {
                HistoryRow read = row_of(identity, history_kind::read, t + 2 + s * 1'000'000);
                read.program = QStringLiteral("sorvane-setup");
                read.box_date = QStringLiteral("2026-12-21");
                read.box_time = QStringLiteral("12:00:00");
                read.box_mode = QStringLiteral("gps");
                read.box_interval = 60;
                put(read);
            }
    }
    // The remainder that never filled a batch. Without this the newest rows would be missing from
    // the history.
    rows += store.append_all(batch) ? int64_t(batch.size()) : 0;
    history_upkeep::Done done;
    // One pass may leave work over, so this repeats until a pass reports both that it has caught
    // up and that it freed no more pages.
    do
        store.upkeep(now, &done);
    while (!done.caught_up || done.pages_freed > 0);
    if (!store.problem().isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(store.problem()));
    return rows;
}

// The child: the History window alone over a span of a box's history.
int open_history_window(const QString &path, const QString &identity, int span) {
    HistoryWindow window(path);
    window.span_choice()->setCurrentIndex(span);
    // Attached after the span is chosen, so that only what show_box() sets off can end the timing.
    // The wait below notices only signals emitted while it runs, so span_shown has to arrive
    // through the event loop.
    QSignalSpy shown(&window, &HistoryWindow::span_shown);
    StallProbe stall;
    QElapsedTimer timer;
    timer.start();
    window.show();
    window.show_box(identity, identity);
    if (!shown.wait(120000))
        return 1;
    // Taken before the pauses that follow, which count towards the longest stall but not towards
    // the opening time.
    const double open_ms = double(timer.nsecsElapsed()) / 1e6;
    QTest::qWait(1000); // laid out and painted
    for (int i = 0; i < 10; ++i) {
        window.table()->scrollToBottom();
        QTest::qWait(100);
    }
    // Stopped here so that the second window, whose closing is timed separately, adds nothing to
    // the stall figure.
    stall.stop();
    // Closed while it reads everything: the read stops, the window goes at once.
    auto *closing = new HistoryWindow(path);
    closing->show_box(identity, identity);
    closing->span_choice()->setCurrentIndex(int(history_span_choices().size()) - 1);
    // Lets the event loop run briefly so the read can get under way. The timer restarts after it
    // and so measures the destructor alone.
    QTest::qWait(50);
    timer.restart();
    delete closing;
    const double close_ms = double(timer.nsecsElapsed()) / 1e6;
    // The peak is read last and so covers both windows, not just the one shown.
    std::printf("open_ms=%.0f stall_ms=%lld table_rows=%d marks=%zu peak_mb=%.0f "
                "closed_while_reading_ms=%.0f\n",
                open_ms, static_cast<long long>(stall.longest_ms()), window.model()->rowCount(),
                window.picture().marks.size(), peak_mb(), close_ms);
    return 0;
}

// The child: the main window with that history: a Read, a Check, History.
int use_main_window(const QString &path, const QString &dir) {
    BoxSimulator box;
    const QString link = dir + QStringLiteral("/COM1");
    if (!box.start(link.toStdString()))
        return 1;
    QFile ini(dir + QStringLiteral("/sorvane-setup.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[Comport]\n1=COM1\n[Devices]\nCOM1=%1\n").arg(link).toUtf8());
    ini.close();
    AppEnvironment env = default_environment();
    env.settings_path = ini.fileName();
    env.history_path = path;
    // A message box would wait for someone to dismiss it, so messages are swallowed here.
    env.show_message = [](const QString &, const QString &) {};
    TForm1 window(env);
    window.show();
    StallProbe stall;
    // Only the Check decides whether this run counts as failed. The waits for the Read and for the
    // History window just go on when their time is up.
    QSignalSpy read(&window, &TForm1::read_finished);
    window.BitBtn4Click();
    read.wait(5000);
    QSignalSpy checked(&window, &TForm1::check_recorded);
    QElapsedTimer timer;
    timer.start();
    window.BitBtnCheckClick();
    if (!checked.wait(120000))
        return 1;
    const double check_ms = double(timer.nsecsElapsed()) / 1e6;
    QSignalSpy shown(&window, &TForm1::history_shown);
    window.BitBtnHistoryClick();
    shown.wait(120000);
    QTest::qWait(1000);
    stall.stop();
    std::printf("check_ms=%.0f stall_ms=%lld peak_mb=%.0f\n", check_ms,
                static_cast<long long>(stall.longest_ms()), peak_mb());
    return 0;
}

// Starts this same program again, so that each peak belongs to one case and not to the building of
// the histories. A child that could not start still has exit code 0, which is why empty output
// also counts as failed.
QString run_child(const QStringList &arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(600000);
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    return child.exitCode() == 0 && !out.isEmpty() ? out : QStringLiteral("failed");
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The counts include the program's own name. Arguments that fit neither child form fall
    // through to the full benchmark.
    if (args.size() == 5 && args[1] == QLatin1String("--history-window"))
        return open_history_window(args[2], args[3], args[4].toInt());
    if (args.size() == 4 && args[1] == QLatin1String("--main-window"))
        return use_main_window(args[2], args[3]);
    // The histories live in memory (tmpfs), so building them costs no disk syncs.
    QTemporaryDir dir(QStringLiteral("/dev/shm/bench-history-window-XXXXXX"));
    if (!dir.isValid())
        return 1;
    // The identity the histories are made under is the path where use_main_window() later puts its
    // simulated box, so the main window finds the year as that box's own.
    const QString box = dir.filePath(QStringLiteral("COM1"));
    const QString year = dir.filePath(QStringLiteral("year.sqlite"));
    const QString repeat = dir.filePath(QStringLiteral("repeat.sqlite"));
    QElapsedTimer timer;
    timer.start();
    const int64_t year_rows = build_history(year, box, 365, 0);
    std::printf("built a year of minutely checks: %lld rows in %.0f s, %lld kept once folded\n",
                static_cast<long long>(year_rows), double(timer.elapsed()) / 1000,
                static_cast<long long>(HistoryStore(year).count().value_or(-1)));
    timer.restart();
    const int64_t repeat_rows = build_history(repeat, box, 6, 6);
    std::printf("built 6 days of checks and of Repeat reads: %lld rows in %.0f s\n",
                static_cast<long long>(repeat_rows), double(timer.elapsed()) / 1000);
    std::printf("\nHistory window (goals: open < 1000 ms, stall < 100 ms, peak < 150 MB)\n");
    // The span is an index into the window's list of choices, so these numbers must follow any
    // change to the order of that list.
    const struct {
        const char *what;
        QString path;
        int span;
    } cases[] = {
        {"a year of minutely checks, last 7 days shown", year, 1},
        {"a year of minutely checks, last 30 days shown", year, 2},
        {"a year of minutely checks, everything shown", year, 5},
        {"over 500,000 rows, Repeat every second, 7 days", repeat, 1},
    };
    for (const auto &c : cases)
        std::printf("  %-48s %s\n", c.what,
                    qPrintable(run_child({QStringLiteral("--history-window"), c.path, box,
                                          QString::number(c.span)})));
    // Runs after the History window cases because its Check is recorded in the year's file, which
    // those cases should read as it was built.
    std::printf("\nMain window with a year of minutely checks: a Read, a Check, History "
                "(goal: peak < 100 MB)\n  %s\n",
                qPrintable(run_child({QStringLiteral("--main-window"), year, dir.path()})));
    return 0;
}
