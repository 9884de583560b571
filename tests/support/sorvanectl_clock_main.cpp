// sorvanectl as installed, but over a PC clock in a chosen state: the first
// argument is "synchronised" (maximum error 12 ms), "unsynchronised" or
// "unknown" (its state cannot be read, as in a container), the rest is
// sorvanectl's command line. For tests that need what sorvanectl
// writes on a PC whose clock a time server keeps, which a build machine's
// is not.
#include "sorvanectl.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorvanectl"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const bool synchronised = arguments.value(0) == QLatin1String("synchronised");
    const bool unknown = arguments.value(0) == QLatin1String("unknown");
    if (!synchronised && !unknown && arguments.value(0) != QLatin1String("unsynchronised"))
        return 64;
    arguments.removeFirst();
    CliEnvironment env = default_cli_environment();
    env.clock_state = [synchronised, unknown] {
        PcClockState state;
        if (unknown) {
            state.reason = QStringLiteral("adjtimex: Operation not permitted");
            return state;
        }
        state.sync =
            synchronised ? PcClockState::Sync::Synchronised : PcClockState::Sync::NotSynchronised;
        state.max_error_us = synchronised ? 12'000 : 16'000'000;
        state.est_error_us = synchronised ? 3'000 : 16'000'000;
        return state;
    };
    QTextStream out(stdout), err(stderr);
    const int code = run_sorvanectl(arguments, env, out, err);
    out.flush();
    err.flush();
    return code;
}
