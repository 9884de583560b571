// The window's size and colours: it starts at its designed size, which is the
// least it may have, and grows; at twice the scale it fits a 1920 x 1080
// screen with the help open; its colours follow the palette, a dark one too.
// Run at QT_SCALE_FACTOR=2 on an offscreen screen of 1920 x 1080 pixels.
#include "support/dark_palette.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>

namespace {
constexpr int title_bar = 30; // room left for a window manager's title bar

// The window's visible controls, each with its place in the window.
QList<QPair<QWidget *, QRect>> shown_controls(QWidget *form) {
    QList<QPair<QWidget *, QRect>> controls;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(form) || w->objectName().isEmpty() ||
            w->objectName().startsWith("qt_") || w->visibleRegion().isEmpty())
            continue;
        controls << qMakePair(w, QRect(w->mapTo(form, QPoint(0, 0)), w->size()));
    }
    return controls;
}

// How far apart two colours are in lightness, 0 to 255.
int contrast(const QColor &a, const QColor &b) {
    return std::abs(a.lightness() - b.lightness());
}
} // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT
    QPalette light_ = QApplication::palette();

private slots:
    void cleanup() { QApplication::setPalette(light_); }

    void it_starts_at_its_designed_size_which_is_the_least_it_may_have() {
        WindowFixture fx;
        auto form = fx.make_window();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->size(), QSize(430, 480));
        QCOMPARE(form->minimumSize(), QSize(430, 480));
        QVERIFY(form->maximumWidth() > 2000 && form->maximumHeight() > 2000);
        form->BitBtn1->click();
        QCOMPARE(form->size(), QSize(860, 480));
        QCOMPARE(form->minimumSize(), QSize(860, 480));
        form->BitBtn1->click();
        QCOMPARE(form->size(), QSize(430, 480));
    }

    void the_status_line_exit_and_help_follow_a_larger_window() {
        WindowFixture fx;
        auto form = fx.make_window();
        form->show();
        form->BitBtn1->click();
        form->resize(1200, 700);
        QTRY_COMPARE(form->size(), QSize(1200, 700));
        const QRect status = form->StatusLine->geometry();
        const QRect exit = form->BitBtn3->geometry();
        const QRect help = form->Memo1->geometry();
        QCOMPARE(status.left(), 0);
        QCOMPARE(status.bottom(), 699);
        QVERIFY2(status.width() > 1000, qPrintable(QString::number(status.width())));
        QVERIFY(exit.left() > status.right() && exit.right() < 1200 && exit.right() > 1180);
        QVERIFY(exit.top() > status.top() && exit.bottom() < 700);
        QVERIFY(help.right() > 1180 && help.right() < 1200);
        QVERIFY(help.bottom() < status.top());
        QVERIFY2(help.height() > 600, qPrintable(QString::number(help.height())));
        // Its lines are cut for the width they now have: a long one shows whole.
        QVERIFY2(!form->StatusLine->text().contains(QChar(0x2026)),
                 qPrintable(form->StatusLine->text()));
        // A smaller window comes back to the least size, its parts with it.
        form->resize(100, 100);
        QTRY_COMPARE(form->size(), QSize(860, 480));
        QCOMPARE(form->StatusLine->geometry().bottom(), 479);
    }

    // Nothing is cut off or lies under the status line at the least size,
    // with the help folded or open.
    void every_control_is_whole_at_the_least_size_data() {
        QTest::addColumn<bool>("help");
        QTest::newRow("help folded") << false;
        QTest::newRow("help open") << true;
    }
    void every_control_is_whole_at_the_least_size() {
        QFETCH(bool, help);
        WindowFixture fx;
        auto form = fx.make_window();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        if (help)
            form->BitBtn1->click();
        const QRect band(0, form->StatusLine->y(), form->width(), form->StatusLine->height());
        const auto controls = shown_controls(form.get());
        QVERIFY(controls.size() > 20);
        for (const auto &[w, place] : controls) {
            QVERIFY2(form->rect().contains(place),
                     qPrintable(w->objectName() + QString(" at %1,%2 %3x%4")
                                                      .arg(place.x())
                                                      .arg(place.y())
                                                      .arg(place.width())
                                                      .arg(place.height())));
            if (w != form->StatusLine && w != form->BitBtn3 && !form->StatusLine->isAncestorOf(w) &&
                !form->BitBtn3->isAncestorOf(w))
                QVERIFY2(!place.intersects(band), qPrintable(w->objectName()));
        }
        QVERIFY(!form->StatusLine->geometry().intersects(form->BitBtn3->geometry()));
    }

    void at_twice_the_scale_it_fits_a_full_hd_screen_with_the_help_open() {
        WindowFixture fx;
        auto form = fx.make_window();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->BitBtn1->click();
        QCOMPARE(form->devicePixelRatioF(), 2.0);
        const QRect screen = form->screen()->geometry();
        QCOMPARE(screen.size() * 2, QSize(1920, 1080));
        const QSize pixels = form->frameGeometry().size() * 2;
        QVERIFY2(pixels.width() <= 1920 && pixels.height() + 2 * title_bar <= 1080,
                 qPrintable(QString("%1 x %2").arg(pixels.width()).arg(pixels.height())));
        QVERIFY(form->StatusLine->isVisible() && form->BitBtn3->isVisible());
    }

    // Under a dark palette the window keeps its dark background, so its
    // light text stays legible; under a light one it has its designed grey.
    void its_colours_follow_the_palette_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("before");
        QTest::newRow("light") << false << true;
        QTest::newRow("dark, set before the window opens") << true << true;
        QTest::newRow("dark, set while it is open") << true << false;
    }
    void its_colours_follow_the_palette() {
        QFETCH(bool, dark);
        QFETCH(bool, before);
        WindowFixture fx;
        if (dark && before)
            QApplication::setPalette(dark_palette());
        auto form = fx.make_window();
        form->show();
        if (dark && !before)
            QApplication::setPalette(dark_palette());
        const QColor window = dark ? dark_palette().color(QPalette::Window) : QColor(215, 215, 215);
        QTRY_COMPARE(form->palette().color(QPalette::Window), window);
        const QList<QWidget *> shown{form.get(),       form->Label4,    form->Label9, form->Label2,
                                     form->StatusLine, form->GroupBox3, form->Label1};
        for (QWidget *w : shown) {
            const QPalette p = w->palette();
            QVERIFY2(contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)) > 120,
                     qPrintable(w->objectName()));
            QCOMPARE(p.color(QPalette::Window), window);
        }
        // Greyed fields stay readable too, and edits keep the palette's own colours.
        form->Edit3->setEnabled(false);
        const QPalette edit = form->Edit3->palette();
        QVERIFY(contrast(edit.color(QPalette::Disabled, QPalette::Text),
                         edit.color(QPalette::Disabled, QPalette::Base)) > 40);
        QCOMPARE(form->Edit1->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::Base));
    }

    // No colour is written into the window: the grey is the one role it sets,
    // and only under a light palette; no style sheet names a colour.
    void no_colour_is_fixed_but_the_designed_grey_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void no_colour_is_fixed_but_the_designed_grey() {
        QFETCH(bool, dark);
        if (dark)
            QApplication::setPalette(dark_palette());
        WindowFixture fx;
        auto form = fx.make_window();
        const QPalette own = form->palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const bool fixed = own.isBrushSet(QPalette::Active, QPalette::ColorRole(role));
            QCOMPARE(fixed, !dark && role == QPalette::Window);
        }
        const QRegularExpression colour(
            "#[0-9a-f]{3,8}|rgba?\\(|hsla?\\(|\\b(black|white|gr[ae]y|red|green|blue)\\b",
            QRegularExpression::CaseInsensitiveOption);
        QList<QWidget *> all = form->findChildren<QWidget *>();
        all << form.get();
        for (QWidget *w : all)
            QVERIFY2(!colour.match(w->styleSheet()).hasMatch(), qPrintable(w->objectName()));
        for (QWidget *w : form->findChildren<QWidget *>())
            for (int role = 0; role < QPalette::NColorRoles; ++role)
                QVERIFY2(!w->palette().isBrushSet(QPalette::Active, QPalette::ColorRole(role)) ||
                             w->palette().color(QPalette::ColorRole(role)) ==
                                 form->palette().color(QPalette::ColorRole(role)),
                         qPrintable(w->objectName()));
    }
};

int main(int argc, char **argv) {
    // A 1920 x 1080 screen at twice the scale, before the application starts.
    QTemporaryFile screens(QDir::tempPath() + "/sorvane-screens-XXXXXX.json");
    if (!screens.open())
        return 2;
    screens.write(R"({"screens": [{"name": "full-hd", "x": 0, "y": 0, "width": 1920,
                      "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    WindowLayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_layout.moc"
