#pragma once

// SIGTERM and SIGINT during a check: systemd stops a check so when keep of
// the same port starts, a person with Ctrl-C. Killed at once, the check would
// leave the port held (its exclusive hold, its lock file). While a
// StopSignalWatch lives, either signal only raises a flag that ends the
// exchange with the box early; the check then closes the port, records
// nothing, and the process ends by that same signal once the last watch is
// gone, so whoever started it sees it stopped, as before. A signal that comes
// while the history row or the textfile is written waits until both are
// done. Outside a watch both signals act as they always do.
#include <QString>
#include <atomic>

class StopSignalWatch {
public:
    StopSignalWatch();
    // The last watch to go ends the process by a signal that came meanwhile.
    ~StopSignalWatch();
    StopSignalWatch(const StopSignalWatch &) = delete;
    StopSignalWatch &operator=(const StopSignalWatch &) = delete;

    // The flag an exchange watches to end early.
    static const std::atomic<bool> *flag();
    static bool requested();
    // "SIGTERM" or "SIGINT"; empty while neither came.
    static QString signal_name();
};
