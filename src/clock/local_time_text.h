#pragma once

#include <QString>
#include <cstdint>

// A moment as local time with the zone it is in, so that nobody takes it for
// UTC: "2026-12-21 06:07:46 CET".
QString local_time_with_zone(int64_t utc_us);

// The local zone over a span: "CET", or "CET/CEST" when it changes within it.
QString local_zone_name(int64_t from_us, int64_t to_us);
