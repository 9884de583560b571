// The window as a Windows program: starts it on the given port, presses Read
// and then Check, and saves a picture of the window.
// Exits 0 when the Read filled the box's date and time; its fields are
// printed to the report file for the harness to judge.
#include "app_environment.h"
#include "tform1.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: wine-window-read SETTINGS.ini HISTORY PICTURE.png REPORT\n");
        return 2;
    }
    AppEnvironment env = default_environment();
    env.settings_path = args[0];
    env.history_path = args[1];
    env.show_message = [](const QString &, const QString &) {};
    TForm1 window(env);
    window.show();
    QTest::qWait(1200); // a clock tick, so the local time is shown
    QSignalSpy read(&window, &TForm1::read_finished);
    QTest::mouseClick(window.BitBtn4, Qt::LeftButton);
    const bool answered = read.wait(5000);
    window.BitBtn1Click();
    QSignalSpy checked(&window, &TForm1::check_recorded);
    window.BitBtnCheckClick();
    checked.wait(15000);
    QTest::qWait(300);
    // The window as Qt draws it through the Windows platform and style (a
    // grab of wine's desktop comes back black).
    const QPixmap picture = window.grab();
    QFile report(args[3]);
    if (!picture.save(args[2]) || !report.open(QIODevice::WriteOnly))
        return 1;
    const QString fields = QStringLiteral("date %1\ntime %2\nmode %3\ninterval %4\n")
                               .arg(window.Edit2->text(), window.Edit3->text(),
                                    window.Label4->text(), window.Label5->text());
    report.write(fields.toUtf8());
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    return answered && time.match(window.Edit3->text()).hasMatch() ? 0 : 1;
}
