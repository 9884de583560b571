// sorvanectl ports: every COM name the window probes, its device and state.
#include "cli_context.h"
#include "cli_global_options.h"
#include "language/text_context.h"
#include "serial/port_diagnosis.h"
#include "serial/port_scan.h"
#include "serial/stable_name.h"

#include <QJsonArray>

namespace {
// One scanned port. The reason stays empty for a free port, and stable may be empty too; the JSON
// leaves out either key when it is empty.
struct PortRow {
    QString name, device, stable, state, reason;
};

// The state for a person; JSON keeps the word itself.
QString shown_state(const QString &state) {
    // The macro only marks each word and its comment for translation and yields the pair; the
    // translation itself happens in the loop, in the language in force at the call. The source
    // words must equal those port_state_name gives, or the state is shown untranslated.
    static const struct {
        const char *source;
        const char *comment;
    } words[] = {
        QT_TRANSLATE_NOOP3("sorvanectl", "free", "state of a port"),
        QT_TRANSLATE_NOOP3("sorvanectl", "busy", "state of a port"),
        QT_TRANSLATE_NOOP3("sorvanectl", "no device", "state of a port"),
        QT_TRANSLATE_NOOP3("sorvanectl", "no permission", "state of a port"),
        QT_TRANSLATE_NOOP3("sorvanectl", "failed", "state of a port"),
    };
    for (const auto &word : words)
        if (state == QLatin1String(word.source))
            return CliText::tr(word.source, word.comment);
    return state;
}

// Columns as wide as their longest entry, so long paths keep them aligned.
void print_rows(QTextStream &out, const std::vector<PortRow> &rows) {
    qsizetype name_width = 0, device_width = 0, stable_width = 0;
    // A control character from the settings file is shown written out,
    // never sent to the terminal as it is.
    std::vector<PortRow> shown = rows;
    // This must come before the widths are measured, since a character written out takes more
    // columns than it had.
    for (PortRow &row : shown)
        row.device = visible_text(row.device);
    for (const PortRow &row : shown) {
        name_width = std::max(name_width, row.name.size());
        device_width = std::max(device_width, row.device.size());
        stable_width = std::max(stable_width, row.stable.size());
    }
    for (const PortRow &row : shown) {
        out << row.name.leftJustified(name_width) << "  " << row.device.leftJustified(device_width)
            << "  ";
        // When no port has a stable name the whole column is dropped, not left as blank space.
        if (stable_width > 0)
            out << row.stable.leftJustified(std::max<qsizetype>(stable_width, 1)) << "  ";
        out << shown_state(row.state) << "\n";
    }
}
} // namespace

// Probes each port in the range, both ends included, and returns done whatever states it finds: a
// busy or missing port is a result here, not a failure.
int run_ports(CliContext &cx, const QStringList &args) {
    QCommandLineParser parser;
    if (!parse_command(cx, parser, QStringLiteral("ports"), args))
        return exit_code::usage;
    // The device mapping comes from these settings, so they are read before the first lookup.
    cx.settings = read_settings(cx.settings_path, QString());
    std::vector<PortRow> rows;
    for (int number = first_scanned_port; number <= last_scanned_port; ++number) {
        PortRow row;
        row.name = port_name_for_number(number, QString());
        row.device = device_for_port(row.name, cx.settings.devices);
        row.stable = stable_device_name(row.device);
        const PortDiagnosis d = probe_device(row.device, row.name, cx.settings_path);
        row.state = port_state_name(d.state);
        if (d.state != PortState::Free)
            row.reason = d.reason;
        rows.push_back(row);
    }
    // The table has no column for the reason; only the JSON carries it.
    if (!cx.json) {
        print_rows(cx.out, rows);
        return exit_code::done;
    }
    QJsonArray ports;
    for (const PortRow &row : rows) {
        // The device goes in as it is, without visible_text, and the state as the untranslated
        // word, so scripts read the same values in every language.
        QJsonObject port{{"name", row.name}, {"device", row.device}, {"state", row.state}};
        if (!row.stable.isEmpty())
            port[QStringLiteral("stable_name")] = row.stable;
        if (!row.reason.isEmpty())
            port[QStringLiteral("reason")] = row.reason;
        ports.append(port);
    }
    cx.print_json({{"command", "ports"}, {"ports", ports}});
    return exit_code::done;
}
