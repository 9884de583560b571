#pragma once

// One check of a box's clock as sorvanectl runs it, in pieces that check and
// keep share: the options, the measurement and its states, the history, the
// textfile and the one status line (or JSON object).
#include "check_judgement.h"
#include "cli_context.h"
#include "protocol/box_offset.h"
#include "serial/port_diagnosis.h"
#include "timekeeping/next_set.h"

#include <QCommandLineOption>
#include <QJsonObject>
#include <atomic>
#include <optional>

struct CheckOptions {
    CheckThresholds thresholds;
    QString expect_mode;
    int expect_interval = 0; // 0: none expected
    int timeout_s = 10;
    bool unreachable_unknown = false;
    bool allow_unsynced = false;
    QString textfile_dir; // empty: no textfile
    std::optional<double> warn_drift_ppm;
    int64_t max_offset_us = default_max_offset_us; // the offset at which the box is due to be set
    // When set, ends the wait for the port and the exchange with the box early.
    const std::atomic<bool> *stop = nullptr;
};

// The check's own options, and what they say; the usage error, or empty.
QList<QCommandLineOption> check_command_options();
QString read_check_options(const QCommandLineParser &p, const QString &command, CheckOptions &o);

// Everything a check found, for the status line, the JSON and the textfile.
struct CheckReport {
    QString command = QStringLiteral("check");
    int state = check_state::unknown;
    QString name, device;
    QStringList lead;         // said before everything else (what keep did)
    QStringList problems;     // why the state is not OK, most important first
    bool unreachable = false; // no reply, a broken reply, no device, or no more replies
    std::optional<double> offset_ms, uncertainty_ms, utc_uncertainty_ms;
    std::optional<int> offset_state; // the verdict on the offset against -w and -c alone
    QString mode;
    int interval = 0;
    int queries = 0, replies = 0, attempts = 0;
    PcClockState clock;
    bool measured_against_pc_clock = false; // --allow-unsynced over an unsynchronised clock
    int latency_timer_ms = -1;              // the adapter's, where it has one
    bool low_latency = false;
    PortState open_failure = PortState::Free; // why the port did not open, where it did not
    // From the history: the box's drift since it was last set, or what is
    // missing for one; when it was last set; a step this check found; when
    // the offset will reach --max-offset.
    std::optional<DriftLine> drift;
    QString drift_missing;
    std::optional<int64_t> last_write_us;
    std::optional<Step> step;
    std::optional<int64_t> next_set_due_us;
    // Due now, but --min-interval holds the set back until then.
    std::optional<int64_t> set_allowed_from_us;
    bool recorded = false;
    bool history_moved_aside = false; // ... so the last set and the drift are not known
    // What a command adds to the JSON object and to the textfile.
    QJsonObject extra_json;
    bool set_now = false;                 // keep set the box in this run
    bool warm = false;                    // the search began where the history expected the offset
    bool prediction_contradicted = false; // ... and the replies showed it wrong
    bool wire_time = false;               // the edges counted on the line's wire time
    // The replies agreed only with the box's clock running at this steady
    // rate against the PC's (a fast drift, not a move), and how sure it is.
    std::optional<double> steady_rate_ppm, steady_rate_spread_ppm;
};

// What the check may go by besides the replies: the line's wire time, and
// where the box's history expects its offset now.
CheckAids check_aids(CliContext &cx, const CheckReport &r, const HistoryRow &row);

// Measures, and once more when the box's replies disagreed among themselves;
// the states follow from what was found. Within -t of its own start, or,
// for a check that must end by ends_by, by then less what the history's
// part after it needs.
ClockCheck measure_check(PortHandle &handle, CheckReport &r, const CheckOptions &o,
                         const CheckAids &aids = {},
                         const QDeadlineTimer &ends_by = QDeadlineTimer(QDeadlineTimer::Forever));

// The port would not open: a missing device means the box is unreachable; a
// port the user may not open, or one another program holds, is UNKNOWN.
void judge_open_failure(CliContext &cx, CheckReport &r, const CheckOptions &o,
                        const PortHandle &handle);

// The port a check works on, as the options or the settings name it, and
// opened: r names it and holds the PC clock's state, row is the check's row
// begun now. A port that would not open leaves handle invalid, r judged as
// judge_open_failure does and row saying why. Empty when no port is given
// and none is saved.
struct CheckOpening {
    HistoryRow row;
    PortHandle handle;
};
std::optional<CheckOpening> open_for_check(CliContext &cx, CheckReport &r, const CheckOptions &o);

// Puts the check into the history and takes the box's drift from it, and
// with it when the next set is due. An answered check's row gives why its
// state is not OK.
void record_check_report(CliContext &cx, CheckReport &r, const CheckOptions &o, HistoryRow &row);

// Leaves the check's figures for node_exporter. A file that cannot be
// written leaves Prometheus blind to the box: the check is UNKNOWN, and its
// line says why first.
void leave_check_textfile(CheckReport &r, const CheckOptions &o, int64_t started_us);

// The status line or JSON object; returns the exit code, the state.
int report_check(CliContext &cx, const CheckReport &r, const CheckOptions &o);

// A check stopped by a signal before it ended: one line on standard error,
// no status line (the process ends by the signal).
int say_check_stopped(CliContext &cx);

// A check that could not start: one status line, UNKNOWN.
int say_check_unknown(CliContext &cx, const QString &command, const QString &text);

// The offset as the status line states it: "+12 ms ±2 ms".
QString offset_with_uncertainty(double offset_ms, double uncertainty_ms);
