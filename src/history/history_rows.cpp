/*
 * Builds history rows from exchanges and turns stored rows back into text. exchange_row() comes
 * first and assumes an answer; a note function then overwrites outcome and reason with what
 * happened. The text functions at the end only read a row, and leave out what it does not hold.
 */
#include "history_rows.h"

#include "clock/clock_text.h"
#include "clock/utc_clock.h"
#include "serial/stable_name.h"

#include <QCoreApplication>
#include <QDateTime>

HistoryRow exchange_row(const QString &program, const QString &kind, const QString &port,
                        const QString &device, const PcClockState &clock,
                        const QString &by_id_dir) {
    HistoryRow row;
    row.utc_us = system_utc_usecs();
    row.program = program;
    row.user = current_user_name();
    row.port = port;
    row.device = device;
    const QString stable = stable_device_name(device, by_id_dir);
    // Without a by-id name the identity is the device path, so such a box is told apart by its
    // port alone.
    row.identity = stable.isEmpty() ? device : stable;
    row.kind = kind;
    // A write made by hand; sorvanectl keep names itself instead.
    if (kind == history_kind::write)
        row.made_by = program == QLatin1String("sorvane-setup") ? history_made_by::window
                                                                : history_made_by::write;
    row.outcome = history_outcome::answered;
    row.pc_clock = clock.synchronised() ? QStringLiteral("synchronised")
                   : clock.sync == PcClockState::Sync::NotSynchronised
                       ? QStringLiteral("not synchronised")
                       : QStringLiteral("unknown");
    if (clock.known())
        row.pc_max_error_us = clock.max_error_us;
    return row;
}

void note_box_said(HistoryRow &row, const BoxSaid &said) {
    // Without a time the date and time stay empty, which the joining of repeated reads takes as no
    // clock to compare. The fraction of a second is dropped.
    if (said.utc_us) {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(*said.utc_us / 1000, Qt::UTC);
        row.box_date = utc.toString(QStringLiteral("yyyy-MM-dd"));
        row.box_time = utc.toString(QStringLiteral("HH:mm:ss"));
    }
    row.box_mode = said.mode;
    row.box_interval = said.interval;
    // Kept in English, as the history keeps every text; a window shows them
    // translated.
    QStringList why;
    if (said.time_reply == ReplyKind::Broken)
        why << QLatin1String(QT_TRANSLATE_NOOP("History", "broken reply to the time query"));
    else if (said.time_reply == ReplyKind::None)
        why << QLatin1String(QT_TRANSLATE_NOOP("History", "no reply to the time query"));
    if (said.param_reply == ReplyKind::Broken)
        why << QLatin1String(QT_TRANSLATE_NOOP("History", "broken reply to the parameter query"));
    else if (said.param_reply == ReplyKind::None)
        why << QLatin1String(QT_TRANSLATE_NOOP("History", "no reply to the parameter query"));
    const bool broken =
        said.time_reply == ReplyKind::Broken || said.param_reply == ReplyKind::Broken;
    // One failed query is enough to lose "answered", though what the other returned is kept.
    // Broken outranks missing: a broken time reply with no parameter reply gives "broken reply",
    // and the reason names both.
    row.outcome = why.isEmpty() ? history_outcome::answered
                  : broken      ? history_outcome::broken_reply
                                : history_outcome::no_reply;
    row.reason = why.join(QStringLiteral(", "));
}

void note_clock_check(HistoryRow &row, const ClockCheck &check) {
    const OffsetMeasurement &m = check.last;
    // Stored before the early returns below, so a failed check still keeps the mode and interval
    // it read.
    if (m.parameters_read) {
        row.box_mode = box_mode_name(m.parameters);
        row.box_interval = box_interval(m.parameters);
    }
    if (const QString fault = clock_check_fault(check); !fault.isEmpty()) {
        // A fault other than silence leaves the outcome as exchange_row() set it; the reason and
        // the absent offset then mark the check as failed.
        row.outcome = check.stopped_answering ? history_outcome::no_reply : row.outcome;
        row.reason = fault;
        return;
    }
    if (!m.measured) {
        const bool broken = m.broken_replies > 0;
        row.outcome = broken ? history_outcome::broken_reply : history_outcome::no_reply;
        row.reason =
            QLatin1String(broken ? QT_TRANSLATE_NOOP("History", "broken reply to the time query")
                                 : QT_TRANSLATE_NOOP("History", "no reply from the box"));
        return;
    }
    // The time was measured, so a parameter failure does not return and the offset is still
    // stored. A broken reply changes the outcome; a missing one just leaves a reason.
    if (m.parameters_reply == ReplyKind::Broken) {
        row.outcome = history_outcome::broken_reply;
        row.reason =
            QLatin1String(QT_TRANSLATE_NOOP("History", "broken reply to the parameter query"));
    } else if (!m.parameters_read) {
        row.reason = QLatin1String(QT_TRANSLATE_NOOP("History", "no reply to the parameter query"));
    }
    // Replaces a parameter reason set just above, and returns without an offset because the
    // replies did not agree on one.
    if (check.moved) {
        row.reason =
            QLatin1String(QT_TRANSLATE_NOOP("History", "the box's clock moved during the check"));
        return;
    }
    row.offset_us = m.offset_us;
    // Rounded up to whole milliseconds so the stated uncertainty is not too small: 1200 becomes
    // 2000, while 2000 stays 2000.
    row.uncertainty_us = (m.uncertainty_us + 999) / 1000 * 1000;
}

void note_not_opened(HistoryRow &row, const QString &reason) {
    row.outcome = history_outcome::did_not_open;
    row.reason = reason;
}

QString written_text(int64_t named_us, const QString &mode, int interval) {
    return QStringLiteral("%1 UTC, %2, %3 min")
        .arg(QDateTime::fromMSecsSinceEpoch(named_us / 1000, Qt::UTC)
                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             mode)
        .arg(interval);
}

QString box_said_text(const HistoryRow &row) {
    QStringList parts{row.box_date, row.box_time, row.box_mode};
    if (row.box_interval)
        parts << QStringLiteral("%1 min").arg(*row.box_interval);
    // In Qt a null string equals an empty one, so this drops both, and a row with just a mode
    // gives "gps" without stray spaces.
    parts.removeAll(QString());
    return parts.join(u' ');
}

QString written_and_confirmed_text(const HistoryRow &row) {
    // An unset confirmed means the result is not known, which differs from false: the text then
    // gets no suffix.
    if (row.written.isEmpty() || !row.confirmed)
        return row.written;
    return row.written +
           (*row.confirmed ? QStringLiteral(": confirmed") : QStringLiteral(": not taken"));
}

QString offset_and_uncertainty_text(const HistoryRow &row, const QLocale &locale) {
    // A missing offset gives no text, whereas a missing uncertainty is shown as 0.0. Microseconds
    // become milliseconds with one decimal, so 2000 reads 2.0.
    if (!row.offset_us)
        return QString();
    return QStringLiteral("%1 ±%2 ms")
        .arg(signed_number(double(*row.offset_us) / 1000.0, 1, locale),
             locale.toString(double(row.uncertainty_us.value_or(0)) / 1000.0, 'f', 1));
}
