// The port list, the start-up selection, and the port saved at the end.
#include "globals.h"
#include "support/pty_pair.h"
#include "support/window_fixture.h"

#include <QFile>
#include <QSerialPort>
#include <QTest>

namespace {
// Gives the item texts in list order, so a single comparison covers which ports are listed, how
// many there are and how they are ordered.
QStringList entries(const QComboBox *list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->itemText(i);
    return names;
}
} // namespace

// Each test builds its own WindowFixture. The usual order is add_box, then write_settings to put
// the port mapping into the settings file, then make_window, which reads that file and fills
// ComboBox8 without a click; BitBtn6 scans again. Tests of the end call form.reset() first,
// because the settings file and the messages are judged once the window is gone. The global
// com_port holds the port in use.
class PortsStartupTest : public QObject {
    Q_OBJECT
private slots:
    void scan_lists_the_ports_that_open_and_selects_the_first() {
        WindowFixture fx;
        fx.add_box("COM3");
        BoxSimulator &com12 = fx.add_box("COM12");
        fx.add_box("COM21");
        fx.write_settings();
        auto form = fx.make_window();
        form->BitBtn6->click();
        // COM21 is set up like the other two and still stays out, while the next test lists COM20,
        // so the scan ends between those numbers. Sorted as text, COM12 would come before COM3.
        QCOMPARE(entries(form->ComboBox8), QStringList({"COM3", "COM12"}));
        QCOMPARE(form->ComboBox8->currentIndex(), 0);
        QCOMPARE(form->ComboBox8->currentText(), QString("COM3"));
        // The tool tip carries the path of the device behind the COM name.
        QCOMPARE(form->ComboBox8->itemData(1, Qt::ToolTipRole).toString(), fx.box_link("COM12"));
        QVERIFY(form->BitBtn6->isEnabled());
        QCOMPARE(com_port, QString());              // a scan is no choice
        QCOMPARE(com12.frames().size(), size_t(0)); // no byte exchanged
    }

    void every_probed_port_is_closed_again() {
        WindowFixture fx;
        fx.add_box("COM1");
        fx.add_box("COM20");
        fx.write_settings();
        auto form = fx.make_window();
        form->BitBtn6->click();
        QCOMPARE(entries(form->ComboBox8), QStringList({"COM1", "COM20"}));
        // A handle that the scan left open would still hold the device here.
        QVERIFY(port_is_free(fx.box_link("COM1")));
        QVERIFY(port_is_free(fx.box_link("COM20")));
    }

    void scan_without_usable_ports_leaves_an_empty_list() {
        WindowFixture fx;
        auto form = fx.make_window();
        form->BitBtn6->click();
        QCOMPARE(form->ComboBox8->count(), 0);
        // An empty combo box reports index -1, so code behind the list has to cope with that
        // value.
        QCOMPARE(form->ComboBox8->currentIndex(), -1);
        QCOMPARE(form->ComboBox8->currentText(), QString());
        QVERIFY(form->BitBtn6->isEnabled());
    }

    void scan_leaves_out_a_port_another_program_holds() {
        WindowFixture fx;
        fx.add_box("COM3");
        fx.add_box("COM4");
        fx.write_settings();
        // The result is kept in a variable so that the port stays held until the scan is over.
        auto other = hold_port(fx.box_link("COM3"));
        QVERIFY(other);
        auto form = fx.make_window();
        form->BitBtn6->click();
        QCOMPARE(entries(form->ComboBox8), QStringList({"COM4"}));
    }

    void scan_follows_a_mapping_added_while_running() {
        WindowFixture fx;
        auto form = fx.make_window();
        QCOMPARE(form->ComboBox8->count(), 0);
        fx.add_box("COM7");
        fx.write_settings();
        // The mapping reached the file after the window was built, so the click has to read the
        // settings again instead of using what was loaded at the start.
        form->BitBtn6->click();
        QCOMPARE(entries(form->ComboBox8), QStringList({"COM7"}));
    }

    void start_up_selects_the_saved_port_data() {
        QTest::addColumn<QString>("saved");
        // Index expected in the list COM3, COM12; -1 stands for no selected entry.
        QTest::addColumn<int>("selected");
        QTest::newRow("saved COM12 is listed") << "COM12" << 1;
        QTest::newRow("saved COM3 is listed") << "COM3" << 0;
        QTest::newRow("saved COM5 is absent") << "COM5" << -1;
        // The saved name is matched with regard to case, so com3 does not select COM3.
        QTest::newRow("other letter case") << "com3" << -1;
        QTest::newRow("nothing saved") << "" << -1;
        // Quotes around the saved value are dropped before it is matched.
        QTest::newRow("quoted") << "\"COM12\"" << 1;
    }
    void start_up_selects_the_saved_port() {
        QFETCH(QString, saved);
        QFETCH(int, selected);
        WindowFixture fx;
        fx.add_box("COM3");
        fx.add_box("COM12");
        fx.write_settings(saved);
        auto form = fx.make_window();
        QCOMPARE(entries(form->ComboBox8), QStringList({"COM3", "COM12"}));
        QCOMPARE(form->ComboBox8->currentIndex(), selected);
        // Without a match the field must stay blank; showing the first entry would suggest a port
        // that is not the saved one.
        if (selected < 0)
            QCOMPARE(form->ComboBox8->currentText(), QString());
        QVERIFY(fx.messages.isEmpty());
    }

    void saved_port_absent_in_this_run_is_saved_again() {
        WindowFixture fx;
        fx.add_box("COM3");
        fx.write_settings("COM5");
        // The window is built and destroyed at once. COM5 is not in the list, yet its entry must
        // still be in the file afterwards.
        fx.make_window().reset();
        QVERIFY(fx.settings_text().contains("[Comport]\n1=COM5\n"));
        QVERIFY(fx.settings_text().contains("[Devices]\nCOM1="));
    }

    void the_users_choice_is_saved_at_the_end_data() {
        QTest::addColumn<bool>("close_box");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Exit") << false << "COM3" << 1 << "COM7";
        QTest::newRow("close box") << true << "COM3" << 1 << "COM7";
        QTest::newRow("first entry of the list") << false << "COM7" << 0 << "COM3";
    }
    void the_users_choice_is_saved_at_the_end() {
        QFETCH(bool, close_box);
        QFETCH(QString, saved);
        QFETCH(int, index);
        QFETCH(QString, chosen);
        WindowFixture fx;
        fx.add_box("COM3");
        fx.add_box("COM7");
        fx.write_settings(saved);
        auto form = fx.make_window();
        form->show();
        form->ComboBox8->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so
        // the test emits it by hand.
        emit form->ComboBox8->activated(index);
        // The choice takes effect at once; only the file waits for the end.
        QCOMPARE(com_port, chosen);
        if (close_box)
            form->close();
        else
            form->BitBtn3->click();
        form.reset();
        QVERIFY(fx.settings_text().contains("[Comport]\n1=" + chosen + "\n"));
    }

    void first_run_without_a_choice_leaves_no_file() {
        WindowFixture fx;
        // The result is ignored on purpose: what counts is that no settings file exists when the
        // window starts.
        QFile::remove(fx.settings_path);
        auto form = fx.make_window();
        QCOMPARE(form->ComboBox8->currentIndex(), -1);
        form.reset();
        QVERIFY(!QFile::exists(fx.settings_path));
        QVERIFY(fx.messages.isEmpty());
    }

    void exit_keeps_an_edit_another_program_made_meanwhile_data() {
        QTest::addColumn<bool>("user_chooses");
        QTest::addColumn<QString>("saved");
        QTest::newRow("nothing chosen: the other edit stays") << false << "1=COM9";
        QTest::newRow("a choice goes into the file as it is now") << true << "1=COM3";
    }
    void exit_keeps_an_edit_another_program_made_meanwhile() {
        QFETCH(bool, user_chooses);
        WindowFixture fx;
        fx.add_box("COM1");
        fx.add_box("COM3");
        fx.write_settings("COM1");
        auto form = fx.make_window();
        // The window has now loaded COM1. If it wrote back its loaded value at the end, the COM9
        // set below would be lost.
        QCOMPARE(form->ComboBox8->currentText(), QString("COM1"));
        // Another program changes the port and adds a line while the window is open.
        QString text = fx.settings_text();
        text.replace("1=COM1", "1=COM9");
        text += "; added by another program\n";
        QFile file(fx.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        if (user_chooses) {
            form->ComboBox8->setCurrentIndex(1);
            emit form->ComboBox8->activated(1);
        }
        form.reset();
        QFETCH(QString, saved);
        // With a choice, only the port entry may change. The line added at the end must survive as
        // well, which requires reading the file afresh before it is saved.
        QVERIFY2(fx.settings_text().contains("[Comport]\n" + saved + "\n"),
                 qPrintable(fx.settings_text()));
        QVERIFY(fx.settings_text().endsWith("; added by another program\n"));
    }

    void choice_without_a_selected_entry_keeps_the_port() {
        WindowFixture fx;
        fx.add_box("COM3");
        fx.write_settings("COM9");
        auto form = fx.make_window();
        QCOMPARE(form->ComboBox8->currentIndex(), -1);
        // The handler is called directly while nothing is selected. It must not replace COM9 with
        // the blank text of the list.
        form->ComboBox8Change();
        QCOMPARE(com_port, QString("COM9"));
        QVERIFY(fx.messages.isEmpty());
    }

    void a_settings_file_that_cannot_be_written_is_reported() {
        WindowFixture fx;
        fx.add_box("COM4");
        // The saved COM3 differs from the only listed port, COM4, so picking entry 0 is a real
        // change that has to be saved.
        fx.write_settings("COM3");
        QVERIFY(QFile::setPermissions(fx.settings_path, QFile::ReadOwner));
        auto form = fx.make_window();
        form->ComboBox8->setCurrentIndex(0);
        emit form->ComboBox8->activated(0);
        form.reset();
        QCOMPARE(fx.messages.size(), 1);
        QVERIFY2(fx.messages.front().startsWith(
                     "The chosen port could not be saved: " + fx.settings_path + " is read-only"),
                 qPrintable(fx.messages.front()));
        // The failed save must leave the old entry in place.
        QVERIFY(fx.settings_text().contains("1=COM3"));
    }

    void an_unreadable_settings_file_does_not_stop_the_start() {
        WindowFixture fx;
        QFile file(fx.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The length is given because the data contains a zero byte, at which a plain C string
        // would end: 10 + 7 characters of text and 2 binary bytes make 19.
        const QByteArray binary("[Comport]\n1=COM3\n\0\xff", 19);
        file.write(binary);
        file.close();
        auto form = fx.make_window();
        // The readable part names COM3, but a file refused as a whole supplies no port.
        QCOMPARE(com_port, QString());
        QVERIFY(form->RadioButton13->isChecked());
        // Said once, when the window is on show; nothing was chosen, so the
        // end tries no save and says nothing more.
        QVERIFY(fx.messages.isEmpty());
        // The message comes out of the event loop, which this macro keeps running until the count
        // is 1.
        QTRY_COMPARE(fx.messages.size(), 1);
        QVERIFY2(fx.messages.front().contains(fx.settings_path + " is not a text file"),
                 qPrintable(fx.messages.front()));
        // Runs the event loop a little longer, so that a repeated message would show up in the
        // count.
        QTest::qWait(50);
        QCOMPARE(fx.messages.size(), 1);
        form.reset();
        QCOMPARE(fx.messages.size(), 1);
        QFile again(fx.settings_path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), binary);
    }

    void a_section_without_its_bracket_is_reported_at_start_up() {
        WindowFixture fx;
        fx.add_box("COM3");
        fx.write_settings("COM3");
        QString text = fx.settings_text();
        // Without the bracket the line no longer opens the section that maps the COM names to
        // devices.
        text.replace("[Devices]", "[Devices");
        QFile file(fx.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        auto form = fx.make_window();
        QTRY_COMPARE(fx.messages.size(), 1);
        QVERIFY2(fx.messages.front().contains("has no closing") &&
                     fx.messages.front().contains("COM3"),
                 qPrintable(fx.messages.front()));
        form.reset();
        // Its lines are written back as they were, with the port entry.
        QCOMPARE(fx.settings_text(), text);
    }
};

// The tests create widgets, so they need the application object that this macro sets up.
QTEST_MAIN(PortsStartupTest)
#include "test_ports_startup.moc"
