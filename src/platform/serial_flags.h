#pragma once
// The serial driver's flags of an open terminal, where the platform has them:
// Linux's TIOCGSERIAL / TIOCSSERIAL. Windows keeps an adapter's latency in
// its driver's settings and has no such call.

#include <functional>

// TIOCGSERIAL / TIOCSSERIAL on a descriptor, reduced to the flags: get fills
// flags, set takes them; each returns 0, or -1 with errno set. Tests replace it.
struct SerialFlagsCall {
    std::function<int(int fd, int &flags)> get;
    std::function<int(int fd, int flags)> set;
};
SerialFlagsCall system_serial_flags();

// The flag that lowers a USB adapter's latency (ASYNC_LOW_LATENCY), or 0
// where there is none.
int low_latency_flag();
