/*
 * Turns a command line into one command's run and its exit code. run_sorvanectl collects the
 * global options from either side of the command, fills a CliContext with flags and paths, checks
 * them and passes the remaining arguments to the function found in the commands table. The context
 * is the shared state: the say_ methods write to stderr or, when quiet, into notes, and errors are
 * also kept for finish, which makes a JSON object of them if none was printed. Refusals for check
 * and keep go out as an UNKNOWN status line instead.
 */
#include "check_run.h"
#include "cli_context.h"
#include "cli_global_options.h"
#include "language/text_context.h"
#include "language/translations.h"
#include "sorvane_version.h"

#include <QDir>
#include <QJsonDocument>
#include <cstring>

namespace {

// QT_TRANSLATE_NOOP only marks the text for the translators. The translation is looked up by
// CliText::tr when the text is printed, by which time main has installed the language.
const char usage_text[] = QT_TRANSLATE_NOOP(
    "sorvanectl",
    "usage: sorvanectl [--port NAME] [--settings FILE] [--history FILE] [--keep-raw-days N]\n"
    "                  [--json] [--trace] COMMAND [options]\n"
    "  ports     COM1-COM20: name, device, and state (free, busy, no device, no permission)\n"
    "  read      the box's date (YYYY-MM-DD), time (HH:MM:SS), clock mode (gps|datetime) and "
    "interval in minutes\n"
    "  write     [--mode gps|datetime] [--interval MIN] [--at \"YYYY-MM-DD HH:MM:SS\"] "
    "[--allow-unsynced] [--no-verify]\n"
    "  check     [-w MS] [-c MS] [-t S] [--expect-mode gps|datetime] [--expect-interval MIN]\n"
    "            [--unreachable critical|unknown] [--allow-unsynced] [--textfile DIR]\n"
    "            [--warn-drift PPM] [--max-offset S] [--all-ports]\n"
    "  keep      [check's options] [--min-interval TIME]: a check that sets the box's clock\n"
    "            when its offset lies wholly beyond --max-offset (default 0.5 s)\n"
    "  history   [--port NAME] [--since DATE] [--until DATE] [--limit N] [--kind KIND]\n"
    "            [--csv|--json-lines] [--check]: every exchange\n"
    "  help COMMAND, COMMAND --help, -h|--help, -V|--version\n"
    "\n"
    "NAME is a port name as the window lists it (COM3), mapped through the settings file's\n"
    "[Devices] section, or a device path (/dev/ttyUSB0). Without --port, the port that the\n"
    "window saved. Every exchange goes into the history, $XDG_STATE_HOME/sorvane-setup/\n"
    "history.sqlite unless --history; there, checks older than --keep-raw-days N days\n"
    "(8 to 3650; else the settings file's [History] KeepRawDays, else the history's own\n"
    "span, 90 days unless set) are folded into one row a box and hour.\n");

// Pairs of command name and help text, searched by command_help. The names must match those in
// commands: a command without a pair here would print an empty help.
const char *const command_helps[][2] = {
    {"ports", QT_TRANSLATE_NOOP(
                  "sorvanectl",
                  "usage: sorvanectl [--settings FILE] [--json] ports\n"
                  "Lists COM1-COM20 with each one's device, its stable name under\n"
                  "/dev/serial/by-id where there is one, and its state: free, busy, no device,\n"
                  "no permission.\n")},
    {"read",
     QT_TRANSLATE_NOOP("sorvanectl",
                       "usage: sorvanectl [--port NAME] [--json] [--trace] read\n"
                       "Reads the box's date, time, clock mode and interval.\n"
                       "Exit: 0 read, 1 no reply or a broken reply, 2 the port did not open.\n")},
    {"write",
     QT_TRANSLATE_NOOP(
         "sorvanectl",
         "usage: sorvanectl [--port NAME] [--json] [--trace] write [--mode gps|datetime]\n"
         "         [--interval MIN] [--at \"YYYY-MM-DD HH:MM:SS\" | --at YYYY-MM-DDTHH:MM:SSZ]\n"
         "         [--allow-unsynced] [--no-verify]\n"
         "Sets the box on the next whole UTC second (or to --at at once). Reads its\n"
         "parameters first (what is not given keeps the box's value) and reads it back\n"
         "after; --no-verify reads nothing and needs --mode and --interval.\n"
         "Exit: 0 written and confirmed, 1 nothing written or not taken, 2 no port.\n")},
    {"check", QT_TRANSLATE_NOOP(
                  "sorvanectl",
                  "usage: sorvanectl [--port NAME] [--json] [--trace] check [-w|--warn MS]\n"
                  "         [-c|--crit MS] [-t|--timeout S] [--expect-mode gps|datetime]\n"
                  "         [--expect-interval MIN] [--unreachable critical|unknown]\n"
                  "         [--allow-unsynced] [--textfile DIR] [--warn-drift PPM] [--all-ports]\n"
                  "Measures the box's clock against UTC as a monitoring plugin: one status line,\n"
                  "exit 0 OK, 1 WARNING, 2 CRITICAL (no reply, broken reply, device missing,\n"
                  "offset beyond --crit), 3 UNKNOWN. --textfile writes DIR/sorvane-PORT.prom\n"
                  "for node_exporter's textfile collector. The box's drift, from its checks\n"
                  "since it was last set; --warn-drift makes a larger one WARNING; when its\n"
                  "offset will reach --max-offset S (default 0.5). Several --port NAME, or\n"
                  "--all-ports (the ports of [Devices]), check those boxes at once: one line,\n"
                  "worst state first, one part a box; with --json an array. -t bounds the whole\n"
                  "check, the history's part included (default 10 s).\n")},
    {"keep", QT_TRANSLATE_NOOP(
                 "sorvanectl",
                 "usage: sorvanectl [--port NAME] [--json] [--trace] keep [check's options]\n"
                 "         [--max-offset S] [--min-interval TIME] [--all-ports]\n"
                 "A check that sets the box's clock on the next whole UTC second, keeping its\n"
                 "mode and interval, when its offset ± uncertainty lies wholly beyond\n"
                 "--max-offset (default 0.5 s), then measures it again. It sets nothing when\n"
                 "the PC clock is not synchronised (unless --allow-unsynced), the uncertainty\n"
                 "is too wide to judge, the box's clock moved or stood still, a reply was\n"
                 "broken, the box was set less than --min-interval ago (default 1h; 30min,\n"
                 "3600 and 2d also read), or another program holds the port. States and exit\n"
                 "codes as check's; several --port NAME, or --all-ports, as for check.\n")},
    {"history",
     QT_TRANSLATE_NOOP(
         "sorvanectl",
         "usage: sorvanectl [--history FILE] [--json] history [--port NAME]\n"
         "         [--since \"YYYY-MM-DD [HH:MM:SS]\"] [--until \"YYYY-MM-DD [HH:MM:SS]\"]\n"
         "         [--limit N] [--kind read|write|check] [--csv | --json-lines] [--check]\n"
         "Every exchange of the window and of sorvanectl that began from --since until\n"
         "before --until (UTC), oldest first, at most --limit of them, with the drift of\n"
         "each box checked among them. Rows are printed as they are read: --csv gives\n"
         "one line a row, --json one object whose rows stream, --json-lines one object\n"
         "a line and a last one with the boxes. --check runs SQLite's integrity check\n"
         "on the file (exit 1 when it is damaged).\n")},
};

// Declared early because run_sorvanectl calls it above its definition; the unnamed namespace
// blocks of one source file are the same namespace.
int finish(CliContext &cx, const QString &command, int code);

// A --port or --history that cannot be used, or an empty text.
QString global_option_problem(const QCommandLineParser &parser, const QCommandLineOption &port,
                              const QCommandLineOption &history) {
    // Each --port value is tested and the first bad one is reported; --history is looked at only
    // when the ports pass.
    for (const QString &value : parser.values(port))
        if (const QString problem = port_option_problem(value); !problem.isEmpty())
            return problem;
    return parser.isSet(history) ? history_option_problem(parser.value(history)) : QString();
}

// check and keep take several --port and do each; the others take one.
QString repeated_port_problem(const QStringList &ports, const QString &command) {
    // Counts the options, not the different names: read with --port COM3 twice is refused as well,
    // while check and keep pass with any number.
    if (ports.size() < 2 || command == QLatin1String("check") || command == QLatin1String("keep"))
        return QString();
    QStringList shown;
    for (const QString &port : ports)
        shown << visible_text(port);
    // tr fills %n from the count. One arg call fills both other places, so a percent sign in a
    // port's text is not taken for a place to fill.
    return CliText::tr("%1 takes one port, but --port is given %n times (%2): name one, or "
                       "use check or keep, which do each port given",
                       nullptr, int(ports.size()))
        .arg(command, shown.join(QStringLiteral(", ")));
}

// A settings file named on the command line that cannot be read: nothing is
// done, and above all no other device is talked to. A check says it as
// UNKNOWN; the other commands exit with the no-port code.
int refuse_settings_file(CliContext &cx, const QString &command, const QString &problem) {
    if (command == QLatin1String("check") || command == QLatin1String("keep")) {
        // Set before the status line is made, so that messages from here on collect in notes and
        // stderr stays quiet.
        cx.quiet = true;
        return say_check_unknown(cx, command, problem);
    }
    // With --json nothing goes to stderr here; finish puts last_error into the object.
    cx.last_error = problem;
    if (!cx.json) {
        cx.err << "sorvanectl: " << problem << "\n";
        cx.err.flush();
    }
    return exit_code::no_port;
}

// check and keep answer as monitoring plugins; "check --help" is for a person.
bool speaks_as_plugin(const QStringList &command_line) {
    // The list starts at the command and still holds its own options, because the global parser
    // stops there. So "check -w 50" answers as a plugin and "check -w 50 --help" does not.
    if (command_line.isEmpty() || command_line.contains(QStringLiteral("--help")) ||
        command_line.contains(QStringLiteral("-h")))
        return false;
    return command_line.front() == QLatin1String("check") ||
           command_line.front() == QLatin1String("keep");
}

// Decides who gets a raw span. For ports and history, keep_raw_days_problem leaves
// cx.keep_raw_days as it was and does not read the settings file for it.
bool writes_the_history(const QString &command) {
    return QStringList{"read", "write", "check", "keep"}.contains(command);
}

// The history's raw span for a command that writes it: --keep-raw-days, else
// the settings file's. A value that is no span is a usage error, whatever
// the command; a bad one in the file only for the commands it is for.
QString keep_raw_days_problem(CliContext &cx, const QCommandLineParser &parser,
                              const QCommandLineOption &keep, const QString &command) {
    int days = 0;
    if (parser.isSet(keep)) {
        const QString problem = keep_raw_days_option_problem(parser.value(keep), days);
        // The value is checked for any command but stored only for one that writes the history:
        // "ports --keep-raw-days 30" is accepted and has no effect.
        if (problem.isEmpty() && writes_the_history(command))
            cx.keep_raw_days = days;
        return problem;
    }
    if (!writes_the_history(command))
        return QString();
    // Reached only without --keep-raw-days, so a good value on the command line wins and a bad one
    // in the file is then not reported.
    const StoredSettings stored = read_settings(cx.settings_path, QString());
    // Stored even if the file's value has a problem; the caller must stop on a returned text, and
    // run_sorvanectl does.
    cx.keep_raw_days = stored.keep_raw_days;
    return stored.keep_raw_days_problem.isEmpty()
               ? QString()
               : CliText::tr("the settings file %1").arg(stored.keep_raw_days_problem);
}

// A usage error before anything is done; the commands that answer as a
// monitoring plugin say it in their status line, as UNKNOWN.
int refuse_global_option(CliContext &cx, const QString &command, const QString &problem) {
    // The same split as in refuse_settings_file, but here the other commands end with the usage
    // code and the hint to --help.
    if (command == QLatin1String("check") || command == QLatin1String("keep")) {
        cx.quiet = true;
        return say_check_unknown(cx, command, CliText::tr("usage error: %1").arg(problem));
    }
    cx.say_usage_error(problem);
    return exit_code::usage;
}

QString command_help(const char *name) {
    for (const auto &help : command_helps)
        if (std::strcmp(help[0], name) == 0)
            return CliText::tr(help[1]);
    return QString();
}

// One row of the dispatch table. run gets the arguments after the command's name and returns the
// exit code of the process.
struct Command {
    const char *name;
    int (*run)(CliContext &, const QStringList &);
};
constexpr Command commands[] = {{"ports", run_ports}, {"read", run_read}, {"write", run_write},
                                {"check", run_check}, {"keep", run_keep}, {"history", run_history}};

} // namespace

// Sets only the two paths; the other members keep the defaults of CliEnvironment. main passes the
// result to run_sorvanectl, where --settings and --history override the paths.
CliEnvironment default_cli_environment() {
    CliEnvironment env;
    env.settings_path = default_settings_path();
    env.history_path = default_history_path();
    return env;
}

namespace {
// The global options may stand before or after the command: they are taken
// out of the whole line first, the rest is the command and its own options.
// One that ends the line without its value is named in dangling.
QStringList global_options_first(const QStringList &arguments, QString &dangling) {
    // These two lists must agree with the global options that run_sorvanectl adds to its parser.
    // One missing here would work only in front of the command, since the parser takes what
    // follows the command as positional.
    static const QStringList with_value{QStringLiteral("--port"), QStringLiteral("--settings"),
                                        QStringLiteral("--history"),
                                        QStringLiteral("--keep-raw-days")};
    static const QStringList flags{QStringLiteral("--json"), QStringLiteral("--trace")};
    QStringList global, rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // From "--" on nothing is taken out; the mark itself is passed along with the rest.
        if (arg == QLatin1String("--")) {
            rest += arguments.mid(i);
            break;
        }
        // The part before the first "=", so "--port=COM3" is known as --port and moved as one
        // argument, while "--port COM3" is moved as two. A flag must match whole: "--json=1" stays
        // with the rest.
        const QString name = arg.section(u'=', 0, 0);
        if (flags.contains(arg) || (with_value.contains(name) && arg.contains(u'=')))
            global << arg;
        else if (with_value.contains(arg) && i + 1 < arguments.size())
            global << arg << arguments[++i];
        else if (with_value.contains(arg))
            dangling = arg;
        else
            rest << arg;
    }
    // Order is kept within each part: "read --port COM3 --json" becomes "--port COM3 --json read",
    // and several --port stay in the order given. A dangling option is in neither part, so the
    // parser does not fail on it.
    return global + rest;
}
} // namespace

int run_sorvanectl(const QStringList &given, const CliEnvironment &env, QTextStream &out,
                   QTextStream &err) {
    QString dangling;
    const QStringList arguments = global_options_first(given, dangling);
    QCommandLineParser parser;
    // Stops at the first argument that is no option, the command. Its own options, such as -w,
    // stay untouched for the command's parser instead of failing here as unknown.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption port(QStringLiteral("port"), "port", "NAME");
    const QCommandLineOption settings(QStringLiteral("settings"), "settings file", "FILE");
    const QCommandLineOption history(QStringLiteral("history"), "history file", "FILE");
    const QCommandLineOption keep_raw_days(QStringLiteral("keep-raw-days"), "days", "N");
    const QCommandLineOption json(QStringLiteral("json"), "JSON output");
    const QCommandLineOption trace(QStringLiteral("trace"), "trace frames");
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")}, "help");
    const QCommandLineOption version(QStringList{QStringLiteral("version"), QStringLiteral("V")},
                                     "version");
    parser.addOptions({port, settings, history, keep_raw_days, json, trace, help, version});
    CliContext cx(env, out, err);
    // parse skips the first entry as the program's name, which main removed, so one is put back.
    if (!parser.parse(QStringList{QStringLiteral("sorvanectl")} + arguments)) {
        cx.say_usage_error(parser.errorText());
        return exit_code::usage;
    }
    // Only a --help in front of the command arrives here; "read --help" leaves it among the
    // positional arguments and is answered in the loop below.
    if (parser.isSet(help)) {
        out << CliText::tr(usage_text);
        return exit_code::done;
    }
    if (parser.isSet(version)) {
        out << "sorvanectl " << SORVANE_VERSION << "\n";
        return exit_code::done;
    }
    // What scripts and monitoring read is the same in every language: JSON,
    // and the status lines of check and keep, which alerts match.
    if (parser.isSet(json) || speaks_as_plugin(parser.positionalArguments()))
        use_plain_english();
    // Worked out after the language is settled, so that its text is already in plain English where
    // that is wanted. It is only held for now: how it is reported depends on the command.
    const QString global_problem = dangling.isEmpty()
                                       ? global_option_problem(parser, port, history)
                                       : CliText::tr("Missing value after '%1'.").arg(dangling);
    // The context must be filled before the first finish, which reads cx.json, and before a
    // command runs.
    cx.json = parser.isSet(json);
    cx.trace = parser.isSet(trace);
    // For a repeated option value gives the last one; port_options keeps them all for check and
    // keep.
    cx.port_option = parser.value(port);
    cx.port_options = parser.values(port);
    cx.settings_path = parser.isSet(settings) ? parser.value(settings) : env.settings_path;
    // The option comes first, then the environment's path, and the default path when that is
    // empty.
    cx.history_path = parser.isSet(history)        ? parser.value(history)
                      : env.history_path.isEmpty() ? default_history_path()
                                                   : env.history_path;
    const QStringList rest = parser.positionalArguments();
    // A line that ends in "--port" with no command is told of the missing value, the more exact of
    // the two complaints.
    if (rest.isEmpty()) {
        cx.say_usage_error(dangling.isEmpty() ? CliText::tr("no command given") : global_problem);
        return finish(cx, QString(), exit_code::usage); // with --json, as JSON too
    }
    QStringList command_line = rest;
    // "help read" is "read --help".
    if (command_line.front() == QLatin1String("help")) {
        if (command_line.size() == 1) {
            out << CliText::tr(usage_text);
            return exit_code::done;
        }
        // Only the word after help counts; "help read write" shows the help of read. An unknown
        // word matches no command below and ends as a usage error.
        command_line = QStringList{command_line[1], QStringLiteral("--help")};
    }
    for (const Command &command : commands) {
        if (command_line.front() != QLatin1String(command.name))
            continue;
        const QStringList own = command_line.mid(1);
        // Comes before the checks, so a command's help is shown even when a global option is bad
        // or the settings file cannot be read.
        if (own.contains(QStringLiteral("--help")) || own.contains(QStringLiteral("-h"))) {
            out << command_help(command.name);
            return exit_code::done;
        }
        const QString name = QLatin1String(command.name);
        // settings_option_problem sets this when the fault lies in the option's text and not in
        // the file: the first is a usage error, the second goes to refuse_settings_file.
        bool settings_usage = false;
        const QString settings_problem =
            parser.isSet(settings) ? settings_option_problem(parser.value(settings), settings_usage)
                                   : QString();
        // The first problem found is the one reported, and each later check runs only while there
        // is none. The settings file is tested before keep_raw_days_problem, which may read it; a
        // file that cannot be read thus ends the run before its values are used.
        QString problem = global_problem;
        if (problem.isEmpty())
            problem = repeated_port_problem(cx.port_options, name);
        if (problem.isEmpty() && settings_usage)
            problem = settings_problem;
        if (problem.isEmpty() && !settings_problem.isEmpty())
            return finish(cx, name, refuse_settings_file(cx, name, settings_problem));
        if (problem.isEmpty())
            problem = keep_raw_days_problem(cx, parser, keep_raw_days, name);
        if (!problem.isEmpty())
            return finish(cx, name, refuse_global_option(cx, name, problem));
        // finish gives the command's code back unchanged and adds a JSON object only if the
        // command printed none.
        return finish(cx, QLatin1String(command.name), command.run(cx, own));
    }
    cx.say_usage_error(CliText::tr("unknown command \"%1\"").arg(command_line.front()));
    return finish(cx, command_line.front(), exit_code::usage);
}

void CliContext::say_usage_error(const QString &text) {
    // Kept in the quiet case as well, since finish and the status line may need the text after
    // this returns.
    last_error = text;
    if (quiet) {
        notes << text;
        return;
    }
    err << "sorvanectl: " << text << "\n" << CliText::tr("Try 'sorvanectl --help'.") << "\n";
    err.flush();
}

// Builds a line like "COM3 (/dev/ttyUSB0): reason"; the brackets are left out when the device is
// empty or the same as the name.
void CliContext::say_error(const QString &name, const QString &device, const QString &reason) {
    QString line = name;
    if (!device.isEmpty() && device != name)
        line += QStringLiteral(" (%1)").arg(QDir::toNativeSeparators(device));
    line += QStringLiteral(": ") + reason;
    // Only the bare reason is kept, because finish gives port and device as fields of their own.
    last_error = reason;
    last_port = name;
    last_device = device;
    if (quiet) {
        notes << line;
        return;
    }
    err << "sorvanectl: " << line << "\n";
    err.flush();
}

// Leaves last_error alone: a warning is no failure, and finish would otherwise show it as the
// error of the run.
void CliContext::say_warning(const QString &text) {
    if (quiet) {
        notes << text;
        return;
    }
    err << "sorvanectl: " << CliText::tr("warning: %1").arg(text) << "\n";
    err.flush();
}

void CliContext::print_json(const QJsonObject &object) {
    QJsonObject whole = object;
    // Fills in only what the caller left out. An object without status gets done; one with status
    // 1 and no ok gets ok false. The order matters, since ok is derived from status.
    if (!whole.contains(QStringLiteral("status")))
        whole[QStringLiteral("status")] = exit_code::done;
    if (!whole.contains(QStringLiteral("ok")))
        whole[QStringLiteral("ok")] = whole[QStringLiteral("status")].toInt() == 0;
    out << QJsonDocument(whole).toJson(QJsonDocument::Compact) << "\n";
    // Tells finish that this run has its object, so that a second one does not follow it.
    json_printed = true;
}

namespace {
// With --json every outcome is one object, a failure's too.
int finish(CliContext &cx, const QString &command, int code) {
    // Does nothing but pass the code on in plain text mode or after a printed object, so any
    // return can be wrapped in it.
    if (!cx.json || cx.json_printed)
        return code;
    QJsonObject failure{{"command", command}, {"status", code}, {"ok", code == 0}};
    // say_error sets port and device together. A usage error sets neither, and its object then has
    // command, status, ok and error only.
    if (!cx.last_port.isEmpty()) {
        failure[QStringLiteral("port")] = cx.last_port;
        failure[QStringLiteral("device")] = cx.last_device;
    }
    if (!cx.last_error.isEmpty())
        failure[QStringLiteral("error")] = cx.last_error;
    cx.print_json(failure);
    return code;
}
} // namespace

bool parse_number(const QString &text, int low, int high, int &value) {
    bool ok = false;
    // Written even on failure: with limits 1 and 1440, " 15 " gives 15 and true, "1441" gives 1441
    // and false, "abc" gives 0 and false. Callers may use value only after true.
    value = text.trimmed().toInt(&ok);
    return ok && value >= low && value <= high;
}

bool parse_command(CliContext &cx, QCommandLineParser &parser, const QString &command,
                   const QStringList &args) {
    // The command's name takes the place of the program's name, which parse skips. The error is
    // already reported when this returns false, so the caller only has to return the usage code.
    if (!parser.parse(QStringList{command} + args)) {
        cx.say_usage_error(QStringLiteral("%1: %2").arg(command, parser.errorText()));
        return false;
    }
    // A command parsed here takes options only, so "write 5" stops with a message about "5"
    // instead of ignoring it.
    if (!parser.positionalArguments().isEmpty()) {
        cx.say_usage_error(CliText::tr("%1: unexpected \"%2\"")
                               .arg(command, parser.positionalArguments().front()));
        return false;
    }
    return true;
}
