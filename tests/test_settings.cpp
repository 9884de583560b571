// The settings file: the chosen port, the device map, and safe writing.
#include "settings/ini_file.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class SettingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString path;

    void put(const QByteArray &text) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QByteArray contents() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        path = dir->filePath("sorvane-setup.ini");
    }

    void no_file_reads_the_fallback_and_writing_creates_it() {
        QCOMPARE(read_settings(path, "").com_port, QString());
        QVERIFY(read_settings(path, "").error.isEmpty());
        QCOMPARE(write_com_port(path, "COM4"), QString());
        QCOMPARE(contents(), QByteArray("[Comport]\n1=COM4\n"));
        QCOMPARE(read_settings(path, "").com_port, QString("COM4"));
    }

    void empty_port_is_written_as_an_empty_value() {
        QCOMPARE(write_com_port(path, ""), QString());
        QCOMPARE(contents(), QByteArray("[Comport]\n1=\n"));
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
        QTest::newRow("unequal quotes kept") << QByteArray("[Comport]\n1='COM7\"\n") << "'COM7\"";
        QTest::newRow("letter case kept") << QByteArray("[Comport]\n1=com7\n") << "com7";
        QTest::newRow("no key") << QByteArray("[Comport]\n2=COM7\n") << "";
        QTest::newRow("no section") << QByteArray("[Other]\n1=COM7\n") << "";
        QTest::newRow("CRLF lines") << QByteArray("[Comport]\r\n1=COM7\r\n") << "COM7";
    }
    void reading_follows_ini_conventions() {
        QFETCH(QByteArray, text);
        put(text);
        const StoredSettings stored = read_settings(path, "");
        QVERIFY(stored.error.isEmpty());
        QTEST(stored.com_port, "port");
    }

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
                                        "\n"
                                        "; closing remark\n"));
        const StoredSettings stored = read_settings(path, "");
        QCOMPARE(stored.devices.value("COM3"), QString("/dev/serial/by-id/usb-box"));
    }

    void device_names_are_matched_in_upper_case() {
        put("[devices]\ncom5 = /dev/ttyX\n");
        QCOMPARE(read_settings(path, "").devices, DeviceMap({{"COM5", "/dev/ttyX"}}));
    }

    void read_only_file_is_left_alone_with_a_reason() {
        put("[Comport]\n1=COM7\n");
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QString problem = write_com_port(path, "COM2");
        QVERIFY2(problem.contains(QDir::toNativeSeparators(path)), qPrintable(problem));
        QVERIFY(problem.contains("read-only"));
        QCOMPARE(contents(), QByteArray("[Comport]\n1=COM7\n"));
    }

    void unusable_files_are_not_replaced_with_less() {
        const QByteArray binary = QByteArray("[Comport]\n1=COM7\n\0\x01\x02", 20);
        const QByteArray huge = "[Comport]\n1=COM7\n" + QByteArray(IniFile::max_file_size, 'x');
        for (const QByteArray &text : {binary, huge}) {
            put(text);
            const StoredSettings stored = read_settings(path, "");
            QCOMPARE(stored.com_port, QString());
            QVERIFY(!stored.error.isEmpty());
            QVERIFY(!write_com_port(path, "COM2").isEmpty());
            QCOMPARE(contents(), text);
        }
    }

    void a_folder_in_the_files_place_is_reported() {
        QVERIFY(QDir().mkpath(path));
        QVERIFY(!read_settings(path, "").error.isEmpty());
        QVERIFY(!write_com_port(path, "COM2").isEmpty());
        QVERIFY(QFileInfo(path).isDir());
    }

    void writing_leaves_no_temporary_files() {
        QCOMPARE(write_com_port(path, "COM1"), QString());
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
        QCOMPARE(settings_file_path(dir->filePath("absent"), config),
                 QDir(config).filePath(settings_file_name));
        // Writing there creates the configuration folder.
        const QString in_config = settings_file_path(path, config);
        QCOMPARE(write_com_port(in_config, "COM9"), QString());
        QCOMPARE(read_settings(in_config, "").com_port, QString("COM9"));
    }

    void device_registration_keeps_the_chosen_port() {
        put("[Comport]\n1=COM7\n");
        QCOMPARE(write_device(path, "COM1", "/tmp/box"), QString());
        const StoredSettings stored = read_settings(path, "");
        QCOMPARE(stored.com_port, QString("COM7"));
        QCOMPARE(stored.devices.value("COM1"), QString("/tmp/box"));
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
