#pragma once

#include "clock/pc_clock_state.h"
#include "clock/utc_clock.h"
#include "protocol/line_timing.h"
#include "serial/stable_name.h"

#include <QStringList>
#include <QTextStream>
#include <functional>

// Exit codes of sorvanectl. check follows the monitoring-plugin convention;
// the other commands use done, no_reply, no_port and usage.
namespace exit_code {
constexpr int done = 0;
constexpr int no_reply = 1; // also: nothing written
constexpr int no_port = 2;
constexpr int usage = 64;
constexpr int check_ok = 0, check_warning = 1, check_critical = 2, check_unknown = 3;
} // namespace exit_code

// What sorvanectl takes from outside; tests replace it.
struct CliEnvironment {
    QString settings_path; // the window's settings file, unless --settings
    QString history_path;  // the history, unless --history; empty: the default place
    QString by_id_dir = serial_by_id_dir;
    UtcClock clock = system_utc_msecs;
    ClockStateSource clock_state = system_clock_state;
    // The wire time of the line behind a device (a simulated box on a
    // pseudo-terminal may stand for a real line).
    std::function<LineTiming(const QString &device)> line_timing = [](const QString &device) {
        return line_timing_of_device(device);
    };
};

CliEnvironment default_cli_environment();

// Runs one command line (without the program name); returns the exit code.
int run_sorvanectl(const QStringList &arguments, const CliEnvironment &env, QTextStream &out,
                   QTextStream &err);
