#pragma once

#include <QString>
#include <cstdint>

// A span of time in its two largest units, whole and rounded down: "3 d 4 h",
// "2 h 5 min", "12 min", "40 s". A negative span is "0 s".
QString duration_text(int64_t us);
