#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What one check leaves for node_exporter's textfile collector.
struct CheckMetrics {
    QString port, device;
    bool up = false; // the box answered
    int state = 3;
    std::optional<double> offset_s, uncertainty_s;
    // The check's own verdict on the offset against its thresholds: 0
    // within, 1 beyond --warn, 2 beyond --crit; none where none was judged.
    std::optional<int> offset_state;
    bool pc_clock_synchronised = false;
    std::optional<double> pc_clock_maxerror_s;
    double duration_s = 0;
    double now_s = 0; // this check's time, the last success when up
    QString mode;     // empty when the parameters were not read
    int interval_minutes = 0;
    std::optional<double> drift_ratio, drift_uncertainty_ratio; // ppm × 10⁻⁶
    // When the box was last set (any write) and when its offset will reach
    // --max-offset, Unix seconds; whether keep set it in this run.
    std::optional<double> last_set_s, next_set_s;
    bool set_now = false;
    // The check's own thresholds, so that alerts judge by the same; the
    // drift limit only when one was given.
    double warning_s = 0.5, critical_s = 2.0;
    std::optional<double> drift_limit_ratio;
    // Why the state is not OK, each from the fixed set of check_reasons.
    QStringList reasons;
};

// The reasons a check's state is not OK, as the label "reason" gives them:
// a small fixed set, never free text.
namespace check_reasons {
inline const QStringList all{"offset",        "uncertainty", "mode",     "interval",
                             "parameters",    "drift",       "pc_clock", "unreachable",
                             "set_not_taken", "clock",       "port",     "other"};
}

// The reason of one of the problems a check states; port_opened says whether
// the check got as far as opening the port.
QString check_reason(const QString &problem, bool port_opened);

// The file for a port in dir: sorvane-<port>.prom, the port's name made safe
// for a file name, so that checks of several boxes never share a file.
QString textfile_path(const QString &dir, const QString &port);

// The metrics in the text exposition format: the same HELP text in every
// file, no timestamps. previous is the file this one replaces, from which the
// last success is kept when this check failed, and the count of sets and the
// last set carried on.
QString metrics_text(const CheckMetrics &m, const QString &previous);

// Writes the file through a temporary file in the same folder, synced and
// renamed over it, so the collector never reads half a file. Returns why
// not, or an empty text.
QString write_textfile(const QString &path, const QString &text);
