#pragma once

#include "clock/pc_clock_state.h"
#include "history_row.h"
#include "platform/user.h"
#include "protocol/box_exchange.h"
#include "protocol/box_offset.h"

#include <QLocale>

// A row for an exchange that begins now: who, where, which box, and the PC
// clock's state. The box's identity is its adapter's by-id name where there
// is one, else the device.
HistoryRow exchange_row(const QString &program, const QString &kind, const QString &port,
                        const QString &device, const PcClockState &clock, const QString &by_id_dir);

// What the box said, and the outcome that follows from its replies.
void note_box_said(HistoryRow &row, const BoxSaid &said);

// What a check of the box's clock found: its outcome, the box's mode and
// interval, and the offset with its uncertainty (to the whole millisecond, as
// the check states it) when the replies agreed on one.
void note_clock_check(HistoryRow &row, const ClockCheck &check);

// A port that would not open.
void note_not_opened(HistoryRow &row, const QString &reason);

// "2026-12-21 00:12:05 UTC, gps, 60 min"
QString written_text(int64_t named_us, const QString &mode, int interval);

// A row's columns as both programs show them: "2026-12-21 12:00:05 gps 60 min",
// the write with ": confirmed" or ": not taken", and "+12.3 ±2.0 ms" (in the
// figures of the locale given: a window shows "+12,3 ±2,0 ms" in German).
QString box_said_text(const HistoryRow &row);
QString written_and_confirmed_text(const HistoryRow &row);
QString offset_and_uncertainty_text(const HistoryRow &row, const QLocale &locale = QLocale::c());
