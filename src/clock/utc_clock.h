#pragma once

#include <QtGlobal>
#include <cstdint>
#include <functional>

// The PC clock as milliseconds of UTC since 1970; replaceable so tests can
// put the program at any instant.
using UtcClock = std::function<qint64()>;

qint64 system_utc_msecs();

// The PC clock in microseconds of UTC since 1970, for timing frames.
int64_t system_utc_usecs();
