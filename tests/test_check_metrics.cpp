// What sorvanectl check leaves for node_exporter, over simulated boxes: what
// sorvane_up means, a textfile that cannot be written, and one name a box
// in the textfile, its labels, the JSON and the history.
#include "box_simulator.h"
#include "history/history_store.h"
#include "serial/device_map.h"
#include "support/cli_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString read_all(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of a metric in a textfile, or an empty text when it has none.
QString sample(const QString &text, const QString &metric) {
    const QRegularExpression line(QStringLiteral("^%1\\{[^}]*\\} (\\S+)$").arg(metric),
                                  QRegularExpression::MultilineOption);
    return line.match(text).captured(1);
}

} // namespace

class CheckMetricsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    BoxSimulator box;
    BoxSimulator unmapped; // a box on a device no port name maps to
    CliEnvironment env;

    QString textfiles() const { return dir.filePath("textfiles"); }
    CliRun check(const QStringList &args) const {
        return run_cli(QStringList{"--port", "COM1", "check", "--textfile", textfiles()} + args,
                       env);
    }

private slots:
    void initTestCase() {
        QVERIFY(box.start(dir.filePath("box").toStdString()));
        QVERIFY(unmapped.start(dir.filePath("unmapped").toStdString()));
        env.settings_path = dir.filePath("sorvane-setup.ini");
        env.history_path = dir.filePath("history.sqlite");
        env.by_id_dir = dir.filePath("by-id");
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
        QFile file(env.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Devices]\nCOM1=%1\nCOM2=%2\n")
                       .arg(dir.filePath("box"), dir.filePath("absent"))
                       .toUtf8());
    }
    void init() {
        QDir(textfiles()).removeRecursively();
        QVERIFY(QDir().mkpath(textfiles()));
        box.set_behaviour(BoxSimulator::Behaviour::Normal);
        box.set_silent_after(0);
        box.set_clock_offset_us(0);
    }

    // Up is "the box answered": a box far off but answering is up and
    // CRITICAL; a silent box, one that stopped answering during the check and
    // a missing device are down. A port given as
    // a device path names its file after the path, without a leading "_".
    void up_is_whether_the_box_answered_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("offset_ms");
        QTest::addColumn<int>("answers"); // queries answered before it falls silent; -1 all
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("up");
        QTest::addColumn<QString>("file");
        QTest::newRow("in time") << "COM1" << 20 << -1 << 0 << "1"
                                 << "^sorvane-COM1\\.prom$";
        QTest::newRow("3 s off, answering") << "COM1" << 3000 << -1 << 2 << "1"
                                            << "^sorvane-COM1\\.prom$";
        QTest::newRow("silent") << "COM1" << 0 << 0 << 2 << "0"
                                << "^sorvane-COM1\\.prom$";
        QTest::newRow("stopped answering during the check") << "COM1" << 0 << 3 << 2 << "0"
                                                            << "^sorvane-COM1\\.prom$";
        QTest::newRow("device missing") << "COM2" << 0 << -1 << 2 << "0"
                                        << "^sorvane-COM2\\.prom$";
        QTest::newRow("a device path") << dir.filePath("unmapped") << 20 << -1 << 0 << "1"
                                       << "^sorvane-[A-Za-z0-9][A-Za-z0-9_-]*_unmapped\\.prom$";
    }
    void up_is_whether_the_box_answered() {
        QFETCH(QString, port);
        QFETCH(int, offset_ms);
        QFETCH(int, answers);
        box.set_clock_offset_us(int64_t(offset_ms) * 1000);
        if (answers == 0)
            box.set_behaviour(BoxSimulator::Behaviour::Silent);
        if (answers > 0)
            box.set_silent_after(answers);
        const CliRun run =
            run_cli({"--port", port, "check", "--textfile", textfiles(), "-t", "4"}, env);
        QTEST(run.code, "code");
        const QStringList files = QDir(textfiles()).entryList({"*.prom"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QFETCH(QString, file);
        QVERIFY2(QRegularExpression(file).match(files.front()).hasMatch(),
                 qPrintable(files.front()));
        const QString metrics = read_all(textfiles() + "/" + files.front());
        QTEST(sample(metrics, "sorvane_up"), "up");
        QCOMPARE(sample(metrics, "sorvane_check_state"), QString::number(run.code));
    }

    // A textfile that cannot be written leaves Prometheus blind: UNKNOWN,
    // the reason first in the one line, whatever the box said.
    void a_textfile_not_written_is_unknown() {
        // A folder where the file should be: the rename over it fails.
        QVERIFY(QDir().mkpath(textfiles() + "/sorvane-COM1.prom"));
        const CliRun run = check({});
        QCOMPARE(run.code, 3);
        QCOMPARE(run.out.count('\n'), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^SORVANE UNKNOWN - textfile \\S+sorvane-COM1"
                                                   "\\.prom not written: .+, offset [+-]\\d+ ms"))
                     .match(run.out)
                     .hasMatch(),
                 qPrintable(run.out));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    }

    void one_name_a_port_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("name");
        const QString mapped = QDir::temp().filePath("sorvane-mapped-box");
        QTest::newRow("COM8") << "COM8"
                              << "COM8";
        QTest::newRow("com8") << "com8"
                              << "COM8";
        QTest::newRow("Com12") << "Com12"
                               << "COM12";
        QTest::newRow("default device") << "/dev/ttyUSB3"
                                        << "COM8";
        QTest::newRow("mapped device") << mapped << "COM3";
        QTest::newRow("device mapped elsewhere") << "/dev/ttyS2"
                                                 << "/dev/ttyS2";
        QTest::newRow("unknown device") << "/dev/ttyXYZ9"
                                        << "/dev/ttyXYZ9";
        QTest::newRow("COM08 is no COM name") << "COM08"
                                              << "COM08";
    }
    void one_name_a_port() {
        QFETCH(QString, given);
        // COM3's own default device is taken by the mapping, so /dev/ttyS2 is no COM3.
        const DeviceMap devices{{"COM3", QDir::temp().filePath("sorvane-mapped-box")}};
        QTEST(canonical_port_name(given, devices), "name");
    }

    // com1, COM1 and the device [Devices] gives COM1: one file, one label,
    // one port in the JSON and the history, which finds it under any spelling.
    void a_box_has_one_name_however_it_is_given() {
        QFile::remove(env.history_path);
        for (const QString &given : {QString("com1"), QString("COM1"), dir.filePath("box")}) {
            const CliRun run = run_cli(
                {"--json", "--port", given, "check", "--textfile", textfiles(), "-t", "4"}, env);
            QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object()["port"].toString(),
                     QString("COM1"));
        }
        QCOMPARE(QDir(textfiles()).entryList({"*.prom"}), QStringList{"sorvane-COM1.prom"});
        QVERIFY(read_all(textfiles() + "/sorvane-COM1.prom").contains("port=\"COM1\""));
        {
            // A row an older version left under the device's path.
            HistoryStore store(env.history_path);
            HistoryRow row;
            row.utc_us = 1'797'768'000'000'000;
            row.program = "sorvanectl";
            row.port = row.device = row.identity = dir.filePath("box");
            row.kind = "read";
            row.outcome = "answered";
            QVERIFY2(store.append(row), qPrintable(store.problem()));
        }
        for (const QString &given : {QString("com1"), QString("COM1"), dir.filePath("box")}) {
            const CliRun listed = run_cli({"--json", "--port", given, "history"}, env);
            const QJsonArray rows =
                QJsonDocument::fromJson(listed.out.toUtf8()).object()["rows"].toArray();
            QCOMPARE(rows.size(), 4);
            int named = 0;
            for (const QJsonValue &row : rows)
                named += row["port"].toString() == "COM1";
            QCOMPARE(named, 3);
        }
    }
};

QTEST_GUILESS_MAIN(CheckMetricsTest)
#include "test_check_metrics.moc"
