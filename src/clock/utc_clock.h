#pragma once

#include <QtGlobal>
#include <functional>

// The PC clock as milliseconds of UTC since 1970; replaceable so tests can
// put the program at any instant.
using UtcClock = std::function<qint64()>;

qint64 system_utc_msecs();
