#pragma once

#include <QString>

// "h Hours  & m Minutes" for an interval of minutes, without leading zeros.
QString interval_text(int minutes);

// The interval field's correction: 0 becomes 1, above 1440 becomes 1440.
int corrected_interval(int minutes);
