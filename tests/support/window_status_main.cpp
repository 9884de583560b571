// Opens the window over a settings file, as whoever runs it, and prints its
// status line and that line's tooltip: tests run it as another user.
#include "tform1.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    AppEnvironment env = default_environment();
    env.settings_path = QString::fromLocal8Bit(argv[1]);
    env.device_folders.clear();
    env.show_message = [](const QString &, const QString &) {};
    TForm1 window(env);
    std::printf("%s\n--\n%s\n", qPrintable(window.StatusLine->accessibleDescription()),
                qPrintable(window.StatusLine->toolTip()));
    return 0;
}
