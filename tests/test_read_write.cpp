// Read and Write through the window, against simulated boxes on real ttys.
#include "box_session.h"
#include "clock/date_order.h"
#include "globals.h"
#include "support/box_frames.h"
#include "support/pty_pair.h"
#include "support/test_time.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

using Kind = BoxSimulator::Frame::Kind;

// What the box does with a Write.
enum class After { Takes, Ignores, Silent, ParamLost };

// Each private slot is one test: it makes a window on simulated boxes, works the window's controls
// or slots, waits for read_finished or write_finished, and then checks both the window and the
// frames the simulator recorded. Two tests use a BoxSession without a window. A slot whose name
// ends in _data feeds rows to the test of the same name, which runs once for each row.
class ReadWriteTest : public QObject {
    Q_OBJECT

    // A window whose port list holds COM1, selected, played by a simulator.
    struct Setup {
        // Members are destroyed in reverse order, so the window goes first, while the fixture and
        // the simulator it talks to still exist. Keep fx above form.
        WindowFixture fx;
        BoxSimulator *box = nullptr;
        std::unique_ptr<TForm1> form;
        Setup() {
            box = &fx.add_box("COM1");
            // The offset is the fixed time less the time now, so the box starts at 08:30:05 and
            // then runs on at the normal pace. A check of its seconds must therefore leave room
            // for the time the exchange takes.
            box->set_clock_offset_us(box_fixed_time_us() - utc_now_us());
            // The settings must be on disk before make_window, because the window takes its
            // selected port from them.
            fx.write_settings("COM1");
            form = fx.make_window();
        }
        // True means that the Read came to its end, not that it went well: it is also true for a
        // silent box, a broken reply and a port that will not open.
        bool read() { return WindowFixture::read_and_wait(*form); }
        bool write() { return WindowFixture::write_and_wait(*form); }
    };
    // 25 May 2015, 08:30:05 UTC: where the boxes' clocks start.
    static int64_t box_fixed_time_us() { return utc_msecs(2015, 5, 25, 8, 30, 5) * 1000; }

private slots:
    void read_fills_the_box_fields() {
        Setup s;
        QCOMPARE(s.form->ComboBox8->currentText(), QString("COM1"));
        // Mode '1' is shown as GPS Mode, and 90 minutes are split into 90 / 60 = 1 hour and 30
        // minutes.
        s.box->set_parameters('1', 90);
        // The spy must exist before the click, or a result that came early would be missed and the
        // wait would run out.
        QSignalSpy finished(s.form.get(), &TForm1::read_finished);
        s.form->BitBtn4->click();
        // Checked before the event loop runs again: the button must be disabled by the click
        // itself, not by a later signal.
        QVERIFY(!s.form->BitBtn4->isEnabled());
        QVERIFY(finished.wait(3000));
        QCOMPARE(s.form->Edit2->text(), QString("25/05/2015"));
        // The box's clock runs on during the test, so the second after 08:30:05 is accepted too.
        QVERIFY2(s.form->Edit3->text() == "08:30:05" || s.form->Edit3->text() == "08:30:06",
                 qPrintable(s.form->Edit3->text()));
        QCOMPARE(s.form->Label4->text(), QString("Clock Mode : GPS Mode "));
        QCOMPARE(s.form->Label5->text(), QString("Sync Interval : 1 Hours  & 30 Minutes"));
        QVERIFY(s.form->BitBtn4->isEnabled());
        // read_timeout is a global, so a value changed for one exchange would carry over into the
        // next.
        QCOMPARE(read_timeout, 150);
        QVERIFY(s.fx.messages.isEmpty());
        // The port was closed: another program can have it now.
        QVERIFY(port_is_free(s.fx.box_link("COM1")));
    }

    // An interval no box can hold is a broken reply: the labels keep what the
    // box said before, greyed, and the status line says so.
    void an_interval_outside_1_to_1440_is_a_broken_reply_data() {
        QTest::addColumn<int>("interval");
        // 0 and 9999 lie on either side of the valid range, so both limits are tried.
        QTest::newRow("0") << 0;
        QTest::newRow("9999") << 9999;
    }
    void an_interval_outside_1_to_1440_is_a_broken_reply() {
        QFETCH(int, interval);
        Setup s;
        s.box->set_parameters('1', 90);
        QVERIFY(s.read());
        // The mode changes along with the bad interval. If the labels still show GPS Mode
        // afterwards, the whole reply was dropped and not just its interval.
        s.box->set_parameters('2', interval);
        QVERIFY(s.read());
        QCOMPARE(s.form->Label4->text(), QString("Clock Mode : GPS Mode "));
        QCOMPARE(s.form->Label5->text(), QString("Sync Interval : 1 Hours  & 30 Minutes"));
        // Stale values are marked by disabling the widget, so isEnabled() is how these tests tell
        // fresh from stale.
        QVERIFY(!s.form->Label4->isEnabled() && !s.form->Label5->isEnabled());
        // The status line's full text is taken from its accessible description, which is where the
        // tests look for it throughout.
        const QString status = s.form->StatusLine->accessibleDescription();
        QVERIFY2(status.startsWith("Broken reply from the box on COM1 at "), qPrintable(status));
    }

    void read_shows_the_date_in_the_systems_order() {
        Setup s;
        // Set after the window is made and before the Read, so the order has to be looked up when
        // the reply is shown. Order 6 is yy/mm/dd: 25 May 2015 becomes 15/05/25.
        date_mode = 6;
        s.box->set_parameters('2', 1);
        QVERIFY(s.read());
        QCOMPARE(s.form->Edit2->text(), QString("15/05/25"));
        QCOMPARE(s.form->Label4->text(), QString("Clock Mode : Date Time Mode"));
        // A marker the box could never send: if it is still there after the next Read, the field
        // was not touched.
        s.form->Edit2->setText("kept");
        // 0 stands for an order that is not known. The Read then leaves the date field alone
        // rather than guess, but still fills in the time.
        date_mode = 0;
        QVERIFY(s.read());
        QCOMPARE(s.form->Edit2->text(), QString("kept"));
        QVERIFY(!s.form->Edit3->text().isEmpty());
    }

    void silent_box_leaves_every_field_and_frees_the_button() {
        Setup s;
        s.box->set_behaviour(BoxSimulator::Behaviour::Silent);
        // The Read must end by itself when no reply comes; otherwise this wait fails.
        QVERIFY(s.read());
        QCOMPARE(s.form->Edit2->text(), QString());
        QCOMPARE(s.form->Edit3->text(), QString());
        // Before any good Read the labels hold only their captions, and a silent box must not add
        // anything to them.
        QCOMPARE(s.form->Label4->text(), QString("Clock Mode :"));
        QCOMPARE(s.form->Label5->text(), QString("Sync Interval :"));
        QVERIFY(s.form->BitBtn4->isEnabled());
        QVERIFY(s.fx.messages.isEmpty());
    }

    void port_that_will_not_open_gives_the_message_and_sends_nothing() {
        Setup s;
        // The holder is kept in a local variable so that the port stays taken until the test ends.
        const auto other = hold_port(s.fx.box_link("COM1"));
        QVERIFY(other);
        // Starts as false, so the check below also fails if the message, and with it the hook,
        // never came.
        bool disabled_while_shown = false;
        // The hook runs while the message is open. The button must still be disabled then, so that
        // the user cannot start a second Read behind the message.
        s.fx.during_message = [&] { disabled_while_shown = !s.form->BitBtn4->isEnabled(); };
        QVERIFY(s.read());
        QCOMPARE(s.fx.messages.size(), 1);
        // The first line as it always was; the reason beneath it, in the message itself.
        QCOMPARE(s.fx.messages.front().section('\n', 0, 0),
                 QString("Open COM1 error, Please check!"));
        // The reason is given in the program's own words; the system's "Permission" text must not
        // show in the message.
        QVERIFY2(s.fx.messages.front().section('\n', 1).startsWith("The port is busy: ") &&
                     !s.fx.messages.front().contains("Permission"),
                 qPrintable(s.fx.messages.front()));
        // The device path belongs in the details, where it tells which real device stands behind
        // COM1.
        QVERIFY(s.fx.details.front().contains(s.fx.box_link("COM1")));
        QVERIFY(disabled_while_shown);
        QVERIFY(s.form->BitBtn4->isEnabled());
        QCOMPARE(s.box->frames().size(), size_t(0));
    }

    void no_port_selected_is_said_plainly_data() {
        QTest::addColumn<bool>("write");
        QTest::newRow("Read") << false;
        QTest::newRow("Write") << true;
    }
    void no_port_selected_is_said_plainly() {
        QFETCH(bool, write);
        Setup s;
        // Index -1 clears the selection, which is the state of a window with no port chosen.
        s.form->ComboBox8->setCurrentIndex(-1);
        QAbstractButton *button = write ? s.form->BitBtn5 : s.form->BitBtn4;
        // Stop mode with a well-formed time, so that the Write row is not turned away for its time
        // field before the port is looked at.
        s.form->RadioButton14->setChecked(true);
        s.form->Edit1->setText("08:04:30");
        button->click();
        // There is no wait before this check: with no port there is no exchange to run, so the
        // message must come within the click.
        QCOMPARE(s.fx.messages.size(), 1);
        QVERIFY(s.fx.messages.front().contains("No port is selected"));
        QVERIFY(button->isEnabled());
        QCOMPARE(s.box->frames().size(), size_t(0));
    }

    void repeat_reads_once_per_tick() {
        Setup s;
        // CheckBox1 is Repeat. The timer's slot is called directly below, so the test need not
        // wait for real ticks.
        s.form->CheckBox1->setChecked(true);
        QSignalSpy finished(s.form.get(), &TForm1::read_finished);
        for (int i = 0; i < 3; ++i) {
            s.form->Timer1Timer();
            // A tick while the Read is under way starts no second one.
            s.form->Timer1Timer();
            QVERIFY(finished.wait(3000));
        }
        // Six ticks were given, two in each round, and three Reads came of them: the second tick
        // of each round fell into a running Read.
        QCOMPARE(finished.size(), 3);
        QCOMPARE(s.box->count(Kind::TimeQuery), 3);
        // A Read sends one time query and one parameter query, so both counts equal the number of
        // Reads.
        QCOMPARE(s.box->count(Kind::ParamQuery), 3);
        s.form->CheckBox1->setChecked(false);
        // With Repeat unticked a tick must do nothing, so the count stays at 3.
        s.form->Timer1Timer();
        QCOMPARE(s.box->count(Kind::TimeQuery), 3);
    }

    // A Read the user pressed says in a message box why the port did not
    // open; ticks that come while it is open start no Read; Repeat's own Read
    // raises none and says it in the status line.
    void ticks_start_no_read_while_a_read_message_is_open() {
        Setup s;
        const auto other = hold_port(s.fx.box_link("COM1"));
        QVERIFY(other);
        // Repeat is on, so nothing but the open message keeps the ticks from starting Reads.
        s.form->CheckBox1->setChecked(true);
        // While the box is "open", ticks keep coming, as they do in its event loop.
        bool busy_during_message = false;
        s.fx.during_message = [&] {
            for (int i = 0; i < 3; ++i)
                s.form->Timer1Timer();
            // The exchange counts as busy until the message is closed, and that is what turns the
            // ticks away.
            busy_during_message = s.form->exchange_busy();
        };
        QSignalSpy finished(s.form.get(), &TForm1::read_finished);
        s.form->BitBtn4->click();
        QVERIFY(finished.wait(3000));
        // One message in spite of three ticks: a tick that had started a Read would have met the
        // same held port.
        QCOMPARE(s.fx.messages.size(), 1);
        QVERIFY(s.fx.messages.front().startsWith("Open COM1 error, Please check!"));
        QVERIFY(busy_during_message);
        // Once read_finished has come the window must be free again, or Repeat would stay blocked
        // for good.
        QVERIFY(!s.form->exchange_busy());
        // Cleared so that the next Read runs without the hook. A message raised by mistake would
        // then show up only in the count.
        s.fx.during_message = nullptr;
        // This tick is Repeat's own Read. The port is still held, so the Read fails for the same
        // reason as the pressed one but must tell it in another place.
        s.form->Timer1Timer();
        QVERIFY(finished.wait(3000));
        QCOMPARE(s.fx.messages.size(), 1);
        QVERIFY2(s.form->StatusLine->accessibleDescription().startsWith(
                     "COM1 busy: held by another program, at "),
                 qPrintable(s.form->StatusLine->accessibleDescription()));
        // Neither Read got the port open, so the box must have seen no bytes at all.
        QCOMPARE(s.box->frames().size(), size_t(0));
    }

    // The status line says what the box said and when; stale fields are greyed.
    void the_status_line_tells_what_the_box_said_and_when() {
        Setup s;
        // Taken before any exchange, to show what the line says about the port and the PC clock
        // when there is no result yet.
        const QString fields_text = [&] { return s.form->StatusLine->accessibleDescription(); }();
        QVERIFY(fields_text.contains("COM1 (" + s.fx.box_link("COM1") + ")"));
        QVERIFY(fields_text.contains("no good read yet"));
        QVERIFY(fields_text.contains("PC clock synchronised, maximum error 12 ms"));
        QVERIFY(s.read());
        const QString good = s.form->StatusLine->accessibleDescription();
        // Three lines are expected: the result with its time, the port with its device, and the
        // last good read with the state of the PC clock. The times are matched by shape, since
        // they follow the real clock.
        QVERIFY2(
            QRegularExpression("^Read COM1 at \\d\\d:\\d\\d:\\d\\d\\nCOM1 \\(.*\\)\\nlast good "
                               "read \\d\\d:\\d\\d:\\d\\d · PC clock synchronised")
                .match(good)
                .hasMatch(),
            qPrintable(good));
        QCOMPARE(s.form->StatusLine->accessibleDescription(), good);
        QVERIFY(s.form->Edit3->isEnabled());
        // Kept to compare with later: a failed Read must not change it.
        const QString box_time = s.form->Edit3->text();
        s.box->set_behaviour(BoxSimulator::Behaviour::Silent);
        QVERIFY(s.read());
        const QString silent = s.form->StatusLine->accessibleDescription();
        // When a Read fails, the time of the last good one moves up into the first line, so the
        // user can see how old the greyed values are.
        QVERIFY2(
            QRegularExpression("^No reply from the box on COM1 at \\d\\d:\\d\\d:\\d\\d; last good "
                               "read \\d\\d:\\d\\d:\\d\\d")
                .match(silent)
                .hasMatch(),
            qPrintable(silent));
        // What the box said before stays, greyed as stale, and no message box comes.
        QCOMPARE(s.form->Edit3->text(), box_time);
        // All four fields that come from the box are checked, because a single one left enabled
        // would pass for a fresh value.
        for (QWidget *w :
             {static_cast<QWidget *>(s.form->Edit2), static_cast<QWidget *>(s.form->Edit3),
              static_cast<QWidget *>(s.form->Label4), static_cast<QWidget *>(s.form->Label5)})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(s.fx.messages.isEmpty());
        // A corrupt reply must be told apart from no reply: the box is there, but what it sent
        // cannot be used.
        s.box->set_behaviour(BoxSimulator::Behaviour::Corrupt);
        QVERIFY(s.read());
        QVERIFY2(s.form->StatusLine->accessibleDescription().startsWith(
                     "Broken reply from the box on COM1 at "),
                 qPrintable(s.form->StatusLine->accessibleDescription()));
        // One good Read must undo everything: the fields are enabled again and the status line is
        // back to its usual form.
        s.box->set_behaviour(BoxSimulator::Behaviour::Normal);
        QVERIFY(s.read());
        QVERIFY(s.form->Edit3->isEnabled() && s.form->Label4->isEnabled());
        QVERIFY(s.form->StatusLine->accessibleDescription().startsWith("Read COM1 at "));
    }

    // The read-back fills the box's fields and labels as a Read does, and the
    // message says what happened: taken, not taken, or not confirmed.
    void a_write_is_read_back_into_the_fields_and_told_as_it_was_data() {
        // The enum travels as an int, so it needs no metatype declaration; the test compares it
        // with int(After::...).
        QTest::addColumn<int>("after");
        // An empty message means that no message box may appear. Otherwise the text is the start
        // of the one message expected.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("box_date");
        QTest::addColumn<QString>("box_mode");
        QTest::addColumn<QString>("box_interval");
        // Whether the four box fields must be enabled after the Write, that is, whether they hold
        // a complete answer from the box.
        QTest::addColumn<bool>("fresh");
        const QString written_mode = "Clock Mode : Date Time Mode";
        // The interval written is 60 minutes, shown as 1 hour and 0 minutes. The texts must match
        // to the blank, including the two before the "&" and the one that ends the GPS text.
        const QString written_interval = "Sync Interval : 1 Hours  & 0 Minutes";
        const QString old_mode = "Clock Mode : GPS Mode ";
        const QString old_interval = "Sync Interval : 1 Hours  & 30 Minutes";
        // The success is told in the status line only; a message box is kept for a Write that went
        // wrong or stayed in doubt.
        QTest::newRow("a box that takes it")
            << int(After::Takes) << ""
            << "Box set to 2016-09-07 08:04:30 UTC, Date/Time, 60 min: confirmed"
            << "07/09/2016" << written_mode << written_interval << true;
        // The old values count as fresh here: the box did answer the read-back, and what it said
        // is what it still holds.
        QTest::newRow("a box that ignores it")
            << int(After::Ignores) << "The Sorvane did not take the setting: time "
            << "Box on COM1 did not take the setting"
            << "25/05/2015" << old_mode << old_interval << true;
        // Without an answer nobody knows whether the setting was taken, so the old values stay but
        // are greyed.
        QTest::newRow("a box that does not answer")
            << int(After::Silent) << "The Write could not be confirmed: the box did not answer."
            << "Box on COM1: the setting could not be confirmed: the box did not answer"
            << "25/05/2015" << old_mode << old_interval << false;
        // The time reply arrived and the parameter reply did not. The date is therefore already
        // the new one while mode and interval are still the old ones, and since the read-back is
        // incomplete all four fields are greyed.
        QTest::newRow("a parameter reply lost")
            << int(After::ParamLost)
            << "The Write could not be confirmed: no usable reply to the parameter query."
            << "Box on COM1: the setting could not be confirmed: no usable reply to the "
               "parameter query"
            << "07/09/2016" << old_mode << old_interval << false;
    }
    void a_write_is_read_back_into_the_fields_and_told_as_it_was() {
        QFETCH(int, after);
        QFETCH(QString, message);
        QFETCH(QString, box_date);
        Setup s;
        s.box->set_parameters('1', 90);
        // Order 1 is dd/mm/yyyy, both for showing the box's date and for reading the typed one.
        date_mode = 1;
        QVERIFY(s.read()); // the fields show the box as it was
        QCOMPARE(s.form->Edit2->text(), QString("25/05/2015"));
        // Drops the queries of the first Read, so that the counts below cover the Write and its
        // read-back alone.
        s.box->clear_frames();
        // The box goes on answering queries in this case; only the set frame has no effect on it.
        s.box->set_ignore_set_frames(after == int(After::Ignores));
        if (after == int(After::Silent))
            s.box->set_behaviour(BoxSimulator::Behaviour::Silent);
        // The second query of the read-back is the one for the parameters, as the time is asked
        // for first. Its reply is the one that gets lost.
        if (after == int(After::ParamLost))
            s.box->set_unanswered_query(2);
        s.form->RadioButton14->setChecked(true);
        s.form->Edit4->setText("07/09/2016");
        s.form->Edit1->setText("08:04:30");
        // Entry 0 of the list is GPS and entry 1 is Date / Time.
        s.form->ComboBox1->setCurrentIndex(1);
        s.form->SpinEdit1->setValue(60);
        QVERIFY(s.write());
        // Exactly one set frame in every row: a Write that cannot be confirmed is not sent again.
        QCOMPARE(s.box->count(Kind::Set), 1);
        // The read-back uses the Read's own bytes.
        QCOMPARE(s.box->count(Kind::TimeQuery), 1);
        // One query of each kind even where the box stays silent, so the read-back does not repeat
        // an unanswered query.
        QCOMPARE(s.box->count(Kind::ParamQuery), 1);
        if (message.isEmpty()) {
            QVERIFY2(s.fx.messages.isEmpty(), qPrintable(s.fx.messages.join('|')));
        } else {
            QCOMPARE(s.fx.messages.size(), 1);
            QVERIFY2(s.fx.messages.front().startsWith(message), qPrintable(s.fx.messages.front()));
            // "did not take" only where the box answered with something else.
            QCOMPARE(s.fx.messages.front().contains("did not take"), after == int(After::Ignores));
        }
        QFETCH(QString, status);
        const QString said = s.form->StatusLine->accessibleDescription();
        QVERIFY2(said.startsWith(status), qPrintable(said));
        QCOMPARE(s.form->Edit2->text(), box_date);
        const QString box_time = s.form->Edit3->text();
        // The prefix leaves the last digit open because the box's clock runs on: "08:30:0" covers
        // 08:30:05 to 08:30:09, and "08:04:3" covers the ten seconds from 08:04:30.
        const QString time_start = box_date == "25/05/2015" ? "08:30:0" : "08:04:3";
        QVERIFY2(box_time.startsWith(time_start), qPrintable(box_time));
        // QTEST compares with the column of that name in the current row, so no QFETCH is needed
        // here.
        QTEST(s.form->Label4->text(), "box_mode");
        QTEST(s.form->Label5->text(), "box_interval");
        QFETCH(bool, fresh);
        for (QWidget *w :
             {static_cast<QWidget *>(s.form->Edit2), static_cast<QWidget *>(s.form->Edit3),
              static_cast<QWidget *>(s.form->Label4), static_cast<QWidget *>(s.form->Label5)})
            QVERIFY2(w->isEnabled() == fresh, qPrintable(w->objectName()));
    }

    // After the user chooses another port, nothing shown passes for its box.
    void switching_ports_greys_the_box_fields_and_names_the_port_of_the_last_result() {
        WindowFixture fx;
        BoxSimulator &first = fx.add_box("COM1");
        BoxSimulator &fifth = fx.add_box("COM5");
        // The two boxes differ in mode and interval, so the labels show which one the values came
        // from.
        first.set_parameters('1', 90);
        fifth.set_parameters('2', 60);
        fx.write_settings("COM1");
        auto form = fx.make_window();
        QCOMPARE(form->ComboBox8->currentText(), QString("COM1"));
        form->RadioButton14->setChecked(true);
        form->Edit1->setText("08:04:30");
        form->ComboBox1->setCurrentIndex(0);
        form->SpinEdit1->setValue(90);
        // A Write rather than a Read, because its result and its read-back must both be tied to
        // COM1 after the switch.
        QVERIFY(WindowFixture::write_and_wait(*form));
        QVERIFY2(form->StatusLine->accessibleDescription().startsWith("Box set to "),
                 qPrintable(form->StatusLine->accessibleDescription()));
        QVERIFY(form->Edit3->isEnabled());
        const QString com1_time = form->Edit3->text();
        const int fifth_index = form->ComboBox8->findText("COM5");
        // findText gives -1 for a name that is not in the list; setting that index would clear the
        // selection instead of switching.
        QVERIFY(fifth_index >= 0);
        form->ComboBox8->setCurrentIndex(fifth_index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // test emits it itself.
        emit form->ComboBox8->activated(fifth_index);
        for (QWidget *w :
             {static_cast<QWidget *>(form->Edit2), static_cast<QWidget *>(form->Edit3),
              static_cast<QWidget *>(form->Label4), static_cast<QWidget *>(form->Label5)})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        // The old time stays readable but greyed; the switch alone neither clears it nor asks the
        // new box.
        QCOMPARE(form->Edit3->text(), com1_time);
        const QStringList lines = form->StatusLine->accessibleDescription().split('\n');
        // The result keeps its wording and gets the name of its port in front, since the port now
        // selected is another one.
        QVERIFY2(lines[0].startsWith("About COM1: Box set to ") && lines[0].endsWith("confirmed"),
                 qPrintable(lines[0]));
        // The second line is about the port selected now, so it changes at once, before any
        // exchange with it.
        QVERIFY2(lines[1].startsWith("COM5 ("), qPrintable(lines[1]));
        // The Write's read-back counts as a good read, and it is named as COM1's because COM5 has
        // not been read yet.
        QVERIFY2(QRegularExpression("^last good read \\d\\d:\\d\\d:\\d\\d on COM1 · ")
                     .match(lines[2])
                     .hasMatch(),
                 qPrintable(lines[2]));
        // A Read of the new port brings its box's own values, no longer greyed.
        QVERIFY(WindowFixture::read_and_wait(*form));
        QCOMPARE(form->Label4->text(), QString("Clock Mode : Date Time Mode"));
        QVERIFY(form->Edit3->isEnabled() && form->Label5->isEnabled());
        QVERIFY2(form->StatusLine->accessibleDescription().startsWith("Read COM5 at "),
                 qPrintable(form->StatusLine->accessibleDescription()));
        // Once COM5 has been read, the last good read is its own and needs no port name.
        QVERIFY(!form->StatusLine->accessibleDescription().contains(" on COM1"));
        QVERIFY(fx.messages.isEmpty());
    }

    // The user chooses another port while an exchange is under way: its
    // result, when it comes, is said to be about the port it was made on.
    void a_result_after_a_port_switch_is_about_its_own_port_data() {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("said");
        // Both rows expect the usual result text with "About COM1: " in front of it.
        QTest::newRow("Read") << false << "About COM1: Read COM1 at ";
        QTest::newRow("Write") << true << "About COM1: Box set to ";
    }
    void a_result_after_a_port_switch_is_about_its_own_port() {
        QFETCH(bool, write);
        QFETCH(QString, said);
        WindowFixture fx;
        fx.add_box("COM1");
        fx.add_box("COM5");
        fx.write_settings("COM1");
        auto form = fx.make_window();
        form->RadioButton14->setChecked(true);
        form->Edit1->setText("08:04:30");
        form->ComboBox1->setCurrentIndex(0);
        form->SpinEdit1->setValue(90);
        // The spy listens to the signal that belongs to the row; the other one would not tell that
        // this exchange has ended.
        QSignalSpy finished(form.get(), write ? &TForm1::write_finished : &TForm1::read_finished);
        // The slots are called directly, and they return with the exchange only started.
        write ? form->BitBtn5Click() : form->BitBtn4Click();
        // The result comes through the event loop, which has not run yet: the
        // switch falls within the exchange.
        QVERIFY(form->exchange_busy());
        const int fifth_index = form->ComboBox8->findText("COM5");
        form->ComboBox8->setCurrentIndex(fifth_index);
        // Without this signal the window would not take the change of index for a choice by the
        // user.
        emit form->ComboBox8->activated(fifth_index);
        QVERIFY(finished.wait(5000));
        const QStringList lines = form->StatusLine->accessibleDescription().split('\n');
        QVERIFY2(lines[0].startsWith(said), qPrintable(lines[0]));
        // The late result must not put the old port back: the second line still names the one now
        // selected.
        QVERIFY2(lines[1].startsWith("COM5 ("), qPrintable(lines[1]));
        QVERIFY2(fx.messages.isEmpty(), qPrintable(fx.messages.join('|')));
    }

    void stop_mode_write_sends_the_typed_fields() {
        Setup s;
        date_mode = 1;
        s.form->RadioButton14->setChecked(true);
        // Ticked beforehand so that the check after the Write can show that the Write unticks it.
        s.form->CheckBox1->setChecked(true);
        s.form->Edit4->setText("07/09/2016");
        s.form->Edit1->setText("08:04:30");
        s.form->ComboBox1->setCurrentIndex(1);
        s.form->SpinEdit1->setValue(60);
        QVERIFY(s.write());
        QVERIFY(!s.form->CheckBox1->isChecked());
        QTRY_COMPARE(s.box->count(Kind::Set), 1);
        // After the Z come the date as yymmdd (07/09/2016 gives 160907), the time as hhmmss
        // (080430), the mode digit 2 and the interval in four digits (0060). The order of the date
        // in the frame does not depend on how it was typed.
        QCOMPARE(QByteArray::fromStdString(last_set_frame(*s.box).bytes),
                 QByteArray("Z1609070804302006068Y"));
        QVERIFY(s.form->BitBtn5->isEnabled());
        QCOMPARE(read_timeout, 150);
        // What was written reads back.
        QVERIFY(s.read());
        // The simulator took over the time it was sent, so this Read shows the written date and no
        // longer the one from 2015.
        QCOMPARE(s.form->Edit2->text(), QString("07/09/2016"));
        QVERIFY2(s.form->Edit3->text() == "08:04:30" || s.form->Edit3->text() == "08:04:31",
                 qPrintable(s.form->Edit3->text()));
        QCOMPARE(s.form->Label4->text(), QString("Clock Mode : Date Time Mode"));
        QCOMPARE(s.form->Label5->text(), QString("Sync Interval : 1 Hours  & 0 Minutes"));
    }

    void invalid_fields_are_refused_with_a_message_data() {
        QTest::addColumn<bool>("synced");
        // The value for date_mode, which decides the form the date field must have in that row.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("says");
        // Date and time are well formed here. With an unknown order 07/09 could be July or
        // September, so the Write is refused rather than guessed.
        QTest::newRow("order unknown") << false << 0 << "07/09/2016"
                                       << "08:04:30"
                                       << "date order of this system is not known";
        // An unknown date order stops a Sync Write as well, although its frame names the current
        // second and not the typed one.
        QTest::newRow("order unknown in Sync") << true << 0 << "07/09/2016"
                                               << "08:04:30"
                                               << "date order of this system is not known";
        // Under dd/mm/yyyy the 13 stands in the month's place. The message must quote the faulty
        // part, not just reject the date.
        QTest::newRow("month 13") << false << 1 << "07/13/2016"
                                  << "08:04:30"
                                  << "month in the date field must be two digits from 01 to "
                                     "12, not \"13\"";
        // Single digits are not padded: 8:4:3 is refused, not read as 08:04:03.
        QTest::newRow("short time") << false << 1 << "07/09/2016"
                                    << "8:4:3"
                                    << "The time field must read exactly like hh:mm:ss, not "
                                       "\"8:4:3\".";
        // A date that is clear in itself is still refused when it is not in the order in force;
        // the message shows the expected form with an example.
        QTest::newRow("ISO date under dd/mm")
            << false << 1 << "2016-09-07"
            << "08:04:30"
            << "The date field must read exactly like dd/mm/yyyy (01/01/2026), not "
               "\"2016-09-07\".";
        // Only the digits at fixed places were looked at once: these went out
        // as 21:12:19 and 2026-12-21.
        QTest::newRow("a date in the time field")
            << false << 1 << "07/09/2016"
            << "21/12/1999"
            << "The time field must read exactly like hh:mm:ss, not \"21/12/1999\".";
        // The first ten characters make a valid date, so this row fails if only the beginning of
        // the text is checked.
        QTest::newRow("a five-digit year")
            << false << 1 << "21/12/20261"
            << "08:04:30"
            << "The date field must read exactly like dd/mm/yyyy (01/01/2026), not "
               "\"21/12/20261\".";
        // A trailing blank is not trimmed: the length must fit exactly.
        QTest::newRow("a blank after the time") << false << 1 << "07/09/2016"
                                                << "08:04:30 "
                                                << "time field must read exactly like hh:mm:ss";
        // Order 4 has a two-digit year. The digits are all in the right places, and only the
        // separators are wrong.
        QTest::newRow("dashes in the date") << false << 4 << "07-09-16"
                                            << "08:04:30"
                                            << "date field must read exactly like dd/mm/yy";
        QTest::newRow("dots in the time") << false << 1 << "07/09/2016"
                                          << "08.04.30"
                                          << "time field must read exactly like hh:mm:ss";
        // Day 31 and month 02 are each within their range, so this date passes the check of its
        // form and fails only against the calendar.
        QTest::newRow("31 February")
            << false << 1 << "31/02/2026"
            << "08:04:30"
            << "The date field holds no real date: \"31/02/2026\"; type it "
               "like 01/01/2026.";
        // The frame has room for two digits of the year, which cannot tell 1999 from 2099, so the
        // century is fixed.
        QTest::newRow("year 1999") << false << 1 << "21/12/1999"
                                   << "08:04:30"
                                   << "year in the date field must be 2000 to 2099";
    }
    void an_interval_out_of_range_is_refused_not_changed_data() {
        QTest::addColumn<bool>("synced");
        QTest::addColumn<int>("minutes");
        QTest::newRow("0 in Stop mode") << false << 0;
        // 1441 is the first value above the upper limit and 0 the first below the lower one.
        QTest::newRow("1441 in Stop mode") << false << 1441;
        // The interval goes out in a Sync Write too, so it is checked there as well.
        QTest::newRow("0 in Sync mode") << true << 0;
    }
    void an_interval_out_of_range_is_refused_not_changed() {
        QFETCH(bool, synced);
        QFETCH(int, minutes);
        Setup s;
        date_mode = 1;
        (synced ? s.form->RadioButton13 : s.form->RadioButton14)->setChecked(true);
        s.form->Edit4->setText("07/09/2016");
        s.form->Edit1->setText("08:04:30");
        s.form->SpinEdit1->setValue(minutes);
        QVERIFY(s.write());
        // The number the user typed must still be there. A field that pulled 0 up to 1 would write
        // something the user never asked for.
        QCOMPARE(s.form->SpinEdit1->value(), minutes);
        QCOMPARE(s.fx.messages.size(), 1);
        QCOMPARE(s.fx.messages.front(),
                 QStringLiteral("Nothing was written to the Sorvane. The interval must be 1 to "
                                "1440 minutes, not %1.")
                     .arg(minutes));
        // The window's focusWidget() tells which child was given the focus even when the window is
        // not shown, as it is not here.
        QCOMPARE(s.form->focusWidget(), static_cast<QWidget *>(s.form->SpinEdit1));
        // Gives a frame sent by mistake time to reach the simulator; without the pause the count
        // could be 0 merely because it was taken too early.
        QTest::qWait(50);
        QCOMPARE(s.box->frames().size(), size_t(0));
    }

    void invalid_fields_are_refused_with_a_message() {
        QFETCH(bool, synced);
        QFETCH(int, mode);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, says);
        Setup s;
        (synced ? s.form->RadioButton13 : s.form->RadioButton14)->setChecked(true);
        // Repeat is on, to show further down that even a refused Write unticks it.
        s.form->CheckBox1->setChecked(true);
        date_mode = static_cast<uint8_t>(mode);
        // Typed into the fields as a user types, then Write pressed.
        s.form->show();
        for (const auto &[edit, text] :
             {std::pair{s.form->Edit4, date}, std::pair{s.form->Edit1, time}}) {
            edit->clear();
            QTest::keyClicks(edit, text);
            // Nothing in the field may filter or reshape the typing, or the Write would be tested
            // with another text than the row gives.
            QCOMPARE(edit->text(), text);
        }
        QVERIFY(s.write());
        QCOMPARE(s.fx.messages.size(), 1);
        // The message itself says what is wrong, not only its details.
        QVERIFY2(s.fx.messages.front().startsWith("Nothing was written to the Sorvane. "),
                 qPrintable(s.fx.messages.front()));
        QVERIFY2(s.fx.messages.front().contains(says), qPrintable(s.fx.messages.front()));
        QVERIFY(!s.form->CheckBox1->isChecked());
        QVERIFY(s.form->BitBtn5->isEnabled());
        // In Stop mode the focus goes to the field to mend.
        if (!synced && says.contains("date field"))
            QCOMPARE(s.form->focusWidget(), static_cast<QWidget *>(s.form->Edit4));
        // The rows about the date order name neither field, so no focus is asked of them, and in
        // Sync mode none is checked.
        if (!synced && says.contains("time field"))
            QCOMPARE(s.form->focusWidget(), static_cast<QWidget *>(s.form->Edit1));
        QTest::qWait(50);
        QCOMPARE(s.box->frames().size(), size_t(0));
    }

    // The clock mode is chosen from a fixed list: what is typed at it chooses
    // an entry or nothing, and what is shown is what goes out.
    void the_clock_mode_is_a_fixed_list_and_what_it_shows_goes_out() {
        Setup s;
        QComboBox *mode = s.form->ComboBox1;
        s.form->show();
        QVERIFY(!mode->isEditable());
        // A QComboBox has a line edit only when it is editable, so a null pointer here means that
        // free text has no way in.
        QVERIFY(!mode->lineEdit());
        QCOMPARE(mode->accessibleName(), QString("Clock mode"));
        // A screen reader names it by its label too.
        QAccessibleInterface *about = QAccessible::queryAccessibleInterface(mode);
        QVERIFY(about);
        const auto labels = about->relations(QAccessible::Label);
        // Guards the call of front() below, which must not be made on an empty list.
        QVERIFY(!labels.isEmpty());
        QCOMPARE(labels.front().first->text(QAccessible::Name), QString("Clock Mode"));
        mode->setFocus();
        // Typing in a closed list searches its entries, and no entry begins with these letters.
        QTest::keyClicks(mode, "bogus");
        // A character outside the keyboard's usual range is sent as a raw key event, since
        // keyClicks takes ordinary typed characters.
        QTest::sendKeyEvent(QTest::Click, mode, Qt::Key_unknown, QString::fromUtf8("\u2603"),
                            Qt::NoModifier);
        // The typing must not have added an entry either.
        QCOMPARE(mode->count(), 2);
        QVERIFY2(mode->currentText() == "GPS" || mode->currentText() == "Date / Time",
                 qPrintable(mode->currentText()));
        // Starts from GPS whatever the typing has chosen, so that one press of Down must land on
        // Date / Time.
        mode->setCurrentIndex(0);
        QTest::keyClick(mode, Qt::Key_Down);
        QCOMPARE(mode->currentText(), QString("Date / Time"));
        // A screen reader must be told the same entry as the one on the screen.
        QCOMPARE(about->text(QAccessible::Value), QString("Date / Time"));
        date_mode = 1;
        s.form->RadioButton14->setChecked(true);
        s.form->Edit4->setText("07/09/2016");
        s.form->Edit1->setText("08:04:30");
        QVERIFY(s.write());
        QCOMPARE(s.box->count(Kind::Set), 1);
        // Position 13 follows the Z, six date digits and six time digits: 1 + 6 + 6 = 13. It holds
        // the mode, and '2' is Date / Time.
        QCOMPARE(last_set_frame(*s.box).bytes.at(13), '2');
        QVERIFY2(s.form->StatusLine->accessibleDescription().contains(", Date/Time, "),
                 qPrintable(s.form->StatusLine->accessibleDescription()));
        QCOMPARE(s.form->Label4->text(), QString("Clock Mode : Date Time Mode"));
    }

    void write_to_a_port_that_will_not_open_unticks_repeat_and_sends_nothing() {
        Setup s;
        const auto other = hold_port(s.fx.box_link("COM1"));
        QVERIFY(other);
        s.form->CheckBox1->setChecked(true);
        // Starts as true, so the test fails if the hook never runs.
        bool repeat_during_message = true;
        s.fx.during_message = [&] { repeat_during_message = s.form->CheckBox1->isChecked(); };
        s.form->BitBtn5->click();
        // The message comes some time after the click, so it is waited for.
        QTRY_COMPARE(s.fx.messages.size(), 1);
        QVERIFY(
            s.fx.messages.front().startsWith("Open COM1 error, Please check!\nThe port is busy"));
        // Repeat must be off before the message opens, because the message runs an event loop in
        // which ticks would go on.
        QVERIFY(!repeat_during_message);
        QVERIFY(s.form->BitBtn5->isEnabled());
    }

    // The frame names the UTC second, whatever zone the PC keeps its local time in.
    void sync_write_names_the_second_on_which_it_arrives_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("Sydney") << QByteArray("Australia/Sydney");
        // This zone is off UTC by a half hour as well, so a mistake in the minutes shows too and
        // not only one in the hours.
        QTest::newRow("St John's") << QByteArray("America/St_Johns");
    }
    void sync_write_names_the_second_on_which_it_arrives() {
        QFETCH(QByteArray, zone);
        // Set before the window is made, so that everything in it starts in this zone.
        ZoneGuard guard(zone);
        Setup s;
        QSignalSpy finished(s.form.get(), &TForm1::write_finished);
        // No mode is chosen: a new window stands in Sync mode, and the Write has to wait for a
        // second to begin.
        s.form->BitBtn5->click();
        QVERIFY(s.form->write_pending());
        QVERIFY(!s.form->BitBtn5->isEnabled());
        // Nothing else may use a port while the Write waits for its second.
        QVERIFY(!s.form->BitBtn4->isEnabled());
        QVERIFY(!s.form->BitBtn6->isEnabled());
        // The wait covers up to a whole second until the frame is due and the read-back after it.
        QVERIFY(finished.wait(2000));
        QVERIFY(!s.form->write_pending());
        QVERIFY(s.form->BitBtn5->isEnabled());
        QVERIFY(s.form->BitBtn4->isEnabled());
        QVERIFY(s.form->BitBtn6->isEnabled());
        QVERIFY(s.fx.messages.isEmpty());
        QCOMPARE(s.box->count(Kind::Set), 1);
        const auto frame = last_set_frame(*s.box);
        const QByteArray bytes = QByteArray::fromStdString(frame.bytes);
        const int64_t named_us = BoxSimulator::named_utc_us(frame.bytes);
        // Makes sure that a time could be read from the frame; otherwise the difference below
        // would mean nothing.
        QVERIFY(named_us > 0);
        const qint64 error_us = frame.first_byte_utc_us - named_us;
        // The first byte may arrive up to 20 ms after the second it names, but never before it. A
        // frame named in local time would be off by hours.
        QVERIFY2(error_us >= 0 && error_us < 20'000, qPrintable(QString::number(error_us)));
        // Mode 1 followed by the interval 0001: what a new window sends when neither field was
        // touched.
        QCOMPARE(bytes.mid(13, 5), QByteArray("10001"));
    }

    void a_busy_window_does_not_make_the_sync_write_send_a_past_second() {
        Setup s;
        QSignalSpy finished(s.form.get(), &TForm1::write_finished);
        s.form->BitBtn5->click();
        // The window's thread is held past the second, as a long scan would.
        QThread::msleep(1500);
        // The signal may already have come; waiting for another one would then run out, so the
        // spy's list is looked at first.
        QVERIFY(!finished.isEmpty() || finished.wait(2000));
        QCOMPARE(s.box->count(Kind::Set), 1);
        const auto frame = last_set_frame(*s.box);
        const qint64 error_us = frame.first_byte_utc_us - BoxSimulator::named_utc_us(frame.bytes);
        // The frame must name the second in which it really goes out. One prepared for an earlier
        // second and sent late would be off by a second or more.
        QVERIFY2(error_us >= 0 && error_us < 20'000, qPrintable(QString::number(error_us)));
    }

    void adapter_pulled_while_a_sync_write_waits_is_reported() {
        Setup s;
        QSignalSpy finished(s.form.get(), &TForm1::write_finished);
        // write_waiting tells that the Write has got as far as waiting for its second, which is
        // when the adapter is to vanish.
        QSignalSpy waiting(s.form.get(), &TForm1::write_waiting);
        // Pressed early in a second, the Write waits most of it: the adapter
        // is pulled well before its frame is due.
        wait_until_early_in_a_second();
        s.form->BitBtn5->click();
        QVERIFY(waiting.wait(1000));
        // Stopping the simulator stands for pulling the adapter: the device goes away under the
        // open port.
        s.box->stop();
        QVERIFY(finished.wait(3000));
        QCOMPARE(s.fx.messages.size(), 1);
        QVERIFY2(s.fx.messages.front().startsWith("The Write did not reach the Sorvane") &&
                     s.fx.messages.front().contains("went away"),
                 qPrintable(s.fx.messages.front()));
        // After the failure the buttons must come back, so that the user can choose another port
        // and try again.
        QVERIFY(s.form->BitBtn5->isEnabled());
        QVERIFY(s.form->BitBtn4->isEnabled());
    }

    void a_stop_mode_write_the_device_does_not_take_is_no_success() {
        Setup s;
        PtyPair stalled(s.fx.dir.filePath("stalled"));
        QVERIFY(stalled.ok());
        // With the line full and nobody reading from it, the port opens but takes no more bytes.
        stalled.fill_line();
        // Points COM1 at the stalled device although the window already exists; this works because
        // the name is looked up when the Write starts.
        device_map["COM1"] = stalled.link();
        s.form->RadioButton14->setChecked(true);
        QVERIFY(s.write());
        QCOMPARE(s.fx.messages.size(), 1);
        // Bytes handed to the port but not taken by the device count as not sent, so the Write
        // must not be told as done.
        QVERIFY2(s.fx.messages.front().startsWith("The Write did not reach the Sorvane"),
                 qPrintable(s.fx.messages.front()));
    }

    void a_write_pressed_during_a_repeat_read_goes_out_after_it() {
        Setup s;
        s.form->RadioButton14->setChecked(true); // Stop: the typed date and time
        s.form->CheckBox1->setChecked(true);
        QSignalSpy wrote(s.form.get(), &TForm1::write_finished);
        QSignalSpy read(s.form.get(), &TForm1::read_finished);
        s.form->BitBtn4Click();
        // Shows that the Read is still running, so the Write below really is pressed during it.
        QVERIFY(s.form->exchange_busy());
        // Calling the slot directly gets the Write in whether or not the button is enabled. It
        // must be kept for later, neither dropped nor run alongside the Read.
        s.form->BitBtn5Click();
        QVERIFY(wrote.wait(3000));
        // The Read was allowed to finish, and Repeat started no other before the Write had ended.
        QCOMPARE(read.size(), 1);
        QCOMPARE(s.box->count(Kind::Set), 1);
        QVERIFY(!s.form->CheckBox1->isChecked());
        QVERIFY(s.fx.messages.isEmpty());
    }

    void a_read_pressed_during_a_stop_mode_write_runs_after_it() {
        Setup s;
        s.form->RadioButton14->setChecked(true);
        QSignalSpy read(s.form.get(), &TForm1::read_finished);
        s.form->BitBtn5Click();
        QVERIFY(s.form->exchange_busy());
        s.form->BitBtn4Click();
        s.form->BitBtn4Click(); // pressed twice: still one Read
        QVERIFY(read.wait(3000));
        // Leaves time for a second Read to run, if the second press had been kept as well.
        QTest::qWait(600);
        QCOMPARE(read.size(), 1);
        QCOMPARE(s.box->count(Kind::Set), 1);
        // The Write's own read-back, then the Read pressed during it.
        QCOMPARE(s.box->count(Kind::TimeQuery), 2);
        const auto frames = s.box->frames();
        // The set frame comes before any query, so the Read did not push in ahead of the Write.
        QCOMPARE(frames.front().kind, Kind::Set);
    }

    void the_focus_stays_on_the_button_pressed() {
        Setup s;
        s.form->RadioButton14->setChecked(true);
        s.form->show();
        s.form->activateWindow();
        // A widget has the keyboard focus only in the active window; without this wait hasFocus()
        // could be false for no fault of the program.
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        for (QPushButton *button : {s.form->BitBtn4, s.form->BitBtn5}) {
            button->setFocus();
            QVERIFY(button->hasFocus());
            // New spies for each button, so that the signals of the first exchange do not end the
            // wait for the second.
            QSignalSpy read(s.form.get(), &TForm1::read_finished);
            QSignalSpy wrote(s.form.get(), &TForm1::write_finished);
            QTest::keyClick(button, Qt::Key_Space);
            QTRY_VERIFY_WITH_TIMEOUT(!read.isEmpty() || !wrote.isEmpty(), 3000);
            // Qt moves the focus away from a widget that is disabled, and the button is disabled
            // during the exchange. The window therefore has to see to it that the focus is on the
            // button again at the end.
            QVERIFY2(button->hasFocus(), qPrintable(QApplication::focusWidget()
                                                        ? QApplication::focusWidget()->objectName()
                                                        : QString("nothing")));
        }
    }

    void alt_and_the_underlined_letter_press_the_button() {
        Setup s;
        s.form->show();
        s.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        // The "&" marks the R as the underlined letter, which makes Alt+R the button's shortcut.
        QCOMPARE(s.form->BitBtn4->text(), QString("&Read"));
        QSignalSpy read(s.form.get(), &TForm1::read_finished);
        // The key goes to the window and not to the button, since the shortcut must work wherever
        // the focus is.
        QTest::keyClick(s.form.get(), Qt::Key_R, Qt::AltModifier);
        QVERIFY(read.wait(3000));
        QCOMPARE(s.box->count(Kind::TimeQuery), 1);
    }

    void a_read_pressed_during_a_read_starts_no_second_one() {
        Setup s;
        QSignalSpy read(s.form.get(), &TForm1::read_finished);
        s.form->BitBtn4Click();
        s.form->BitBtn4Click();
        QVERIFY(read.wait(3000));
        // Unlike a Read pressed during a Write, this one must not be kept for later. The pause
        // gives a kept one time to show.
        QTest::qWait(700);
        QCOMPARE(read.size(), 1);
        QCOMPARE(s.box->count(Kind::TimeQuery), 1);
    }

    void the_session_announces_a_read_only_once_its_port_is_closed() {
        WindowFixture fx;
        fx.add_box("COM1");
        const QString link = fx.box_link("COM1");
        BoxSession session(system_utc_msecs);
        // Atomic because it is written in the session's thread and read in the test's. -1 means
        // that no announcement has come yet.
        std::atomic<int> free_at_announcement{-1};
        // Run in the session's thread at the moment of the announcement.
        connect(
            &session, &BoxSession::read_done, &session,
            [&](const ReadOutcome &) { free_at_announcement = port_is_free(link) ? 1 : 0; },
            Qt::DirectConnection);
        // Connected after the probe above. Slots run in the order of their connection, so the
        // probe has stored its answer by the time the spy counts the signal.
        QSignalSpy done(&session, &BoxSession::read_done);
        session.read({link, 150, 1});
        QVERIFY(done.wait(3000));
        QCOMPARE(free_at_announcement.load(), 1);
    }

    void a_sync_write_cut_off_by_the_shutdown_says_so() {
        WindowFixture fx;
        BoxSimulator &box = fx.add_box("COM1");
        BoxSession session(system_utc_msecs);
        WriteOutcome outcome;
        // Tells an outcome that really came from the default one, whose fields would otherwise be
        // checked by mistake.
        bool announced = false;
        connect(
            &session, &BoxSession::write_done, &session,
            [&](const WriteOutcome &o) {
                outcome = o;
                announced = true;
            },
            Qt::DirectConnection);
        QSignalSpy waiting(&session, &BoxSession::write_waiting);
        WriteRequest request;
        request.device = fx.box_link("COM1");
        request.synced = true;
        request.interval_minutes = 60;
        // Held back until just after a second begins, so a whole second is left to cut.
        QTest::qWait(int(1000 - system_utc_msecs() % 1000) + 20);
        // The clock is now about 20 ms into a second. If it stood at 400 ms before, the pause was
        // 1000 - 400 + 20 = 620 ms.
        session.write(request);
        // Shutting down before this signal would test a Write that had not yet come to its wait.
        QVERIFY(waiting.wait(1000));
        session.shut_down();
        // Checked without a wait: shut_down must have announced the outcome by the time it
        // returns, since nobody would hear it later.
        QVERIFY(announced);
        QVERIFY(outcome.cancelled);
        QVERIFY(!outcome.sent);
        // Longer than a whole second, so the moment at which the frame was due has passed before
        // the count is taken.
        QTest::qWait(1100);
        QCOMPARE(box.count(Kind::Set), 0);
    }

    void closing_stops_the_session_before_the_closing_message() {
        Setup s;
        // A file that cannot be written makes the save at the end fail, and this brings up the
        // closing message. It needs an account bound by file permissions, which root is not.
        QVERIFY(QFile::setPermissions(s.fx.settings_path, QFile::ReadOwner));
        emit s.form->ComboBox8->activated(0); // a choice, so the end saves and fails
        s.form->BitBtn5->click();             // a Sync Write now waits for its second
        QVERIFY(s.form->write_pending());
        // The message stays open beyond the second the Write waits for, so a session still running
        // would send its frame in that time.
        s.fx.during_message = [] { QTest::qWait(1500); };
        // Destroying the window is what closes it here: it stops the session, tries to save and
        // shows the message before reset() returns.
        s.form.reset();
        QCOMPARE(s.fx.messages.size(), 1);
        QCOMPARE(s.box->count(Kind::Set), 0);
    }

    void scan_pressed_during_a_read_runs_after_it_and_keeps_the_port() {
        Setup s;
        QSignalSpy finished(s.form.get(), &TForm1::read_finished);
        s.form->BitBtn4Click();
        // The scan has to wait for the Read, as both would use the same port.
        s.form->BitBtn6Click();
        // The button is disabled from the press on, although the scan itself has not begun, so it
        // cannot be asked for twice.
        QVERIFY(!s.form->BitBtn6->isEnabled());
        QVERIFY(finished.wait(3000));
        // The button comes back only when the scan is over, so the list below is the finished one.
        QTRY_VERIFY(s.form->BitBtn6->isEnabled());
        // COM1 must be found again, and once only: a port still held by the Read could be missed,
        // and one merely added would stand there twice.
        QCOMPARE(s.form->ComboBox8->count(), 1);
        QCOMPARE(s.form->ComboBox8->itemText(0), QString("COM1"));
    }

    void closing_during_a_sync_write_frees_the_port_and_sends_nothing() {
        Setup s;
        s.form->BitBtn5->click();
        QVERIFY(s.form->write_pending());
        s.form.reset();
        // Checked straight after reset(), with no pause: the port must be closed by the time the
        // window is gone.
        QVERIFY(port_is_free(s.fx.box_link("COM1")));
        // Outlasts the second the Write was waiting for, so a frame still to come would be
        // counted.
        QTest::qWait(1200);
        QCOMPARE(s.box->count(Kind::Set), 0);
    }

    void nothing_runs_behind_the_closing_message() {
        Setup s;
        QVERIFY(QFile::setPermissions(s.fx.settings_path, QFile::ReadOwner));
        emit s.form->ComboBox8->activated(0); // a choice to save at the end
        // With Repeat on, the timer would go on starting Reads during the closing message unless
        // the window stops it first.
        s.form->CheckBox1->setChecked(true);
        QVERIFY(s.read());
        // Forgets the Read above, so that any query counted at the end was sent while the window
        // was closing.
        s.box->clear_frames();
        // The message at the end runs an event loop for as long as it is open.
        s.fx.during_message = [] { QTest::qWait(2200); };
        s.form.reset();
        QCOMPARE(s.fx.messages.size(), 1);
        // The message must name the file that could not be saved, so the user knows which one to
        // look at.
        QVERIFY2(s.fx.messages.front().contains(s.fx.settings_path),
                 qPrintable(s.fx.messages.front()));
        // The message was open for 2.2 seconds with its event loop running, and no tick may have
        // led to a Read in that time.
        QCOMPARE(s.box->count(Kind::TimeQuery), 0);
    }

    void window_keeps_answering_while_a_slow_box_replies() {
        Setup s;
        s.box->set_behaviour(BoxSimulator::Behaviour::Slow, 60);
        QSignalSpy finished(s.form.get(), &TForm1::read_finished);
        // Restarted at each tick of the probe, so it measures the gap between two ticks. The
        // largest gap is the longest time the event loop was held up.
        QElapsedTimer held;
        qint64 longest = 0;
        QTimer probe;
        held.start();
        connect(&probe, &QTimer::timeout, [&] { longest = std::max(longest, held.restart()); });
        // The probe is due every 10 ms, so a gap far above that means that something blocked the
        // window's thread.
        probe.start(10);
        // Must return at once; a Read done in this call would hold up the probe for as long as the
        // box took to reply.
        s.form->BitBtn4Click();
        QVERIFY(finished.wait(5000));
        // The Read took over a second; the event loop never stopped for long.
        QVERIFY2(longest < 500, qPrintable(QString::number(longest)));
        // Only hour and minute are fixed, because the slow reply lets the box's seconds run on
        // from 05.
        QVERIFY(s.form->Edit3->text().startsWith("08:30:"));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the tests in the order of
// their declaration. The .moc file has to be included after it because the Q_OBJECT class stands
// in a .cpp file and not in a header.
QTEST_MAIN(ReadWriteTest)
#include "test_read_write.moc"
