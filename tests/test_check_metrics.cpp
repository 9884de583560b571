// What sorvanectl check leaves for node_exporter, over simulated boxes: what
// sorvane_up means, and a textfile that cannot be written.
#include "box_simulator.h"
#include "support/cli_run.h"

#include <QDir>
#include <QFile>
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
    CliEnvironment env;

    QString textfiles() const { return dir.filePath("textfiles"); }
    CliRun check(const QStringList &args) const {
        return run_cli(QStringList{"--port", "COM1", "check", "--textfile", textfiles()} + args,
                       env);
    }

private slots:
    void initTestCase() {
        QVERIFY(box.start(dir.filePath("box").toStdString()));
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
        box.set_clock_offset_us(0);
    }

    // Up is "the box answered": a box far off but answering is up and
    // CRITICAL; a silent box and a missing device are down.
    void up_is_whether_the_box_answered_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("offset_ms");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("up");
        QTest::newRow("in time") << "COM1" << 20 << false << 0 << "1";
        QTest::newRow("3 s off, answering") << "COM1" << 3000 << false << 2 << "1";
        QTest::newRow("silent") << "COM1" << 0 << true << 2 << "0";
        QTest::newRow("device missing") << "COM2" << 0 << false << 2 << "0";
    }
    void up_is_whether_the_box_answered() {
        QFETCH(QString, port);
        QFETCH(int, offset_ms);
        QFETCH(bool, silent);
        box.set_clock_offset_us(int64_t(offset_ms) * 1000);
        if (silent)
            box.set_behaviour(BoxSimulator::Behaviour::Silent);
        const CliRun run =
            run_cli({"--port", port, "check", "--textfile", textfiles(), "-t", "4"}, env);
        QTEST(run.code, "code");
        const QString metrics = read_all(textfiles() + "/sorvane-" + port + ".prom");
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
};

QTEST_GUILESS_MAIN(CheckMetricsTest)
#include "test_check_metrics.moc"
