/*
 * Answers help and version requests on standard output before the window is made. A plain scan of
 * the arguments decides whether to step in; only then are a core application, the translations and
 * a parser set up, and the result is an exit code for the caller.
 */
#include "command_line.h"

#include "language/translations.h"
#include "sorvane_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

namespace {
// Only marked for translation here; the lookup when it is printed must use the same context,
// CommandLine.
const char files_text[] = QT_TRANSLATE_NOOP(
    "CommandLine",
    "\nThe settings file is ~/.config/sorvane-setup/sorvane-setup.ini, or sorvane-setup.ini\n"
    "beside the program when it lives in a folder of its own that can be written.\n"
    "sorvanectl(1) does the same work from a shell.\n");

bool asks_for_help_or_version(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        for (const char *option : {"--help", "-h", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}
} // namespace

std::optional<int> answer_command_line(int argc, char **argv) {
    // Returns before any application object exists, as a process may have just one and the window
    // needs its own.
    if (!asks_for_help_or_version(argc, argv))
        return std::nullopt; // the window's toolkit takes the rest (-platform and the like)
    // The core application needs no display, so help works in a bare shell.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorvane-setup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    install_translations();
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine",
        "Sets up and checks a Sorvane time source over a serial port, in a window."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Unlike process, parse does not exit by itself on an unknown option.
    parser.parse(QCoreApplication::arguments());
    // Tested first, so version wins when both are given.
    if (parser.isSet(version)) {
        std::printf("sorvane-setup %s\n", SORVANE_VERSION);
        return 0;
    }
    std::fputs(qPrintable(parser.helpText()), stdout);
    std::fputs(qPrintable(QCoreApplication::translate("CommandLine", files_text)), stdout);
    // The scan ignores what the parser makes of an argument: after a bare "--", "--help" is
    // positional, so the text is printed and 64 returned.
    return parser.isSet(help) ? 0 : 64;
}
