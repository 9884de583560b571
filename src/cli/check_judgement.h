#pragma once

#include <QString>
#include <optional>

// The states of a check, as the monitoring-plugin convention numbers them.
namespace check_state {
constexpr int ok = 0, warning = 1, critical = 2, unknown = 3;
}
// "OK", "WARNING", "CRITICAL", "UNKNOWN".
QString check_state_name(int state);

struct CheckThresholds {
    int warn_ms = 500;
    int crit_ms = 2000;
};

// The state of an offset known to lie within offset ± uncertainty: OK only
// when all of that lies within --warn, CRITICAL when all of it lies beyond
// --crit, WARNING when all of it lies beyond --warn or when it reaches past
// --warn without lying wholly beyond (too wide to judge). why says why the
// state is not OK.
int offset_state(double offset_ms, double uncertainty_ms, const CheckThresholds &t, QString &why);

// The worse of two of the states OK, WARNING and CRITICAL.
int worse_state(int a, int b);

// A box's drift for the performance data, once its history gives one.
struct DriftPerfdata {
    double ppm = 0, uncertainty_ppm = 0;
    std::optional<double> limit_ppm; // --warn-drift
};

// The performance data after "|": the signed offset with symmetric ranges in
// the plugin range syntax, the uncertainty, the PC clock's maximum error, the
// number of queries and replies and, once known, the drift in ppm with its
// uncertainty; "U" where a value is not known (an unknown offset without
// ranges, which Icinga 2 would warn about). A dot is the decimal point in
// every locale.
QString check_perfdata(std::optional<double> offset_ms, std::optional<double> uncertainty_ms,
                       std::optional<double> pc_maxerror_ms, const CheckThresholds &t, int queries,
                       int replies, const std::optional<DriftPerfdata> &drift = std::nullopt);

// "+12 ms", "-1250 ms".
QString signed_ms(double ms);
