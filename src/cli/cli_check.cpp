// sorvanectl check: how far the box's clock is from UTC, as a monitoring
// plugin reports it: one status line, exit codes 0-3, perfdata after "|".
#include "check_run.h"
#include "check_textfile.h"
#include "clock/duration_text.h"
#include "language/text_context.h"
#include "stop_signal.h"
#include "timekeeping/box_prediction.h"
#include "timekeeping/next_set.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <cmath>

namespace {

// What a check bounded by -t keeps for after the exchange with the box: the
// history's part (the line read, the row written, a little upkeep) and the
// textfile take milliseconds; a history another program holds is waited
// for no further than the end of -t, and then given up.
constexpr int64_t history_part_us = 250'000;

// Gives an empty text when both thresholds are good, as the other readers here do. The table pairs
// each option name with a pointer into o, so one loop parses and stores both. The first bad value
// ends it, which can leave o partly filled, so o counts only after an empty answer.
QString read_thresholds(const QCommandLineParser &p, CheckOptions &o) {
    for (const auto &[name, value] :
         {std::pair{"warn", &o.thresholds.warn_ms}, std::pair{"crit", &o.thresholds.crit_ms}})
        if (!parse_number(p.value(QLatin1String(name)), 0, 86'400'000, *value))
            return QStringLiteral("check: --%1 must be milliseconds from 0, not \"%2\"")
                .arg(QLatin1String(name), p.value(QLatin1String(name)));
    // Equal values are refused too: --warn 500 with --crit 500 would leave no offset that is a
    // warning and not yet critical.
    if (o.thresholds.warn_ms >= o.thresholds.crit_ms)
        return QStringLiteral("check: --warn (%1 ms) must be below --crit (%2 ms)")
            .arg(o.thresholds.warn_ms)
            .arg(o.thresholds.crit_ms);
    return QString();
}

// The offset at which the box is due to be set, in seconds.
QString read_max_offset(const QCommandLineParser &p, CheckOptions &o) {
    bool ok = false;
    const double s = p.value(QStringLiteral("max-offset")).toDouble(&ok);
    if (!ok || !(s > 0) || s > 86400)
        return QStringLiteral("check: --max-offset must be seconds above 0, not \"%1\"")
            .arg(p.value(QStringLiteral("max-offset")));
    // Kept in whole microseconds, the unit next_set_due is given later: 0.5 s becomes 500000.
    o.max_offset_us = std::llround(s * 1e6);
    return QString();
}

// Stops at the first option that is wrong and returns its text. Each text has to begin with
// "check: ", since read_check_options finds that prefix and puts another command's name in its
// place.
QString read_options(const QCommandLineParser &p, CheckOptions &o) {
    if (const QString problem = read_thresholds(p, o); !problem.isEmpty())
        return problem;
    if (const QString problem = read_max_offset(p, o); !problem.isEmpty())
        return problem;
    // Lower-cased first, so "GPS" passes as "gps". An empty expect_mode means no expectation to
    // judge_parameters. The isSet test below therefore refuses an empty value that was given
    // explicitly, which would otherwise turn the comparison off unnoticed.
    o.expect_mode = p.value(QStringLiteral("expect-mode")).toLower();
    if (p.isSet(QStringLiteral("expect-mode")) && o.expect_mode != QLatin1String("gps") &&
        o.expect_mode != QLatin1String("datetime"))
        return QStringLiteral("check: --expect-mode must be gps or datetime, not \"%1\"")
            .arg(p.value(QStringLiteral("expect-mode")));
    // The range starts at 1 because judge_parameters takes 0 as "no interval expected". When the
    // option is absent the field is left as it was.
    if (p.isSet(QStringLiteral("expect-interval")) &&
        !parse_number(p.value(QStringLiteral("expect-interval")), 1, 1440, o.expect_interval))
        return QStringLiteral("check: --expect-interval must be 1 to 1440 minutes, not \"%1\"")
            .arg(p.value(QStringLiteral("expect-interval")));
    // At the lower limit of 3 s, measure_check still has up to 2.75 s for the exchange once the
    // history's 250 ms are set aside.
    if (!parse_number(p.value(QStringLiteral("timeout")), 3, 3600, o.timeout_s))
        return QStringLiteral("check: --timeout must be 3 to 3600 seconds, not \"%1\"")
            .arg(p.value(QStringLiteral("timeout")));
    const QString unreachable = p.value(QStringLiteral("unreachable"));
    if (unreachable != QLatin1String("critical") && unreachable != QLatin1String("unknown"))
        return QStringLiteral("check: --unreachable must be critical or unknown, not \"%1\"")
            .arg(unreachable);
    o.unreachable_unknown = unreachable == QLatin1String("unknown");
    o.allow_unsynced = p.isSet(QStringLiteral("allow-unsynced"));
    if (p.isSet(QStringLiteral("warn-drift"))) {
        bool ok = false;
        const double ppm = p.value(QStringLiteral("warn-drift")).toDouble(&ok);
        // The same negated comparison as for --max-offset, to refuse NaN. The upper limit of 1e6
        // ppm is a ratio of 1, a drift of one second in each second.
        if (!ok || !(ppm > 0) || ppm > 1e6)
            return QStringLiteral("check: --warn-drift must be ppm above 0, not \"%1\"")
                .arg(p.value(QStringLiteral("warn-drift")));
        o.warn_drift_ppm = ppm;
    }
    o.textfile_dir = p.value(QStringLiteral("textfile"));
    // An empty folder name means no textfile to leave_check_textfile, so an empty value given
    // explicitly is refused here and not taken as "off". The folder has to exist already.
    if (p.isSet(QStringLiteral("textfile")) && !QFileInfo(o.textfile_dir).isDir())
        return QStringLiteral("check: --textfile must name a folder, not \"%1\"")
            .arg(o.textfile_dir);
    return QString();
}

// Adds one finding to the verdict: the state is combined with the one reached so far, and the
// reason is kept in the order found. With an empty why only the state is touched, so judge_offset
// can pass on its result whether or not there was anything to say.
void raise(CheckReport &r, int state, const QString &why) {
    r.state = worse_state(r.state, state);
    if (!why.isEmpty())
        r.problems << why;
}

// The box could not be reached (no device, no reply, a broken reply):
// CRITICAL, or UNKNOWN for sites that want it so.
void unreachable(CheckReport &r, const CheckOptions &o, const QString &why) {
    // Assigned and not combined through worse_state: what was found before no longer counts once
    // the box is out of reach. The reason also goes to the front, so the status line opens with
    // it.
    r.state = o.unreachable_unknown ? check_state::unknown : check_state::critical;
    r.unreachable = true;
    r.problems.prepend(why);
}

// Reads uncertainty_ms without a test of its own, which holds because judge_offset sets it
// together with offset_ms. Code that sets one has to set the other.
QString offset_text(const CheckReport &r) {
    if (!r.offset_ms)
        return QStringLiteral("offset unknown");
    QString text = QStringLiteral("offset %1 against the PC clock")
                       .arg(offset_with_uncertainty(*r.offset_ms, *r.uncertainty_ms));
    // utc_uncertainty_ms is set only for a synchronised PC clock and measured_against_pc_clock
    // only for one that is not, so the two additions exclude each other.
    if (r.utc_uncertainty_ms)
        text += QStringLiteral(", ±%1 ms against UTC").arg(std::lround(*r.utc_uncertainty_ms));
    else if (r.measured_against_pc_clock)
        text += QStringLiteral(" (not synchronised; allowed)");
    return text;
}

// What keep did and what went wrong first, then what was measured, the PC
// clock and the notes.
QString status_text(const CheckReport &r, const QStringList &notes) {
    // The lead opens the line. A problem whose text already stands in the lead is left out, so
    // that it isn't said twice.
    QStringList parts = r.lead, problems;
    for (const QString &problem : r.problems)
        if (!r.lead.join(QString()).contains(problem))
            problems << problem;
    if (!problems.isEmpty())
        parts << problems.join(QStringLiteral("; "));
    if (r.offset_ms)
        parts << offset_text(r);
    // judge sets the rate and its spread together, so testing the rate covers both. The format
    // keeps the sign: 12.4 is shown as +12.
    if (r.steady_rate_ppm)
        parts << QStringLiteral("the box's clock ran %1 ±%2 ppm against the PC clock during the "
                                "check, a steady drift")
                     .arg(QString::asprintf("%+.0f", *r.steady_rate_ppm))
                     .arg(std::lround(*r.steady_rate_spread_ppm));
    if (r.drift)
        parts << QStringLiteral("drift ") + drift_text(*r.drift);
    else if (!r.drift_missing.isEmpty())
        parts << QStringLiteral("drift: ") + r.drift_missing;
    if (r.step)
        parts << step_text(*r.step);
    // Tested before recorded: a row may have been written after the damaged history was moved
    // aside, and "no write on record" would then claim more than is known.
    if (r.history_moved_aside)
        parts << QStringLiteral("last set not known");
    else if (r.recorded)
        parts << (r.last_write_us ? QStringLiteral("last set %1 ago")
                                        .arg(duration_text(system_utc_usecs() - *r.last_write_us))
                                  : QStringLiteral("no write on record"));
    // A set that is due but has to wait takes precedence over the forecast, so only one of the two
    // is stated. The time is shown in local time, unlike the UTC times of the JSON.
    if (r.set_allowed_from_us)
        parts << QStringLiteral("next set due; allowed from %1")
                     .arg(QDateTime::fromMSecsSinceEpoch(*r.set_allowed_from_us / 1000)
                              .toString(QStringLiteral("HH:mm")));
    else if (r.next_set_due_us)
        parts << next_set_text(*r.next_set_due_us, system_utc_usecs());
    if (!r.mode.isEmpty())
        parts << QStringLiteral("mode %1, interval %2 min").arg(r.mode).arg(r.interval);
    // A clock that was never read has neither a known state nor a reason, and nothing is said of
    // it. The contains test is for judge_offset, which may already have put the same description
    // into a problem.
    const QString clock = r.clock.description();
    const bool clock_read = r.clock.known() || !r.clock.reason.isEmpty();
    if (clock_read && !parts.join(QString()).contains(clock))
        parts << clock;
    if (r.attempts > 0)
        parts << QStringLiteral("%1 of %2 queries answered").arg(r.replies).arg(r.queries);
    // Each note is compared with the parts gathered so far, including notes just added, so a note
    // that occurs twice appears once.
    for (const QString &note : notes)
        if (!parts.join(QString()).contains(note))
            parts << note;
    return parts.join(QStringLiteral(", "));
}

// A broken reply and a missing one weigh differently. Broken goes through unreachable, and judge
// then leaves the offset unjudged; missing is only a warning and the offset is still judged. In
// both cases r.mode stays empty, which the JSON gives as null for mode and interval alike.
void judge_parameters(CheckReport &r, const CheckOptions &o, const OffsetMeasurement &m) {
    if (!m.parameters_read) {
        if (m.parameters_reply == ReplyKind::Broken)
            unreachable(r, o,
                        QStringLiteral("broken reply to the parameter query (%1)")
                            .arg(param_reply_problem(m.parameters)));
        else
            raise(r, check_state::warning, QStringLiteral("no reply to the parameter query"));
        return;
    }
    r.mode = box_mode_name(m.parameters);
    r.interval = box_interval(m.parameters);
    if (!o.expect_mode.isEmpty() && r.mode != o.expect_mode)
        raise(r, check_state::warning, QStringLiteral("expected mode %1").arg(o.expect_mode));
    if (o.expect_interval != 0 && r.interval != o.expect_interval)
        raise(r, check_state::warning,
              QStringLiteral("expected interval %1 min").arg(o.expect_interval));
}

// The offset against the reference: UTC through a synchronised PC clock, or
// the PC clock itself where --allow-unsynced says so.
void judge_offset(CheckReport &r, const CheckOptions &o, const OffsetMeasurement &m) {
    r.offset_ms = static_cast<double>(m.offset_us) / 1000.0;
    // Rounded up, so the uncertainty is not understated: 1200 µs becomes 2 ms.
    r.uncertainty_ms = std::ceil(static_cast<double>(m.uncertainty_us) / 1000.0);
    const bool synchronised = r.clock.synchronised();
    // The two errors are added in full, as the worst case. With 1200 µs of measurement and 3500 µs
    // of PC clock error this gives 2 + 4 = 6 ms against UTC.
    if (synchronised)
        r.utc_uncertainty_ms =
            *r.uncertainty_ms + std::ceil(static_cast<double>(r.clock.max_error_us) / 1000.0);
    r.measured_against_pc_clock = !synchronised && o.allow_unsynced;
    QString why;
    const double judged = synchronised ? *r.utc_uncertainty_ms : *r.uncertainty_ms;
    const int state = offset_state(*r.offset_ms, judged, o.thresholds, why);
    // Too uncertain to judge is a problem of its own, not an offset beyond.
    r.offset_state = why.startsWith(QLatin1String("offset beyond")) ? state : check_state::ok;
    // Raises the state as judged, not r.offset_state: an offset too uncertain to judge is stored
    // there as within, yet it still has to count towards the check's own state.
    raise(r, state, why);
    if (!synchronised && !o.allow_unsynced)
        raise(r, check_state::warning,
              QStringLiteral("offset against UTC not known: %1").arg(r.clock.description()));
}

// The order decides which fault is named: a box that does not answer, then a clock that stands
// still, moved or could not be confirmed, then the parameters, and the offset last. The early
// returns leave offset_ms empty, and record_check_report then gives neither drift nor next set.
void judge(CheckReport &r, const CheckOptions &o, const ClockCheck &check) {
    const OffsetMeasurement &m = check.last;
    r.state = check_state::ok;
    const QString late = late_replies_text(check);
    // Late replies are taken as unreachable only where they cost the measurement or the box
    // stopped answering. Otherwise the text is kept for the parameter query further down.
    if (!late.isEmpty() && (!m.measured || check.stopped_answering))
        return unreachable(r, o, late);
    if (check.stopped_answering)
        return unreachable(r, o, clock_check_fault(check));
    if (!m.measured) {
        const bool broken = m.broken_replies > 0;
        unreachable(r, o,
                    broken ? QStringLiteral("broken reply to the time query")
                           : QStringLiteral("no reply from the box"));
        return;
    }
    if (check.clock_still) {
        raise(r, check_state::critical, clock_check_fault(check));
        return;
    }
    // Taken over before the test for a moved clock, so that the status line can still state the
    // rate when the check ends there as UNKNOWN.
    if (m.steady_rate) {
        r.steady_rate_ppm = m.steady_rate->rate_ppm();
        r.steady_rate_spread_ppm = m.steady_rate->spread_ppm();
    }
    if (check.moved) {
        r.state = check_state::unknown;
        r.problems << QStringLiteral("the box's clock moved during the check");
        return;
    }
    if (check.unconfirmed) {
        r.state = check_state::unknown;
        r.problems << clock_check_fault(check);
        return;
    }
    // The parameter query went unanswered while replies came late: the lateness is given as the
    // reason in place of "no reply to the parameter query". The offset is still judged; mode and
    // interval stay unread.
    if (!late.isEmpty() && !m.parameters_read && m.parameters_reply == ReplyKind::None) {
        raise(r, check_state::warning, late);
        return judge_offset(r, o, m);
    }
    judge_parameters(r, o, m);
    // The state was OK before judge_parameters, so CRITICAL or UNKNOWN here can only come from a
    // broken parameter reply. A mere warning, such as an unexpected mode, goes on to the offset.
    if (r.state == check_state::critical || r.state == check_state::unknown)
        return;
    judge_offset(r, o, m);
}

// Rounded to whole microseconds, so 12.34567 becomes 12.346. A missing value becomes null, which
// can't be mistaken for an offset of 0.
QJsonValue optional_ms(std::optional<double> ms) {
    return ms ? QJsonValue(std::round(*ms * 1000.0) / 1000.0) : QJsonValue();
}

QJsonValue utc_time_json(std::optional<int64_t> utc_us) {
    return utc_us ? QJsonValue(QDateTime::fromMSecsSinceEpoch(*utc_us / 1000, Qt::UTC)
                                   .toString(Qt::ISODateWithMs))
                  : QJsonValue();
}

// A drift beyond --warn-drift, or too uncertain to say it is within, warns.
void judge_drift(CheckReport &r, const CheckOptions &o) {
    if (!r.drift || !o.warn_drift_ppm)
        return;
    const double drift = std::fabs(r.drift->drift_ppm), limit = *o.warn_drift_ppm;
    // The sign does not matter. With a limit of 20 ppm, a drift of -25 is beyond it; -15 ±8 is
    // not, but 15 + 8 = 23 exceeds the limit, so it can't be called within; -10 ±8 passes.
    if (drift > limit)
        raise(r, check_state::warning, QStringLiteral("drift beyond %1 ppm").arg(limit));
    else if (drift + r.drift->drift_uncertainty_ppm > limit)
        raise(r, check_state::warning,
              QStringLiteral("drift too uncertain to judge against %1 ppm").arg(limit));
}

} // namespace

// The defaults go through the same range tests as typed values. Options without a default read as
// empty when absent, which leaves their test or output turned off.
QList<QCommandLineOption> check_command_options() {
    return {
        QCommandLineOption({QStringLiteral("w"), QStringLiteral("warn")}, "warning", "MS", "500"),
        QCommandLineOption({QStringLiteral("c"), QStringLiteral("crit")}, "critical", "MS", "2000"),
        QCommandLineOption({QStringLiteral("t"), QStringLiteral("timeout")}, "s", "S", "10"),
        QCommandLineOption(QStringLiteral("expect-mode"), "clock mode", "gps|datetime"),
        QCommandLineOption(QStringLiteral("expect-interval"), "interval", "MIN"),
        QCommandLineOption(QStringLiteral("unreachable"), "state", "critical|unknown", "critical"),
        QCommandLineOption(QStringLiteral("allow-unsynced"), "against the PC clock as it is"),
        QCommandLineOption(QStringLiteral("textfile"), "node_exporter folder", "DIR"),
        QCommandLineOption(QStringLiteral("warn-drift"), "drift", "PPM"),
        QCommandLineOption(QStringLiteral("max-offset"), "due to be set", "S", "0.5")};
}

// Replaces the five letters of "check" and keeps the colon, so another command that takes these
// options reports usage errors under its own name.
QString read_check_options(const QCommandLineParser &p, const QString &command, CheckOptions &o) {
    QString problem = read_options(p, o);
    if (problem.startsWith(QLatin1String("check: ")))
        problem.replace(0, 5, command);
    return problem;
}

QString offset_with_uncertainty(double offset_ms, double uncertainty_ms) {
    return QStringLiteral("%1 ±%2 ms").arg(signed_ms(offset_ms)).arg(std::lround(uncertainty_ms));
}

// Needs r.device and row.identity filled in already. The prediction is made for the present
// moment, so it belongs directly before the measurement; without a history there is none.
CheckAids check_aids(CliContext &cx, const CheckReport &r, const HistoryRow &row) {
    CheckAids aids;
    aids.line = cx.env.line_timing(r.device);
    if (HistoryStore *store = cx.history())
        aids.prediction = predicted_offset(*store, row.identity, system_utc_usecs());
    return aids;
}

ClockCheck measure_check(PortHandle &handle, CheckReport &r, const CheckOptions &o,
                         const CheckAids &aids, const QDeadlineTimer &ends_by) {
    // With a deadline, the exchange gets what is left of it less the history's part: 9.8 s left
    // gives 9,550,000 µs. With less than 250 ms left the budget is 0, not negative. Without a
    // deadline the whole of --timeout goes to the exchange.
    const int64_t budget_us =
        ends_by.isForever()
            ? int64_t(o.timeout_s) * 1'000'000
            : std::max<int64_t>(0, ends_by.remainingTimeNSecs() / 1000 - history_part_us);
    const ClockCheck check = check_box_clock_within(handle, budget_us, o.stop, aids);
    // The counts are copied apart from judge, which may return early: the status line, the
    // perfdata and the textfile need them for a failed check too.
    r.warm = check.warm;
    r.prediction_contradicted = check.prediction_contradicted;
    r.wire_time = check.last.wire_time;
    r.attempts = check.attempts;
    r.queries = check.queries;
    r.replies = check.replies;
    judge(r, o, check);
    return check;
}

namespace {
std::optional<DriftPerfdata> drift_perfdata(const CheckReport &r, const CheckOptions &o) {
    if (!r.drift)
        return std::nullopt;
    return DriftPerfdata{r.drift->drift_ppm, r.drift->drift_uncertainty_ppm, o.warn_drift_ppm};
}
} // namespace

// Prints the finished report and returns its state as the exit code. It has to come last, since
// recording the check and writing the textfile can both still change the state and the problems.
int report_check(CliContext &cx, const CheckReport &r, const CheckOptions &o) {
    const QString text = status_text(r, cx.notes);
    const std::optional<double> maxerror =
        r.clock.known() ? std::optional<double>(double(r.clock.max_error_us) / 1000.0)
                        : std::nullopt;
    if (cx.json) {
        QJsonObject json{
            {"command", r.command},
            {"status", r.state},
            {"ok", r.state == check_state::ok},
            {"state", check_state_name(r.state)},
            {"port", r.name},
            {"device", r.device},
            {"offset_ms", optional_ms(r.offset_ms)},
            {"uncertainty_ms", optional_ms(r.uncertainty_ms)},
            {"utc_uncertainty_ms", optional_ms(r.utc_uncertainty_ms)},
            {"reference", r.measured_against_pc_clock ? "PC clock" : "UTC"},
            {"mode", r.mode.isEmpty() ? QJsonValue() : QJsonValue(r.mode)},
            {"interval", r.mode.isEmpty() ? QJsonValue() : QJsonValue(r.interval)},
            {"queries", r.queries},
            {"replies", r.replies},
            {"attempts", r.attempts},
            {"latency_timer_ms",
             r.latency_timer_ms >= 0 ? QJsonValue(r.latency_timer_ms) : QJsonValue()},
            {"low_latency", r.low_latency},
            {"wire_time", r.wire_time},
            {"warm_start", r.warm ? QJsonValue(r.prediction_contradicted ? "contradicted" : "held")
                                  : QJsonValue()},
            {"pc_clock", clock_state_json(r.clock)},
            {"drift_ppm", r.drift ? QJsonValue(r.drift->drift_ppm) : QJsonValue()},
            {"drift_uncertainty_ppm",
             r.drift ? QJsonValue(r.drift->drift_uncertainty_ppm) : QJsonValue()},
            {"drift_s_per_day", r.drift ? QJsonValue(r.drift->seconds_a_day()) : QJsonValue()},
            {"drift_checks", r.drift ? QJsonValue(r.drift->samples) : QJsonValue()},
            {"drift_note", r.drift_missing},
            {"steady_rate_ppm", r.steady_rate_ppm ? QJsonValue(*r.steady_rate_ppm) : QJsonValue()},
            {"step_ms", r.step ? QJsonValue(double(r.step->jump_us) / 1000.0) : QJsonValue()},
            {"last_write", utc_time_json(r.last_write_us)},
            {"next_set_due", utc_time_json(r.next_set_due_us)},
            {"history", cx.history_path},
            {"history_problem",
             cx.history_problem.isEmpty() ? QJsonValue() : QJsonValue(cx.history_problem)},
            {"warnings", QJsonArray::fromStringList(cx.notes)},
            {"message", text}};
        // Added after the fixed fields, so an extra field of the same name replaces the fixed one.
        for (auto field = r.extra_json.begin(); field != r.extra_json.end(); ++field)
            json[field.key()] = field.value();
        cx.print_json(json);
    } else {
        cx.out << "SORVANE " << check_state_name(r.state) << " - " << text << " | "
               << check_perfdata(r.offset_ms, r.uncertainty_ms, maxerror, o.thresholds, r.queries,
                                 r.replies, drift_perfdata(r, o))
               << "\n";
    }
    cx.out.flush();
    return r.state;
}

// Runs after record_check_report, which supplies the drift, the last write and the next set, and
// before report_check, which has to show a failed write.
void leave_check_textfile(CheckReport &r, const CheckOptions &o, int64_t started_us) {
    if (o.textfile_dir.isEmpty())
        return;
    CheckMetrics m;
    m.port = r.name;
    m.device = r.device;
    // Answered, whatever its offset; a box that stopped answering during the
    // check is down, as it is to the next check.
    m.up = r.replies > 0 && !r.unreachable;
    // The state before the file is written: a failure to write it shows in the printed report, not
    // in the metrics.
    m.state = r.state;
    if (r.offset_ms) {
        m.offset_s = *r.offset_ms / 1000.0;
        m.uncertainty_s = *r.uncertainty_ms / 1000.0;
    }
    m.offset_state = r.offset_state;
    m.pc_clock_synchronised = r.clock.synchronised();
    if (r.clock.known())
        m.pc_clock_maxerror_s = double(r.clock.max_error_us) / 1e6;
    const int64_t now = system_utc_usecs();
    m.duration_s = double(now - started_us) / 1e6;
    // The integer division cuts the time to whole milliseconds before it becomes seconds:
    // 1700000000123456 µs gives 1700000000.123.
    m.now_s = double(now / 1000) / 1000.0;
    m.mode = r.mode;
    m.interval_minutes = r.interval;
    if (r.drift) {
        m.drift_ratio = r.drift->drift_ppm * 1e-6;
        m.drift_uncertainty_ratio = r.drift->drift_uncertainty_ppm * 1e-6;
    }
    if (r.next_set_due_us)
        m.next_set_s = double(*r.next_set_due_us / 1000) / 1000.0;
    if (r.last_write_us)
        m.last_set_s = double(*r.last_write_us / 1000) / 1000.0;
    m.set_now = r.set_now;
    m.warning_s = o.thresholds.warn_ms / 1000.0;
    m.critical_s = o.thresholds.crit_ms / 1000.0;
    if (o.warn_drift_ppm)
        m.drift_limit_ratio = *o.warn_drift_ppm * 1e-6;
    // Several problems can map to the same reason, and each reason is kept once. Queries attempted
    // or replies received serve as the sign that the port was opened.
    for (const QString &problem : r.problems)
        if (const QString reason = check_reason(problem, r.attempts > 0 || r.replies > 0);
            !m.reasons.contains(reason))
            m.reasons << reason;
    const QString path = textfile_path(o.textfile_dir, r.name);
    // Read before write_textfile replaces it, and no more than 1 MiB of it. A missing or
    // unreadable file gives an empty text, so metrics_text has nothing to carry on.
    QFile old(path);
    const QString previous =
        old.open(QIODevice::ReadOnly) ? QString::fromUtf8(old.read(1 << 20)) : QString();
    if (const QString why = write_textfile(path, metrics_text(m, previous)); !why.isEmpty()) {
        // UNKNOWN replaces whatever was judged, even CRITICAL, and the reason goes first. The
        // earlier problems stay behind it.
        r.state = check_state::unknown;
        r.problems.prepend(QStringLiteral("textfile %1 not written: %2").arg(path, why));
    }
}

// The reason has to be in the row before it is recorded, and only an answered row takes it from
// the problems. What judge_drift adds further down comes too late for the row, because the drift
// itself is a result of the recording.
void record_check_report(CliContext &cx, CheckReport &r, const CheckOptions &o, HistoryRow &row) {
    if (row.outcome == history_outcome::answered && !r.problems.isEmpty())
        row.reason = r.problems.join(QStringLiteral("; "));
    const RecordedCheck recorded = cx.record_check_row(row);
    r.recorded = recorded.recorded;
    r.step = recorded.step;
    r.last_write_us = recorded.drift.last_write_us;
    r.history_moved_aside = cx.history_moved_aside();
    // Without an offset there is no drift to judge and no next set to forecast. The last write was
    // taken over above, so it can still be reported.
    if (!r.offset_ms)
        return;
    if (r.history_moved_aside) {
        r.drift_missing = QStringLiteral("not known: the history was damaged and moved aside");
        return;
    }
    r.drift = recorded.drift.report.line;
    r.drift_missing = recorded.drift.report.missing;
    // A history that could not be opened gives no line at all: the drift is
    // said to be unknown and why, not left out as if it had never been asked.
    if (!r.drift && r.drift_missing.isEmpty() && !cx.history_problem.isEmpty())
        r.drift_missing = QStringLiteral("not known (%1)").arg(cx.history_problem);
    judge_drift(r, o);
    r.next_set_due_us = next_set_due(r.drift, row.utc_us, o.max_offset_us).due_us;
}

int say_check_stopped(CliContext &cx) {
    cx.err << CliText::tr("check stopped by %1 before it ended: nothing recorded")
                  .arg(StopSignalWatch::signal_name())
           << "\n";
    cx.err.flush();
    return check_state::unknown;
}

// For failures that come before there is a report: it prints the usual status line or JSON from an
// empty one, with default options. Nothing is recorded and no textfile is left.
int say_check_unknown(CliContext &cx, const QString &command, const QString &text) {
    CheckReport r;
    r.command = command;
    r.state = check_state::unknown;
    r.problems << text;
    return report_check(cx, r, CheckOptions{});
}

void judge_open_failure(CliContext &cx, CheckReport &r, const CheckOptions &o,
                        const PortHandle &handle) {
    const PortDiagnosis why = diagnose_open_failure(handle, r.name, cx.settings_path);
    QString reason = why.advice.isEmpty() ? why.reason : why.reason + ". " + why.advice;
    // The status line goes on after it: no full stop in the middle of it.
    if (reason.endsWith(u'.'))
        reason.chop(1);
    const QString where = r.name == r.device ? r.name + QStringLiteral(": ")
                                             : QStringLiteral("%1 (%2): ").arg(r.name, r.device);
    cx.notes.clear(); // the reason stands in the first part
    r.open_failure = why.state;
    // Only a missing device follows --unreachable. Any other reason for not opening the port is
    // UNKNOWN whatever that option says.
    if (why.state == PortState::NoDevice)
        return unreachable(r, o, where + QStringLiteral("device missing: ") + reason);
    r.state = check_state::unknown;
    r.problems << where + reason;
}

// The order matters: options, port, exchange, history, textfile, report. Each step fills in r for
// the next, and the returned state is the exit code.
int run_check(CliContext &cx, const QStringList &args) {
    if (is_fleet_check(cx, args))
        return run_check_fleet(cx, args);
    // Taken before the options are parsed, so that the time for them counts towards -t and the
    // reported duration.
    const int64_t started_us = system_utc_usecs();
    // Stopped (systemd's SIGTERM, Ctrl-C), the check ends its exchange, gives
    // the port back and records nothing; the process then ends by the signal.
    const StopSignalWatch stop;
    cx.quiet = true;
    const QString command = QStringLiteral("check");
    QCommandLineParser parser;
    parser.addOptions(check_command_options());
    if (!parse_command(cx, parser, command, args))
        return say_check_unknown(cx, command, cx.notes.value(0, QStringLiteral("usage error")));
    CheckOptions o;
    if (const QString problem = read_check_options(parser, command, o); !problem.isEmpty())
        return say_check_unknown(cx, command, QStringLiteral("usage error: ") + problem);
    // -t bounds the whole check: the port, the exchange, the history, the textfile.
    const QDeadlineTimer ends_by(
        int64_t(o.timeout_s) * 1000 - (system_utc_usecs() - started_us) / 1000, Qt::PreciseTimer);
    // Set before the port is opened and the prediction is read, as both may turn to the history.
    // The deadline already excludes the time spent: with -t 10 and 40 ms gone, 9960 ms remain.
    cx.bound_history_waits(ends_by);
    o.stop = StopSignalWatch::flag();
    CheckReport r;
    std::optional<CheckOpening> opening = open_for_check(cx, r, o);
    if (!opening)
        return say_check_unknown(cx, command,
                                 cx.last_error.isEmpty()
                                     ? QStringLiteral("no --port given, and no port saved")
                                     : cx.last_error);
    HistoryRow &row = opening->row;
    // A port that did not open skips the measurement but is still recorded and reported. The port
    // is closed before the history is written, so that waiting for the history does not keep it
    // from other programs.
    if (PortHandle &handle = opening->handle; handle.is_valid()) {
        note_clock_check(row, measure_check(handle, r, o, check_aids(cx, r, row), ends_by));
        handle.close();
    }
    // Has to stand before the recording, since an interrupted exchange says nothing dependable
    // about the box.
    if (StopSignalWatch::requested())
        return say_check_stopped(cx);
    record_check_report(cx, r, o, row);
    if (!r.recorded && !cx.history_problem.isEmpty() && ends_by.hasExpired())
        cx.history_problem +=
            QStringLiteral(", given up to end the check within -t %1 s").arg(o.timeout_s);
    leave_check_textfile(r, o, started_us);
    return report_check(cx, r, o);
}
