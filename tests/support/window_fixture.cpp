/*
 * Builds the main window over a temporary settings file and simulated boxes, and drives its Read
 * and Write to their end. The order matters: add_box only remembers a box, write_settings puts the
 * remembered boxes into the file, and make_window hands that file's path to the window. What the
 * window asks or shows lands in the fixture's lists.
 */
#include "window_fixture.h"

#include "clock/date_order.h"
#include "globals.h"
#include "protocol/box_exchange.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

void reset_program_globals() {
    com_port.clear();
    cur_year = cur_month = cur_day = 0;
    help_shown = false;
    utc_now = QDateTime();
    device_map.clear();
    date_mode = 0;
    read_timeout = 0;
    rx_buf.fill(0);
}

WindowFixture::WindowFixture()
    : settings_path(dir.filePath(QStringLiteral("sorvane-setup.ini"))),
      history_path(dir.filePath(QStringLiteral("history.sqlite"))) {
    // The globals outlive a window, so values left by an earlier test would otherwise leak into
    // this one.
    reset_program_globals();
    write_settings();
}

WindowFixture::~WindowFixture() = default;

BoxSimulator &WindowFixture::add_box(const QString &com_name) {
    auto box = std::make_unique<BoxSimulator>();
    if (!box->start(box_link(com_name).toStdString()))
        qFatal("box simulator: %s", box->error().c_str());
    BoxSimulator &ref = *box;
    boxes_[com_name] = std::move(box);
    return ref;
}

QString WindowFixture::box_link(const QString &com_name) const {
    return dir.filePath(QStringLiteral("box-") + com_name);
}

void WindowFixture::write_settings(const QString &chosen_port, const QString &extra) {
    QString text;
    // Null and empty differ here: a null port leaves the section out, an empty one writes the
    // entry with no value.
    if (!chosen_port.isNull())
        text += QStringLiteral("[Comport]\n1=%1\n\n").arg(chosen_port);
    text += QStringLiteral("[Devices]\n");
    for (int n = 1; n <= 21; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        const bool present = boxes_.count(name) > 0;
        text += QStringLiteral("%1=%2\n").arg(name, present ? box_link(name)
                                                            : dir.filePath("missing-" + name));
    }
    // The extra text follows the device entries, so it belongs to that section unless it opens one
    // of its own.
    text += extra;
    QFile file(settings_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the test settings");
    file.write(text.toUtf8());
}

std::unique_ptr<TForm1> WindowFixture::make_window() {
    AppEnvironment env;
    env.settings_path = settings_path;
    env.history_path = history_path;
    env.locale = locale;
    // The callbacks read the fixture's members when called, so a test can change the clock or the
    // answer after the window exists. The fixture must outlive the window.
    env.clock = [this] { return clock(); };
    env.clock_state = [this] { return clock_state; };
    env.ask = [this](const QString &question) {
        questions << question;
        return answer;
    };
    // Only the folders of the mapped devices are watched, not the machine's /dev.
    env.device_folders.clear();
    env.by_id_dir = dir.filePath(QStringLiteral("by-id"));
    env.show_message = [this](const QString &text, const QString &detail) {
        messages << text;
        details << detail;
        if (during_message)
            during_message();
    };
    return std::make_unique<TForm1>(env);
}

PcClockState WindowFixture::synchronised_clock() {
    PcClockState state;
    state.sync = PcClockState::Sync::Synchronised;
    state.max_error_us = 12'000;
    state.est_error_us = 3'000;
    return state;
}

QString WindowFixture::settings_text() const {
    QFile file(settings_path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

namespace {
template <typename Signal>
bool run_and_wait(TForm1 &form, Signal signal, void (TForm1::*click)(), int wait_ms) {
    // The spy is set up before the click, and its record is looked at before waiting: a signal
    // sent during the click itself would be missed by wait(), which counts only new ones.
    QSignalSpy spy(&form, signal);
    (form.*click)();
    return !spy.isEmpty() || spy.wait(wait_ms);
}
} // namespace

bool WindowFixture::read_and_wait(TForm1 &form, int wait_ms) {
    return run_and_wait(form, &TForm1::read_finished, &TForm1::BitBtn4Click, wait_ms);
}

bool WindowFixture::write_and_wait(TForm1 &form, int wait_ms) {
    return run_and_wait(form, &TForm1::write_finished, &TForm1::BitBtn5Click, wait_ms);
}
