/*
 * Splits minutes into hours and a remainder: 135 gives 2 and 15.
 */
#include "interval_text.h"

#include "language/text_context.h"

QString interval_text(int minutes) {
    return ClockText::tr("%1 Hours  & %2 Minutes").arg(minutes / 60).arg(minutes % 60);
}
