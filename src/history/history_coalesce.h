#pragma once

#include "history_row.h"

#include <QSqlDatabase>

// Repeat reads the box every second: reads that say the same thing as the
// box's last row, one after the other, become that one row with a count and
// its first and last time.
namespace history_coalesce {

// Reads within this of the last one are of the same run.
constexpr int64_t longest_gap_us = 10'000'000;

// The box's clock, as a read saw it, may move by this much against the PC's
// between reads and still say the same: its time comes in whole seconds.
constexpr int64_t clock_leeway_us = 1'500'000;

// Whether a read says the same as an earlier one (of the same box), and
// follows it closely enough to join it.
bool same_reading(const HistoryRow &earlier, const HistoryRow &read);

// Joins the read to the box's last row when it says the same (joined; the
// read then carries that row's id, count and first time). False on an error.
bool join_last(QSqlDatabase &db, int64_t box, HistoryRow &read, bool &joined, QString &why);

} // namespace history_coalesce
