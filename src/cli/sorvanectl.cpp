#include "cli_context.h"
#include "sorvane_version.h"

#include <QDir>
#include <QJsonDocument>

namespace {

const char usage_text[] =
    "usage: sorvanectl [--port NAME] [--settings FILE] [--json] [--trace] COMMAND [options]\n"
    "  ports     COM1-COM20: name, device, and state (free, busy, no device, no permission)\n"
    "  read      the box's date (YYYY-MM-DD), time (HH:MM:SS), clock mode (gps|datetime) and "
    "interval in minutes\n"
    "  write     [--mode gps|datetime] [--interval MIN] [--at \"YYYY-MM-DD HH:MM:SS\"] "
    "[--allow-unsynced]\n"
    "  check     [--warn MS] [--crit MS] [--expect-mode gps|datetime] [--expect-interval MIN]\n"
    "  --help, --version\n"
    "\n"
    "NAME is a port name as the window lists it (COM3), mapped through the settings file's\n"
    "[Devices] section, or a device path (/dev/ttyUSB0). Without --port, the port that the\n"
    "window saved.\n";

struct Command {
    const char *name;
    int (*run)(CliContext &, const QStringList &);
};
constexpr Command commands[] = {
    {"ports", run_ports}, {"read", run_read}, {"write", run_write}, {"check", run_check}};

} // namespace

CliEnvironment default_cli_environment() {
    CliEnvironment env;
    env.settings_path = default_settings_path();
    return env;
}

namespace {
// The global options may stand before or after the command: they are taken
// out of the whole line first, the rest is the command and its own options.
QStringList global_options_first(const QStringList &arguments) {
    static const QStringList with_value{QStringLiteral("--port"), QStringLiteral("--settings")};
    static const QStringList flags{QStringLiteral("--json"), QStringLiteral("--trace")};
    QStringList global, rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--")) {
            rest += arguments.mid(i);
            break;
        }
        const QString name = arg.section(u'=', 0, 0);
        if (flags.contains(arg) || (with_value.contains(name) && arg.contains(u'=')))
            global << arg;
        else if (with_value.contains(arg) && i + 1 < arguments.size())
            global << arg << arguments[++i];
        else
            rest << arg;
    }
    return global + rest;
}
} // namespace

int run_sorvanectl(const QStringList &given, const CliEnvironment &env, QTextStream &out,
                   QTextStream &err) {
    const QStringList arguments = global_options_first(given);
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption port(QStringLiteral("port"), "port", "NAME");
    const QCommandLineOption settings(QStringLiteral("settings"), "settings file", "FILE");
    const QCommandLineOption json(QStringLiteral("json"), "JSON output");
    const QCommandLineOption trace(QStringLiteral("trace"), "trace frames");
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")}, "help");
    const QCommandLineOption version(QStringLiteral("version"), "version");
    parser.addOptions({port, settings, json, trace, help, version});
    CliContext cx(env, out, err);
    if (!parser.parse(QStringList{QStringLiteral("sorvanectl")} + arguments)) {
        cx.say_usage_error(parser.errorText());
        return exit_code::usage;
    }
    if (parser.isSet(help)) {
        out << usage_text;
        return exit_code::done;
    }
    if (parser.isSet(version)) {
        out << "sorvanectl " << SORVANE_VERSION << "\n";
        return exit_code::done;
    }
    cx.json = parser.isSet(json);
    cx.trace = parser.isSet(trace);
    cx.port_option = parser.value(port);
    cx.settings_path = parser.isSet(settings) ? parser.value(settings) : env.settings_path;
    const QStringList rest = parser.positionalArguments();
    if (rest.isEmpty()) {
        cx.say_usage_error(QStringLiteral("no command given"));
        return exit_code::usage;
    }
    for (const Command &command : commands)
        if (rest.front() == QLatin1String(command.name))
            return command.run(cx, rest.mid(1));
    cx.say_usage_error(QStringLiteral("unknown command \"%1\"").arg(rest.front()));
    return exit_code::usage;
}

void CliContext::say_usage_error(const QString &text) {
    if (quiet) {
        notes << text;
        return;
    }
    err << "sorvanectl: " << text << "\nTry 'sorvanectl --help'.\n";
    err.flush();
}

void CliContext::say_error(const QString &name, const QString &device, const QString &reason) {
    QString line = name;
    if (!device.isEmpty() && device != name)
        line += QStringLiteral(" (%1)").arg(QDir::toNativeSeparators(device));
    line += QStringLiteral(": ") + reason;
    if (quiet) {
        notes << line;
        return;
    }
    err << "sorvanectl: " << line << "\n";
    err.flush();
}

void CliContext::say_warning(const QString &text) {
    if (quiet) {
        notes << text;
        return;
    }
    err << "sorvanectl: warning: " << text << "\n";
    err.flush();
}

void CliContext::print_json(const QJsonObject &object) {
    out << QJsonDocument(object).toJson(QJsonDocument::Compact) << "\n";
}

bool parse_number(const QString &text, int low, int high, int &value) {
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok && value >= low && value <= high;
}

bool parse_command(CliContext &cx, QCommandLineParser &parser, const QString &command,
                   const QStringList &args) {
    if (!parser.parse(QStringList{command} + args)) {
        cx.say_usage_error(QStringLiteral("%1: %2").arg(command, parser.errorText()));
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        cx.say_usage_error(QStringLiteral("%1: unexpected \"%2\"")
                               .arg(command, parser.positionalArguments().front()));
        return false;
    }
    return true;
}
