#include "stop_signal.h"

#include <csignal>

namespace {

std::atomic<int> watches{0};
std::atomic<int> received{0};
std::atomic<bool> stop_requested{false};
// Only lock-free atomics may be touched in a signal handler.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void end_by(int signal_number) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

extern "C" void on_stop_signal(int signal_number) {
    if (watches.load() == 0)
        return end_by(signal_number);
    received.store(signal_number);
    stop_requested.store(true);
}

// Once, for the life of the process: outside a watch the handler ends the
// process as the default action would. A signal the process was started
// ignoring (SIGINT of a job in the background) stays ignored.
void install_handlers() {
    static const bool installed = [] {
        for (const int signal_number : {SIGTERM, SIGINT})
            if (std::signal(signal_number, on_stop_signal) == SIG_IGN)
                std::signal(signal_number, SIG_IGN);
        return true;
    }();
    (void)installed;
}

} // namespace

StopSignalWatch::StopSignalWatch() {
    watches.fetch_add(1);
    install_handlers();
}

StopSignalWatch::~StopSignalWatch() {
    if (watches.fetch_sub(1) == 1 && stop_requested.load())
        end_by(received.load());
}

const std::atomic<bool> *StopSignalWatch::flag() {
    return &stop_requested;
}

bool StopSignalWatch::requested() {
    return stop_requested.load();
}

QString StopSignalWatch::signal_name() {
    switch (received.load()) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QString();
    }
}
