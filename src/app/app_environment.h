#pragma once

#include "clock/utc_clock.h"

#include <QLocale>
#include <QString>
#include <functional>

// What the window takes from outside: where its settings file is, the PC
// clock, the regional settings, and how it shows a message. Tests replace them.
struct AppEnvironment {
    QString settings_path;
    UtcClock clock = system_utc_msecs;
    QLocale locale = QLocale::system();
    // Shows text in a modal message box, detail behind its details button.
    std::function<void(const QString &text, const QString &detail)> show_message;
};

AppEnvironment default_environment();
