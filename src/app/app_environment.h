#pragma once

#include "clock/pc_clock_state.h"
#include "clock/utc_clock.h"
#include "serial/stable_name.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>

// What the window takes from outside: where its settings file is, the PC
// clock, the regional settings, and how it shows a message. Tests replace them.
struct AppEnvironment {
    QString settings_path;
    QString history_path; // the history of exchanges; empty: the default place
    UtcClock clock = system_utc_msecs;
    QLocale locale = QLocale::system();
    // Shows text in a modal message box, detail behind its details button.
    std::function<void(const QString &text, const QString &detail)> show_message;
    // Asks a question with Yes and No; true for Yes.
    std::function<bool(const QString &question)> ask;
    // Whether the PC clock is kept right by a time server.
    ClockStateSource clock_state = system_clock_state;
    // Folders whose change means a serial device came or went.
    QStringList device_folders{QStringLiteral("/dev"), serial_by_id_dir};
    QString by_id_dir = serial_by_id_dir;
};

AppEnvironment default_environment();
