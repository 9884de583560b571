/*
 * Splits the minutes by 60: 135 gives "2 Hours  & 15 Minutes".
 */
#include "interval_text.h"

QString interval_text(int minutes) {
    return QStringLiteral("%1 Hours  & %2 Minutes").arg(minutes / 60).arg(minutes % 60);
}
