/*
 * Judges an offset against the check's thresholds and formats the check's figures as performance
 * data. offset_state works on the whole span of offsets the uncertainty allows, and gives its
 * reason through why; worse_state joins verdicts by their numbers. check_perfdata takes
 * milliseconds and leaves the change to seconds to the two helpers before it.
 */
#include "check_judgement.h"

#include "clock/clock_text.h"

#include <cmath>

QString check_state_name(int state) {
    switch (state) {
    case check_state::ok:
        return QStringLiteral("OK");
    case check_state::warning:
        return QStringLiteral("WARNING");
    case check_state::critical:
        return QStringLiteral("CRITICAL");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

int offset_state(double offset_ms, double uncertainty_ms, const CheckThresholds &t, QString &why) {
    const double least = std::fabs(offset_ms) - uncertainty_ms;
    const double most = std::fabs(offset_ms) + uncertainty_ms;
    // Critical comes first, since an offset beyond a larger --crit is beyond --warn too. The
    // comparison is strict: a least of exactly 2000 against 2000 is not critical.
    if (least > t.crit_ms) {
        why = QStringLiteral("offset beyond %1 ms").arg(t.crit_ms);
        return check_state::critical;
    }
    if (least > t.warn_ms) {
        why = QStringLiteral("offset beyond %1 ms").arg(t.warn_ms);
        return check_state::warning;
    }
    // With 480 ms ±30 ms and a limit of 500, least is 450 and most 510, so neither this nor the
    // test above holds and the warning below results. On OK, why keeps what the caller had in it.
    if (most <= t.warn_ms)
        return check_state::ok;
    why = QStringLiteral("uncertainty too wide to judge against %1 ms").arg(t.warn_ms);
    return check_state::warning;
}

int worse_state(int a, int b) {
    // Relies on the numeric order of the states. UNKNOWN, being 3, would outrank CRITICAL, so it
    // must not be passed in.
    return std::max(a, b);
}

namespace {
QString seconds(std::optional<double> ms) {
    if (!ms)
        return QStringLiteral("U");
    // Under half a millisecond either way is 0.000, never -0.000.
    const double s = std::round(*ms) / 1000.0;
    // -0.4 ms rounds to -0.0, which compares equal to 0.0 and is replaced by it; 1234.6 ms gives
    // 1.235s.
    return QString::number(s == 0.0 ? 0.0 : s, 'f', 3) + QLatin1Char('s');
}

QString range(int ms) {
    // The 'g' format drops trailing zeros: 500 ms becomes -0.5:0.5 and 2000 ms becomes -2:2.
    const QString s = QString::number(ms / 1000.0, 'g', 10);
    return QLatin1Char('-') + s + QLatin1Char(':') + s;
}
} // namespace

QString check_perfdata(std::optional<double> offset_ms, std::optional<double> uncertainty_ms,
                       std::optional<double> pc_maxerror_ms, const CheckThresholds &t, int queries,
                       int replies, const std::optional<DriftPerfdata> &drift) {
    // An unknown offset goes without its ranges: Icinga 2 warns on "U"
    // followed by thresholds.
    const QString offset = offset_ms
                               ? QStringLiteral("offset=%1;%2;%3")
                                     .arg(seconds(offset_ms), range(t.warn_ms), range(t.crit_ms))
                               : QStringLiteral("offset=U");
    QString text = QStringLiteral("%1 uncertainty=%2 pc_maxerror=%3 queries=%4 replies=%5")
                       .arg(offset, seconds(uncertainty_ms), seconds(pc_maxerror_ms))
                       .arg(queries)
                       .arg(replies);
    if (drift) {
        const auto ppm = [](double v) { return QString::number(v, 'f', 3) + QLatin1String("ppm"); };
        text += QStringLiteral(" drift=") + ppm(drift->ppm);
        if (drift->limit_ppm) {
            const QString limit = QString::number(*drift->limit_ppm, 'g', 10);
            text += QStringLiteral(";-%1:%1").arg(limit);
        }
        text += QStringLiteral(" drift_uncertainty=") + ppm(drift->uncertainty_ppm);
    }
    return text;
}

QString signed_ms(double ms) {
    return signed_number(ms) + QStringLiteral(" ms");
}
