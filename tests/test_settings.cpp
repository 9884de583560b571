// The settings file: the chosen port, the device map, and safe writing.
#include "serial/device_map.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Checks how the settings file is read, changed and replaced, down to its exact bytes. Before each
// test init makes a new folder and a path in it; a test then puts bytes there, calls
// read_settings, write_com_port or write_device, and compares both the parsed result and the raw
// contents. The write functions return an empty string on success and otherwise the reason, while
// reading reports through the error and warnings of StoredSettings. Tests that need device nodes,
// mounts or foreign owners skip themselves when the system denies these.
class SettingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // Names a file that does not exist until put or a write creates it. The full-disk test
    // redirects it into its own mount, and init sets it back for the next test.
    QString path;

    // A failed QVERIFY leaves just this helper and not the calling test, although the test is
    // still marked as failed. The file is flushed and closed on return, so the next read sees the
    // whole text.
    void put(const QByteArray &text) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // A missing or unreadable file gives the same empty result as an empty one.
    QByteArray contents() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Qt Test calls this before every test function and every data row. Assigning the new folder
    // destroys the previous one with its files.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        path = dir->filePath("sorvane-setup.ini");
    }

    void no_file_reads_the_fallback_and_writing_creates_it() {
        QCOMPARE(read_settings(path, "").com_port, QString());
        // A missing file is a normal first start and no error.
        QVERIFY(read_settings(path, "").error.isEmpty());
        QCOMPARE(write_com_port(path, "COM4"), QString());
        QCOMPARE(contents(), QByteArray("[Comport]\n1=COM4\n"));
        QCOMPARE(read_settings(path, "").com_port, QString("COM4"));
    }

    void empty_port_is_written_as_an_empty_value() {
        QCOMPARE(write_com_port(path, ""), QString());
        QCOMPARE(contents(), QByteArray("[Comport]\n1=\n"));
        // A key with an empty value is an answer of its own, so the fallback is not used.
        QCOMPARE(read_settings(path, "fallback").com_port, QString());
    }

    void reading_follows_ini_conventions_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("port");
        QTest::newRow("plain") << QByteArray("[Comport]\n1=COM7\n") << "COM7";
        QTest::newRow("section in capitals") << QByteArray("[COMPORT]\n1=COM7\n") << "COM7";
        QTest::newRow("blanks around") << QByteArray("[Comport]\n  1 =  COM7  \n") << "COM7";
        QTest::newRow("double quotes") << QByteArray("[Comport]\n1=\"COM7\"\n") << "COM7";
        QTest::newRow("single quotes") << QByteArray("[Comport]\n1='COM7'\n") << "COM7";
        // Quotes are removed only as a matching pair; here both characters stay part of the value.
        QTest::newRow("unequal quotes kept") << QByteArray("[Comport]\n1='COM7\"\n") << "'COM7\"";
        QTest::newRow("letter case kept") << QByteArray("[Comport]\n1=com7\n") << "com7";
        // A missing key or section yields the fallback, which the test passes as an empty string.
        QTest::newRow("no key") << QByteArray("[Comport]\n2=COM7\n") << "";
        QTest::newRow("no section") << QByteArray("[Other]\n1=COM7\n") << "";
        QTest::newRow("CRLF lines") << QByteArray("[Comport]\r\n1=COM7\r\n") << "COM7";
        QTest::newRow("hash comment") << QByteArray("[Comport]\n# 1=COM9\n1=COM7\n") << "COM7";
        // The line has no equals sign, so it would cause a warning if it were not recognised as a
        // comment.
        QTest::newRow("hash comment in words")
            << QByteArray("[Comport]\n# the adapter on the left\n1=COM7\n") << "COM7";
        QTest::newRow("semicolon comment") << QByteArray("[Comport]\n;1=COM9\n1=COM7\n") << "COM7";
        // The first entry wins, which must agree with the entry that set_value changes.
        QTest::newRow("first of two entries")
            << QByteArray("[Comport]\n1=COM3\n1=COM4\n") << "COM3";
    }
    void reading_follows_ini_conventions() {
        QFETCH(QByteArray, text);
        put(text);
        const StoredSettings stored = read_settings(path, "");
        QVERIFY(stored.error.isEmpty());
        QTEST(stored.com_port, "port");
        // Comments are no lines to warn about.
        QVERIFY2(stored.warnings.isEmpty(), qPrintable(stored.warnings.join("; ")));
    }

    void a_duplicate_key_counts_once_and_the_same_everywhere() {
        IniFile ini;
        QVERIFY(ini.parse("[Devices]\nCOM1=/dev/a\ncom1=/dev/b\n[Comport]\n1=COM3\n1=COM4\n"));
        QCOMPARE(ini.value("Devices", "COM1", ""), QString("/dev/a"));
        // COM1 and com1 are one key without regard to case, so two lines give one entry, with the
        // value of the first.
        QCOMPARE(ini.entries("Devices").size(), 1);
        QCOMPARE(ini.entries("Devices").first(), ini.value("Devices", "COM1", ""));
        QCOMPARE(ini.entries("Comport").value("1"), ini.value("Comport", "1", ""));
        // Parsing again replaces the former content, so the Comport section is gone from the text
        // saved next.
        QVERIFY(ini.parse("[Devices]\nCOM1=/dev/a\ncom1=/dev/b\n"));
        const QString path_of = dir->filePath("dup.ini");
        QFile file(path_of);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.text());
        // Closing flushes the text before read_settings opens the file by name.
        file.close();
        QCOMPARE(read_settings(path_of, "").devices.value("COM1"), QString("/dev/a"));
        QVERIFY(ini.parse("[Devices]\nCOM1=/dev/a\ncom1=/dev/b\n[Comport]\n1=COM3\n1=COM4\n"));
        // The entry that counts is the one a save changes.
        ini.set_value("Comport", "1", "COM9");
        QCOMPARE(ini.text(),
                 QByteArray("[Devices]\nCOM1=/dev/a\ncom1=/dev/b\n[Comport]\n1=COM9\n1=COM4\n"));
    }

    void values_with_blanks_at_their_ends_keep_them() {
        QCOMPARE(write_com_port(path, " COM2 "), QString());
        // Reading strips the blanks around a bare value, so the writer adds quotes to bring both
        // blanks back.
        QCOMPARE(contents(), QByteArray("[Comport]\n1=\" COM2 \"\n"));
        QCOMPARE(read_settings(path, "").com_port, QString(" COM2 "));
    }

    // The file mixes comments, a neighbouring key, blank lines and foreign sections; the value of
    // key 1 is the sole difference allowed after the save.
    void writing_keeps_everything_else() {
        put("; settings of the clock utility\n"
            "[Comport]\n"
            "; the port in use\n"
            "1=COM7\n"
            "2=kept\n"
            "\n"
            "[Devices]\n"
            "COM3=/dev/serial/by-id/usb-box\n"
            "\n"
            "[Other]\n"
            "key=value\n"
            "; closing remark\n");
        QCOMPARE(write_com_port(path, "COM2"), QString());
        QCOMPARE(contents(), QByteArray("; settings of the clock utility\n"
                                        "[Comport]\n"
                                        "; the port in use\n"
                                        "1=COM2\n"
                                        "2=kept\n"
                                        "\n"
                                        "[Devices]\n"
                                        "COM3=/dev/serial/by-id/usb-box\n"
                                        "\n"
                                        "[Other]\n"
                                        "key=value\n"
                                        "; closing remark\n"));
        const StoredSettings stored = read_settings(path, "");
        QCOMPARE(stored.devices.value("COM3"), QString("/dev/serial/by-id/usb-box"));
    }

    // Each file is saved with its port unchanged, again and again, then with
    // COM2: nothing but that entry may differ (a file without the entry gets
    // it the first time), and reading again gives the same entries.
    void files_are_kept_byte_for_byte_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("changed");
        QTest::newRow("CRLF, comment before the last key")
            << QByteArray("[Comport]\r\n; chosen\r\n1=COM7\r\n")
            << QByteArray("[Comport]\r\n; chosen\r\n1=COM2\r\n");
        // A lone carriage return counts as a line end too; otherwise the whole file would be a
        // single line and the entry would not be found.
        QTest::newRow("CR line ends") << QByteArray("[Comport]\r; chosen\r1=COM7\r")
                                      << QByteArray("[Comport]\r; chosen\r1=COM2\r");
        // Saving the same value leaves the quotes alone. COM2 has no blanks to protect, so it is
        // written bare.
        QTest::newRow("quoted value with blanks")
            << QByteArray("[Comport]\n1=\" COM7 \"\n") << QByteArray("[Comport]\n1=COM2\n");
        // Lines without an equals sign stay where they are, and so do the blanks around the sign
        // in the changed entry.
        QTest::newRow("lines that are no entry")
            << QByteArray(
                   "[Comport]\nthis line has no equals sign\n1 = COM7\n[Devices]\nCOM3 /dev/x\n")
            << QByteArray(
                   "[Comport]\nthis line has no equals sign\n1 = COM2\n[Devices]\nCOM3 /dev/x\n");
        QTest::newRow("hash comment at the end") << QByteArray("[Comport]\n1=COM7\n# last words\n")
                                                 << QByteArray("[Comport]\n1=COM2\n# last words\n");
        // The changed last line must not gain a line end that the file did not have.
        QTest::newRow("no line end at the end")
            << QByteArray("[Other]\nkey=value\n[Comport]\n1=COM7")
            << QByteArray("[Other]\nkey=value\n[Comport]\n1=COM2");
        // The unclosed heading opens no section, so its COM1 line is kept in the file but does not
        // appear among the devices.
        QTest::newRow("section without its bracket")
            << QByteArray("[Comport]\n1=COM7\n\n[Devices\nCOM1=/dev/x\n")
            << QByteArray("[Comport]\n1=COM2\n\n[Devices\nCOM1=/dev/x\n");
        // An unchanged value leaves its line untouched, but a new one replaces everything after
        // the blank that follows the equals sign, quotes and trailing blanks included.
        QTest::newRow("single quotes and trailing blanks kept while unchanged")
            << QByteArray("[Comport]\n1 = 'COM7'  \n") << QByteArray("[Comport]\n1 = COM2\n");
    }

    void missing_entries_are_added_in_their_place_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("saved");
        // The entry goes below the last line of its section and above the blank line, which keeps
        // separating the sections.
        QTest::newRow("to its section") << QByteArray("[Comport]\n2=x\n\n[Other]\nk=v\n")
                                        << QByteArray("[Comport]\n2=x\n1=COM2\n\n[Other]\nk=v\n");
        // The unfinished line gets its end first. Without that the added text would be joined to
        // key=value.
        QTest::newRow("after a last line without its end")
            << QByteArray("[Other]\nkey=value")
            << QByteArray("[Other]\nkey=value\n\n[Comport]\n1=COM2\n");
        // The key under the unclosed heading belongs to no Comport section, so a complete section
        // is added and the old lines stay.
        QTest::newRow("not below a section without its bracket")
            << QByteArray("[Comport\n1=COM7\n")
            << QByteArray("[Comport\n1=COM7\n\n[Comport]\n1=COM2\n");
        QTest::newRow("after its section's last line without its end")
            << QByteArray("[Comport]\n2=x") << QByteArray("[Comport]\n2=x\n1=COM2\n");
        // The added lines take over the CRLF ends that the file already uses.
        QTest::newRow("CRLF file")
            << QByteArray("; mine\r\n") << QByteArray("; mine\r\n\r\n[Comport]\r\n1=COM2\r\n");
    }
    void missing_entries_are_added_in_their_place() {
        QFETCH(QByteArray, text);
        put(text);
        QCOMPARE(write_com_port(path, "COM2"), QString());
        QTEST(contents(), "saved");
        QCOMPARE(read_settings(path, "").com_port, QString("COM2"));
    }
    void files_are_kept_byte_for_byte() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, changed);
        put(text);
        const StoredSettings before = read_settings(path, "");
        // Three saves in a row reveal a change that only appears or grows on repetition, such as
        // one more blank line each time.
        for (int run = 0; run < 3; ++run) {
            QCOMPARE(write_com_port(path, before.com_port), QString());
            QCOMPARE(contents(), text);
        }
        QCOMPARE(write_com_port(path, "COM2"), QString());
        QCOMPARE(contents(), changed);
        const StoredSettings after = read_settings(path, "");
        QCOMPARE(after.com_port, QString("COM2"));
        QCOMPARE(after.devices, before.devices);
        // The lines that caused warnings are still in the file, so saving may neither add nor lose
        // a warning.
        QCOMPARE(after.warnings.size(), before.warnings.size());
    }

    void a_section_without_its_bracket_is_reported_with_what_it_hides() {
        put("[Comport]\n1=COM7\n[Devices\nCOM1=/dev/ttyUSB3\nCOM2=/dev/ttyUSB4\n");
        const StoredSettings stored = read_settings(path, "");
        QVERIFY(stored.error.isEmpty());
        QCOMPARE(stored.com_port, QString("COM7"));
        QVERIFY(stored.devices.isEmpty());
        // One warning stands for the heading and names both hidden entries, rather than one
        // warning for each line below it.
        QCOMPARE(stored.warnings.size(), 1);
        // The unclosed heading is the third line of the text, counting from 1. The path is
        // compared in the form shown to the user.
        QVERIFY2(stored.warnings.front().contains("line 3") &&
                     stored.warnings.front().contains("COM1, COM2") &&
                     stored.warnings.front().contains(QDir::toNativeSeparators(path)),
                 qPrintable(stored.warnings.front()));
        QVERIFY(stored.report().contains("COM1, COM2"));
    }

    // Never the system's own devices: the test makes nodes in its own folder.
    void only_regular_files_are_read_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a character device") << "device link";
        QTest::newRow("character device") << "device";
        QTest::newRow("fifo") << "fifo";
    }
    void only_regular_files_are_read() {
        QFETCH(QString, kind);
        const QByteArray node = QFile::encodeName(dir->filePath("zero"));
        if (kind == "fifo") {
            // Opening a fifo for reading normally waits for a writer, so a reader that did not
            // guard against this would hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            // Major 1, minor 5 is a zero device; it lives in the test's folder.
            if (::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
                QSKIP("making a device node needs root");
            if (kind == "device")
                QVERIFY(QFile::rename(QString::fromLocal8Bit(node), path));
            else
                QVERIFY(QFile::link(QString::fromLocal8Bit(node), path));
        }
        const StoredSettings stored = read_settings(path, "");
        QVERIFY2(stored.error.contains("not a regular file"), qPrintable(stored.error));
        QVERIFY(!write_com_port(path, "COM2").isEmpty());
        struct stat after {};
        // stat follows links, so this looks at the target and shows that the refused write put no
        // regular file in its place.
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        QVERIFY(!S_ISREG(after.st_mode));
    }

    void a_save_never_replaces_what_became_a_device_meanwhile() {
        // The file was a file when loaded and a device when saved.
        put("[Comport]\n1=COM1\n");
        IniFile ini;
        // The text is now in memory, so the check made while loading cannot help; save has to look
        // at the path again.
        QVERIFY(ini.load(path));
        ini.set_value("Comport", "1", "COM2");
        // mknod fails on a name that exists, so the file has to go first.
        QVERIFY(QFile::remove(path));
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
            QSKIP("making a device node needs root");
        QVERIFY(!ini.save(path));
        QVERIFY2(ini.error().contains("not a regular file"), qPrintable(ini.error()));
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        QVERIFY(S_ISCHR(after.st_mode));
    }

    void a_byte_order_mark_hides_no_section_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("com3");
        // The three bytes are the UTF-8 byte order mark. If they counted as text, the first line
        // would not start with a bracket and its section would be lost. Without a Devices entry
        // COM3 has its default, ttyS2.
        QTest::newRow("Comport first")
            << QByteArray("\xEF\xBB\xBF[Comport]\r\n1=COM3\r\n") << "COM3"
            << "/dev/ttyS2";
        QTest::newRow("Devices first")
            << QByteArray("\xEF\xBB\xBF[Devices]\r\nCOM3=/dev/ttyUSB4\r\n") << ""
            << "/dev/ttyUSB4";
    }
    void a_byte_order_mark_hides_no_section() {
        QFETCH(QByteArray, text);
        QFETCH(QString, port);
        put(text);
        const StoredSettings stored = read_settings(path, "");
        QCOMPARE(stored.com_port, port);
        QTEST(device_for_port("COM3", stored.devices), "com3");
        QVERIFY(stored.warnings.isEmpty());
        QCOMPARE(write_com_port(path, "COM9"), QString());
        const QByteArray saved = contents();
        // The mark must stay at the very front, directly before the first bracket.
        QVERIFY(saved.startsWith("\xEF\xBB\xBF["));
        // In the first row a second heading would mean that the existing section was not
        // recognised. In the other row the section is added once.
        QCOMPARE(saved.count("[Comport]"), 1);
        QCOMPARE(read_settings(path, "").com_port, QString("COM9"));
    }

    void a_save_keeps_owner_group_and_mode() {
        put("[Comport]\n1=COM1\n");
        const QByteArray where = QFile::encodeName(path);
        // Owner nobody and the group users; a group id unlike the owner's
        // tells the one from the other.
        const uid_t owner = 65534;
        const gid_t group = 100;
        if (::chown(where.constData(), owner, group) != 0)
            QSKIP("giving a file away needs root");
        QCOMPARE(::chmod(where.constData(), 0640), 0);
        // A save that puts a new file in place of the old one would give it the ids of the running
        // process, unless it carries the old ones over.
        QCOMPARE(write_com_port(path, "COM2"), QString());
        struct stat after {};
        QCOMPARE(::stat(where.constData(), &after), 0);
        QCOMPARE(after.st_uid, owner);
        QCOMPARE(after.st_gid, group);
        // The mask drops the file type bits that st_mode also holds and leaves the permissions
        // with the set-id and sticky bits.
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QCOMPARE(contents(), QByteArray("[Comport]\n1=COM2\n"));
    }

    void a_saved_file_is_always_one_that_is_read_data() {
        QTest::addColumn<int>("room"); // bytes left below the limit
        QTest::addColumn<bool>("saved");
        // "1=COM1" becomes "1=COM12": one byte more.
        QTest::newRow("one byte to spare") << 1 << true;
        QTest::newRow("exactly at the limit") << 0 << false;
    }
    void a_saved_file_is_always_one_that_is_read() {
        QFETCH(int, room);
        QFETCH(bool, saved);
        const QByteArray head = "[Comport]\n1=COM1\n; ";
        // The filler makes the text max_file_size - room bytes long; the 1 subtracted is the
        // closing line feed. With room 1 the save reaches the limit exactly and succeeds, with
        // room 0 it would pass it by one byte and is refused.
        const QByteArray text =
            head + QByteArray(IniFile::max_file_size - room - head.size() - 1, 'x') + "\n";
        put(text);
        QVERIFY(read_settings(path, "").error.isEmpty());
        const QString problem = write_com_port(path, "COM12");
        QCOMPARE(problem.isEmpty(), saved);
        const StoredSettings again = read_settings(path, "");
        QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
        QCOMPARE(again.com_port, saved ? QString("COM12") : QString("COM1"));
        // A refused save leaves the old bytes, not a shortened or half-written file.
        if (!saved)
            QCOMPARE(contents(), text);
    }

    void a_full_disk_keeps_the_old_file() {
        const QString mount_point = dir->filePath("small");
        QVERIFY(QDir().mkpath(mount_point));
        const QByteArray where = QFile::encodeName(mount_point);
        // A file system of 64 KiB can be filled quickly and without touching the real disk.
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("mounting a small file system needs root");
        // The destructor unmounts even when a failed check returns early; a mount left behind
        // would keep the temporary folder from being removed. The filler file is declared later
        // and so is closed earlier, as an open file would make the unmount fail.
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount(at.constData()); }
        } unmount{where};
        path = QDir(mount_point).filePath("sorvane-setup.ini");
        const QByteArray text = "[Comport]\n1=COM7\n; " + QByteArray(2000, 'x') + "\n";
        put(text);
        QFile filler(QDir(mount_point).filePath("filler"));
        // Unbuffered, so that a write reports the full disk at once and not at some later flush.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        // Ends at the first block that is written in part or not at all.
        while (filler.write(block) == block.size()) {
        }
        const QString problem = write_com_port(path, "COM12");
        QVERIFY2(problem.contains("No space left on device"), qPrintable(problem));
        QCOMPARE(contents(), text);
        // Hidden files are listed too, so a temporary file left by the failed save would show up.
        QCOMPARE(QDir(mount_point).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"filler", "sorvane-setup.ini"}));
    }

    void device_names_are_matched_in_upper_case() {
        put("[devices]\ncom5 = /dev/ttyX\n");
        // The section is found in lower case, and com5 becomes COM5, the form in which
        // device_for_port looks names up.
        QCOMPARE(read_settings(path, "").devices, DeviceMap({{"COM5", "/dev/ttyX"}}));
    }

    void read_only_file_is_left_alone_with_a_reason() {
        put("[Comport]\n1=COM7\n");
        // Permission bits do not stop root from writing, so in a run as root the refusal has to
        // come from looking at the mode.
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QString problem = write_com_port(path, "COM2");
        QVERIFY2(problem.contains(QDir::toNativeSeparators(path)), qPrintable(problem));
        QVERIFY(problem.contains("read-only"));
        QCOMPARE(contents(), QByteArray("[Comport]\n1=COM7\n"));
    }

    void unusable_files_are_not_replaced_with_less() {
        // The length is given because the text holds a zero byte, at which a plain C string would
        // end: 10 + 7 bytes for the two lines and 3 more make 20.
        const QByteArray binary = QByteArray("[Comport]\n1=COM7\n\0\x01\x02", 20);
        // The filler alone fills the limit, so the 17 bytes before it take the file over.
        const QByteArray huge = "[Comport]\n1=COM7\n" + QByteArray(IniFile::max_file_size, 'x');
        for (const QByteArray &text : {binary, huge}) {
            put(text);
            const StoredSettings stored = read_settings(path, "");
            // The entry at the top is well formed, yet nothing is taken from a file that is
            // refused as a whole.
            QCOMPARE(stored.com_port, QString());
            QVERIFY(!stored.error.isEmpty());
            QVERIFY(!write_com_port(path, "COM2").isEmpty());
            QCOMPARE(contents(), text);
        }
    }

    void a_folder_in_the_files_place_is_reported() {
        // Creates a directory under the very name of the settings file.
        QVERIFY(QDir().mkpath(path));
        QVERIFY(!read_settings(path, "").error.isEmpty());
        QVERIFY(!write_com_port(path, "COM2").isEmpty());
        QVERIFY(QFileInfo(path).isDir());
    }

    void writing_leaves_no_temporary_files() {
        QCOMPARE(write_com_port(path, "COM1"), QString());
        // The first write creates the file and the second changes an existing one, so both ways
        // are checked for leftovers.
        QCOMPARE(write_com_port(path, "COM2"), QString());
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"sorvane-setup.ini"}));
    }

    void file_lives_beside_the_program_when_its_folder_can_be_written() {
        const QString config = dir->filePath("config/sorvane-setup");
        QCOMPARE(settings_file_path(dir->path(), config),
                 QDir(dir->path()).filePath(settings_file_name));
        // A folder that cannot take a file: here, a path that is a file.
        put("x");
        QCOMPARE(settings_file_path(path, config), QDir(config).filePath(settings_file_name));
        // A program folder that does not exist is no place for the file either, and the
        // configuration folder is chosen.
        QCOMPARE(settings_file_path(dir->filePath("absent"), config),
                 QDir(config).filePath(settings_file_name));
        // Writing there creates the configuration folder.
        const QString in_config = settings_file_path(path, config);
        // Both levels, config and the folder below it, are still missing at this point.
        QCOMPARE(write_com_port(in_config, "COM9"), QString());
        QCOMPARE(read_settings(in_config, "").com_port, QString("COM9"));
    }

    void an_installed_program_keeps_its_settings_in_the_users_folder_data() {
        QTest::addColumn<QString>("program_dir");
        QTest::newRow("/usr/bin") << "/usr/bin";
        QTest::newRow("/usr/local/bin") << "/usr/local/bin";
        // The path has to be brought into its plain form before it is compared, so that /usr//bin/
        // counts as /usr/bin.
        QTest::newRow("/usr/bin/ written oddly") << "/usr//bin/";
    }
    void an_installed_program_keeps_its_settings_in_the_users_folder() {
        QFETCH(QString, program_dir);
        const QString config = dir->filePath("config/sorvane-setup");
        // Even where the folder could be written (as root), the user's folder is used.
        QCOMPARE(settings_file_path(program_dir, config),
                 QDir(config).filePath(settings_file_name));
        QVERIFY(is_system_program_folder(program_dir));
        QVERIFY(!is_system_program_folder(dir->path()));
    }

    void device_registration_keeps_the_chosen_port() {
        put("[Comport]\n1=COM7\n");
        // The file has no Devices section yet, so one must be added without disturbing the Comport
        // entry.
        QCOMPARE(write_device(path, "COM1", "/tmp/box"), QString());
        const StoredSettings stored = read_settings(path, "");
        QCOMPARE(stored.com_port, QString("COM7"));
        QCOMPARE(stored.devices.value("COM1"), QString("/tmp/box"));
    }
    // Nine processes change the same file at about the same time. If one wrote back a text read
    // before another's change, that other entry would be lost and the count below would fall
    // short.
    void simulators_registering_at_once_each_keep_their_entry() {
        constexpr int count = 9;
        std::vector<std::unique_ptr<QProcess>> boxes;
        // Every simulator is stopped, whatever this test finds.
        struct StopAll {
            std::vector<std::unique_ptr<QProcess>> &boxes;
            ~StopAll() {
                for (auto &box : boxes) {
                    // Asks the process to end and gives it up to five seconds, since destroying a
                    // QProcess that still runs kills it.
                    box->terminate();
                    box->waitForFinished(5000);
                }
            }
        } stop_all{boxes};
        for (int n = 1; n <= count; ++n) {
            auto box = std::make_unique<QProcess>();
            // The link and the COM name differ for each process, while the settings path is
            // shared.
            box->start(BOX_SIM_PATH, {"--link", dir->filePath(QString("box%1").arg(n)),
                                      "--register", path, QString("COM%1").arg(n)});
            boxes.push_back(std::move(box));
        }
        for (auto &box : boxes) {
            QByteArray said;
            // The output may arrive in pieces, so it is collected over the repeated tries. A
            // process that has ended stops the wait early, and the check after it then fails with
            // the error output instead of after 30 seconds.
            QTRY_VERIFY_WITH_TIMEOUT((said += box->readAll()).contains("answering") ||
                                         box->state() == QProcess::NotRunning,
                                     30000);
            QVERIFY2(said.contains("answering"), said + box->readAllStandardError());
        }
        const StoredSettings stored = read_settings(path, "");
        QCOMPARE(stored.devices.size(), count);
        for (int n = 1; n <= count; ++n)
            QCOMPARE(stored.devices.value(QString("COM%1").arg(n)),
                     dir->filePath(QString("box%1").arg(n)));
        // No port was chosen beforehand, so registering must have filled in one. Which of the nine
        // it is depends on their order and is left open.
        QVERIFY(!stored.com_port.isEmpty());
    }
};

// Makes a main without a graphical interface; the moc file after it holds the meta-object code for
// the class above.
QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
