// A settings file that cannot be used is never a reason to talk to another
// device: a file named with --settings that cannot be read stops every
// command, naming it; a port name or device path from the file with a
// control character in it is refused and shown written out; a broken line
// is said even where the file then holds no port; and a command that takes
// one port refuses several. The port names used map to no device by
// default, so that no test ever reaches one of this machine's ports.
#include "support/cli_run.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
bool write_file(const QString &path, const QByteArray &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A raw control character (other than a line end) in what was printed.
bool has_raw_control(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != u'\n')
            return true;
    return false;
}
} // namespace

class SettingsFaultsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

private slots:
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    void a_settings_file_that_cannot_be_used_stops_the_command_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        const QStringList read{"--port", "COM99", "read"};
        const QStringList write{"--port", "COM99", "write", "--allow-unsynced"};
        const QStringList check{"--port", "COM99", "check"};
        const QStringList keep{"--port", "COM99", "keep"};
        const QString missing = "the settings file FILE does not exist";
        QTest::newRow("missing, read") << "missing" << read << 2 << missing;
        QTest::newRow("missing, write") << "missing" << write << 2 << missing;
        QTest::newRow("missing, check") << "missing" << check << 3 << "UNKNOWN - " + missing;
        QTest::newRow("missing, keep") << "missing" << keep << 3 << "UNKNOWN - " + missing;
        QTest::newRow("missing, history") << "missing" << QStringList{"history"} << 2 << missing;
        const QString dangling = "the settings file FILE is a link to ";
        QTest::newRow("dangling link, read") << "dangling" << read << 2 << dangling;
        QTest::newRow("dangling link, keep") << "dangling" << keep << 3 << dangling;
        const QString folder = "the settings file FILE is not a regular file";
        QTest::newRow("a folder, write") << "folder" << write << 2 << folder;
        QTest::newRow("a folder, check") << "folder" << check << 3 << folder;
        QTest::newRow("empty name, read")
            << "empty" << read << 64 << "--settings must name a file, not an empty text";
        QTest::newRow("empty name, check")
            << "empty" << check << 3 << "--settings must name a file, not an empty text";
        // What the file holds.
        const QString esc = "maps COM99 to a device path that is no path: \"/dev/\\u001b[31mred\"";
        QTest::newRow("ESC in [Devices], read") << "esc" << read << 2 << esc;
        QTest::newRow("ESC in [Devices], write") << "esc" << write << 2 << esc;
        QTest::newRow("ESC in [Devices], check") << "esc" << check << 3 << esc;
        QTest::newRow("ESC in [Devices], keep") << "esc" << keep << 3 << esc;
        const QString bel = "saves a port that is no port name: \"COM99\\u0007\"";
        QTest::newRow("BEL in [Comport], read") << "bel" << QStringList{"read"} << 2 << bel;
        QTest::newRow("BEL in [Comport], write")
            << "bel" << QStringList{"write", "--allow-unsynced"} << 2 << bel;
        QTest::newRow("BEL in [Comport], check") << "bel" << QStringList{"check"} << 3 << bel;
        QTest::newRow("BEL in [Comport], keep") << "bel" << QStringList{"keep"} << 3 << bel;
        const QString broken = "FILE line 1 \"[Comport\" has no closing \"]\"";
        QTest::newRow("broken line, no --port, read")
            << "broken" << QStringList{"read"} << 64 << broken;
        QTest::newRow("broken line, no --port, check")
            << "broken" << QStringList{"check"} << 3 << broken;
    }
    void a_settings_file_that_cannot_be_used_stops_the_command() {
        QFETCH(QString, fault);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        QString file = dir->filePath("given.ini");
        if (fault == "dangling")
            QVERIFY(QFile::link(dir->filePath("gone.ini"), file));
        else if (fault == "folder")
            QVERIFY(QDir().mkpath(file));
        else if (fault == "empty")
            file.clear();
        else if (fault == "esc")
            QVERIFY(write_file(file, "[Devices]\nCOM99=/dev/\x1b[31mred\n"));
        else if (fault == "bel")
            QVERIFY(write_file(file, "[Comport]\n1=COM99\x07\n"));
        else if (fault == "broken")
            QVERIFY(write_file(file, "[Comport\n1=COM99\n"));
        CliEnvironment env;
        // The default file maps the port to a box-less path: never used here.
        env.settings_path = dir->filePath("default.ini");
        QVERIFY(write_file(env.settings_path, "[Devices]\nCOM99=/nonexistent/default-device\n"));
        env.history_path = dir->filePath("history.sqlite");
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
        const CliRun run = run_cli(QStringList{"--settings", file} + args, env);
        const QString said = run.out + run.err;
        QCOMPARE(run.code, code);
        QVERIFY2(said.contains(QString(says).replace("FILE", file)), qPrintable(said));
        QVERIFY2(!has_raw_control(said), qPrintable(said));
        QVERIFY2(!said.contains("default-device"), qPrintable(said));
        // Nothing was done: not even a row for an exchange that never was.
        QVERIFY(!QFile::exists(env.history_path) || args.contains("history"));
    }

    // A command that takes one port refuses several: it never picks one.
    void one_port_commands_refuse_several_data() {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("read") << QStringList{"read"};
        QTest::newRow("write") << QStringList{"write", "--allow-unsynced"};
        QTest::newRow("history") << QStringList{"history"};
    }
    void one_port_commands_refuse_several() {
        QFETCH(QStringList, command);
        CliEnvironment env;
        env.settings_path = dir->filePath("default.ini");
        env.history_path = dir->filePath("history.sqlite");
        const CliRun run =
            run_cli(QStringList{"--port", "COM98", "--port", "COM99"} + command, env);
        QCOMPARE(run.code, 64);
        QVERIFY2(run.err.contains(command.front() +
                                  " takes one port, but --port is given 2 times (COM98, COM99)"),
                 qPrintable(run.err));
        QVERIFY(!QFile::exists(env.history_path));
    }
};

QTEST_MAIN(SettingsFaultsTest)
#include "test_settings_faults.moc"
