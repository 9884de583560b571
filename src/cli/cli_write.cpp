// sorvanectl write: sets the box's clock, mode and interval.
#include "cli_context.h"
#include "language/text_context.h"
#include "protocol/box_exchange.h"
#include "protocol/synced_write.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QThread>

namespace {

// Filled in two stages: read_options takes what the command line gives, then take_box_parameters
// replaces a mode or interval that was not given with the box's own. at_ms counts UTC milliseconds
// since 1970 and means something only when at_given is true.
struct WriteOptions {
    int mode_index = 0; // 0 GPS, 1 date/time
    int interval = 1;
    bool mode_given = false, interval_given = false;
    bool at_given = false;
    qint64 at_ms = 0;
    bool allow_unsynced = false;
    bool verify = true;
};

// gps, GPS, datetime, date/time, in any case: 0 for GPS, 1 for date/time, -1 for neither.
int mode_index_of(const QString &text) {
    const QString mode = text.toLower();
    if (mode == QLatin1String("gps"))
        return 0;
    if (mode == QLatin1String("datetime") || mode == QLatin1String("date/time"))
        return 1;
    return -1;
}

// "2016-09-07 08:04:30", or ISO 8601 with T and Z as `date -u +%FT%TZ` prints it.
QDateTime utc_of(const QString &text) {
    for (const char *format :
         {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ssZ", "yyyy-MM-ddTHH:mm:ss"}) {
        QDateTime when = QDateTime::fromString(text, QLatin1String(format));
        if (when.isValid()) {
            // fromString reads the text as local time. Changing only the time specification keeps
            // the digits, so 08:04:30 stays 08:04:30 and becomes UTC; a conversion with toUTC
            // would shift it by the PC's zone.
            when.setTimeSpec(Qt::UTC);
            return when;
        }
    }
    return QDateTime();
}

// The options, or the usage error that names the bad value.
QString read_options(const QCommandLineParser &p, WriteOptions &o) {
    o.mode_given = p.isSet(QStringLiteral("mode"));
    o.interval_given = p.isSet(QStringLiteral("interval"));
    o.verify = !p.isSet(QStringLiteral("no-verify"));
    const QString mode = p.value(QStringLiteral("mode"));
    if (o.mode_given && mode_index_of(mode) < 0)
        return CliText::tr("write: --mode must be gps or datetime, not \"%1\"").arg(mode);
    // Without --mode the 0 is only a placeholder, which take_box_parameters overwrites. With
    // --no-verify that step is skipped, so the check below demands both values.
    o.mode_index = o.mode_given ? mode_index_of(mode) : 0;
    const QString interval = p.value(QStringLiteral("interval"));
    // Both ends are allowed. parse_number stores into o.interval even when it fails, so the
    // options may be used only after an empty result.
    if (o.interval_given && !parse_number(interval, 1, 1440, o.interval))
        return CliText::tr("write: --interval must be 1 to 1440 minutes, not \"%1\"").arg(interval);
    if (!o.verify && (!o.mode_given || !o.interval_given))
        return CliText::tr("write: --no-verify reads nothing from the box, so --mode and "
                           "--interval must be given");
    o.allow_unsynced = p.isSet(QStringLiteral("allow-unsynced"));
    o.at_given = p.isSet(QStringLiteral("at"));
    if (!o.at_given)
        return QString();
    const QString at = p.value(QStringLiteral("at"));
    const QDateTime when = utc_of(at);
    // The form is right but the day is not one of the calendar's: 2027-02-29.
    static const QRegularExpression dated(QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2})[ T]"));
    // Tells a wrong day from a wrong form. "2027-02-29 10:00:00" matches with month 2 and day 29,
    // both in range, yet QDate rejects it, so the message names the day. Month 13 or day 32 falls
    // through to the message about the form.
    const auto day = dated.match(at);
    const int month = day.captured(2).toInt(), day_of_month = day.captured(3).toInt();
    if (!when.isValid() && day.hasMatch() && month >= 1 && month <= 12 && day_of_month >= 1 &&
        day_of_month <= 31 && !QDate(day.captured(1).toInt(), month, day_of_month).isValid())
        return CliText::tr("write: --at names a day that does not exist: \"%1\"").arg(at);
    if (!when.isValid())
        return CliText::tr("write: --at must read like \"YYYY-MM-DD HH:MM:SS\" (UTC), not "
                           "\"%1\"")
            .arg(at);
    if (when.date().year() < 2000 || when.date().year() > 2099)
        return CliText::tr("write: --at must lie in the years 2000 to 2099, not \"%1\"").arg(at);
    o.at_ms = when.toMSecsSinceEpoch();
    return QString();
}

// Prints the time the frame named, not the time of printing. Plain text ends the function early;
// with --json the object carries the frame's bytes too, one character a byte.
void say_written(CliContext &cx, const QString &name, const QString &device, const WriteOptions &o,
                 const QByteArray &frame, qint64 named_ms, const PcClockState &clock) {
    const QDateTime named = QDateTime::fromMSecsSinceEpoch(named_ms, Qt::UTC);
    const QString mode = o.mode_index == 0 ? QStringLiteral("gps") : QStringLiteral("datetime");
    if (!cx.json) {
        const QString when = named.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        cx.out << (o.verify ? CliText::tr("wrote %1 UTC, mode %2, interval %3 min (confirmed)")
                            : CliText::tr("wrote %1 UTC, mode %2, interval %3 min (not read back)"))
                      .arg(when, mode)
                      .arg(o.interval)
               << "\n";
        return;
    }
    QJsonObject o_json{{"command", "write"},
                       {"status", exit_code::done},
                       {"ok", true},
                       {"confirmed", o.verify},
                       {"port", name},
                       {"device", device},
                       {"frame", QString::fromLatin1(frame)},
                       {"date", named.toString(QStringLiteral("yyyy-MM-dd"))},
                       {"time", named.toString(QStringLiteral("HH:mm:ss"))},
                       {"mode", mode},
                       {"interval", o.interval},
                       {"on_the_second", !o.at_given}};
    // With --at the PC clock was not consulted and clock is a default object, so its state is left
    // out.
    if (!o.at_given)
        o_json[QStringLiteral("pc_clock")] = clock_state_json(clock);
    cx.print_json(o_json);
}

} // namespace

namespace {
// Before the frame: the box must be there, and what was not asked keeps the
// box's own value. Empty, or why nothing may be written.
QString take_box_parameters(PortHandle &handle, WriteOptions &o) {
    RxBuffer rx{};
    // The count serves only to tell silence from a broken reply; whether the reply can be used is
    // decided by param_reply_is_valid, before any byte of it is read as a setting.
    const int received = query_box(handle, param_query, rx, param_reply_length).received;
    // A reply that cannot be used tells nothing to keep, nor that the box
    // would take a frame: nothing is written.
    if (!param_reply_is_valid(rx))
        return received == 0 ? CliText::tr("the box did not answer the parameter query")
                             : CliText::tr("broken reply to the parameter query (%1)")
                                   .arg(param_reply_problem(rx));
    // Only the gaps are filled, so --interval 5 alone sends the box's present mode with the new
    // interval. The frame holds both values, and one left at its default would change the box
    // unasked.
    if (!o.mode_given)
        o.mode_index = rx[1] == '1' ? 0 : 1;
    if (!o.interval_given)
        o.interval = box_interval(rx);
    // Leaves a gap between the box's reply and the frame that send_frame puts on the line next.
    QThread::msleep(pause_after_time_reply_ms);
    return QString();
}

// The bytes sent, the setting that read_back compares with, and why the sending failed. An empty
// problem means that the exchange reported no failure.
struct SentFrame {
    QByteArray frame;
    WrittenSetting written;
    QString problem;
};

// Has two ways to send: with --at the frame goes out at once and names the given second; otherwise
// write_on_next_second picks the second and times the write.
SentFrame send_frame(CliContext &cx, PortHandle &handle, const WriteOptions &o) {
    SentFrame sent;
    sent.written.mode_index = o.mode_index;
    sent.written.interval = o.interval;
    if (o.at_given) {
        sent.frame = set_frame_for_second(o.at_ms, o.mode_index, o.interval).frame;
        // The named time and the moment of writing differ here, so both are kept. 2016-09-07
        // 08:04:30 is 1473235470000 ms, hence 1473235470000000 µs, while written_us is the PC's
        // time taken just before the exchange.
        sent.written.named_us = o.at_ms * 1000;
        sent.written.written_us = system_utc_usecs();
        sent.problem = exchange_write(handle, sent.frame);
        return sent;
    }
    // The call wants a cancel flag; this one stays false, as nothing here stops the wait for the
    // second.
    const std::atomic<bool> never{false};
    const TimedWrite timed =
        write_on_next_second(handle, cx.env.clock, o.mode_index, o.interval, never);
    sent.frame = timed.frame;
    sent.written.named_us = timed.named_second_ms * 1000;
    sent.written.written_us = timed.named_second_ms * 1000; // it goes out on its second
    sent.problem = timed.problem;
    return sent;
}
} // namespace

// Checks what needs no box first, then opens the port, reads the parameters, sends the frame and
// reads it back. Once the history row exists, each way out records it once.
int run_write(CliContext &cx, const QStringList &args) {
    QCommandLineParser parser;
    parser.addOptions(
        {QCommandLineOption(QStringLiteral("mode"), "clock mode", "gps|datetime"),
         QCommandLineOption(QStringLiteral("interval"), "minutes", "MIN"),
         QCommandLineOption(QStringLiteral("at"), "UTC date and time", "YYYY-MM-DD HH:MM:SS"),
         QCommandLineOption(QStringLiteral("allow-unsynced"), "write an unsynchronised PC clock"),
         QCommandLineOption(QStringLiteral("no-verify"), "read nothing before or after")});
    if (!parse_command(cx, parser, QStringLiteral("write"), args))
        return exit_code::usage;
    WriteOptions options;
    if (const QString problem = read_options(parser, options); !problem.isEmpty()) {
        cx.say_usage_error(problem);
        return exit_code::usage;
    }
    QString name, device;
    if (!cx.resolve_port(name, device))
        return cx.resolve_failure;
    // The PC clock matters only when it supplies the time. With --at it is not asked, and the
    // refusal below cannot apply.
    const PcClockState clock = options.at_given ? PcClockState{} : cx.env.clock_state();
    if (!options.at_given && clock.sync == PcClockState::Sync::NotSynchronised &&
        !options.allow_unsynced) {
        cx.say_error(name, device,
                     CliText::tr("nothing written: %1; give --allow-unsynced to write "
                                 "its time anyway, or --at")
                         .arg(clock.description()));
        // Leaves before the history row is made, since no exchange has begun.
        return exit_code::no_reply;
    }
    HistoryRow row = cx.new_row(history_kind::write, name, device);
    PortHandle handle = cx.open_port(name, device);
    if (!handle.is_valid()) {
        note_not_opened(row, cx.last_error);
        cx.record(row);
        return exit_code::no_port;
    }
    // For failures up to and including the sending: reports the reason, records the row with it
    // and gives the exit code to return. Failures of the reading back are handled apart, because
    // by then a frame has gone out.
    const auto refuse = [&](const QString &why) {
        cx.say_error(name, device, why);
        row.outcome = history_outcome::no_reply;
        row.reason = why;
        cx.record(row);
        return exit_code::no_reply;
    };
    // Must come before send_frame, which builds the frame from the completed options.
    if (options.verify) {
        if (const QString problem = take_box_parameters(handle, options); !problem.isEmpty())
            return refuse(CliText::tr("nothing was written: %1").arg(problem));
    }
    const SentFrame sent = send_frame(cx, handle, options);
    if (!sent.problem.isEmpty())
        return refuse(CliText::tr("the frame did not reach the box: %1").arg(sent.problem));
    // Set before the reading back, so that the row tells what was sent even when the box's answer
    // is missing or differs.
    row.written =
        written_text(sent.written.named_us, mode_name(options.mode_index), options.interval);
    if (options.verify) {
        const ReadBack back = read_back(handle, sent.written);
        note_box_said(row, back.said);
        // Confirmed needs both: a reading that worked and no difference in it. With --no-verify
        // this block is skipped and the row's confirmed is not touched here.
        row.confirmed = back.problem.isEmpty() && back.differences.isEmpty();
        QString why;
        if (!back.problem.isEmpty())
            why = CliText::tr("the setting could not be confirmed: %1").arg(back.problem);
        else if (!back.differences.isEmpty())
            why = CliText::tr("the box did not take the setting: %1")
                      .arg(back.differences.join(QStringLiteral(", ")));
        if (!why.isEmpty()) {
            row.reason = why;
            cx.record(row);
            cx.say_error(name, device, why);
            return exit_code::no_reply;
        }
    }
    cx.record(row);
    handle.close();
    // named_us goes back from microseconds to the milliseconds that say_written takes.
    say_written(cx, name, device, options, sent.frame, sent.written.named_us / 1000, clock);
    return exit_code::done;
}
