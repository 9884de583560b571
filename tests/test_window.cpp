// The window as designed, the help toggle, its start-up state, the clock tick.
#include "arrow_icon.h"
#include "clock/clock_text.h"
#include "clock/date_order.h"
#include "globals.h"
#include "support/test_time.h"
#include "support/window_fixture.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QTest>
#include <QTimer>

namespace {

// Names the text a control shows, trying one widget kind after another, since qobject_cast gives
// null for a kind that does not match. Panel1, SpinEdit1 and Memo1 match none of them and come out
// as an empty string, so their table rows hold "" and check kind and parent but not content.
QString text_of(QWidget *w) {
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return QString(button->text()).remove(QLatin1Char('&')); // as shown: "&Read" shows "Read"
    if (auto *box = qobject_cast<QGroupBox *>(w))
        return box->title();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    return QString();
}
} // namespace

// Each test builds its own WindowFixture and then its window, so the window is destroyed before
// the fixture it was made from. help_shown, date_mode, utc_now and the cur_ values are globals
// rather than members of the window, so a test reads them only after it has made its own window.
// Tests that depend on the time or zone set fx.clock and a ZoneGuard before make_window, because
// the window already shows times once it is built.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    // One row per control: object name, exact class, object name of the direct parent, and text as
    // text_of gives it. The name is also the row's tag, so a failure names the control and a
    // single control can be run alone.
    void controls_exist_with_their_design_kinds_and_texts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("text");
        const struct {
            const char *name, *kind, *parent, *text;
        } rows[] = {
            {"GroupBox1", "QGroupBox", "Form1", "Com Port"},
            {"ComboBox8", "QComboBox", "GroupBox1", ""},
            {"Label15", "QLabel", "GroupBox1", "Comport :"},
            {"BitBtn6", "QPushButton", "GroupBox1", "Scan"},
            {"GroupBox3", "QGroupBox", "Form1", "Setup"},
            // Beside the status line, at the window's bottom right, so that
            // the window fits a screen at twice the scale.
            {"BitBtn3", "QPushButton", "Form1", "Exit"},
            {"GroupBox2", "QGroupBox", "GroupBox3", "Sorvane"},
            {"BitBtn4", "QPushButton", "GroupBox2", "Read"},
            {"Edit2", "QLineEdit", "GroupBox2", ""},
            {"Edit3", "QLineEdit", "GroupBox2", ""},
            {"Label4", "QLabel", "GroupBox2", "Clock Mode :"},
            {"Label5", "QLabel", "GroupBox2", "Sync Interval :"},
            {"CheckBox1", "QCheckBox", "GroupBox2", "Repeat"},
            {"GroupBox4", "QGroupBox", "GroupBox3", "UTC Time"},
            {"RadioButton14", "QRadioButton", "GroupBox4", "Stop"},
            {"RadioButton13", "QRadioButton", "GroupBox4", "Sync"},
            {"BitBtn5", "QPushButton", "GroupBox4", "Write"},
            {"Label3", "QLabel", "GroupBox4", "Time (h:m:s) :"},
            {"Panel1", "QFrame", "GroupBox4", ""},
            {"ComboBox1", "QComboBox", "Panel1", "GPS"},
            {"Label7", "QLabel", "Panel1", "Clock Mode"},
            {"Label8", "QLabel", "Panel1", "Interval (minutes)"},
            {"SpinEdit1", "QSpinBox", "Panel1", ""},
            {"Label9", "QLabel", "GroupBox4", "0 Hours  & 1 Minutes"},
            {"GroupBox5", "QGroupBox", "Form1", "Current Local Time"},
            {"Label16", "QLabel", "GroupBox5", "Comport :"},
            {"Memo1", "QPlainTextEdit", "Form1", ""},
            {"BitBtn1", "QPushButton", "Form1", "Open Help"},
            {"Image1", "QLabel", "Form1", ""},
            {"Image2", "QLabel", "Form1", ""},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << row.name << row.kind << row.parent << row.text;
    }
    // findChild searches the whole tree below the window, so finding a control says nothing of
    // where it sits; the parent comparison does that. className gives the object's real class, so
    // a control replaced by a subclass with its own Q_OBJECT fails here even if it looks the same.
    void controls_exist_with_their_design_kinds_and_texts() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        WindowFixture fx;
        auto form = fx.make_window();
        auto *widget = form->findChild<QWidget *>(name);
        // QVERIFY leaves the test when it fails, which keeps the lines below from using a null
        // pointer.
        QVERIFY(widget);
        QCOMPARE(QString(widget->metaObject()->className()), kind);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QTEST(text_of(widget), "text");
    }

    void window_properties() {
        WindowFixture fx;
        auto form = fx.make_window();
        QCOMPARE(form->windowTitle(), QString("Sorvane V1.0"));
        QCOMPARE(form->palette().color(QPalette::Window), QColor(215, 215, 215));
        // The user can make it larger than designed, not smaller.
        QCOMPARE(form->minimumSize(), QSize(430, 480));
        // The design size is a floor only: a window made with a fixed size would have its maximum
        // equal to its minimum and fail here.
        QVERIFY(form->maximumSize().width() > 2000 && form->maximumSize().height() > 2000);
        QCOMPARE(form->font().family(), QString("Arial"));
        QVERIFY(form->GroupBox1->font().bold() && form->BitBtn4->font().bold());
        QVERIFY(!form->BitBtn1->font().bold() && !form->Memo1->font().bold());
        QCOMPARE(form->Label2->font().pointSize(), 12);
        // The timer runs as soon as the window is built, before any show.
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(form->ComboBox1->count(), 2);
        QCOMPARE(form->ComboBox1->itemText(1), QString("Date / Time"));
        // Wide enough to hold what is typed; the Write refuses what lies outside 1-1440.
        QCOMPARE(form->SpinEdit1->minimum(), 0);
        QCOMPARE(form->SpinEdit1->maximum(), 9999);
        QCOMPARE(form->Edit1->text(), QString("23:59:59"));
        // The hints for Read and Write are carried as accessible descriptions, for screen readers,
        // and must not also pop up as tooltips.
        QCOMPARE(form->BitBtn4->accessibleDescription(), QString("Read UTC time from Sorvane"));
        QCOMPARE(form->BitBtn5->accessibleDescription(), QString("Write UTC Time to Sorvane"));
        QVERIFY(form->BitBtn4->toolTip().isEmpty());
        // The global Form1 must point at the window just made.
        QCOMPARE(Form1, form.get());
    }

    void help_text_rows_exactly() {
        WindowFixture fx;
        auto form = fx.make_window();
        // toPlainText puts one newline between paragraphs, so the split gives one entry per row,
        // blank rows included. The comparisons are exact down to trailing spaces, and the last row
        // is three spaces, so an editor that trims line ends in the help text breaks this test.
        const QStringList rows = form->Memo1->toPlainText().split('\n');
        QCOMPARE(rows.size(), 35);
        QCOMPARE(rows[0], QString("Sorvane Ver 1.0"));
        QCOMPARE(rows[1], QString(30, '-'));
        QCOMPARE(rows[11], QString("    - Clock Mode: "));
        QCOMPARE(rows[12], QString("         >GPS   -   GPS NMEA Format.  "));
        QCOMPARE(rows[20], QString("           > Time return may have 1 second lagging  "));
        QCOMPARE(rows[22], QString("    RJ12 -IN   : Connected to RS485 Source, e.g. Computer"));
        QCOMPARE(rows[24],
                 QString("    DC Jack : +5V(Center Positive), Reserved for Standalone FirmWare "));
        QCOMPARE(rows[25], QString("Upgrade."));
        QCOMPARE(rows[27], QString("    - Pin 1. N.C.  "));
        QCOMPARE(rows[32], QString("    - Pin 6. +5V  "));
        QCOMPARE(rows[33], QString("    ** Only connect D+/D- for the IN  port."));
        QCOMPARE(rows[34], QString("   "));
    }

    void start_up_end_state() {
        WindowFixture fx;
        // The 250 ms matter: the next whole second is 1000 - 250 = 750 ms away, which is the delay
        // checked on Timer1 below, plus the margin. The clock is frozen, so the time spent showing
        // the window does not shift the result.
        const qint64 instant = utc_msecs(2015, 6, 11, 12, 0, 0, 250);
        fx.clock = [instant] { return instant; };
        ZoneGuard zone("UTC");
        auto form = fx.make_window();
        form->show();
        // The visible regions checked at the end mean something only once the window is really on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->RadioButton13->isChecked());
        QVERIFY(!form->RadioButton14->isChecked());
        QCOMPARE(form->Label9->text(), QString("0 Hours  & 1 Minutes"));
        QVERIFY(!help_shown);
        QVERIFY(form->Memo1->isHidden());
        QCOMPARE(form->width(), 430);
        QCOMPARE(form->BitBtn1->accessibleName(), QString("Open Help"));
        QCOMPARE(form->Label1->text(), QString("Date:dd/mm/yyyy"));
        QCOMPARE(form->Edit4->text(), QString("11/06/2015"));
        QCOMPARE(int(date_mode), 1);
        QCOMPARE(read_timeout, 100);
        // The first tick is armed for just after the next whole second.
        QVERIFY(form->Timer1->isActive());
        // interval() is the delay the timer was set to, not the time left, so it can be compared
        // exactly however long the show took.
        QCOMPARE(form->Timer1->interval(), 750 + tick_margin_ms);
        QCOMPARE(cur_year, uint16_t(2015));
        QCOMPARE(cur_month, uint16_t(6));
        QCOMPARE(cur_day, uint16_t(11));
        // The two labels exist but lie outside their boxes, on a shown window.
        QVERIFY(form->GroupBox1->isVisible() && form->GroupBox5->isVisible());
        // rect() of the box and geometry() of its child are both in the box's own coordinates, so
        // they can be compared directly.
        QVERIFY(!form->GroupBox1->rect().intersects(form->Label15->geometry()));
        QVERIFY(!form->GroupBox5->rect().intersects(form->Label16->geometry()));
        // A child is clipped to its parent, so a label lying outside its box has nothing left to
        // paint even though it is not hidden. Label9 on the next line is the counter-check: a
        // label inside its box does have a visible region.
        QVERIFY(form->Label15->visibleRegion().isEmpty());
        QVERIFY(!form->Label9->visibleRegion().isEmpty());
    }

    // The time has a one-digit hour on purpose: at 12:00 the padded and unpadded forms would look
    // alike. The local label follows the locale, 7:04:05 or 07:04:05, while the UTC field must
    // read 07:04:05 in each row.
    void utc_field_has_a_two_digit_hour_in_every_locale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("local_time");
        QTest::newRow("en_US") << "en_US"
                               << "7:04:05";
        QTest::newRow("ja_JP") << "ja_JP"
                               << "7:04:05";
        QTest::newRow("en_GB") << "en_GB"
                               << "07:04:05";
    }
    void utc_field_has_a_two_digit_hour_in_every_locale() {
        QFETCH(QString, locale);
        ZoneGuard zone("UTC");
        WindowFixture fx;
        fx.locale = QLocale(locale);
        fx.clock = [] { return utc_msecs(2026, 12, 20, 7, 4, 5); };
        auto form = fx.make_window();
        // The tick handler is called directly, so the test needs no event loop and no waiting.
        form->Timer1Timer();
        QCOMPARE(form->Edit1->text(), QString("07:04:05"));
        QTEST(form->Label6->text(), "local_time");
    }

    // 11 June 2015 has a day and month that differ, so the order shows: 06/11/15 is month first,
    // 11/06/15 day first. The label and the field must agree on order and on two or four year
    // digits.
    void start_up_in_other_locales_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        QTest::newRow("en_US") << "en_US"
                               << "Date:mm/dd/yy"
                               << "06/11/15";
        QTest::newRow("ja_JP") << "ja_JP"
                               << "Date:yyyy/mm/dd"
                               << "2015/06/11";
        QTest::newRow("de_DE") << "de_DE"
                               << "Date:dd/mm/yy"
                               << "11/06/15";
        // A short date with a month name cannot be typed as digits and slashes, so this locale is
        // expected to get the day-first form with a four-digit year.
        QTest::newRow("C (month names)") << "C"
                                         << "Date:dd/mm/yyyy"
                                         << "11/06/2015";
    }
    void start_up_in_other_locales() {
        QFETCH(QString, locale);
        WindowFixture fx;
        fx.locale = QLocale(locale);
        const qint64 instant = utc_msecs(2015, 6, 11, 12, 0, 0, 250);
        fx.clock = [instant] { return instant; };
        ZoneGuard zone("UTC");
        auto form = fx.make_window();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTEST(form->Label1->text(), "label");
        QTEST(form->Edit4->text(), "field");
        // Starting up in an unusual locale must not raise a message.
        QVERIFY(fx.messages.isEmpty());
        QVERIFY(form->RadioButton13->isChecked());
    }

    void help_toggle_there_and_back() {
        WindowFixture fx;
        auto form = fx.make_window();
        form->show();
        // The glyph is kept as an image because icons cannot be compared for equality; images can,
        // pixel by pixel.
        const QImage open_glyph = form->BitBtn1->icon().pixmap(16, 16).toImage();
        QCOMPARE(form->BitBtn1->text(), QString("Open Help"));
        form->BitBtn1->click();
        QVERIFY(help_shown);
        QVERIFY(form->Memo1->isVisible());
        QCOMPARE(form->width(), 860);
        QCOMPARE(form->BitBtn1->accessibleName(), QString("Close Help"));
        // The caption is text; the arrow beside it turns round.
        QCOMPARE(form->BitBtn1->text(), QString("Close Help"));
        QVERIFY(form->BitBtn1->icon().pixmap(16, 16).toImage() != open_glyph);
        // Text added while the help is open must still be there after a close and a reopen, which
        // shows that the memo is only hidden and not filled afresh.
        form->Memo1->appendPlainText("a note of mine");
        form->BitBtn1->click();
        QVERIFY(!help_shown);
        QVERIFY(form->Memo1->isHidden());
        QCOMPARE(form->width(), 430);
        QCOMPARE(form->BitBtn1->icon().pixmap(16, 16).toImage(), open_glyph);
        QCOMPARE(form->BitBtn1->text(), QString("Open Help"));
        form->BitBtn1->click();
        QVERIFY(form->Memo1->toPlainText().endsWith("a note of mine"));
    }

    // Every control has a name of its own, from its label, never its value.
    void every_control_has_an_accessible_name_of_its_own() {
        WindowFixture fx;
        auto form = fx.make_window();
        // Object name to accessible name. A control added to the window is checked only once it
        // has an entry here, because the loop passes over names it does not find.
        const QMap<QString, QString> expected{{"ComboBox8", "Port"},
                                              {"BitBtn6", "Scan"},
                                              {"Edit4", "UTC date"},
                                              {"Edit1", "UTC time"},
                                              {"RadioButton13", "Sync"},
                                              {"RadioButton14", "Stop"},
                                              {"ComboBox1", "Clock mode"},
                                              {"SpinEdit1", "Interval (minutes)"},
                                              {"BitBtn5", "Write"},
                                              {"Edit2", "Box date"},
                                              {"Edit3", "Box time"},
                                              {"CheckBox1", "Repeat"},
                                              {"BitBtn4", "Read"},
                                              {"BitBtn3", "Exit"},
                                              {"BitBtn1", "Open Help"},
                                              {"Memo1", "Help text"},
                                              {"GroupBox1", "Com Port"},
                                              {"GroupBox3", "Setup"},
                                              {"GroupBox4", "UTC Time"},
                                              {"GroupBox2", "Sorvane box"},
                                              {"GroupBox5", "Current Local Time"}};
        QStringList seen;
        for (QWidget *w : form->findChildren<QWidget *>()) {
            // Controls the keyboard can reach need a name; Qt's own inner widgets, whose names
            // start with qt_, do not. Group boxes take no focus here but are let through by the
            // next test, since a screen reader announces them as the context of what they hold.
            const bool takes_focus = w->focusPolicy() != Qt::NoFocus &&
                                     !w->objectName().isEmpty() &&
                                     !w->objectName().startsWith("qt_");
            if (!takes_focus && !qobject_cast<QGroupBox *>(w))
                continue;
            if (!expected.contains(w->objectName()))
                continue; // the parts Qt builds inside a control
            QCOMPARE(w->accessibleName(), expected.value(w->objectName()));
            QVERIFY2(!seen.contains(w->accessibleName()), qPrintable(w->accessibleName()));
            seen << w->accessibleName();
            // A line edit named after its content would change its name at each tick, so name and
            // content must differ.
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                QVERIFY(edit->accessibleName() != edit->text());
        }
        // Catches what the loop skips in silence: an expected control that is missing, or that no
        // longer takes focus, leaves seen one short.
        QCOMPARE(seen.size(), expected.size());
        // What the box said and the help can be read, not typed into.
        QVERIFY(form->Edit2->isReadOnly() && form->Edit3->isReadOnly() &&
                form->Memo1->isReadOnly());
        QVERIFY(!form->ComboBox8->isEditable());
        QVERIFY(!form->windowIcon().isNull());
    }

    void the_help_arrow_is_drawn_at_every_scale() {
        // Asked for at twice the size, the arrow is drawn anew, not a bitmap blown up:
        // its edge is as sharp at 32 pixels as at 16.
        const QIcon icon = arrow_icon(ArrowDirection::Right);
        // 16 by 16 logical pixels at a ratio of 2 make 32 by 32 real ones.
        const QPixmap big = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(big.devicePixelRatio(), 2.0);
        QCOMPARE(big.size(), QSize(32, 32));
        // Counts the pixels that are neither clear nor solid, which are the softened edge. QImage
        // sizes and coordinates are in real pixels, so the ratio of the pixmap plays no part.
        const auto partly_covered = [](const QImage &image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const int alpha = qAlpha(image.pixel(x, y));
                    count += alpha > 0 && alpha < 255 ? 1 : 0;
                }
            return count;
        };
        const QImage small = icon.pixmap(QSize(16, 16), 1.0).toImage();
        // Anti-aliased edge pixels grow with the outline (twice), not with the area (four times).
        QVERIFY(partly_covered(big.toImage()) < 3 * partly_covered(small));
        // Without any softened pixels in the small image the comparison above would measure
        // nothing.
        QVERIFY(partly_covered(small) > 0);
    }

    // The focus chain is a ring through all the window's widgets, labels and Qt's inner parts
    // included, so the walk notes only the names listed in order, each the first time it is met.
    // The limit of 200 steps ends the walk if a listed control is missing; the comparison then
    // shows which one.
    void tab_goes_in_reading_order() {
        WindowFixture fx;
        auto form = fx.make_window();
        const QStringList order{"ComboBox8",     "BitBtn6",       "Edit4",     "Edit1",
                                "RadioButton13", "RadioButton14", "ComboBox1", "SpinEdit1",
                                "BitBtn5",       "Edit2",         "Edit3",     "CheckBox1",
                                "BitBtn4",       "BitBtn3",       "BitBtn1",   "Memo1"};
        QStringList walked;
        QWidget *w = form->ComboBox8;
        for (int i = 0; i < 200 && walked.size() < order.size(); ++i, w = w->nextInFocusChain())
            if (order.contains(w->objectName()) && !walked.contains(w->objectName()))
                walked << w->objectName();
        QCOMPARE(walked, order);
    }

    void keys_close_the_window_and_fold_the_help() {
        WindowFixture fx;
        auto form = fx.make_window();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::keyClick(form.get(), Qt::Key_F1);
        QVERIFY(help_shown);
        QTest::keyClick(form.get(), Qt::Key_F1);
        QVERIFY(!help_shown);
        QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
        // The window may close only after further events are handled, so this check retries while
        // running the event loop.
        QTRY_VERIFY(!form->isVisible());
    }

    void exit_closes_the_window() {
        WindowFixture fx;
        auto form = fx.make_window();
        form->show();
        QVERIFY(form->isVisible());
        form->BitBtn3->click();
        // Checked at once, without a retry: Exit must close the window within the click itself.
        QVERIFY(!form->isVisible());
    }

    void a_click_on_the_setup_box_changes_nothing() {
        WindowFixture fx;
        auto form = fx.make_window();
        form->show();
        const QString before = form->Edit1->text() + form->Edit4->text() + form->Label9->text();
        // The point is in GroupBox3's own coordinates, near its left edge. The time, date and
        // interval texts are joined so that a change in any of them shows.
        QTest::mouseClick(form->GroupBox3, Qt::LeftButton, {}, QPoint(10, 300));
        QCOMPARE(form->Edit1->text() + form->Edit4->text() + form->Label9->text(), before);
    }

    void tick_shows_true_utc_and_local_time_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("instant");
        QTest::addColumn<QString>("utc_field");
        QTest::addColumn<QString>("date_field");
        QTest::addColumn<QString>("local_date");
        QTest::addColumn<QString>("local_time");
        // Eight hours ahead of UTC: 23:00 on the 20th is 07:00 on the 21st, so the local date must
        // not be taken from the UTC one.
        QTest::newRow("Shanghai morning is yesterday in UTC")
            << QByteArray("Asia/Shanghai") << utc_msecs(2026, 12, 20, 23, 0, 0) << "23:00:00"
            << "20/12/2026"
            << "21/12/2026"
            << "07:00:00";
        // Summer time counts: Berlin is two hours ahead in July, so 09:05:07 becomes 11:05:07.
        QTest::newRow("Berlin summer")
            << QByteArray("Europe/Berlin") << utc_msecs(2026, 7, 1, 9, 5, 7) << "09:05:07"
            << "01/07/2026"
            << "01/07/2026"
            << "11:05:07";
        // Five hours behind in winter: 00:30 on the 2nd is 19:30 on the 1st, the date moving the
        // other way.
        QTest::newRow("New York winter evening is tomorrow in UTC")
            << QByteArray("America/New_York") << utc_msecs(2026, 1, 2, 0, 30, 0) << "00:30:00"
            << "02/01/2026"
            << "01/01/2026"
            << "19:30:00";
        // An offset that is not in whole hours, 5:45: 18:00:59 becomes 23:45:59, still the same
        // day.
        QTest::newRow("Kathmandu")
            << QByteArray("Asia/Kathmandu") << utc_msecs(2026, 3, 3, 18, 0, 59) << "18:00:59"
            << "03/03/2026"
            << "03/03/2026"
            << "23:45:59";
    }
    void tick_shows_true_utc_and_local_time() {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, instant);
        ZoneGuard guard(zone);
        WindowFixture fx;
        fx.clock = [instant] { return instant; };
        auto form = fx.make_window();
        form->Timer1Timer();
        QTEST(form->Edit1->text(), "utc_field");
        QTEST(form->Edit4->text(), "date_field");
        QTEST(form->Label2->text(), "local_date");
        QTEST(form->Label6->text(), "local_time");
        // The global holds the very instant the tick read, to the millisecond, not a second
        // reading of the clock.
        QCOMPARE(utc_now.toMSecsSinceEpoch(), instant);
        // The date stands left of the time, and the two labels must not overlap.
        QVERIFY(form->Label6->geometry().left() > form->Label2->geometry().right());
    }

    void stop_keeps_typed_fields_and_sync_overwrites_them() {
        ZoneGuard guard("UTC");
        WindowFixture fx;
        qint64 instant = utc_msecs(2026, 12, 20, 10, 0, 0);
        // Captured by reference, so adding to instant below is what moves the window's clock on.
        fx.clock = [&instant] { return instant; };
        auto form = fx.make_window();
        form->RadioButton14->setChecked(true);
        form->Edit1->setText("01:02:03");
        form->Edit4->setText("04/05/2016");
        // Three ticks of one second each: the local time label goes on to 10:00:03 while the typed
        // date and time stay, since Stop holds only the UTC fields.
        for (int i = 0; i < 3; ++i) {
            instant += 1000;
            form->Timer1Timer();
        }
        QCOMPARE(form->Edit1->text(), QString("01:02:03"));
        QCOMPARE(form->Edit4->text(), QString("04/05/2016"));
        QCOMPARE(form->Label6->text(), QString("10:00:03"));
        form->RadioButton13->setChecked(true);
        // The tick after the return to Sync replaces both typed values with the clock's.
        form->Timer1Timer();
        QCOMPARE(form->Edit1->text(), QString("10:00:03"));
        QCOMPARE(form->Edit4->text(), QString("20/12/2026"));
    }

    // Runs on the real timer and the real clock, unlike the tests that call Timer1Timer
    // themselves, because what is tested is when the ticks arrive.
    void ticks_come_on_the_second() {
        WindowFixture fx;
        auto form = fx.make_window();
        QList<int> phases;
        QStringList shown, expected;
        // Connected after the tick's own handler, so it sees what the tick showed.
        connect(form->Timer1, &QTimer::timeout, form.get(), [&] {
            const QDateTime now = QDateTime::currentDateTime();
            phases << int(now.toMSecsSinceEpoch() % 1000);
            shown << form->Label6->text();
            expected << long_time_text(now.time(), time_style(fx.locale));
        });
        // Four ticks take about four seconds; the other two are slack for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(phases.size() >= 4, 6000);
        // A free-running timer keeps one arbitrary phase; a loaded machine may
        // delay one tick, so three of four must land just after the second.
        const auto on_time =
            std::count_if(phases.begin(), phases.end(), [](int p) { return p < 100; });
        // The inner lambda turns the numbers into strings, as join works on a string list only; it
        // puts the phases seen into the failure message.
        QVERIFY2(on_time >= 3, qPrintable(QString("phases %1")
                                              .arg(QStringList([&] {
                                                       QStringList t;
                                                       for (int p : phases)
                                                           t << QString::number(p);
                                                       return t;
                                                   }())
                                                       .join(' '))));
        // Each tick shows the local time of its own second.
        int shown_right = 0;
        // The three lists grow together in the handler, so the same index means the same tick. A
        // tick delayed past the end of its second may differ from its expected text, hence three
        // matches are enough here too.
        for (qsizetype i = 0; i < shown.size(); ++i)
            shown_right += shown[i] == expected[i] ? 1 : 0;
        QVERIFY2(shown_right >= 3, qPrintable(shown.join(' ') + " / " + expected.join(' ')));
    }

    // The text is the value split by 60: 90 gives 1 and 30, 1441 gives 24 and 1. Values outside
    // 1-1440 are kept and shown as they are, neither clamped nor refused at this point.
    void interval_field_sets_the_interval_text_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("text");
        QTest::newRow("90") << 90 << 90 << "1 Hours  & 30 Minutes";
        QTest::newRow("1440") << 1440 << 1440 << "24 Hours  & 0 Minutes";
        QTest::newRow("1441 stays as typed") << 1441 << 1441 << "24 Hours  & 1 Minutes";
        QTest::newRow("0 stays as typed") << 0 << 0 << "0 Hours  & 0 Minutes";
    }
    void interval_field_sets_the_interval_text() {
        QFETCH(int, value);
        WindowFixture fx;
        auto form = fx.make_window();
        // A spin box signals only a real change, so it is first moved to 2, a value no row uses;
        // setting the row's value then always triggers the update of the label.
        form->SpinEdit1->setValue(2);
        form->SpinEdit1->setValue(value);
        QTEST(form->SpinEdit1->value(), "kept");
        QTEST(form->Label9->text(), "text");
        // The longest text must still end inside the group box, with a little room at its right
        // edge.
        QVERIFY(form->Label9->geometry().right() < form->GroupBox4->width() - 2);
        QVERIFY(form->Label9->x() <= 271);
    }
};

// These tests need real widgets, so this main creates a QApplication, and a display or an
// offscreen platform must be there to run them.
QTEST_MAIN(WindowTest)
#include "test_window.moc"
