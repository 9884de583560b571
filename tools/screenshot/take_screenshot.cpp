// Takes the README's picture of the window: a simulated box on COM1, one
// Read, the help unfolded, grabbed as the user would see it.
#include "box_simulator.h"
#include "globals.h"
#include "tform1.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: take-screenshot OUT.png\n");
        return 2;
    }
    QTemporaryDir dir;
    BoxSimulator box;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    if (!box.start(link.toStdString()))
        return 1;
    box.set_parameters('1', 60);
    QFile ini(dir.filePath(QStringLiteral("sorvane-setup.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[Comport]\n1=COM1\n[Devices]\nCOM1=%1\n").arg(link).toUtf8());
    ini.close();
    AppEnvironment env = default_environment();
    env.settings_path = ini.fileName();
    env.show_message = [](const QString &, const QString &) {};
    TForm1 window(env);
    window.show();
    QSignalSpy read(&window, &TForm1::read_finished);
    window.BitBtn4Click();
    read.wait(3000);
    window.BitBtn1Click();
    QTest::qWait(1200); // a clock tick, so the local time is shown
    window.BitBtn4Click();
    read.wait(3000);
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
