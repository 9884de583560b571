#include "utc_clock.h"

#include <QDateTime>

qint64 system_utc_msecs() {
    return QDateTime::currentMSecsSinceEpoch();
}
