/*
 * Cuts microseconds to whole seconds, raises negative spans to zero and picks the largest unit
 * that fits: 7500 s gives "2 h 5 min".
 */
#include "duration_text.h"

#include "language/text_context.h"

#include <algorithm>

QString duration_text(int64_t us) {
    const int64_t s = std::max<int64_t>(us / 1'000'000, 0);
    if (s >= 86400)
        return ClockText::tr("%1 d %2 h").arg(s / 86400).arg(s % 86400 / 3600);
    if (s >= 3600)
        return ClockText::tr("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60);
    if (s >= 60)
        return ClockText::tr("%1 min").arg(s / 60);
    return ClockText::tr("%1 s").arg(s);
}
