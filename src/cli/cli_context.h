#pragma once

#include "history/history_rows.h"
#include "serial/serial_port.h"
#include "settings/settings_file.h"
#include "sorvanectl.h"
#include "timekeeping/box_drift.h"

#include <QCommandLineParser>
#include <QJsonObject>

// One run of sorvanectl: its streams, its global options and the port.
struct CliContext {
    CliContext(const CliEnvironment &environment, QTextStream &o, QTextStream &e)
        : env(environment), out(o), err(e) {}

    const CliEnvironment &env;
    QTextStream &out;
    QTextStream &err;
    bool json = false;
    bool trace = false;
    // A check says everything in its one status line: errors and warnings
    // are collected here instead of going to standard error.
    bool quiet = false;
    QStringList notes;
    // For the JSON of a failure: what was said last, and about which port.
    QString last_error, last_port, last_device;
    bool json_printed = false;
    QString port_option;
    QStringList port_options; // every --port given, for a check of several boxes
    QString settings_path;
    QString history_path;
    // Days the history's upkeep keeps rows as they are, for the commands
    // that write it: --keep-raw-days, else the settings file's; none: the
    // file's own span.
    std::optional<int> keep_raw_days;
    StoredSettings settings;
    std::unique_ptr<HistoryStore> history_store;
    // A command that only reads the history leaves a damaged file as it is.
    HistoryStore::OnDamage history_on_damage = HistoryStore::OnDamage::MoveAside;
    QString history_problem; // said once, for check in its JSON only

    // The history, opened on first use; null when it cannot be.
    HistoryStore *history();
    // The history was damaged and moved aside in this run: what it held
    // (the last set, the drift) is not known.
    bool history_moved_aside() const;
    // No wait for the history past deadline (a check within its -t).
    void bound_history_waits(const QDeadlineTimer &deadline);
    QDeadlineTimer history_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    // A row for an exchange with the port that begins now.
    HistoryRow new_row(const QString &kind, const QString &name, const QString &device);
    // Puts the row into the history; a history that fails is said once and
    // changes nothing else.
    void record(HistoryRow &row);
    // A check's row, with the drift that follows from it.
    RecordedCheck record_check_row(HistoryRow &row);
    void note_history_problem(const QString &problem);

    // The port to use: its name as the window lists it (or the path given) and
    // its device. False, with a usage error said, when there is none.
    bool resolve_port(QString &name, QString &device);
    // The exit code for a port that could not be resolved: a usage error, or
    // no port where the settings file's entry cannot be used.
    int resolve_failure = exit_code::usage;
    // Opens the device; says why not, as one line, when it cannot.
    PortHandle open_port(const QString &name, const QString &device);
    // The settings file's broken lines, as one warning.
    void say_settings_warnings();
    // A port name or device from the settings file that cannot be used:
    // said, and the port not resolved (no port).
    bool refuse_settings_value(const QString &text);
    void say_error(const QString &name, const QString &device, const QString &reason);
    void say_warning(const QString &text);
    void say_usage_error(const QString &text);
    void print_json(const QJsonObject &object);
};

QJsonObject clock_state_json(const PcClockState &state);

int run_ports(CliContext &cx, const QStringList &args);
int run_read(CliContext &cx, const QStringList &args);
int run_write(CliContext &cx, const QStringList &args);
int run_check(CliContext &cx, const QStringList &args);
// A check of several boxes at once: more than one --port, or --all-ports.
bool is_fleet_check(const CliContext &cx, const QStringList &args);
int run_check_fleet(CliContext &cx, const QStringList &args);
// The same for any command that runs as check does, keep among them.
using CheckCommand = int (*)(CliContext &, const QStringList &);
int run_fleet(CliContext &cx, const QStringList &args, const QString &command, CheckCommand run);
int run_keep(CliContext &cx, const QStringList &args);
int run_history(CliContext &cx, const QStringList &args);

// Parses a command's own options; false, with a usage error said, when they are off.
bool parse_command(CliContext &cx, QCommandLineParser &parser, const QString &command,
                   const QStringList &args);
// A whole number from text within [low, high].
bool parse_number(const QString &text, int low, int high, int &value);
