/*
 * Reads the system's wall clock, so both values jump when that clock is set.
 */
#include "utc_clock.h"

#include <QDateTime>
#include <chrono>

qint64 system_utc_msecs() {
    return QDateTime::currentMSecsSinceEpoch();
}

int64_t system_utc_usecs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
