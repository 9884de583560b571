#include "interval_text.h"

QString interval_text(int minutes) {
    return QStringLiteral("%1 Hours  & %2 Minutes").arg(minutes / 60).arg(minutes % 60);
}

int corrected_interval(int minutes) {
    if (minutes == 0)
        return 1;
    if (minutes > 1440)
        return 1440;
    return minutes;
}
