#include "command_line.h"
#include "language/translations.h"
#include "tform1.h"

#include <QApplication>

int main(int argc, char **argv) {
    // --help and --version are answered without a window, so without a display.
    if (const auto answered = answer_command_line(argc, argv))
        return *answered;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sorvane-setup"));
    install_translations();
    // Ties the window to its menu entry, so docks show its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.sorvane.setup"));
    TForm1 window(default_environment());
    window.show();
    return QApplication::exec();
}
