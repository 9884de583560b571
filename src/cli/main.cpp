// sorvanectl: sets up and checks a Sorvane from a shell.
#include "language/translations.h"
#include "platform/console.h"
#include "sorvanectl.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    use_utf8_console();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorvanectl"));
    install_translations();
    QStringList arguments = QCoreApplication::arguments();
    // Drops the program's own name: run_sorvanectl expects only what follows it.
    arguments.removeFirst();
    QTextStream out(stdout), err(stderr);
    const int code = run_sorvanectl(arguments, default_cli_environment(), out, err);
    // QTextStream buffers, so both are flushed before the exit code is returned.
    out.flush();
    err.flush();
    return code;
}
