// The window as a Windows program: starts it on the given port, presses Read
// and then Check, and saves a picture of the window.
// Exits 0 when the Read filled the box's date and time. The report file
// says what the window showed and how far the run got, for the harness to
// judge: its last line, "finished", is written once the window and the
// application are gone, so that a process the system keeps past that point
// is told apart from a window that did not close.
#include "app_environment.h"
#include "tform1.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <memory>

namespace {
constexpr int expose_wait_ms = 20000;
constexpr int read_wait_ms = 15000;
constexpr int check_wait_ms = 20000;

struct Report {
    QFile file;
    explicit Report(const QString &path) : file(path) {}
    bool open() { return file.open(QIODevice::WriteOnly | QIODevice::Truncate); }
    void line(const QString &text) {
        file.write((text + u'\n').toUtf8());
        file.flush();
    }
};

bool read_box(TForm1 &window, Report &report) {
    QSignalSpy read(&window, &TForm1::read_finished);
    QTest::mouseClick(window.BitBtn4, Qt::LeftButton);
    // A Read disables its button until it ends; a click that did not reach
    // the button (a desktop still placing the window) is pressed again.
    if (read.isEmpty() && window.BitBtn4->isEnabled()) {
        report.line(QStringLiteral("click on Read not delivered: pressed again"));
        window.BitBtn4->click();
    }
    const bool answered = !read.isEmpty() || read.wait(read_wait_ms);
    report.line(QStringLiteral("read %1").arg(answered ? QStringLiteral("finished")
                                                       : QStringLiteral("did not finish")));
    return answered;
}

int run_window(const QStringList &args, Report &report) {
    AppEnvironment env = default_environment();
    env.settings_path = args[0];
    env.history_path = args[1];
    env.show_message = [&report](const QString &title, const QString &text) {
        report.line(QStringLiteral("message %1: %2").arg(title, text));
    };
    TForm1 window(env);
    window.show();
    report.line(QStringLiteral("exposed %1")
                    .arg(QTest::qWaitForWindowExposed(&window, expose_wait_ms)));
    QTest::qWait(1200); // a clock tick, so the local time is shown
    report.line(QStringLiteral("ports %1 chosen %2")
                    .arg(window.ComboBox8->count())
                    .arg(window.ComboBox8->currentText()));
    const bool answered = read_box(window, report);
    report.line(QStringLiteral("status after read: %1").arg(window.StatusLine->text()));
    window.BitBtn1Click();
    QSignalSpy checked(&window, &TForm1::check_recorded);
    window.BitBtnCheckClick();
    checked.wait(check_wait_ms);
    QTest::qWait(300);
    report.line(QStringLiteral("status after check: %1").arg(window.StatusLine->text()));
    // The window as Qt draws it through the Windows platform and style (a
    // grab of wine's desktop comes back black).
    if (!window.grab().save(args[2]))
        return 1;
    report.line(QStringLiteral("date %1").arg(window.Edit2->text()));
    report.line(QStringLiteral("time %1").arg(window.Edit3->text()));
    report.line(QStringLiteral("mode %1").arg(window.Label4->text()));
    report.line(QStringLiteral("interval %1").arg(window.Label5->text()));
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    return answered && time.match(window.Edit3->text()).hasMatch() ? 0 : 1;
}
} // namespace

int main(int argc, char **argv) {
    int status = 2;
    std::unique_ptr<Report> report;
    {
        QApplication app(argc, argv);
        const QStringList args = app.arguments().mid(1);
        if (args.size() != 4) {
            std::fprintf(stderr,
                         "usage: wine-window-read SETTINGS.ini HISTORY PICTURE.png REPORT\n");
            return 2;
        }
        report = std::make_unique<Report>(args[3]);
        if (!report->open())
            return 2;
        status = run_window(args, *report);
    }
    report->line(QStringLiteral("finished %1").arg(status));
    return status;
}
