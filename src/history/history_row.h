#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// One exchange with a box, as the history keeps it.
struct HistoryRow {
    int64_t id = 0;     // given by the store
    int64_t utc_us = 0; // when the exchange began, UTC microseconds
    QString program;    // "sorvane-setup" or "sorvanectl"
    QString user;
    QString port;     // as the window lists it: COM3
    QString device;   // /dev/ttyUSB0
    QString identity; // the adapter's by-id name, else the device
    QString kind;     // read, write, check
    QString outcome;  // answered, no reply, broken reply, did not open
    QString reason;   // why, for an outcome other than answered
    // What the box said; empty where it said nothing.
    QString box_date, box_time, box_mode;
    std::optional<int> box_interval;
    QString written; // what a write sent: "2026-12-21 00:12:05 UTC, gps, 60 min"
    std::optional<bool> confirmed;
    // A check: the box's offset from the PC clock and its uncertainty.
    std::optional<int64_t> offset_us, uncertainty_us;
    // Set on a check whose offset left the drift line: the jump.
    std::optional<int64_t> step_us;
    QString pc_clock; // synchronised, not synchronised, unknown
    std::optional<int64_t> pc_max_error_us;
    // A write: what made it (history_made_by), and the box's offset just
    // before and just after it where that was measured.
    QString made_by;
    std::optional<int64_t> offset_before_us, offset_after_us;
    // A row that stands for several: Repeat's reads that said the same
    // thing, or an hour of checks folded into one. utc_us is the first of
    // them, last_utc_us the last; count is 1 for a row of its own.
    int64_t count = 1;
    std::optional<int64_t> last_utc_us;
    // Folded checks: offset_us is their mean, uncertainty_us the widest, and
    // these the lowest and highest offset and the checks that failed.
    std::optional<int64_t> offset_min_us, offset_max_us;
    std::optional<int64_t> failures;
    // Not kept: a read of Repeat's, which joins the box's last row when that
    // is a read by the same program that said the same, moments before.
    bool joins_a_run = false;
};

namespace history_kind {
inline const QString read = QStringLiteral("read");
inline const QString write = QStringLiteral("write");
inline const QString check = QStringLiteral("check");
} // namespace history_kind

namespace history_made_by {
inline const QString window = QStringLiteral("window");
inline const QString write = QStringLiteral("write"); // sorvanectl write
inline const QString keep = QStringLiteral("keep");   // sorvanectl keep
} // namespace history_made_by

namespace history_outcome {
inline const QString answered = QStringLiteral("answered");
inline const QString no_reply = QStringLiteral("no reply");
inline const QString broken_reply = QStringLiteral("broken reply");
inline const QString did_not_open = QStringLiteral("did not open");
} // namespace history_outcome
