// sorvanectl keep: a check that sets the box, on the exact second, when and
// only when its offset lies wholly beyond --max-offset and everything the
// check found says the set can be trusted.
#include "check_run.h"
#include "language/text_context.h"
#include "protocol/synced_write.h"
#include "stop_signal.h"
#include "timekeeping/keep_decision.h"
#include "timekeeping/next_set.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QThread>
#include <cmath>

namespace {

struct KeepOptions {
    int64_t min_interval_us = 3'600'000'000LL;
};

// "3600", "90s", "30min", "1h", "2d": a span of time, seconds without a unit.
std::optional<int64_t> span_us_of(const QString &text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)\\s*(s|min|h|d)?\\s*$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2);
    const double scale = unit == QLatin1String("min") ? 60
                         : unit == QLatin1String("h") ? 3600
                         : unit == QLatin1String("d") ? 86400
                                                      : 1;
    const double s = match.captured(1).toDouble() * scale;
    if (s > 366.0 * 86400)
        return std::nullopt;
    return std::llround(s * 1e6);
}

QString read_keep_options(const QCommandLineParser &p, KeepOptions &k) {
    const QString given = p.value(QStringLiteral("min-interval"));
    const std::optional<int64_t> span = span_us_of(given);
    if (!span)
        return QStringLiteral("keep: --min-interval must be a time such as 3600, 30min or 1h, "
                              "not \"%1\"")
            .arg(given);
    k.min_interval_us = *span;
    return QString();
}

// What the check found, as the rules of keep take it.
KeepFacts facts_of(const CheckReport &r, const ClockCheck *check, const CheckOptions &o,
                   const KeepOptions &k) {
    KeepFacts f;
    f.port_opened = check != nullptr;
    f.port_held = r.open_failure == PortState::Busy;
    f.open_failure = r.problems.value(0);
    f.pc_synchronised = r.clock.synchronised();
    f.allow_unsynced = o.allow_unsynced;
    f.max_offset_us = o.max_offset_us;
    f.min_interval_us = k.min_interval_us;
    f.history_known = r.recorded;
    f.history_moved_aside = r.history_moved_aside;
    f.last_set_us = r.last_write_us;
    f.now_us = system_utc_usecs();
    if (!check)
        return f;
    const OffsetMeasurement &m = check->last;
    f.measured = m.measured;
    f.broken_reply = m.broken_replies > 0 || m.parameters_reply == ReplyKind::Broken;
    // A second attempt is made only when the first one's replies disagreed;
    // a steady drift explains both.
    f.moved = check->moved || (check->attempts > 1 && !m.steady_rate);
    f.unconfirmed = check->unconfirmed;
    f.still = check->clock_still;
    f.stopped_answering = check->stopped_answering;
    f.answers_late = late_replies_text(*check);
    f.parameters_read = m.parameters_read;
    if (r.offset_ms) {
        f.offset_us = *r.offset_ms * 1000.0;
        f.uncertainty_us =
            (r.utc_uncertainty_ms ? *r.utc_uncertainty_ms : *r.uncertainty_ms) * 1000.0;
    }
    return f;
}

QJsonValue offset_json(const CheckReport &r) {
    if (!r.offset_ms)
        return QJsonValue();
    return QJsonObject{{"offset_ms", *r.offset_ms}, {"uncertainty_ms", *r.uncertainty_ms}};
}

// The set itself: the box's time on the next whole UTC second with its own
// mode and interval, then the read-back. The write's row, made by keep, names
// what was sent, whether the box took it and the offset before; problem is
// why the frame did not get out or the box did not take it, or empty.
struct BoxSet {
    HistoryRow row;
    bool sent = false;
    bool refused = false; // the read-back showed the box's own time, not the one sent
    QString problem;
};

BoxSet set_box(CliContext &cx, PortHandle &handle, const CheckReport &r, const OffsetMeasurement &m,
               QJsonObject &json) {
    const int mode_index = box_mode_name(m.parameters) == QLatin1String("gps") ? 0 : 1;
    const int interval = box_interval(m.parameters);
    BoxSet set;
    HistoryRow &row = set.row;
    row = cx.new_row(history_kind::write, r.name, r.device);
    row.made_by = history_made_by::keep;
    row.offset_before_us = m.offset_us;
    QThread::msleep(pause_after_time_reply_ms);
    const std::atomic<bool> never{false};
    const TimedWrite timed =
        write_on_next_second(handle, cx.env.clock, mode_index, interval, never);
    if (!timed.sent) {
        set.problem = QStringLiteral("the frame did not reach the box: ") + timed.problem;
        row.outcome = history_outcome::no_reply;
        row.reason = set.problem;
        return set;
    }
    set.sent = true;
    WrittenSetting written;
    written.named_us = written.written_us = timed.named_second_ms * 1000;
    written.mode_index = mode_index;
    written.interval = interval;
    row.written = written_text(written.named_us, mode_name(mode_index), interval);
    json[QStringLiteral("written")] = row.written;
    const ReadBack back = read_back(handle, written);
    note_box_said(row, back.said);
    row.confirmed = back.problem.isEmpty() && back.differences.isEmpty();
    json[QStringLiteral("confirmed")] = *row.confirmed;
    if (!back.problem.isEmpty())
        row.reason = QStringLiteral("the setting could not be confirmed: ") + back.problem;
    else if (!back.differences.isEmpty())
        row.reason = QStringLiteral("the box did not take the setting: %1")
                         .arg(back.differences.join(QStringLiteral(", ")));
    set.refused = !back.differences.isEmpty();
    set.problem = row.reason;
    return set;
}

// The offset a check measured, as a sample at utc_us.
OffsetSample measured_at(const CheckReport &r, int64_t utc_us) {
    return {utc_us, std::llround(*r.offset_ms * 1000.0), std::llround(*r.uncertainty_ms * 1000.0)};
}

// After the set: the box measured again. The write goes on record with the
// offset after it, then the check, the first on a new drift line. The report
// becomes the new measurement's, with the set in front; the next set is
// foreseen from the drift before it. The read-back sees the time only to the
// second: a box as far off after the set as before did not take it, whatever
// the read-back said. A set the box did not take is no set: its row keeps
// what was sent in its reason only, so the box's line and its last set stay
// as they were, and the report says "not set". Gives why it was not taken,
// else empty.
QString measure_after_set(CliContext &cx, PortHandle &handle, CheckReport &r, const CheckOptions &o,
                          BoxSet &set) {
    HistoryRow &write_row = set.row;
    CheckReport after;
    after.command = r.command;
    after.name = r.name;
    after.device = r.device;
    after.clock = cx.env.clock_state();
    after.latency_timer_ms = r.latency_timer_ms;
    after.low_latency = r.low_latency;
    HistoryRow row = cx.new_row(history_kind::check, r.name, r.device);
    note_clock_check(row, measure_check(handle, after, o));
    write_row.offset_after_us = row.offset_us;
    QString problem;
    if (!set.refused && after.offset_ms && r.offset_ms &&
        set_not_taken(measured_at(r, write_row.utc_us), measured_at(after, row.utc_us),
                      o.max_offset_us)) {
        problem = QStringLiteral("the box did not take the setting: its clock is still %1 off")
                      .arg(offset_with_uncertainty(*after.offset_ms, *after.uncertainty_ms));
        write_row.confirmed = false;
        write_row.reason = problem;
    }
    const bool taken = !set.refused && problem.isEmpty();
    if (!taken) {
        if (problem.isEmpty())
            problem = set.problem;
        write_row.reason = QStringLiteral("%1 (sent: %2)").arg(problem, write_row.written);
        write_row.written.clear();
    }
    cx.record(write_row);
    record_check_report(cx, after, o, row);
    if (after.offset_ms && r.drift)
        after.next_set_due_us =
            next_set_due(*after.offset_ms * 1000.0, row.utc_us, r.drift->drift_ppm,
                         r.drift->drift_uncertainty_ppm, o.max_offset_us)
                .due_us;
    after.queries += r.queries;
    after.replies += r.replies;
    after.attempts += r.attempts;
    after.set_now = taken;
    after.extra_json = r.extra_json;
    after.extra_json[QStringLiteral("after")] = offset_json(after);
    const QString before_text = offset_with_uncertainty(*r.offset_ms, *r.uncertainty_ms);
    if (!taken) {
        after.lead << QStringLiteral("not set: ") + problem;
        after.problems.prepend(problem);
        r = after;
        return problem;
    }
    after.lead << QStringLiteral("box set: %1 → %2")
                      .arg(before_text,
                           after.offset_ms
                               ? offset_with_uncertainty(*after.offset_ms, *after.uncertainty_ms)
                               : QStringLiteral("not measured"));
    r = after;
    return problem;
}

// Sets the box where the rules allow it; says why not otherwise.
void keep_box(CliContext &cx, PortHandle *handle, const ClockCheck *check, CheckReport &r,
              const CheckOptions &o, const KeepOptions &k) {
    const KeepDecision decision = decide_keep(facts_of(r, check, o, k));
    r.extra_json = QJsonObject{
        {"set", false},
        {"reason", decision.reason},
        {"max_offset_s", double(o.max_offset_us) / 1e6},
        {"min_interval_s", double(k.min_interval_us) / 1e6},
        {"before", offset_json(r)},
        {"after", QJsonValue()},
        {"written", QJsonValue()},
        {"confirmed", QJsonValue()},
    };
    if (!decision.set()) {
        r.lead << decision.reason;
        if (decision.allowed_from_us) {
            // The time a site can plan with, in the metric too.
            r.set_allowed_from_us = decision.allowed_from_us;
            r.next_set_due_us = decision.allowed_from_us;
            r.extra_json[QStringLiteral("set_allowed_from")] =
                QDateTime::fromMSecsSinceEpoch(*decision.allowed_from_us / 1000, Qt::UTC)
                    .toString(Qt::ISODateWithMs);
        }
        return;
    }
    BoxSet set = set_box(cx, *handle, r, check->last, r.extra_json);
    if (!set.sent) {
        cx.record(set.row);
        r.lead << QStringLiteral("not set: ") + set.problem;
        r.extra_json[QStringLiteral("reason")] = r.lead.back();
        r.state = worse_state(r.state, check_state::warning);
        return;
    }
    QString problem = set.problem;
    if (const QString not_taken = measure_after_set(cx, *handle, r, o, set); !not_taken.isEmpty()) {
        // The report is the one after: its lead says "not set" and why.
        r.extra_json[QStringLiteral("set")] = false;
        r.extra_json[QStringLiteral("confirmed")] = false;
        r.extra_json[QStringLiteral("reason")] = r.lead.back();
        r.state = worse_state(r.state, check_state::warning);
        return;
    }
    r.extra_json[QStringLiteral("set")] = true;
    r.extra_json[QStringLiteral("reason")] = problem.isEmpty() ? QJsonValue() : QJsonValue(problem);
    if (!problem.isEmpty()) {
        r.lead << problem;
        r.state = worse_state(r.state, check_state::warning);
    }
}

// Stopped during its check: nothing recorded, no status line, as check says.
int say_keep_stopped(CliContext &cx) {
    cx.err << CliText::tr("keep stopped by %1 before it ended: nothing recorded")
                  .arg(StopSignalWatch::signal_name())
           << "\n";
    cx.err.flush();
    return check_state::unknown;
}

// Stopped once its check had ended: the run went to its end first, with the
// set where one was sent.
void say_keep_finished(CliContext &cx, const CheckReport &r) {
    const bool set_sent = !r.extra_json.value(QStringLiteral("written")).isNull();
    cx.err << (set_sent ? CliText::tr("keep stopped by %1 during the set: the set was finished and "
                                      "recorded first")
                        : CliText::tr("keep stopped by %1 after its check: the check was "
                                      "recorded first"))
                  .arg(StopSignalWatch::signal_name())
           << "\n";
    cx.err.flush();
}

} // namespace

int run_keep(CliContext &cx, const QStringList &args) {
    if (is_fleet_check(cx, args))
        return run_fleet(cx, args, QStringLiteral("keep"), run_keep);
    const int64_t started_us = system_utc_usecs();
    // Stopped (systemd's SIGTERM, Ctrl-C) during its check, keep ends the
    // exchange, gives the port back and records nothing, as check does.
    // Stopped after it, keep goes on to its end: a set due is made and finished
    // (the read-back, the check after it, the history and the textfile, a few
    // seconds), since a box set but not confirmed or not on record would
    // mislead the drift and the metrics. Then the process ends by the signal.
    const StopSignalWatch stop;
    const QString command = QStringLiteral("keep");
    cx.quiet = true;
    QCommandLineParser parser;
    parser.addOptions(check_command_options());
    parser.addOption(
        QCommandLineOption(QStringLiteral("min-interval"), "since the last set", "TIME", "1h"));
    if (!parse_command(cx, parser, command, args))
        return say_check_unknown(cx, command, cx.notes.value(0, QStringLiteral("usage error")));
    CheckOptions o;
    KeepOptions k;
    QString problem = read_check_options(parser, command, o);
    if (problem.isEmpty())
        problem = read_keep_options(parser, k);
    if (!problem.isEmpty())
        return say_check_unknown(cx, command, QStringLiteral("usage error: ") + problem);
    o.stop = StopSignalWatch::flag();
    CheckReport r;
    r.command = command;
    std::optional<CheckOpening> opening = open_for_check(cx, r, o);
    if (!opening)
        return say_check_unknown(cx, command,
                                 cx.last_error.isEmpty()
                                     ? QStringLiteral("no --port given, and no port saved")
                                     : cx.last_error);
    HistoryRow &row = opening->row;
    PortHandle &handle = opening->handle;
    std::optional<ClockCheck> check;
    if (handle.is_valid())
        check = measure_check(handle, r, o);
    if (StopSignalWatch::requested()) {
        if (handle.is_valid())
            handle.close();
        return say_keep_stopped(cx);
    }
    // From here on the run goes to its end, whatever signal comes.
    o.stop = nullptr;
    if (check)
        note_clock_check(row, *check);
    record_check_report(cx, r, o, row);
    keep_box(cx, check ? &handle : nullptr, check ? &*check : nullptr, r, o, k);
    if (handle.is_valid())
        handle.close();
    leave_check_textfile(r, o, started_us);
    const int state = report_check(cx, r, o);
    if (StopSignalWatch::requested())
        say_keep_finished(cx, r);
    return state;
}
