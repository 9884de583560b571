/*
 * Folds a repeated read into the box's newest row instead of storing it again. join_last() fetches
 * that row, same_reading() compares the two, and on a match an UPDATE raises the count and moves
 * the last time. When it returns true with joined false, nothing was stored and the row is still
 * the caller's to insert.
 */
#include "history_coalesce.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace history_coalesce {

namespace {

// The box's clock minus the PC's when the read began, or nothing when the
// box gave no time.
std::optional<int64_t> box_clock_offset_us(const HistoryRow &row) {
    if (row.box_date.isEmpty() || row.box_time.isEmpty())
        return std::nullopt;
    QDateTime said = QDateTime::fromString(row.box_date + u' ' + row.box_time,
                                           QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!said.isValid())
        return std::nullopt;
    // fromString() gives local time; this keeps the digits but calls them UTC, so the PC's time
    // zone stays out of the offset.
    said.setTimeSpec(Qt::UTC);
    return said.toMSecsSinceEpoch() * 1000 - row.utc_us;
}

} // namespace

bool same_reading(const HistoryRow &earlier, const HistoryRow &read) {
    if (earlier.kind != history_kind::read || read.kind != history_kind::read)
        return false;
    // Measured from the run's latest read, so a run may last for hours; a read from before that
    // end is refused.
    const int64_t gap = read.utc_us - earlier.last_utc_us.value_or(earlier.utc_us);
    if (gap < 0 || gap > longest_gap_us)
        return false;
    if (earlier.program != read.program || earlier.user != read.user || earlier.port != read.port ||
        earlier.device != read.device || earlier.outcome != read.outcome ||
        earlier.reason != read.reason || earlier.box_mode != read.box_mode ||
        earlier.box_interval != read.box_interval || earlier.pc_clock != read.pc_clock)
        return false;
    // A joined row keeps the box time and utc_us of its first read, so slow drift adds up against
    // the run's start and ends the run past the leeway. A box saying 12:00:05 at 12:00:04.3 and
    // again at 12:00:05.4 gives +0.7 s and -0.4 s: 1.1 s apart, still the same.
    const std::optional<int64_t> was = box_clock_offset_us(earlier), is = box_clock_offset_us(read);
    if (was.has_value() != is.has_value())
        return false;
    return !was || std::llabs(*was - *is) <= clock_leeway_us;
}

bool join_last(QSqlDatabase &db, int64_t box, HistoryRow &read, bool &joined, QString &why) {
    joined = false;
    QSqlQuery q(db);
    // Not filtered by kind: a write or check made since is then the newest row and ends the run.
    q.prepare(QStringLiteral(
        "SELECT id, utc_us, last_utc_us, count, program, user, port, device, kind, outcome, "
        "reason, box_date, box_time, box_mode, box_interval, pc_clock FROM exchanges WHERE box = "
        "? ORDER BY utc_us DESC, id DESC LIMIT 1"));
    q.addBindValue(QVariant::fromValue(box));
    if (!q.exec()) {
        why = q.lastError().text();
        return false;
    }
    // No row and no error means the box has no history yet: success, with joined left false.
    if (!q.next())
        return !q.lastError().isValid() || (why = q.lastError().text(), false);
    HistoryRow last;
    int i = 0;
    last.id = q.value(i++).toLongLong();
    last.utc_us = q.value(i++).toLongLong();
    if (const QVariant v = q.value(i++); !v.isNull())
        last.last_utc_us = v.toLongLong();
    last.count = q.value(i++).toLongLong();
    for (QString *text :
         {&last.program, &last.user, &last.port, &last.device, &last.kind, &last.outcome,
          &last.reason, &last.box_date, &last.box_time, &last.box_mode})
        *text = q.value(i++).isNull() ? QString() : q.value(i - 1).toString();
    if (const QVariant v = q.value(i++); !v.isNull())
        last.box_interval = v.toInt();
    last.pc_clock = q.value(i).isNull() ? QString() : q.value(i).toString();
    if (!same_reading(last, read))
        return true;
    const int64_t count = last.count + std::max<int64_t>(read.count, 1);
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE exchanges SET count = ?, last_utc_us = ? WHERE id = ?"));
    update.addBindValue(QVariant::fromValue(count));
    update.addBindValue(QVariant::fromValue(read.last_utc_us.value_or(read.utc_us)));
    update.addBindValue(QVariant::fromValue(last.id));
    if (!update.exec()) {
        why = update.lastError().text();
        return false;
    }
    // Must come before utc_us is overwritten below, since that is the fallback for the last time.
    read.last_utc_us = read.last_utc_us.value_or(read.utc_us);
    read.id = last.id;
    read.count = count;
    read.utc_us = last.utc_us;
    joined = true;
    return true;
}

} // namespace history_coalesce
