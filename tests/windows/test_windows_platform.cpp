// The platform layer as Windows has it, run as a Windows program: the time
// service's status read into the clock's state, where settings and history
// go, the safe save, and the serial calls on ports that are held or missing.
// The decoding rows also run on Linux, where they are plain text.
#include "clock/pc_clock_state.h"
#include "language/translations.h"
#include "platform/app_folders.h"
#include "platform/serial_devices.h"
#include "serial/port_diagnosis.h"
#include "serial/serial_port.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
const QString english_synchronised =
    QStringLiteral("Leap Indicator: 0(no warning)\r\n"
                   "Stratum: 4 (secondary reference - syncd by (S)NTP)\r\n"
                   "Precision: -23 (119.209ns per tick)\r\n"
                   "Root Delay: 0.0312500s\r\n"
                   "Root Dispersion: 7.7656250s\r\n"
                   "ReferenceId: 0x0A0A0A0A (source IP:  10.10.10.10)\r\n"
                   "Last Successful Sync Time: 1/3/2027 4:12:33 AM\r\n"
                   "Source: time.windows.com,0x9\r\n"
                   "Poll Interval: 10 (1024s)\r\n");
const QString german_synchronised =
    QStringLiteral("Sprungindikator: 0(keine Warnung)\r\n"
                   "Stratum: 3 (Sekundärreferenz - synchr. über (S)NTP)\r\n"
                   "Präzision: -23 (119.209ns pro Tick)\r\n"
                   "Stammverzögerung: 0,0156250s\r\n"
                   "Stammabweichung: 0,0312500s\r\n"
                   "Referenz-ID: 0xC0A80001 (Quell-IP:  192.168.0.1)\r\n");
const QString never_synchronised = QStringLiteral("Leap Indicator: 3(not synchronized)\r\n"
                                                  "Stratum: 0 (unspecified)\r\n"
                                                  "Precision: -23 (119.209ns per tick)\r\n"
                                                  "Root Delay: 0.0000000s\r\n"
                                                  "Root Dispersion: 0.0000000s\r\n"
                                                  "ReferenceId: 0x00000000 (unspecified)\r\n"
                                                  "Last Successful Sync Time: unspecified\r\n"
                                                  "Source: Local CMOS Clock\r\n");
const QString free_running =
    QStringLiteral("Leap Indicator: 0(no warning)\r\n"
                   "Stratum: 1 (primary reference - syncd by radio clock)\r\n"
                   "Precision: -23 (119.209ns per tick)\r\n"
                   "Root Delay: 0.0000000s\r\n"
                   "Root Dispersion: 10.0000000s\r\n"
                   "ReferenceId: 0x4C4F434C (source name:  \"LOCL\")\r\n"
                   "Last Successful Sync Time: 1/3/2027 4:12:33 AM\r\n"
                   "Source: Local CMOS Clock\r\n");
} // namespace

class WindowsPlatformTest : public QObject {
    Q_OBJECT
private slots:
    // Never "synchronised" without the service saying so with a bound.
    void time_service_status_is_judged_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("text");
        QTest::newRow("synchronised, English")
            << english_synchronised << 0 << "PC clock synchronised, maximum error 7.78 s";
        QTest::newRow("synchronised, German, decimal commas")
            << german_synchronised << 0 << "PC clock synchronised, maximum error 39 ms";
        QTest::newRow("never synchronised")
            << never_synchronised << 0
            << "PC clock not synchronised to a time server (maximum error 0 ms)";
        QTest::newRow("its own clock with a wide dispersion")
            << free_running << 0 << "PC clock synchronised, maximum error 10 s";
        QTest::newRow("service stopped")
            << QStringLiteral("The following error occurred: The service has not been started. "
                              "(0x80070426)\r\n")
            << -2147023834
            << "PC clock state unknown (the Windows time service: The following error occurred: "
               "The service has not been started. (0x80070426))";
        QTest::newRow("no program") << QString() << -1
                                    << "PC clock state unknown (the Windows time service did not "
                                       "answer)";
        QTest::newRow("something else printed")
            << QStringLiteral("a\nb\nc\nd\ne\n") << 0
            << "PC clock state unknown (the Windows time service's status could not be read)";
    }
    void time_service_status_is_judged() {
        QFETCH(QString, output);
        QFETCH(int, exit_code);
        QTEST(pc_clock_state(decode_time_service_status(output, exit_code)).description(), "text");
    }

    // A wide dispersion is no bound worth having: 16 s or more is not synchronised.
    void a_dispersion_of_sixteen_seconds_is_not_synchronised() {
        QString output = free_running;
        output.replace(QStringLiteral("10.0000000s"), QStringLiteral("16.0000000s"));
        const PcClockState state = pc_clock_state(decode_time_service_status(output, 0));
        QVERIFY(state.known());
        QVERIFY(!state.synchronised());
    }

    // Qt's own German comes with the program: on Windows from the
    // translations folder beside it, as the zip and the installer lay it out
    // and the build does too (this Qt has none of its own), on Linux from
    // Qt's. Its dialog buttons read German beside the program's own German.
    void qt_speaks_german_beside_the_program() {
        install_translations(QLocale(QLocale::German, QLocale::Germany));
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        const QString unknown =
            QCoreApplication::translate("QCommandLineParser", "Unknown option '%1'.");
        remove_translations();
        QCOMPARE(cancel, QStringLiteral("Abbrechen"));
        QCOMPARE(unknown, QStringLiteral("Unbekannte Option '%1'."));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

#ifdef Q_OS_WIN
    // An installed copy under Program Files keeps its settings with the user.
    void settings_of_an_installed_copy_go_to_the_user() {
        QTemporaryDir program_files;
        QVERIFY(program_files.isValid());
        qputenv("ProgramFiles", QDir::toNativeSeparators(program_files.path()).toLocal8Bit());
        const QString installed = program_files.filePath(QStringLiteral("Sorvane Setup"));
        QVERIFY(QDir().mkpath(installed));
        QVERIFY(is_system_program_folder(installed));
        QVERIFY(is_system_program_folder(QDir::toNativeSeparators(installed).toUpper()));
        const QString user = program_files.filePath(QStringLiteral("user"));
        QCOMPARE(settings_file_path(installed, user), QDir(user).filePath(settings_file_name));
        QTemporaryDir portable;
        QVERIFY(!is_system_program_folder(portable.path()));
        QCOMPARE(settings_file_path(portable.path(), user),
                 QDir(portable.path()).filePath(settings_file_name));
    }

    void history_lives_in_local_application_data() {
        QTemporaryDir local;
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(local.path()).toLocal8Bit());
        const StateFolder folder = user_state_folder();
        QCOMPARE(QDir::cleanPath(folder.path), QDir::cleanPath(local.path()));
        QVERIFY(folder.problem.isEmpty());
    }

    // The save replaces the file whole, and a second save replaces the first.
    void settings_are_saved_whole() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sorvane-setup.ini"));
        for (const QString &port : {QStringLiteral("COM3"), QStringLiteral("COM12")}) {
            IniFile ini;
            QVERIFY(ini.load(path));
            ini.set_value(QStringLiteral("Comport"), QStringLiteral("1"), port);
            QVERIFY2(ini.save(path), qPrintable(ini.error()));
            IniFile again;
            QVERIFY(again.load(path));
            QCOMPARE(again.value(QStringLiteral("Comport"), QStringLiteral("1"), QString()), port);
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"sorvane-setup.ini"});
    }

    // The harness maps COM19 to a path that does not exist.
    void a_missing_port_is_told_as_missing() {
        PortHandle handle = open_device(QStringLiteral("COM19"), 9600, 100);
        QVERIFY(!handle.is_valid());
        QCOMPARE(handle.open_error(), QSerialPort::DeviceNotFoundError);
        const PortDiagnosis why = diagnose_open_failure(handle, QStringLiteral("COM19"), QString());
        QCOMPARE(why.state, PortState::NoDevice);
        PortHandle unknown = open_device(QStringLiteral("COM77"), 9600, 100);
        QVERIFY(!unknown.is_valid());
        QCOMPARE(diagnose_open_failure(unknown, QStringLiteral("COM77"), QString()).state,
                 PortState::NoDevice);
    }

    // The harness's quiet port (a box that never answers): a read ends at
    // its bound with the place as it was, and the port opens again once closed.
    void reads_on_a_quiet_line_are_bounded() {
        const QString port = quiet_port();
        if (port.isEmpty())
            QSKIP("no quiet port mapped by the harness");
        PortHandle first = open_device(port, 9600, 150);
        QVERIFY2(first.is_valid(), qPrintable(first.failure()));
        for (int i = 0; i < 3; ++i) {
            uint8_t place = 0x5a;
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(read_byte(first, place), 0);
            QVERIFY2(timer.elapsed() >= 140 && timer.elapsed() < 1000,
                     qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(place, uint8_t(0x5a));
            QVERIFY(port_error(first).isEmpty());
        }
        first.close();
        PortHandle again = open_device(port, 9600, 150);
        QVERIFY2(again.is_valid(), qPrintable(again.failure()));
    }

    // Windows opens a port for one program at a time: a second open is
    // refused with "access denied", told as busy. Wine does not hold serial
    // ports exclusively, so there the refusal cannot be seen.
    void a_held_port_is_busy() {
        const QString port = quiet_port();
        if (port.isEmpty())
            QSKIP("no quiet port mapped by the harness");
        if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
            QSKIP("wine opens a serial port twice");
        PortHandle first = open_device(port, 9600, 150);
        QVERIFY2(first.is_valid(), qPrintable(first.failure()));
        PortHandle second = open_device(port, 9600, 150);
        QVERIFY(!second.is_valid());
        QCOMPARE(second.open_error(), QSerialPort::PermissionError);
        QCOMPARE(diagnose_open_failure(second, port, QString()).state, PortState::Busy);
    }

private:
    static QString quiet_port() {
        return qEnvironmentVariable("SORVANE_TEST_QUIET_PORT");
    }
#endif
};

QTEST_GUILESS_MAIN(WindowsPlatformTest)
#include "test_windows_platform.moc"
