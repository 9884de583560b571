// What the window tells about ports and the PC clock: why a port will not
// open, adapters that come and go, their stable names, and a PC clock that no
// time server keeps right.
#include "box_simulator.h"
#include "globals.h"
#include "serial/port_diagnosis.h"
#include "support/namesake_ptys.h"
#include "support/pty_pair.h"
#include "support/window_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using Kind = BoxSimulator::Frame::Kind;

namespace {
// Gives the texts in the order of the list, so a comparison checks the order of the ports as well
// as which are there.
QStringList entries(QComboBox *combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}
} // namespace

// Each test builds its own fixture, boxes and window and drives the window through its handlers.
// device_map and com_port are globals that a test may change or read directly, beside the window
// that uses them. What the user would see is gathered in the fixture's messages, details and
// questions.
class PortHelpTest : public QObject {
    Q_OBJECT
private slots:
    // Only the program that holds this very device is named: not one in a
    // container beside it holding a terminal of the same path and number.
    void a_port_held_by_another_program_names_it_data() {
        QTest::addColumn<bool>("namesakes");
        QTest::newRow("alone") << false;
        QTest::newRow("beside a container with terminals of the same numbers") << true;
    }
    void a_port_held_by_another_program_names_it() {
        QFETCH(bool, namesakes);
        WindowFixture fx;
        fx.add_box("COM1");
        fx.write_settings("COM1");
        auto form = fx.make_window();
        // Filled only in the row with namesakes. It is declared after the window and the fixture,
        // so it is destroyed before them, while the box whose link it was given still exists.
        std::unique_ptr<NamesakePtys> container;
        if (namesakes) {
            container = std::make_unique<NamesakePtys>(fx.box_link("COM1"),
                                                       QStringLiteral(PORT_HOLDER_PATH));
            // Where the container cannot be set up, only this row is skipped, with the reason; the
            // row without it still runs.
            if (!container->held())
                QSKIP(qPrintable(container->why()));
            // Its holder does hold a terminal of the same path.
            const QString pty = QFileInfo(fx.box_link("COM1")).canonicalFilePath();
            // This proves the row's precondition. Without a namesake that really shows the same
            // path, the test would pass even if holders were told apart by path alone.
            bool same_path = false;
            // The entries of /proc/PID/fd are links to what the process has open. QDir::System is
            // needed because a terminal is a device, not a regular file.
            for (const QFileInfo &fd : QDir(QStringLiteral("/proc/%1/fd").arg(container->pid()))
                                           .entryInfoList(QDir::Files | QDir::System))
                same_path = same_path || fd.symLinkTarget() == pty;
            QVERIFY2(same_path, qPrintable(pty));
        }
        QProcess holder;
        holder.start(QStringLiteral(PORT_HOLDER_PATH), {fx.box_link("COM1")});
        // Waits for the holder's first output, not just for its start, since a process that has
        // started need not have opened the port yet.
        QVERIFY(holder.waitForReadyRead(5000));
        // Read while the process runs: QProcess gives 0 once it has ended, and the expected
        // message needs the number.
        const qint64 pid = holder.processId();
        QVERIFY(WindowFixture::read_and_wait(*form));
        // The holder is ended before the comparisons because a failed one returns from the test at
        // once.
        holder.kill();
        holder.waitForFinished();
        QCOMPARE(fx.messages.size(), 1);
        const QString expected = QStringLiteral("(process %1)").arg(pid);
        QCOMPARE(fx.messages.front(),
                 QStringLiteral("Open COM1 error, Please check!\nThe port is busy: held by "
                                "test_port_holder %1.")
                     .arg(expected));
        QVERIFY2(fx.details.front().contains("Close it, or choose another port"),
                 qPrintable(fx.details.front()));
    }

    void lock_files_name_only_programs_that_still_run() {
        QTemporaryDir dir;
        const QString device = dir.filePath("ttyLOCKTEST");
        // The lock's name is the device's whole path with each slash turned into an underscore, so
        // /tmp/x/ttyLOCKTEST gives LCK.._tmp_x_ttyLOCKTEST. The device itself is never created;
        // only its name matters.
        QString flat = device;
        flat.replace('/', '_');
        QFile lock(QDir(QDir::tempPath()).filePath("LCK.." + flat));
        // The lock lies in the system's temporary folder, not in dir, so nothing else would remove
        // it when a check fails and returns early. The guard holds a reference and must therefore
        // be declared after the file.
        struct Remove {
            QFile &file;
            ~Remove() { file.remove(); }
        } remove{lock};
        // A program that has ended leaves its lock file behind.
        QProcess ended;
        // A process that really ran gives a number that was valid once. Waiting for its end
        // matters: until it has been reaped, a killed process still has its entry in /proc.
        ended.start("sleep", {"30"});
        QVERIFY(ended.waitForStarted(5000));
        const qint64 dead = ended.processId();
        ended.kill();
        QVERIFY(ended.waitForFinished(5000));
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The number is written as text, padded with blanks on the left to ten places and closed
        // by a newline, the usual form of such lock files: 4321 gets six blanks before it.
        lock.write(QByteArray::number(dead).rightJustified(10, ' ') + "\n");
        lock.close();
        QCOMPARE(device_holders(device), QStringList());
        // One that runs is named by its program's whole name.
        QProcess running;
        running.start("sleep", {"30"});
        QVERIFY(running.waitForStarted(5000));
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(QByteArray::number(running.processId()).rightJustified(10, ' ') + "\n");
        lock.close();
        const qint64 alive = running.processId();
        // The holders are asked for while the process runs and compared after it has been killed,
        // so a failed comparison does not leave it to the clean-up.
        const QStringList holders = device_holders(device);
        running.kill();
        running.waitForFinished();
        QCOMPARE(holders, QStringList{QStringLiteral("sleep (process %1)").arg(alive)});
    }

    void scan_with_an_unusable_settings_file_keeps_the_device_map() {
        WindowFixture fx;
        fx.add_box("COM7");
        fx.write_settings("COM7");
        auto form = fx.make_window();
        QCOMPARE(form->ComboBox8->currentText(), QString("COM7"));
        QFile file(fx.settings_path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray("\0", 1)); // now no text file
        file.close();
        // The scan goes on after the click returns; the button being enabled again is the sign
        // that it has finished, so the list is not looked at before.
        form->BitBtn6Click();
        QTRY_VERIFY(form->BitBtn6->isEnabled());
        QCOMPARE(form->ComboBox8->count(), 1);
        QCOMPARE(form->ComboBox8->itemText(0), QString("COM7"));
        // The map behind the list is checked too, not just what the list shows: the lookup still
        // leads to the device of COM7.
        QCOMPARE(form->device_for_number(99), fx.box_link("COM7"));
    }

    // Run as nobody, in the session groups given (the first as its own
    // group): the port is not left out in silence. The device's group is
    // the last of the session's (the system keeps them in order of their
    // ids), or nobody's own group left out of the session.
    void a_port_the_user_may_not_open_is_named_data() {
        // Group and mode are put on the device, session is the set of groups the child process
        // runs with, and advice is a piece of text its explanation has to contain.
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("session");
        QTest::addColumn<QString>("advice");
        // The mode lets the group in and the user is not a member, so joining the group is the
        // cure.
        QTest::newRow("root:dialout 0660")
            << "dialout" << 0660 << QStringList{"nogroup"} << "\"sudo usermod -aG dialout nobody\"";
        // Mode 0600 gives the group nothing, so joining it would not help, and membership of root
        // is not to be suggested.
        QTest::newRow("root:root 0600")
            << "root" << 0600 << QStringList{"nogroup"} << "Only an administrator can grant";
        // The session has the group already, so the mode is what stands in the way. The device's
        // group comes last in the list so that a search that stops early would miss it.
        QTest::newRow("the session's last group, 0600")
            << "users" << 0600 << QStringList{"nogroup", "dialout", "users"}
            << "belongs to the group users, which this session has, but its mode 0600";
        // The user database gives this user the group, but the session was started with another
        // one alone. Membership and the session's groups therefore have to be looked up
        // separately.
        QTest::newRow("nobody's own group, not in the session")
            << "nogroup" << 0660 << QStringList{"users"}
            << "nobody is in that group, but this login session started before";
    }
    void a_port_the_user_may_not_open_is_named() {
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(QStringList, session);
        QFETCH(QString, advice);
        // Changing the device's owner and the child's user and groups both need root, so without
        // it the rows are skipped, not failed.
        if (::geteuid() != 0)
            QSKIP("changing to another user needs root");
        // The qualified name is needed because the fetched QString called group hides the system's
        // struct.
        const ::group *g = getgrnam(group.toLocal8Bit().constData());
        if (!g)
            QSKIP("this system lacks the group");
        // Copied at once: getgrnam may return the same static storage each time, and the loop
        // below calls it again.
        const gid_t device_gid = g->gr_gid;
        std::vector<gid_t> gids;
        for (const QString &name : session) {
            const ::group *s = getgrnam(name.toLocal8Bit().constData());
            if (!s)
                QSKIP("this system lacks a group of the session");
            gids.push_back(s->gr_gid);
        }
        QTemporaryDir dir;
        // A temporary folder is open to its owner alone. The child runs as another user and has to
        // enter it and read from it, but is given no right to write.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
        BoxSimulator box;
        const QString link = dir.filePath("box");
        QVERIFY(box.start(link.toStdString()));
        const QByteArray slave = QByteArray::fromStdString(box.slave_path());
        // Owner and mode go on the terminal itself, since that is what opening the link is judged
        // by.
        QVERIFY(::chown(slave.constData(), 0, device_gid) == 0);
        QVERIFY(::chmod(slave.constData(), mode_t(mode)) == 0);
        const QString ini = dir.filePath("sorvane-setup.ini");
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QString map = QStringLiteral("[Devices]\nCOM5=%1\n").arg(link);
        // All numbers from 1 to 20 are mapped, and all but COM5 to a path that does not exist, so
        // COM5 is the only one of them that the output can be about.
        for (int n = 1; n <= 20; ++n)
            if (n != 5)
                map += QStringLiteral("COM%1=%2\n").arg(n).arg(dir.filePath("absent"));
        file.write(map.toUtf8());
        file.close();
        QVERIFY(
            QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        // The program is copied into the folder opened above, so that the child can start it even
        // if the folder it was built in is closed to other users.
        const QString program = dir.filePath("window-status");
        QVERIFY(QFile::copy(QStringLiteral(WINDOW_STATUS_PATH), program));
        QProcess process;
        // The environment is root's. The home folder is replaced and the runtime folder dropped
        // because the child could not use root's, and the offscreen platform spares it a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", dir.path());
        environment.remove("XDG_RUNTIME_DIR");
        process.setProcessEnvironment(environment);
        process.setProgram(program);
        process.setArguments({ini});
        // Runs in the child between fork and exec. The order is binding: after setuid the process
        // may no longer change its groups. The first group becomes its own and the rest the
        // supplementary ones; a single name leaves that list empty, which also drops root's
        // groups. On failure _exit ends the child with 99, which the check of the exit code
        // catches.
        process.setChildProcessModifier([&gids] {
            if (::setgroups(gids.size() - 1, gids.data() + 1) != 0 || ::setgid(gids.front()) != 0 ||
                ::setuid(65534) != 0)
                ::_exit(99);
        });
        process.start();
        QVERIFY(process.waitForFinished(20000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QCOMPARE(process.exitCode(), 0);
        // The port is named by the link from the settings, which the user knows, not by the
        // terminal it leads to.
        QVERIFY2(out.startsWith("COM5 (" + link + ") is there but you may not open it"),
                 qPrintable(out));
        // The output is the short text, a line with two dashes and the details; the advice has to
        // be in what follows the dashes.
        QVERIFY2(out.section("\n--\n", 1).contains(advice), qPrintable(out));
        QVERIFY2(!out.contains("-aG root"), qPrintable(out));
    }

    void a_missing_device_says_where_to_map_it() {
        WindowFixture fx;
        fx.add_box("COM1");
        fx.write_settings("COM1");
        auto form = fx.make_window();
        const QString device = fx.dir.filePath("missing-COM2");
        // Changed in the global map after the window has built its list, so COM1 is still chosen
        // and the read meets a path that is not there.
        device_map["COM1"] = device; // the adapter went after the scan
        QVERIFY(WindowFixture::read_and_wait(*form));
        QCOMPARE(fx.messages, QStringList({"Open COM1 error, Please check!\nThe device " + device +
                                           " is not there: the adapter may be unplugged."}));
        QVERIFY2(fx.details.front().contains("The device " + device + " does not exist") &&
                     fx.details.front().contains("[Devices] section of " + fx.settings_path),
                 qPrintable(fx.details.front()));
    }

    void the_list_follows_adapters_that_come_and_go() {
        WindowFixture fx;
        fx.add_box("COM5");
        fx.write_settings("COM5");
        auto form = fx.make_window();
        QCOMPARE(entries(form->ComboBox8), QStringList({"COM5"}));
        QCOMPARE(form->ComboBox8->currentText(), QString("COM5"));
        {
            // An adapter plugged in where COM1 is mapped.
            PtyPair adapter(fx.dir.filePath("missing-COM1"));
            QVERIFY(adapter.ok());
            // No scan is asked for: the window has to notice the new link by itself. COM1 is put
            // in before COM5, so the chosen entry moves from index 0 to 1 and the choice has to
            // follow the name, not the index.
            QTRY_COMPARE_WITH_TIMEOUT(entries(form->ComboBox8), QStringList({"COM1", "COM5"}),
                                      2000);
            QCOMPARE(form->ComboBox8->currentText(), QString("COM5"));
            // The window may list the new adapter but must not keep it open, or other programs
            // would find it busy.
            QVERIFY(port_is_free(adapter.link()));
        }
        // The adapter went at the end of the block. An entry that is not chosen leaves the list,
        // while the chosen one stays and is greyed, as the next test shows.
        QTRY_COMPARE_WITH_TIMEOUT(entries(form->ComboBox8), QStringList({"COM5"}), 2000);
        QCOMPARE(form->ComboBox8->currentText(), QString("COM5"));
        QCOMPARE(com_port, QString("COM5"));
    }

    void a_pulled_chosen_adapter_stays_chosen_and_repeat_resumes_on_its_return() {
        WindowFixture fx;
        BoxSimulator &other = fx.add_box("COM1");
        BoxSimulator *chosen = &fx.add_box("COM3");
        const QString link = fx.box_link("COM3");
        fx.write_settings("COM3");
        auto form = fx.make_window();
        QCOMPARE(entries(form->ComboBox8), QStringList({"COM1", "COM3"}));
        QCOMPARE(form->ComboBox8->currentText(), QString("COM3"));
        form->CheckBox1->setChecked(true);
        // One query has to arrive before the pull, to prove that Repeat was reading this port.
        QTRY_VERIFY_WITH_TIMEOUT(chosen->count(BoxSimulator::Frame::TimeQuery) >= 1, 3000);
        chosen->stop(); // the adapter is pulled: its link goes
        // Index 1 is COM3, after COM1. The entry is disabled, not removed, so the choice cannot
        // slip to the other box.
        QTRY_VERIFY_WITH_TIMEOUT(!form->ComboBox8->model()
                                      ->flags(form->ComboBox8->model()->index(1, 0))
                                      .testFlag(Qt::ItemIsEnabled),
                                 2000);
        QCOMPARE(form->ComboBox8->currentText(), QString("COM3"));
        QVERIFY2(form->ComboBox8->itemData(1, Qt::ToolTipRole)
                     .toString()
                     .contains("disconnected since "),
                 qPrintable(form->ComboBox8->itemData(1, Qt::ToolTipRole).toString()));
        QVERIFY(form->CheckBox1->isChecked());
        QVERIFY2(form->StatusLine->accessibleDescription().startsWith("COM3 disconnected since "),
                 qPrintable(form->StatusLine->accessibleDescription()));
        // A minute and a half on, a scan finds it still away: it went when it went.
        const QString went = form->ComboBox8->itemData(1, Qt::ToolTipRole).toString();
        // The window's clock is put 90 s ahead, so a scan that noted the disconnection anew would
        // show a different time and fail the comparison with went.
        fx.clock = [] { return system_utc_msecs() + 90'000; };
        form->BitBtn6Click();
        QTRY_VERIFY(form->BitBtn6->isEnabled());
        QCOMPARE(form->ComboBox8->itemData(1, Qt::ToolTipRole).toString(), went);
        // The tooltip has several lines; its last one tells since when the port is away, and the
        // status line has to give that same time.
        QVERIFY2(
            form->StatusLine->accessibleDescription().startsWith("COM3 " + went.section('\n', -1)),
            qPrintable(form->StatusLine->accessibleDescription()));
        fx.clock = system_utc_msecs;
        // Cleared so that the count below covers the waiting time alone, which is long enough for
        // two ticks of one second.
        other.clear_frames();
        QTest::qWait(2500); // Repeat stays on and sends nothing, to no port
        QCOMPARE(other.frames().size(), size_t(0));
        QVERIFY(fx.messages.isEmpty());
        // The same device comes back: within 2 s Repeat reads it again.
        chosen->clear_frames();
        QVERIFY(chosen->start(link.toStdString()));
        QTRY_VERIFY_WITH_TIMEOUT(chosen->count(BoxSimulator::Frame::TimeQuery) >= 1, 2500);
        QCOMPARE(form->ComboBox8->currentText(), QString("COM3"));
        QCOMPARE(other.frames().size(), size_t(0));
        QVERIFY(fx.messages.isEmpty());
        form.reset();
    }

    // The tick falls between the device vanishing and the watcher seeing it:
    // Repeat's Read finds no device, greys the entry and waits, with no
    // message box; when the adapter is back, Repeat reads it again.
    void four_pulls_with_repeat_on_raise_no_message_box() {
        WindowFixture fx;
        BoxSimulator &other = fx.add_box("COM1");
        BoxSimulator &chosen = fx.add_box("COM3");
        const QString link = fx.box_link("COM3");
        fx.write_settings("COM3");
        auto form = fx.make_window();
        form->CheckBox1->setChecked(true);
        // Asks the model for the flags of the current entry at each call, so it can be polled
        // while the window changes.
        const auto entry_enabled = [&] {
            return form->ComboBox8->model()
                ->flags(form->ComboBox8->model()->index(form->ComboBox8->currentIndex(), 0))
                .testFlag(Qt::ItemIsEnabled);
        };
        for (int pull = 1; pull <= 4; ++pull) {
            QTRY_VERIFY_WITH_TIMEOUT(chosen.count(Kind::TimeQuery) >= 1, 3000);
            // The pull waits for the running exchange to end. Otherwise the failure could belong
            // to that exchange and not to the tick made below.
            QTRY_VERIFY_WITH_TIMEOUT(!form->exchange_busy(), 5000);
            chosen.stop();
            // Nothing has run since the device went: the watcher has not seen it.
            form->Timer1Timer();
            // The tick did start a read, so what follows tests a read that finds no device, not a
            // tick that was passed over.
            QVERIFY(form->exchange_busy());
            QTRY_VERIFY_WITH_TIMEOUT(!entry_enabled(), 3000);
            QCOMPARE(form->ComboBox8->currentText(), QString("COM3"));
            QVERIFY2(
                form->StatusLine->accessibleDescription().startsWith("COM3 disconnected since "),
                qPrintable(form->StatusLine->accessibleDescription()));
            QTest::qWait(1200); // ticks come and send nothing, to no port
            QVERIFY2(fx.messages.isEmpty(), qPrintable(fx.messages.join('|')));
            QVERIFY(form->CheckBox1->isChecked());
            // Both counts start again from zero, so the query awaited next can only come from
            // after the return, and one sent to the wrong box would show.
            chosen.clear_frames();
            other.clear_frames();
            QVERIFY(chosen.start(link.toStdString()));
            QTRY_VERIFY_WITH_TIMEOUT(chosen.count(Kind::TimeQuery) >= 1, 3000);
            QVERIFY(entry_enabled());
            QCOMPARE(other.frames().size(), size_t(0));
        }
        QVERIFY2(fx.messages.isEmpty(), qPrintable(fx.messages.join('|')));
        QTRY_VERIFY_WITH_TIMEOUT(
            form->StatusLine->accessibleDescription().startsWith("Read COM3 at "), 3000);
    }

    // The folder of the adapter's device goes with it and comes back with it,
    // as /dev/serial/by-id does with the last USB adapter: no watcher sees the
    // device return, and Repeat's tick finds it itself.
    void an_adapter_whose_folder_comes_and_goes_is_read_again() {
        WindowFixture fx;
        QTemporaryDir elsewhere; // not watched, unlike the fixture's own folder
        const QString folder = elsewhere.filePath("by-id-like");
        const QString link = folder + "/box";
        QVERIFY(QDir().mkpath(folder));
        BoxSimulator box;
        QVERIFY(box.start(link.toStdString()));
        // The fixture writes its usual settings first; then only the line for COM3 is replaced by
        // the link in the other folder. The window is made afterwards because it has to start with
        // that mapping.
        fx.write_settings("COM3", QString());
        QString ini = fx.settings_text();
        ini.replace(QRegularExpression("COM3=[^\\n]*"), "COM3=" + link);
        QFile file(fx.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini.toUtf8());
        file.close();
        auto form = fx.make_window();
        QCOMPARE(form->ComboBox8->currentText(), QString("COM3"));
        form->CheckBox1->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(box.count(Kind::TimeQuery) >= 1, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->exchange_busy(), 5000);
        box.stop();
        QVERIFY(QDir(folder).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(
            form->StatusLine->accessibleDescription().startsWith("COM3 disconnected since "), 3000);
        // Lets ticks pass while even the folder is gone; they must raise no message box and must
        // not end Repeat.
        QTest::qWait(1500);
        box.clear_frames();
        // The folder has to be there before the box starts, as the box puts its link into it.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(box.start(link.toStdString()));
        QTRY_VERIFY_WITH_TIMEOUT(box.count(Kind::TimeQuery) >= 1, 4000);
        QTRY_VERIFY_WITH_TIMEOUT(
            form->StatusLine->accessibleDescription().startsWith("Read COM3 at "), 3000);
        QVERIFY2(fx.messages.isEmpty(), qPrintable(fx.messages.join('|')));
    }

    // Another program holds the port (as a second window would): Repeat says
    // so in the status line, each second anew, and reads once it is free.
    void a_port_held_elsewhere_with_repeat_on_says_busy_and_tries_again() {
        WindowFixture fx;
        BoxSimulator &box = fx.add_box("COM1");
        fx.write_settings("COM1");
        auto form = fx.make_window();
        // A read that works first shows that the port is good, so what follows is due to the
        // holder alone.
        QVERIFY(WindowFixture::read_and_wait(*form));
        QProcess holder;
        holder.start(QStringLiteral(PORT_HOLDER_PATH), {fx.box_link("COM1")});
        QVERIFY(holder.waitForReadyRead(5000));
        const QString held_by =
            QStringLiteral("held by test_port_holder (process %1)").arg(holder.processId());
        form->CheckBox1->setChecked(true);
        box.clear_frames();
        const QRegularExpression busy(
            "^COM1 busy: (.*), at (\\d\\d:\\d\\d:\\d\\d); Repeat tries again each second\n");
        QStringList times;
        // Counts the ends of reads, so that each round looks at the status line after its own try
        // and not at what the last one left.
        QSignalSpy finished(form.get(), &TForm1::read_finished);
        for (int tick = 0; tick < 3; ++tick) {
            // A tick of Repeat's own timer may have a read under way; the next is started only
            // when that is done.
            QTRY_VERIFY_WITH_TIMEOUT(!form->exchange_busy(), 5000);
            form->Timer1Timer();
            QVERIFY(finished.wait(3000));
            const QString said = form->StatusLine->accessibleDescription();
            const auto match = busy.match(said);
            QVERIFY2(match.hasMatch(), qPrintable(said));
            QCOMPARE(match.captured(1), held_by);
            // Current: the time of this try, to the second.
            const QTime at = QTime::fromString(match.captured(2), "HH:mm:ss");
            QVERIFY2(std::abs(at.secsTo(QTime::currentTime())) <= 1, qPrintable(said));
            times << match.captured(2);
            // The time in the text is to the second, so a pause of one second each round makes the
            // last one differ from the first, which shows the text is renewed.
            QTest::qWait(1000);
        }
        QVERIFY2(times.last() != times.first(), qPrintable(times.join(' ')));
        QVERIFY2(fx.messages.isEmpty(), qPrintable(fx.messages.join('|')));
        // Not one query may have reached the box: a busy port is reported without anything being
        // written to it.
        QCOMPARE(box.frames().size(), size_t(0));
        // The entry stays chosen and usable: nothing says the device went.
        QVERIFY(form->ComboBox8->model()
                    ->flags(form->ComboBox8->model()->index(form->ComboBox8->currentIndex(), 0))
                    .testFlag(Qt::ItemIsEnabled));
        // The field for the box's time is disabled while the port is busy, although a read had
        // filled it before, and is enabled again by the next read that succeeds.
        QVERIFY(!form->Edit3->isEnabled());
        holder.kill();
        holder.waitForFinished();
        // Nothing is clicked here: Repeat's own tick has to find the port free and read it.
        QTRY_VERIFY_WITH_TIMEOUT(
            form->StatusLine->accessibleDescription().startsWith("Read COM1 at "), 3000);
        QVERIFY(form->Edit3->isEnabled());
        QVERIFY(fx.messages.isEmpty());
    }

    void scan_keeps_the_chosen_port_and_a_write_goes_to_it() {
        WindowFixture fx;
        BoxSimulator &first = fx.add_box("COM1");
        BoxSimulator &third = fx.add_box("COM3");
        fx.write_settings("COM3");
        auto form = fx.make_window();
        QCOMPARE(form->ComboBox8->currentText(), QString("COM3"));
        QVERIFY(!form->ComboBox8->isEditable());
        form->BitBtn6Click();
        // Checked right after the click, with the scan perhaps still running: the choice must hold
        // during a scan too.
        QCOMPARE(form->ComboBox8->currentText(), QString("COM3"));
        form->RadioButton14->setChecked(true);
        QVERIFY(WindowFixture::write_and_wait(*form));
        // The frame is awaited because the box takes it in on its own time; the other box is
        // checked after that, when a stray frame would have had its chance.
        QTRY_COMPARE(third.count(BoxSimulator::Frame::Set), 1);
        QCOMPARE(first.count(BoxSimulator::Frame::Set), 0);
    }

    void tooltips_name_the_adapters_stable_name() {
        WindowFixture fx;
        fx.add_box("COM3");
        QVERIFY(QDir().mkpath(fx.dir.filePath("by-id")));
        // The parts of the link's name turn up in the status line: the underscores become blanks,
        // and the last part before the interface number is the serial number.
        const QString stable = fx.dir.filePath("by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0");
        // The link leads to the resolved terminal, not to the box's own link, so the two names can
        // be matched only by the device they both end at.
        QVERIFY(QFile::link(QFileInfo(fx.box_link("COM3")).canonicalFilePath(), stable));
        fx.write_settings();
        auto form = fx.make_window();
        QCOMPARE(form->ComboBox8->itemData(0, Qt::ToolTipRole).toString(),
                 fx.box_link("COM3") + "\n" + stable);
        // The status line names the adapter's make, model and serial number.
        form->ComboBox8->setCurrentIndex(0);
        // Setting the index in code does not emit activated, which Qt keeps for a choice made by
        // the user, so it is sent by hand.
        emit form->ComboBox8->activated(0);
        QVERIFY2(form->StatusLine->accessibleDescription().contains(
                     "COM3 (" + fx.box_link("COM3") + ", FTDI FT232R USB UART, serial A12345)"),
                 qPrintable(form->StatusLine->accessibleDescription()));
    }

    void an_unsynchronised_clock_is_written_only_when_the_user_says_so_data() {
        // The columns give the clock's state, whether a typed time is written, what the user would
        // answer, whether a question is expected and how many set frames the box should get.
        QTest::addColumn<int>("sync");
        QTest::addColumn<bool>("stop_mode");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("frames");
        const int no = int(PcClockState::Sync::NotSynchronised);
        QTest::newRow("No sends nothing") << no << false << false << true << 0;
        QTest::newRow("Yes sends") << no << false << true << true << 1;
        // A typed time does not come from the PC clock, so the state of that clock is no reason to
        // ask.
        QTest::newRow("typed time is not asked about") << no << true << false << false << 1;
        QTest::newRow("synchronised")
            << int(PcClockState::Sync::Synchronised) << false << false << false << 1;
        // Only a clock known to be unsynchronised raises the question; where the state cannot be
        // told, the write goes ahead.
        QTest::newRow("state unknown")
            << int(PcClockState::Sync::Unknown) << false << false << false << 1;
    }
    void an_unsynchronised_clock_is_written_only_when_the_user_says_so() {
        QFETCH(int, sync);
        QFETCH(bool, stop_mode);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(int, frames);
        WindowFixture fx;
        BoxSimulator &box = fx.add_box("COM1");
        fx.write_settings("COM1");
        fx.clock_state.sync = static_cast<PcClockState::Sync>(sync);
        // 16'000'000 µs is the 16 s that the question has to quote.
        fx.clock_state.max_error_us = 16'000'000;
        fx.answer = answer;
        auto form = fx.make_window();
        if (stop_mode) {
            form->RadioButton14->setChecked(true);
            form->Edit4->setText("07/09/2016");
            form->Edit1->setText("08:04:30");
        }
        QVERIFY(WindowFixture::write_and_wait(*form));
        QCOMPARE(fx.questions.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(fx.questions.front(),
                     QString("The PC clock is not synchronised to a time server (maximum error "
                             "16 s). Write its time to the Sorvane anyway?"));
        // Gives a frame time to reach the box. The row that expects none needs this most, as a
        // count taken at once would be 0 even if one were on its way.
        QTest::qWait(50);
        QCOMPARE(box.count(Kind::Set), frames);
        // The button comes back after a No as well, so refusing does not block the next write.
        QVERIFY(form->BitBtn5->isEnabled());
        QVERIFY(fx.messages.isEmpty());
    }

    void the_utc_group_tells_the_clocks_state_data() {
        QTest::addColumn<int>("sync");
        QTest::addColumn<QString>("tip");
        QTest::newRow("synchronised") << int(PcClockState::Sync::Synchronised)
                                      << "PC clock synchronised, maximum error 12 ms";
        QTest::newRow("not") << int(PcClockState::Sync::NotSynchronised)
                             << "PC clock not synchronised to a time server (maximum error 12 ms)";
    }
    void the_utc_group_tells_the_clocks_state() {
        QFETCH(int, sync);
        WindowFixture fx;
        fx.clock_state.sync = static_cast<PcClockState::Sync>(sync);
        auto form = fx.make_window();
        // The tick is called directly, so the tooltip is brought up to date without waiting for
        // the timer.
        form->Timer1Timer();
        QTEST(form->GroupBox4->toolTip(), "tip");
    }
};

// These tests use real widgets, so they need the full application and a platform to show them on.
QTEST_MAIN(PortHelpTest)
#include "test_port_help.moc"
