// The serial layer over real pseudo-terminals.
#include "box_simulator.h"
#include "protocol/box_exchange.h"
#include "serial/device_map.h"
#include "serial/low_latency.h"
#include "serial/port_scan.h"
#include "serial/serial_port.h"
#include "serial/stable_name.h"
#include "support/pty_pair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

// Checks port naming, device lookup, opening, timeouts and byte transfer of the serial layer
// without hardware. Qt Test runs the private slots one after another and feeds a slot the rows of
// its _data partner where it has one. The lookups are compared with tables, while the line tests
// make a PtyPair under the temporary folder, open its link with open_device and play the far end
// through the pair. Pairs and handles are locals, so a test begins with a line of its own. The
// names read_timeout and port_handle are not members, so a value given to them outlives the test.
class SerialTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    void port_names_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << 1 << ""
                           << "COM1";
        QTest::newRow("9") << 9 << ""
                           << "COM9";
        QTest::newRow("10") << 10 << ""
                            << "COM10";
        QTest::newRow("20") << 20 << ""
                            << "COM20";
        QTest::newRow("98") << 98 << ""
                            << "COM98";
        // For 99 the name comes from the entry text and not from the number, so the result here is
        // COM3 rather than COM99.
        QTest::newRow("99 takes the entry") << 99 << "COM3"
                                            << "COM3";
        // The entry has eleven characters, and the first seven of them, COM1234, are what remains.
        QTest::newRow("99 cuts after seven") << 99 << "COM12345678"
                                             << "COM1234";
    }
    void port_names() {
        QFETCH(int, number);
        QFETCH(QString, entry);
        QTEST(port_name_for_number(number, entry), "name");
    }

    // The rows take both ends of each default range: COM1 to COM4 give ttyS with the number less
    // 1, COM5 to COM12 give ttyUSB less 5, and COM13 to COM20 give ttyACM less 13. COM12 is thus
    // ttyUSB7. An empty device means that the name maps to nothing.
    void device_mapping_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("device");
        QTest::newRow("COM1") << "COM1"
                              << "/dev/ttyS0";
        QTest::newRow("COM4") << "COM4"
                              << "/dev/ttyS3";
        QTest::newRow("COM5") << "COM5"
                              << "/dev/ttyUSB0";
        QTest::newRow("COM12") << "COM12"
                               << "/dev/ttyUSB7";
        QTest::newRow("COM13") << "COM13"
                               << "/dev/ttyACM0";
        QTest::newRow("COM20") << "COM20"
                               << "/dev/ttyACM7";
        QTest::newRow("COM21 has no default") << "COM21"
                                              << "";
        // COM03 must not pass as another spelling of COM3, which has an override below; neither
        // the override nor a default applies to it.
        QTest::newRow("leading zero is no COM name") << "COM03"
                                                     << "";
        QTest::newRow("override") << "COM3"
                                  << "/dev/serial/by-id/usb-box";
        QTest::newRow("not a COM name") << "/etc/passwd"
                                        << "";
        QTest::newRow("empty override falls back") << "COM6"
                                                   << "/dev/ttyUSB1";
        // Names match without regard to case, as on Windows.
        QTest::newRow("com5 in lower case") << "com5"
                                            << "/dev/ttyUSB0";
        QTest::newRow("Com13 in mixed case") << "Com13"
                                             << "/dev/ttyACM0";
        QTest::newRow("override in lower case") << "com3"
                                                << "/dev/serial/by-id/usb-box";
    }
    void device_mapping() {
        QFETCH(QString, name);
        // The keys are in upper case, so the com3 row passes only if the lookup ignores case. The
        // empty entry for COM6 counts as absent, which leaves the default 6 - 5 = 1, ttyUSB1.
        const DeviceMap overrides{{"COM3", "/dev/serial/by-id/usb-box"}, {"COM6", ""}};
        QTEST(device_for_port(name, overrides), "device");
    }

    // The flag is set for the exchange and the old flags come back after it.
    void low_latency_is_set_and_the_old_flags_put_back_data() {
        QTest::addColumn<int>("flags");    // the device's flags before
        QTest::addColumn<bool>("refuses"); // the device has no such flags (a pty)
        QTest::addColumn<bool>("lowered");
        QTest::addColumn<QList<int>>("sets"); // the flags set, in order
        const int low = 0x2000;               // ASYNC_LOW_LATENCY
        // The first call sets 0x0010 | 0x2000 = 0x2010, the second puts 0x0010 back.
        QTest::newRow("an FTDI adapter")
            << 0x0010 << false << true << QList<int>{0x0010 | low, 0x0010};
        // With the bit already there nothing is set, so nothing has to be restored and lowered()
        // stays false.
        QTest::newRow("already low") << (0x0010 | low) << false << false << QList<int>{};
        QTest::newRow("a pseudo-terminal") << 0 << true << false << QList<int>{};
    }
    void low_latency_is_set_and_the_old_flags_put_back() {
        QFETCH(int, flags);
        QFETCH(bool, refuses);
        QList<int> sets;
        // Lambdas stand in for the system calls. Descriptor 7 is just a number they check, and
        // each set is recorded in sets.
        SerialFlagsCall call;
        call.get = [&](int fd, int &out) {
            out = flags;
            return fd == 7 && !refuses ? 0 : -1;
        };
        call.set = [&](int fd, int value) {
            sets << value;
            return fd == 7 ? 0 : -1;
        };
        {
            // The inner scope ends both handles before sets is compared, so the restoring call
            // must have been made by then.
            LowLatency low(7, call);
            QTEST(low.lowered(), "lowered");
            // If the emptied handle restored the flags as well, the first row would record 0x0010
            // a second time.
            LowLatency moved = std::move(low); // a handle moves; the flags come back once
            QVERIFY(!low.lowered());
        }
        QTEST(sets, "sets");
    }

    void the_latency_timer_is_read_from_sysfs() {
        QTemporaryDir sysfs;
        // The temporary folder takes the place of the sysfs root, with one subfolder per device
        // name.
        QVERIFY(QDir().mkpath(sysfs.filePath("ttyUSB3")));
        QFile timer(sysfs.filePath("ttyUSB3/latency_timer"));
        QVERIFY(timer.open(QIODevice::WriteOnly));
        timer.write("16\n");
        // Closing flushes the buffered text; before that the reader could find an empty file. The
        // trailing line feed must not spoil the number.
        timer.close();
        QCOMPARE(latency_timer_ms("/dev/ttyUSB3", sysfs.path()), 16);
        // There is no folder for ttyUSB4, and -1 is the answer for an unknown timer.
        QCOMPARE(latency_timer_ms("/dev/ttyUSB4", sysfs.path()), -1);
        // A pseudo-terminal has no latency timer, and its port opens as before.
        BoxSimulator box;
        QTemporaryDir here;
        QVERIFY(box.start(here.filePath("box").toStdString()));
        PortHandle handle = open_device(here.filePath("box"), 9600, 100);
        QVERIFY(handle.is_valid());
        QCOMPARE(handle.latency_timer_ms(), -1);
        QVERIFY(!handle.low_latency());
    }

    void adapter_names_from_stable_names_data() {
        QTest::addColumn<QString>("by_id");
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("serial");
        // The folder, the usb- prefix and the interface suffix fall away. The first underscore
        // ends the make and the last one starts the serial, so FT232R_USB_UART is left for the
        // model, with blanks for underscores.
        QTest::newRow("FTDI") << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0"
                              << "FTDI"
                              << "FT232R USB UART"
                              << "A12345";
        // The rule goes by position alone: the D after the last underscore is taken as the serial
        // although it reads like part of the model.
        QTest::newRow("Prolific")
            << "usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0"
            << "Prolific"
            << "Technology Inc. USB-Serial Controller"
            << "D";
        // A single underscore separates make and model, which leaves no serial.
        QTest::newRow("no serial") << "usb-1a86_USB2.0-Serial-if00-port0"
                                   << "1a86"
                                   << "USB2.0-Serial"
                                   << "";
        QTest::newRow("not a USB name") << "pci-0000:00:16.3"
                                        << ""
                                        << ""
                                        << "";
    }
    void adapter_names_from_stable_names() {
        QFETCH(QString, by_id);
        const AdapterName adapter = adapter_from_by_id(by_id);
        QTEST(adapter.make, "make");
        QTEST(adapter.model, "model");
        QTEST(adapter.serial, "serial");
    }

    void refused_line_settings_fail_the_open_data() {
        QTest::addColumn<int>("data_bits");
        QTest::addColumn<int>("parity");
        QTest::addColumn<QString>("setting");
        QTest::newRow("7 data bits")
            << int(QSerialPort::Data7) << int(QSerialPort::NoParity) << "the data bits";
        QTest::newRow("even parity")
            << int(QSerialPort::Data8) << int(QSerialPort::EvenParity) << "the parity";
    }
    void refused_line_settings_fail_the_open() {
        QFETCH(int, data_bits);
        QFETCH(int, parity);
        QFETCH(QString, setting);
        PtyPair pty(path("picky"));
        QVERIFY(pty.ok());
        LineSettings line;
        line.data_bits = static_cast<QSerialPort::DataBits>(data_bits);
        line.parity = static_cast<QSerialPort::Parity>(parity);
        // A Linux pseudo-terminal stays at eight data bits without parity, so a request for
        // anything else does not take hold and the open must fail, naming the setting.
        const PortHandle handle = open_device(pty.link(), 9600, 100, line);
        QVERIFY(!handle.is_valid());
        QVERIFY2(handle.failure().contains(setting), qPrintable(handle.failure()));
        QCOMPARE(handle.device(), pty.link());
        // The refused port is not left open.
        QVERIFY(port_is_free(pty.link()));
        // Opening the same link with the default settings shows that the line settings caused the
        // refusal.
        QVERIFY(open_device(pty.link(), 9600, 100).is_valid());
    }

    void stable_name_of_an_adapter() {
        PtyPair pty(path("adapter"));
        QVERIFY(pty.ok());
        const QString by_id = path("by-id");
        QVERIFY(QDir().mkpath(by_id));
        QCOMPARE(stable_device_name(pty.link(), by_id), QString());
        const QString stable = by_id + "/usb-FTDI_FT232R_USB_UART_A12345-if00-port0";
        // The pair's link is itself a symbolic link, so the entry is made to point at the resolved
        // device, as a by-id entry would.
        QVERIFY(QFile::link(QFileInfo(pty.link()).canonicalFilePath(), stable));
        QCOMPARE(stable_device_name(pty.link(), by_id), stable);
        // The stable name of the stable name is none other.
        QCOMPARE(stable_device_name(stable, by_id), QString());
        QCOMPARE(stable_device_name(path("absent"), by_id), QString());
    }

    void quiet_line_read_is_bounded_by_the_timeout_at_opening_data() {
        QTest::addColumn<int>("timeout");
        QTest::newRow("100 ms") << 100;
        QTest::newRow("150 ms") << 150;
    }
    void quiet_line_read_is_bounded_by_the_timeout_at_opening() {
        QFETCH(int, timeout);
        PtyPair pty(path("quiet"));
        QVERIFY(pty.ok());
        read_timeout = timeout;
        PortHandle handle = open_device(pty.link(), 9600, read_timeout);
        read_timeout = 5000; // a later change does not reach an open port
        QVERIFY(handle.is_valid());
        // An arbitrary pattern that must survive, since a read that times out returns 0 and leaves
        // its target alone.
        uint8_t place = 0xA5;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(read_byte(handle, place), 0);
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(place, uint8_t(0xA5));
        // For 100 ms this accepts 95 to 499 ms. The upper bound lies far below 5000, so a port
        // that followed the later read_timeout would fail here.
        QVERIFY2(elapsed >= timeout - 5 && elapsed < timeout + 400,
                 qPrintable(QString::number(elapsed)));
    }

    void a_waiting_byte_is_read_at_once() {
        PtyPair pty(path("ready"));
        PortHandle handle = open_device(pty.link(), 9600, 2000);
        QVERIFY(handle.is_valid());
        pty.send(QByteArray(1, '\x02'));
        uint8_t place = 0;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(read_byte(handle, place), 1);
        // The port's timeout is 2000 ms, so a read that waited it out in spite of the waiting byte
        // would exceed this limit.
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(place, uint8_t(0x02));
    }

    void every_byte_passes_unchanged_both_ways() {
        PtyPair pty(path("transparent"));
        PortHandle handle = open_device(pty.link(), 9600, 500);
        QVERIFY(handle.is_valid());
        QByteArray all;
        // The range includes control characters that a terminal in its usual mode translates,
        // echoes or acts on, such as carriage return and Ctrl-C.
        for (int b = 0; b < 256; ++b)
            all += static_cast<char>(b);
        pty.send(all);
        QByteArray received;
        uint8_t place = 0;
        // The loop also stops at the first read without a byte, so a lost byte ends in a failed
        // comparison and not in an endless wait.
        while (received.size() < all.size() && read_byte(handle, place) == 1)
            received += static_cast<char>(place);
        QCOMPARE(received.toHex(), all.toHex());
        for (char byte : all)
            write_byte(handle, static_cast<uint8_t>(byte));
        QCOMPARE(pty.receive(256, 2000).toHex(), all.toHex());
    }

    void discarding_input_drops_what_came_before() {
        PtyPair pty(path("stale"));
        PortHandle handle = open_device(pty.link(), 9600, 100);
        QVERIFY(handle.is_valid());
        pty.send("stale bytes");
        // Gives the old bytes time to arrive; any that came after the discard would be read in
        // place of X.
        QTest::qWait(50);
        discard_input(handle);
        pty.send(QByteArray(1, 'X'));
        uint8_t place = 0;
        QCOMPARE(read_byte(handle, place), 1);
        QCOMPARE(place, uint8_t('X'));
    }

    // A frame that timed out (the far end stopped reading) leaves nothing
    // behind: once the line moves again, the next frame goes out whole.
    void a_write_after_one_that_timed_out_goes_out() {
        PtyPair pty(path("stalls"));
        PortHandle handle = open_device(pty.link(), 9600, 100);
        QVERIFY(handle.is_valid());
        const QByteArray frame = "Z1609070804302006068Y";
        // With the line full and nobody reading, the write below cannot finish and has to report a
        // problem.
        pty.fill_line();
        QVERIFY(!exchange_write(handle, frame).isEmpty());
        pty.receive(1 << 20, 500); // the far end reads again
        QCOMPARE(exchange_write(handle, frame), QString());
        // Bytes from filling the line may come first, so just the end is compared; a remnant of
        // the failed frame after the new one would show.
        QVERIFY(pty.receive(1 << 20, 500).endsWith(frame));
    }

    void port_held_by_another_program_gives_the_invalid_handle() {
        PtyPair pty(path("held"));
        auto other = hold_port(pty.link());
        QVERIFY(other);
        PortHandle handle = open_device(pty.link(), 9600, 100);
        QVERIFY(!handle.is_valid());
        QVERIFY(!handle.failure().isEmpty());
        // Once the holder lets go the same open succeeds, which ties the refusal to the holder.
        other.reset();
        QVERIFY(open_device(pty.link(), 9600, 100).is_valid());
    }

    void missing_or_unmapped_device_gives_the_invalid_handle_with_a_reason() {
        // The empty string is what device_for_port returns for a name without a device.
        for (const QString &device : {path("absent"), QString()}) {
            PortHandle handle = open_device(device, 9600, 100);
            QVERIFY(!handle.is_valid());
            QVERIFY(!handle.failure().isEmpty());
            uint8_t place = 7;
            QCOMPARE(read_byte(handle, place), 0);
            QCOMPARE(place, uint8_t(7));
        }
    }

    void probe_lists_the_ports_that_open_in_order_and_closes_them() {
        PtyPair com3(path("p3")), com12(path("p12")), com21(path("p21"));
        DeviceMap map{{"COM21", com21.link()}};
        // Sends all twenty names to a missing path first, because a name without an override would
        // fall back to a real device of the machine running the test.
        for (int n = 1; n <= 20; ++n)
            map.insert(QString("COM%1").arg(n), path("missing"));
        map["COM3"] = com3.link();
        map["COM12"] = com12.link();
        QList<int> probed;
        // The callback opens the device for a number, and probe_ports lists the names whose
        // handles are valid. COM21 would open too, but lies beyond the last number probed.
        const QStringList ports = probe_ports([&](int number) {
            probed << number;
            return open_device(device_for_port(port_name_for_number(number, {}), map), 9600, 100);
        });
        QCOMPARE(ports, QStringList({"COM3", "COM12"}));
        QCOMPARE(probed.size(), 20);
        QCOMPARE(probed.front(), 1);
        QCOMPARE(probed.back(), 20);
        // Probing works on handles of its own and must not touch the program's shared one.
        QVERIFY(!port_handle.is_valid());
        QVERIFY(open_device(com12.link(), 9600, 100).is_valid());
        // Probing must not send a byte to the device it opens.
        QVERIFY(com3.receive(1, 50).isEmpty());
    }
};

// Makes a main with a QCoreApplication, so no display is needed. The moc file included after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(SerialTest)
#include "test_serial.moc"
