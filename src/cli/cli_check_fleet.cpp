// sorvanectl check of several boxes in one run (--port A --port B ..., or
// --all-ports for the ports of [Devices]): each measured on its own port at
// the same time, each with its own textfile and history rows, and one status
// line for the whole run, worst state first, or a JSON array.
#include "check_judgement.h"
#include "check_run.h"
#include "cli_context.h"
#include "port_runner.h"
#include "serial/device_map.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

namespace {

// How bad a state is for the whole run: CRITICAL, then UNKNOWN, then
// WARNING, then OK.
int severity(int state) {
    static const int order[] = {0, 1, 3, 2}; // OK, WARNING, CRITICAL, UNKNOWN
    return state >= 0 && state <= 3 ? order[state] : 2;
}

// The run's ports, each once, by its one name.
QStringList fleet_ports(CliContext &cx, bool all_ports) {
    cx.settings = read_settings(cx.settings_path, QString());
    QStringList given = cx.port_options;
    if (all_ports) {
        QStringList mapped = cx.settings.devices.keys();
        std::sort(mapped.begin(), mapped.end(), [](const QString &a, const QString &b) {
            return com_number(a) != com_number(b) ? com_number(a) < com_number(b) : a < b;
        });
        given += mapped;
    }
    QStringList ports;
    for (const QString &port : given)
        if (const QString name = canonical_port_name(port, cx.settings.devices);
            !ports.contains(name))
            ports << name;
    return ports;
}

PortOutcome check_one(const CliContext &cx, const QString &port, const QStringList &args,
                      const CheckCommand run) {
    PortOutcome outcome;
    outcome.port = port;
    QTextStream out(&outcome.out), err(&outcome.err);
    CliContext one(cx.env, out, err);
    one.json = cx.json;
    one.trace = cx.trace;
    one.port_option = port;
    one.port_options = QStringList{port};
    one.settings_path = cx.settings_path;
    one.history_path = cx.history_path;
    one.keep_raw_days = cx.keep_raw_days;
    outcome.code = run(one, args);
    out.flush();
    err.flush();
    return outcome;
}

// "SORVANE STATE - text | perfdata" of one port, as its parts.
struct StatusParts {
    QString text, perfdata;
};
StatusParts parts_of(const QString &line) {
    static const QRegularExpression pattern(QStringLiteral("^SORVANE \\S+ - (.*?)(?: \\| (.*))?$"));
    const auto match = pattern.match(line.trimmed());
    return match.hasMatch() ? StatusParts{match.captured(1), match.captured(2)}
                            : StatusParts{line.trimmed(), QString()};
}

// Each perfdata label named for its port: COM5_offset=...
QString port_perfdata(const QString &port, const QString &perfdata) {
    QStringList labelled;
    for (const QString &item : perfdata.split(u' ', Qt::SkipEmptyParts))
        labelled << port + QLatin1Char('_') + item;
    return labelled.join(u' ');
}

int report_fleet(CliContext &cx, std::vector<PortOutcome> outcomes) {
    std::stable_sort(outcomes.begin(), outcomes.end(), [](const auto &a, const auto &b) {
        return severity(a.code) > severity(b.code);
    });
    const int worst = outcomes.empty() ? check_state::unknown : outcomes.front().code;
    if (cx.json) {
        QJsonArray all;
        for (const PortOutcome &o : outcomes)
            all.append(QJsonDocument::fromJson(o.out.toUtf8()).object());
        cx.out << QJsonDocument(all).toJson(QJsonDocument::Compact) << "\n";
        cx.json_printed = true;
    } else {
        QStringList texts, perfdata;
        for (const PortOutcome &o : outcomes) {
            const StatusParts parts = parts_of(o.out);
            texts << QStringLiteral("%1 %2: %3").arg(o.port, check_state_name(o.code), parts.text);
            if (!parts.perfdata.isEmpty())
                perfdata << port_perfdata(o.port, parts.perfdata);
        }
        cx.out << "SORVANE " << check_state_name(worst) << " - " << texts.join(QStringLiteral("; "))
               << " | " << perfdata.join(u' ') << "\n";
    }
    cx.out.flush();
    return worst;
}

} // namespace

bool is_fleet_check(const CliContext &cx, const QStringList &args) {
    return cx.port_options.size() > 1 || args.contains(QStringLiteral("--all-ports"));
}

int run_check_fleet(CliContext &cx, const QStringList &args) {
    return run_fleet(cx, args, QStringLiteral("check"), run_check);
}

int run_fleet(CliContext &cx, const QStringList &args, const QString &command,
              const CheckCommand run) {
    cx.quiet = true;
    QStringList own = args;
    const bool all_ports = own.removeAll(QStringLiteral("--all-ports")) > 0;
    const QStringList ports = fleet_ports(cx, all_ports);
    if (ports.isEmpty())
        return say_check_unknown(
            cx, command,
            QStringLiteral("no port given, and [Devices] of %1 maps none").arg(cx.settings_path));
    return report_fleet(cx, run_on_ports(ports, [&](const QString &port) {
                            return check_one(cx, port, own, run);
                        }));
}
