// sorvanectl check: how far the box's clock is from UTC, as a monitoring
// plugin reports it: one status line, exit codes 0-3, perfdata after "|".
#include "check_judgement.h"
#include "check_textfile.h"
#include "cli_context.h"
#include "protocol/box_offset.h"
#include "serial/port_diagnosis.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <cmath>

namespace {

struct CheckOptions {
    CheckThresholds thresholds;
    QString expect_mode;
    int expect_interval = 0; // 0: none expected
    int timeout_s = 10;
    bool unreachable_unknown = false;
    bool allow_unsynced = false;
    QString textfile_dir; // empty: no textfile
    std::optional<double> warn_drift_ppm;
};

QString read_thresholds(const QCommandLineParser &p, CheckOptions &o) {
    for (const auto &[name, value] :
         {std::pair{"warn", &o.thresholds.warn_ms}, std::pair{"crit", &o.thresholds.crit_ms}})
        if (!parse_number(p.value(QLatin1String(name)), 0, 86'400'000, *value))
            return QStringLiteral("check: --%1 must be milliseconds from 0, not \"%2\"")
                .arg(QLatin1String(name), p.value(QLatin1String(name)));
    if (o.thresholds.warn_ms >= o.thresholds.crit_ms)
        return QStringLiteral("check: --warn (%1 ms) must be below --crit (%2 ms)")
            .arg(o.thresholds.warn_ms)
            .arg(o.thresholds.crit_ms);
    return QString();
}

QString read_options(const QCommandLineParser &p, CheckOptions &o) {
    if (const QString problem = read_thresholds(p, o); !problem.isEmpty())
        return problem;
    o.expect_mode = p.value(QStringLiteral("expect-mode")).toLower();
    if (p.isSet(QStringLiteral("expect-mode")) && o.expect_mode != QLatin1String("gps") &&
        o.expect_mode != QLatin1String("datetime"))
        return QStringLiteral("check: --expect-mode must be gps or datetime, not \"%1\"")
            .arg(p.value(QStringLiteral("expect-mode")));
    if (p.isSet(QStringLiteral("expect-interval")) &&
        !parse_number(p.value(QStringLiteral("expect-interval")), 1, 1440, o.expect_interval))
        return QStringLiteral("check: --expect-interval must be 1 to 1440 minutes, not \"%1\"")
            .arg(p.value(QStringLiteral("expect-interval")));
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
        if (!ok || !(ppm > 0) || ppm > 1e6)
            return QStringLiteral("check: --warn-drift must be ppm above 0, not \"%1\"")
                .arg(p.value(QStringLiteral("warn-drift")));
        o.warn_drift_ppm = ppm;
    }
    o.textfile_dir = p.value(QStringLiteral("textfile"));
    if (p.isSet(QStringLiteral("textfile")) && !QFileInfo(o.textfile_dir).isDir())
        return QStringLiteral("check: --textfile must name a folder, not \"%1\"")
            .arg(o.textfile_dir);
    return QString();
}

// Everything a check found, for the status line, the JSON and the textfile.
struct CheckReport {
    int state = check_state::unknown;
    QString name, device;
    QStringList problems; // why the state is not OK, most important first
    std::optional<double> offset_ms, uncertainty_ms, utc_uncertainty_ms;
    QString mode;
    int interval = 0;
    int queries = 0, replies = 0, attempts = 0;
    PcClockState clock;
    bool measured_against_pc_clock = false; // --allow-unsynced over an unsynchronised clock
    int latency_timer_ms = -1;              // the adapter's, where it has one
    bool low_latency = false;
    // From the history: the box's drift since it was last set, or what is
    // missing for one; when it was last set; a step this check found.
    std::optional<DriftLine> drift;
    QString drift_missing;
    std::optional<int64_t> last_write_us;
    std::optional<Step> step;
    bool recorded = false;
};

void raise(CheckReport &r, int state, const QString &why) {
    r.state = worse_state(r.state, state);
    if (!why.isEmpty())
        r.problems << why;
}

// The box could not be reached (no device, no reply, a broken reply):
// CRITICAL, or UNKNOWN for sites that want it so.
void unreachable(CheckReport &r, const CheckOptions &o, const QString &why) {
    r.state = o.unreachable_unknown ? check_state::unknown : check_state::critical;
    r.problems.prepend(why);
}

QString offset_text(const CheckReport &r) {
    if (!r.offset_ms)
        return QStringLiteral("offset unknown");
    QString text = QStringLiteral("offset %1 ±%2 ms against the PC clock")
                       .arg(signed_ms(*r.offset_ms))
                       .arg(std::lround(*r.uncertainty_ms));
    if (r.utc_uncertainty_ms)
        text += QStringLiteral(", ±%1 ms against UTC").arg(std::lround(*r.utc_uncertainty_ms));
    else if (r.measured_against_pc_clock)
        text += QStringLiteral(" (not synchronised; allowed)");
    return text;
}

// "3 d 4 h", "2 h 5 min", "12 min", "40 s"
QString age_text(int64_t us) {
    const int64_t s = std::max<int64_t>(us / 1'000'000, 0);
    if (s >= 86400)
        return QStringLiteral("%1 d %2 h").arg(s / 86400).arg(s % 86400 / 3600);
    if (s >= 3600)
        return QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60);
    if (s >= 60)
        return QStringLiteral("%1 min").arg(s / 60);
    return QStringLiteral("%1 s").arg(s);
}

// What went wrong first, then what was measured, the PC clock and the notes.
QString status_text(const CheckReport &r, const QStringList &notes) {
    QStringList parts;
    if (!r.problems.isEmpty())
        parts << r.problems.join(QStringLiteral("; "));
    if (r.offset_ms)
        parts << offset_text(r);
    if (r.drift)
        parts << QStringLiteral("drift ") + drift_text(*r.drift);
    else if (!r.drift_missing.isEmpty())
        parts << QStringLiteral("drift: ") + r.drift_missing;
    if (r.step)
        parts << step_text(*r.step);
    if (r.recorded)
        parts << (r.last_write_us ? QStringLiteral("last set %1 ago")
                                        .arg(age_text(system_utc_usecs() - *r.last_write_us))
                                  : QStringLiteral("no write on record"));
    if (!r.mode.isEmpty())
        parts << QStringLiteral("mode %1, interval %2 min").arg(r.mode).arg(r.interval);
    const QString clock = r.clock.description();
    const bool clock_read = r.clock.known() || !r.clock.reason.isEmpty();
    if (clock_read && !parts.join(QString()).contains(clock))
        parts << clock;
    if (r.attempts > 0)
        parts << QStringLiteral("%1 of %2 queries answered").arg(r.replies).arg(r.queries);
    for (const QString &note : notes)
        if (!parts.join(QString()).contains(note))
            parts << note;
    return parts.join(QStringLiteral(", "));
}

void judge_parameters(CheckReport &r, const CheckOptions &o, const OffsetMeasurement &m) {
    if (!m.parameters_read) {
        if (m.parameters_reply == ReplyKind::Broken)
            unreachable(r, o, QStringLiteral("broken reply to the parameter query"));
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
    r.uncertainty_ms = std::ceil(static_cast<double>(m.uncertainty_us) / 1000.0);
    const bool synchronised = r.clock.synchronised();
    if (synchronised)
        r.utc_uncertainty_ms =
            *r.uncertainty_ms + std::ceil(static_cast<double>(r.clock.max_error_us) / 1000.0);
    r.measured_against_pc_clock = !synchronised && o.allow_unsynced;
    QString why;
    const double judged = synchronised ? *r.utc_uncertainty_ms : *r.uncertainty_ms;
    raise(r, offset_state(*r.offset_ms, judged, o.thresholds, why), why);
    if (!synchronised && !o.allow_unsynced)
        raise(r, check_state::warning,
              QStringLiteral("offset against UTC not known: %1").arg(r.clock.description()));
}

void judge(CheckReport &r, const CheckOptions &o, const ClockCheck &check) {
    const OffsetMeasurement &m = check.last;
    r.state = check_state::ok;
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
    if (check.moved) {
        r.state = check_state::unknown;
        r.problems << QStringLiteral("the box's clock moved during the check");
        return;
    }
    judge_parameters(r, o, m);
    if (r.state == check_state::critical || r.state == check_state::unknown)
        return;
    judge_offset(r, o, m);
}

// Measures, and once more when the box's replies disagreed among themselves.
ClockCheck measure(PortHandle &handle, CheckReport &r, const CheckOptions &o) {
    const ClockCheck check = check_box_clock(handle, o.timeout_s);
    r.attempts = check.attempts;
    r.queries = check.queries;
    r.replies = check.replies;
    judge(r, o, check);
    return check;
}

QJsonValue optional_ms(std::optional<double> ms) {
    return ms ? QJsonValue(std::round(*ms * 1000.0) / 1000.0) : QJsonValue();
}

int report(CliContext &cx, const CheckReport &r, const CheckOptions &o) {
    const QString text = status_text(r, cx.notes);
    const std::optional<double> maxerror =
        r.clock.known() ? std::optional<double>(double(r.clock.max_error_us) / 1000.0)
                        : std::nullopt;
    if (cx.json) {
        cx.print_json(
            {{"command", "check"},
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
             {"pc_clock", clock_state_json(r.clock)},
             {"drift_ppm", r.drift ? QJsonValue(r.drift->drift_ppm) : QJsonValue()},
             {"drift_uncertainty_ppm",
              r.drift ? QJsonValue(r.drift->drift_uncertainty_ppm) : QJsonValue()},
             {"drift_s_per_day", r.drift ? QJsonValue(r.drift->seconds_a_day()) : QJsonValue()},
             {"drift_checks", r.drift ? QJsonValue(r.drift->samples) : QJsonValue()},
             {"drift_note", r.drift_missing},
             {"step_ms", r.step ? QJsonValue(double(r.step->jump_us) / 1000.0) : QJsonValue()},
             {"last_write", r.last_write_us ? QJsonValue(QDateTime::fromMSecsSinceEpoch(
                                                             *r.last_write_us / 1000, Qt::UTC)
                                                             .toString(Qt::ISODateWithMs))
                                            : QJsonValue()},
             {"history", cx.history_path},
             {"history_problem",
              cx.history_problem.isEmpty() ? QJsonValue() : QJsonValue(cx.history_problem)},
             {"warnings", QJsonArray::fromStringList(cx.notes)},
             {"message", text}});
    } else {
        cx.out << "SORVANE " << check_state_name(r.state) << " - " << text << " | "
               << check_perfdata(r.offset_ms, r.uncertainty_ms, maxerror, o.thresholds, r.queries,
                                 r.replies)
               << "\n";
    }
    cx.out.flush();
    return r.state;
}

// Leaves the check's figures for node_exporter; a file that cannot be
// written is said in the status line.
void leave_textfile(CliContext &cx, const CheckReport &r, const CheckOptions &o,
                    int64_t started_us) {
    if (o.textfile_dir.isEmpty())
        return;
    CheckMetrics m;
    m.port = r.name;
    m.device = r.device;
    m.up = r.replies > 0 && r.state != check_state::critical;
    m.state = r.state;
    if (r.offset_ms) {
        m.offset_s = *r.offset_ms / 1000.0;
        m.uncertainty_s = *r.uncertainty_ms / 1000.0;
    }
    m.pc_clock_synchronised = r.clock.synchronised();
    if (r.clock.known())
        m.pc_clock_maxerror_s = double(r.clock.max_error_us) / 1e6;
    const int64_t now = system_utc_usecs();
    m.duration_s = double(now - started_us) / 1e6;
    m.now_s = double(now / 1000) / 1000.0;
    m.mode = r.mode;
    m.interval_minutes = r.interval;
    if (r.drift) {
        m.drift_ratio = r.drift->drift_ppm * 1e-6;
        m.drift_uncertainty_ratio = r.drift->drift_uncertainty_ppm * 1e-6;
    }
    const QString path = textfile_path(o.textfile_dir, r.name);
    QFile old(path);
    const QString previous =
        old.open(QIODevice::ReadOnly) ? QString::fromUtf8(old.read(1 << 20)) : QString();
    if (const QString why = write_textfile(path, metrics_text(m, previous)); !why.isEmpty())
        cx.notes << QStringLiteral("textfile %1 not written: %2").arg(path, why);
}

// A drift beyond --warn-drift, or too uncertain to say it is within, warns.
void judge_drift(CheckReport &r, const CheckOptions &o) {
    if (!r.drift || !o.warn_drift_ppm)
        return;
    const double drift = std::fabs(r.drift->drift_ppm), limit = *o.warn_drift_ppm;
    if (drift > limit)
        raise(r, check_state::warning, QStringLiteral("drift beyond %1 ppm").arg(limit));
    else if (drift + r.drift->drift_uncertainty_ppm > limit)
        raise(r, check_state::warning,
              QStringLiteral("drift too uncertain to judge against %1 ppm").arg(limit));
}

// Puts the check into the history and takes the box's drift from it. An
// answered check's row gives why its state is not OK.
void record(CliContext &cx, CheckReport &r, const CheckOptions &o, HistoryRow &row) {
    if (row.outcome == history_outcome::answered && !r.problems.isEmpty())
        row.reason = r.problems.join(QStringLiteral("; "));
    const RecordedCheck recorded = cx.record_check_row(row);
    r.recorded = recorded.recorded;
    r.step = recorded.step;
    r.last_write_us = recorded.drift.last_write_us;
    if (!r.offset_ms)
        return;
    r.drift = recorded.drift.report.line;
    r.drift_missing = recorded.drift.report.missing;
    judge_drift(r, o);
}

// A check that could not start: one status line, UNKNOWN.
int say_unknown(CliContext &cx, const QString &text) {
    CheckReport r;
    r.state = check_state::unknown;
    r.problems << text;
    return report(cx, r, CheckOptions{});
}

// The port would not open: a missing device means the box is unreachable;
// a port the user may not open, or one another program holds, is a fault
// here, not of the box.
void judge_open_failure(CliContext &cx, CheckReport &r, const CheckOptions &o,
                        const PortHandle &handle) {
    const PortDiagnosis why = diagnose_open_failure(handle, r.name, cx.settings_path);
    const QString reason = why.advice.isEmpty() ? why.reason : why.reason + ". " + why.advice;
    const QString where = r.name == r.device ? r.name + QStringLiteral(": ")
                                             : QStringLiteral("%1 (%2): ").arg(r.name, r.device);
    cx.notes.clear(); // the reason stands in the first part
    if (why.state == PortState::NoDevice)
        return unreachable(r, o, where + QStringLiteral("device missing: ") + reason);
    r.state = check_state::unknown;
    r.problems << where + reason;
}

} // namespace

int run_check(CliContext &cx, const QStringList &args) {
    const int64_t started_us = system_utc_usecs();
    cx.quiet = true;
    QCommandLineParser parser;
    parser.addOptions(
        {QCommandLineOption({QStringLiteral("w"), QStringLiteral("warn")}, "warning", "MS", "500"),
         QCommandLineOption({QStringLiteral("c"), QStringLiteral("crit")}, "critical", "MS",
                            "2000"),
         QCommandLineOption({QStringLiteral("t"), QStringLiteral("timeout")}, "s", "S", "10"),
         QCommandLineOption(QStringLiteral("expect-mode"), "clock mode", "gps|datetime"),
         QCommandLineOption(QStringLiteral("expect-interval"), "interval", "MIN"),
         QCommandLineOption(QStringLiteral("unreachable"), "state", "critical|unknown", "critical"),
         QCommandLineOption(QStringLiteral("allow-unsynced"), "against the PC clock as it is"),
         QCommandLineOption(QStringLiteral("textfile"), "node_exporter folder", "DIR"),
         QCommandLineOption(QStringLiteral("warn-drift"), "drift", "PPM")});
    if (!parse_command(cx, parser, QStringLiteral("check"), args))
        return say_unknown(cx, cx.notes.value(0, QStringLiteral("usage error")));
    CheckOptions o;
    if (const QString problem = read_options(parser, o); !problem.isEmpty())
        return say_unknown(cx, QStringLiteral("usage error: ") + problem);
    CheckReport r;
    if (!cx.resolve_port(r.name, r.device))
        return say_unknown(cx, QStringLiteral("no --port given, and no port saved"));
    r.clock = cx.env.clock_state();
    HistoryRow row = cx.new_row(history_kind::check, r.name, r.device);
    PortHandle handle = cx.open_port(r.name, r.device);
    if (!handle.is_valid()) {
        judge_open_failure(cx, r, o, handle);
        note_not_opened(row, r.problems.join(QStringLiteral("; ")));
    } else {
        r.latency_timer_ms = handle.latency_timer_ms();
        r.low_latency = handle.low_latency();
        note_clock_check(row, measure(handle, r, o));
        handle.close();
    }
    record(cx, r, o, row);
    leave_textfile(cx, r, o, started_us);
    return report(cx, r, o);
}
