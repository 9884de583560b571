#pragma once

#include <QString>

// "h Hours  & m Minutes" for an interval of minutes, without leading zeros.
QString interval_text(int minutes);
