/*
 * Turns a check's figures into Prometheus text and replaces the port's file with it. metrics_text
 * carries some values over from the text of the file being replaced, so that text has to be read
 * before write_textfile puts the new one in its place. check_reason reduces a problem's free
 * wording to one of a fixed set of label values, which keeps the number of series bounded.
 */
#include "check_textfile.h"

#include "platform/file_safety.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

QString number(double value) {
    // Fifteen significant digits keep a Unix time such as 1700000000 whole; the default six would
    // round it to 1.7e+09.
    return QString::number(value, 'g', 15);
}

QString escaped(QString value) {
    // Backslashes go first: done later, this would double the ones just added before quotes and
    // line ends.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return value;
}

struct Family {
    const char *name;
    const char *help;
    const char *type = "gauge";
};

// One HELP and TYPE per family, the same in every file.
void family(QString &out, const Family &f) {
    out += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
               .arg(QLatin1String(f.name), QLatin1String(f.help), QLatin1String(f.type));
}

// A sample's value in the file this one replaces.
std::optional<double> previous_value(const QString &previous, const char *name) {
    // The brace straight after the name keeps a family with a longer name from matching, and the
    // anchors, applied to each line, keep out the HELP and TYPE lines, which begin with a hash
    // sign.
    const QRegularExpression line(QStringLiteral("^%1\\{[^}]*\\} (\\S+)$").arg(QLatin1String(name)),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(previous);
    bool ok = false;
    const double value = match.hasMatch() ? match.captured(1).toDouble(&ok) : 0;
    // A missing sample and one that does not parse both give nothing, so the 0 above is never
    // taken for a stored value.
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

// Goes by the wording of the problem, and the first match wins. The texts tested here must stay in
// step with where they are written: offset_state's "offset beyond 500 ms" gives offset, and its
// "uncertainty too wide to judge against 500 ms" gives uncertainty. A reworded problem would fall
// through to the last line.
QString check_reason(const QString &problem, bool port_opened) {
    const auto has = [&](const char *text) { return problem.contains(QLatin1String(text)); };
    if (problem.startsWith(QLatin1String("offset beyond")))
        return QStringLiteral("offset");
    if (has("too wide to judge") || has("too uncertain"))
        return QStringLiteral("uncertainty");
    if (problem.startsWith(QLatin1String("expected mode")))
        return QStringLiteral("mode");
    if (problem.startsWith(QLatin1String("expected interval")))
        return QStringLiteral("interval");
    if (has("parameter query"))
        return QStringLiteral("parameters");
    if (problem.startsWith(QLatin1String("drift beyond")))
        return QStringLiteral("drift");
    if (problem.startsWith(QLatin1String("offset against UTC not known")))
        return QStringLiteral("pc_clock");
    if (has("no reply from the box") || has("broken reply") || has("device missing") ||
        has("stopped answering"))
        return QStringLiteral("unreachable");
    if (has("did not take the setting"))
        return QStringLiteral("set_not_taken");
    if (has("clock moved") || has("stands still"))
        return QStringLiteral("clock");
    // An unrecognised problem is put down to the port when that did not open, since such texts
    // then tell why the opening failed.
    return port_opened ? QStringLiteral("other") : QStringLiteral("port");
}

QString textfile_path(const QString &dir, const QString &port) {
    QString safe = port;
    // Leaves only characters that suit a file name, so no slash can lead out of dir: /dev/ttyUSB0
    // becomes _dev_ttyUSB0, then loses its leading underscore and gives sorvane-dev_ttyUSB0.prom.
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    safe.remove(QRegularExpression(QStringLiteral("^_+")));
    return QDir(dir).filePath(QStringLiteral("sorvane-%1.prom").arg(safe));
}

QString metrics_text(const CheckMetrics &m, const QString &previous) {
    const QString labels =
        QStringLiteral("{port=\"%1\",device=\"%2\"}").arg(escaped(m.port), escaped(m.device));
    QString out;
    // An unknown value still gets its HELP and TYPE lines but no sample, so the series is absent
    // instead of showing a false 0.
    const auto sample = [&](const Family &f, std::optional<double> value) {
        family(out, f);
        if (value)
            out += QLatin1String(f.name) + labels + QLatin1Char(' ') + number(*value) +
                   QLatin1Char('\n');
    };
    sample({"sorvane_up", "1 when the box answered the last check, else 0."}, m.up ? 1 : 0);
    sample(
        {"sorvane_check_state", "State of the last check: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN."},
        m.state);
    sample({"sorvane_offset_seconds",
            "The box's clock minus the PC clock at the last check: minus UTC where the PC clock "
            "is synchronised."},
           m.offset_s);
    sample(
        {"sorvane_offset_uncertainty_seconds", "The offset is known to within plus or minus this."},
        m.uncertainty_s);
    // Left without a sample when there was no verdict, because 0 would say that the offset is
    // within its thresholds.
    sample({"sorvane_offset_state",
            "The check's own verdict on the offset: 0 within its thresholds, 1 beyond its "
            "warning threshold, 2 beyond its critical one, its uncertainty taken into account."},
           m.offset_state ? std::optional<double>(*m.offset_state) : std::nullopt);
    sample({"sorvane_drift_ratio",
            "The box's clock's drift since it was last set: seconds gained a second."},
           m.drift_ratio);
    sample({"sorvane_drift_uncertainty_ratio", "The drift is known to within plus or minus this."},
           m.drift_uncertainty_ratio);
    sample({"sorvane_pc_clock_synchronised",
            "1 when the PC clock the check measured against was synchronised, else 0."},
           m.pc_clock_synchronised ? 1 : 0);
    sample({"sorvane_pc_clock_maxerror_seconds", "The kernel's maximum error of the PC clock."},
           m.pc_clock_maxerror_s);
    sample({"sorvane_check_duration_seconds", "How long the last check took."}, m.duration_s);
    // When the box did not answer, the earlier time is written again, so the age of the last
    // success goes on growing. With no earlier file there is no sample until the first answer.
    sample({"sorvane_last_success_timestamp_seconds",
            "Unix time of the last check in which the box answered."},
           m.up ? std::optional<double>(m.now_s)
                : previous_value(previous, "sorvane_last_success_timestamp_seconds"));
    // The count lives in the file itself: a previous 41 becomes 42 when this run set the box and
    // stays 41 otherwise. Without a previous value it starts from 0, so this sample is always
    // written.
    sample({"sorvane_sets_total", "Times sorvanectl keep has set the box's clock.", "counter"},
           previous_value(previous, "sorvane_sets_total").value_or(0) + (m.set_now ? 1 : 0));
    // The time handed in takes precedence; the previous file fills in only when none is known.
    sample({"sorvane_last_set_timestamp_seconds", "Unix time the box's clock was last set."},
           m.last_set_s ? m.last_set_s
                        : previous_value(previous, "sorvane_last_set_timestamp_seconds"));
    sample({"sorvane_next_set_timestamp_seconds",
            "Unix time the box's offset will reach the limit at which it is set, from its drift."},
           m.next_set_s);
    sample({"sorvane_last_check_timestamp_seconds",
            "Unix time of the last check, whatever its result."},
           m.now_s);
    sample({"sorvane_offset_warning_seconds",
            "The check's warning threshold: the offset with its uncertainty beyond this warns."},
           m.warning_s);
    sample({"sorvane_offset_critical_seconds",
            "The check's critical threshold: the offset with its uncertainty beyond this is "
            "critical."},
           m.critical_s);
    sample({"sorvane_drift_warning_ratio",
            "The check's drift limit, when it was given one: seconds a second."},
           m.drift_limit_ratio);
    // Written by hand because sample puts out a single value with only the port and device labels,
    // while this family has a line for each reason. An OK check leaves just the HELP and TYPE
    // lines. Duplicates are not dropped here, so m.reasons must name a reason once for its series
    // to stay unique.
    family(out, {"sorvane_check_problem",
                 "1 for each reason the last check was not OK, from a fixed set."});
    for (const QString &reason : m.reasons)
        out += QStringLiteral("sorvane_check_problem{port=\"%1\",device=\"%2\",reason=\"%3\"} 1\n")
                   .arg(escaped(m.port), escaped(m.device), reason);
    family(out, {"sorvane_info", "The box's clock mode and transmit interval; always 1."});
    // An empty mode means that there is nothing to state about the box's settings, so the sample
    // is left out.
    if (!m.mode.isEmpty())
        out += QStringLiteral("sorvane_info{port=\"%1\",device=\"%2\",mode=\"%3\","
                              "interval_minutes=\"%4\"} 1\n")
                   .arg(escaped(m.port), escaped(m.device), m.mode)
                   .arg(m.interval_minutes);
    return out;
}

// Returns an empty string on success, else why it failed. QSaveFile writes to a temporary file and
// renames it over path on commit, so a collector reading meanwhile finds either the old text or
// the new one, not a part of it.
QString write_textfile(const QString &path, const QString &text) {
    const QByteArray data = text.toUtf8();
    QSaveFile file(path);
    // Unbuffered, so that a full disk shows up at the write itself. A short write counts as a
    // failure as well.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(data) != data.size() || file.error() != QFileDevice::NoError) {
        // Taken before cancelWriting, so that the text returned is that of the failed open or
        // write.
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    // The collector runs as another user: the file is for everyone to read.
    if (!share_and_sync(file)) {
        // Giving up before the commit leaves the earlier file in place, and with it the counter
        // and times the next check carries over.
        file.cancelWriting();
        return QStringLiteral("cannot sync %1").arg(path);
    }
    return file.commit() ? QString() : file.errorString();
}
