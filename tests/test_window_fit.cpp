// The window's texts fit the room their controls have, measured with the
// font each control draws in: every port name COM1..COM20 shows whole in the
// port box, closed and in its list, and the status line keeps what it must
// say in sight at the designed size, with no word cut in two; in English and
// German. Run once at scale 1 and once at QT_SCALE_FACTOR=2.
#include "clock/pc_clock_state.h"
#include "language/translations.h"
#include "support/window_fixture.h"
#include "text_fit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

namespace {
const QChar ellipsis(0x2026);

// The room the style gives the closed port box's text: its field, less the
// pixel the style keeps free on each side.
int closed_text_room(const QComboBox *box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.currentText = box->currentText();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_All;
    return box->style()
               ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
               .width() -
           2;
}

QString where(const QWidget *w) {
    const QRect g = w->geometry();
    return QStringLiteral("%1 at %2..%3").arg(w->objectName()).arg(g.left()).arg(g.right());
}

// The whole words a status statement shows before its "…", if it has one.
QString shown_words(const QString &shown) {
    const qsizetype cut = shown.indexOf(QStringLiteral(" ") + ellipsis);
    return cut < 0 ? shown : shown.left(cut);
}

// The translation in force of one of the window's texts.
QString window_text(const char *source) {
    return QCoreApplication::translate("TForm1", source);
}
} // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

    static void use_language(bool german) {
        if (german)
            install_translations(QLocale(QLocale::German, QLocale::Germany));
        else
            remove_translations();
    }

private slots:
    void initTestCase() {
        // The window names Arial; the test measures with the face a Debian
        // desktop draws it in (fonts-liberation), of Arial's widths, not with
        // a stand-in of other widths.
        const QFontInfo info(QFont(QStringLiteral("Arial"), 9));
        QVERIFY2(info.family() == QLatin1String("Liberation Sans") ||
                     info.family() == QLatin1String("Arial"),
                 qPrintable(info.family()));
    }
    void cleanup() { remove_translations(); }

    void every_port_name_shows_whole_in_the_port_box_data() {
        QTest::addColumn<bool>("german");
        QTest::addColumn<QString>("name");
        for (const bool german : {false, true})
            for (int number = 1; number <= 20; ++number)
                QTest::addRow("%s COM%d", german ? "German" : "English", number)
                    << german << QStringLiteral("COM%1").arg(number);
    }
    void every_port_name_shows_whole_in_the_port_box() {
        QFETCH(bool, german);
        QFETCH(QString, name);
        use_language(german);
        WindowFixture fx;
        fx.add_box(name);
        fx.write_settings(name);
        auto form = fx.make_window();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QComboBox *box = form->ComboBox8;
        QCOMPARE(box->currentText(), name);
        // Closed: the name in the font the box draws in, against its field.
        const int needed = box->fontMetrics().horizontalAdvance(name);
        QVERIFY2(needed <= closed_text_room(box),
                 qPrintable(QStringLiteral("%1 needs %2 px, the box shows %3")
                                .arg(name)
                                .arg(needed)
                                .arg(closed_text_room(box))));
        // The box and Scan side by side, whole inside their group.
        const QRect group = form->GroupBox1->rect();
        QVERIFY2(box->geometry().right() < form->BitBtn6->x(), qPrintable(where(form->BitBtn6)));
        QVERIFY2(group.contains(form->BitBtn6->geometry()), qPrintable(where(form->BitBtn6)));
        QVERIFY2(form->GroupBox1->geometry().right() < form->GroupBox5->x(),
                 qPrintable(where(form->GroupBox1)));
        // Open: each row has the room its delegate asks for and the text needs.
        box->showPopup();
        const auto close = qScopeGuard([box] { box->hidePopup(); });
        QAbstractItemView *view = box->view();
        QTRY_VERIFY(view->isVisible());
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = view->font();
        const QModelIndex row = box->model()->index(box->currentIndex(), 0);
        const QRect place = view->visualRect(row);
        const int asked = view->itemDelegate()->sizeHint(option, row).width();
        QVERIFY2(
            asked <= place.width() &&
                QFontMetrics(view->font()).horizontalAdvance(name) < place.width(),
            qPrintable(
                QStringLiteral("%1 asks %2 px, has %3").arg(name).arg(asked).arg(place.width())));
    }

    // The lines that matter, with the longest figures they can hold, cut for
    // the status line at the designed size: each keeps its key words whole.
    void the_status_line_keeps_its_key_words_data() {
        QTest::addColumn<bool>("german");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("keys");
        for (const bool german : {false, true}) {
            use_language(german);
            const auto row = [german](const char *what) -> QTestData & {
                return QTest::addRow("%s: %s", german ? "German" : "English", what) << german;
            };
            const QString at = QStringLiteral("23:58:47");
            const QString last = window_text("last good read %1 on %2").arg(at, "COM20");
            const QString last_at = window_text("last good read %1").arg(at);
            PcClockState unsynced;
            unsynced.sync = PcClockState::Sync::NotSynchronised;
            unsynced.max_error_us = 16'000'000;
            PcClockState synced;
            synced.sync = PcClockState::Sync::Synchronised;
            synced.max_error_us = 999'000;
            const QString unsynced_text =
                window_text("PC clock not synchronised (maximum error %1)")
                    .arg(error_text(16'000'000));
            row("PC clock not synchronised")
                << last + " · " + unsynced_text
                << QStringList{last_at, german ? "PC-Uhr nicht synchronisiert"
                                               : "PC clock not synchronised"};
            row("PC clock synchronised")
                << last + " · " + synced.description()
                << QStringList{last_at, german ? "PC-Uhr synchronisiert" : "PC clock synchronised"};
            const QString no_reply = window_text("No reply from the box on %1 at %2; %3")
                                         .arg("COM20", at, window_text("no good read yet"));
            row("no reply") << no_reply << QStringList{no_reply.section(';', 0, 0)};
            const QString broken =
                window_text("Broken reply from the box on %1 at %2; %3").arg("COM20", at, last);
            row("broken reply") << broken << QStringList{broken.section(';', 0, 0)};
            const QString figure = window_text("Box clock %1 ms ±%2 ms from UTC (PC clock ±%3)")
                                       .arg("+12345", "1234", "999 ms");
            row("box clock from UTC")
                << window_text("%1, drift %2").arg(figure, "+123.4 ppm ±12.3 ppm")
                << QStringList{figure.section(" (", 0, 0)};
            const QString from_pc =
                window_text("Box clock %1 ms ±%2 ms from the PC clock (not synchronised)")
                    .arg("+12345", "1234");
            row("box clock from the PC clock")
                << from_pc << QStringList{from_pc.section(" (", 0, 0)};
            const QString moved =
                window_text("The box's clock on %1 moved during the check at %2; check again")
                    .arg("COM20", at);
            // "… moved during the check", the time it was after it.
            row("clock moved") << moved << QStringList{moved.section(' ', 0, -5)};
            const QString set = window_text("Box set to %1 UTC, %2, %3 min: confirmed")
                                    .arg("2027-12-31 23:58:47", window_text("Date/Time"), "9999");
            // The verdict at its end stays in sight.
            row("set and confirmed")
                << set << QStringList{set.section(',', 0, 0), ":" + set.section(':', -1)};
            const QString refused = window_text("Box on %1 did not take the setting").arg("COM20");
            row("setting not taken") << refused << QStringList{refused};
        }
        remove_translations();
    }
    void the_status_line_keeps_its_key_words() {
        QFETCH(bool, german);
        QFETCH(QString, line);
        QFETCH(QStringList, keys);
        use_language(german);
        WindowFixture fx;
        auto form = fx.make_window();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->size(), QSize(430, 480));
        const QLabel *status = form->StatusLine;
        const QFontMetrics metrics(status->font());
        const int room = status->contentsRect().width() - 2 * status->margin();
        const QString shown = fit_status_line(line, metrics, room);
        QVERIFY2(metrics.horizontalAdvance(shown) <= room, qPrintable(shown));
        for (const QString &key : keys)
            QVERIFY2(shown.contains(key), qPrintable(shown + " lacks " + key));
        // What is left out of each statement is left out in whole words.
        const QStringList whole = line.split(QStringLiteral(" · "));
        const QStringList cut = shown.split(QStringLiteral(" · "));
        QCOMPARE(cut.size(), whole.size());
        for (qsizetype i = 0; i < cut.size(); ++i) {
            const QString kept = shown_words(cut[i]);
            QVERIFY2(whole[i].startsWith(kept), qPrintable(shown));
            const QString next = whole[i].mid(kept.size(), 1);
            QVERIFY2(next.isEmpty() || next.contains(QRegularExpression("[\\s;,]")),
                     qPrintable(shown));
        }
    }

    // The window itself: its last line names the PC clock's state whole.
    void the_window_names_the_pc_clock_state_whole_data() {
        QTest::addColumn<bool>("german");
        QTest::addColumn<QString>("key");
        QTest::newRow("English") << false << "PC clock not synchronised";
        QTest::newRow("German") << true << "PC-Uhr nicht synchronisiert";
    }
    void the_window_names_the_pc_clock_state_whole() {
        QFETCH(bool, german);
        QFETCH(QString, key);
        use_language(german);
        WindowFixture fx;
        fx.clock_state.sync = PcClockState::Sync::NotSynchronised;
        fx.clock_state.max_error_us = 16'000'000;
        fx.add_box(QStringLiteral("COM20")).set_parameters('1', 60);
        fx.write_settings(QStringLiteral("COM20"));
        auto form = fx.make_window();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(WindowFixture::read_and_wait(*form));
        const QStringList shown = form->StatusLine->text().split(u'\n');
        QCOMPARE(shown.size(), 3);
        QVERIFY2(shown[2].contains(key), qPrintable(shown[2]));
        const QFontMetrics metrics(form->StatusLine->font());
        for (const QString &line : shown)
            QVERIFY2(metrics.horizontalAdvance(line) <=
                         form->StatusLine->contentsRect().width() - 2 * form->StatusLine->margin(),
                     qPrintable(line));
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    WindowFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_fit.moc"
