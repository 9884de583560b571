/*
 * Runs sorvanectl inside the test process and keeps its exit code and both output streams as
 * strings; it also builds the PC clock states that such a run is given through its environment.
 */
#pragma once

#include "sorvanectl.h"

#include <QString>
#include <QStringList>

// One in-process run of sorvanectl with what it printed.
struct CliRun {
    int code = -1;
    QString out, err;
};

inline CliRun run_cli(const QStringList &args, const CliEnvironment &env) {
    CliRun run;
    QTextStream out(&run.out), err(&run.err);
    run.code = run_sorvanectl(args, env, out, err);
    // QTextStream buffers, so text could still be missing from the strings without these flushes.
    out.flush();
    err.flush();
    return run;
}

inline PcClockState clock_state_of(PcClockState::Sync sync, int64_t max_error_us = 12'000) {
    PcClockState state;
    state.sync = sync;
    state.max_error_us = max_error_us;
    state.est_error_us = max_error_us / 4;
    state.reason = sync == PcClockState::Sync::Unknown ? QStringLiteral("not told") : QString();
    return state;
}
