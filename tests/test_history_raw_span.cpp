// How long the history keeps its rows as they are: the settings file's
// [History] KeepRawDays and sorvanectl's --keep-raw-days reach the upkeep of
// both programs (older checks fold by the hour, newer ones stay), the span
// goes into the file, and a value that is no span is refused, not replaced.
#include "box_simulator.h"
#include "history_recorder.h"
#include "settings/history_settings.h"
#include "settings/settings_file.h"
#include "support/cli_run.h"
#include "support/history_maker.h"
#include "support/window_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int64_t minute_us = 60'000'000;
constexpr int64_t hour_us = 60 * minute_us;
constexpr int64_t day_us = 24 * hour_us;

int64_t now_us() {
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// Ten and a half days of minutely checks, the last a minute ago, none folded.
void seed_history(const QString &path, std::optional<int> file_span = std::nullopt) {
    HistoryStore store(path);
    QVERIFY2(store.is_open(), qPrintable(store.problem()));
    store.set_upkeep_with_writes(false);
    if (file_span)
        QVERIFY(store.set_raw_days(*file_span));
    HistoryShape shape;
    shape.minutes = 10 * 1440 + 720;
    shape.end_us = now_us() - minute_us;
    QVERIFY2(make_history(store, shape), qPrintable(store.problem()));
}

struct Folding {
    int64_t folded = 0;         // rows that stand for an hour of checks
    int64_t old_raw_checks = 0; // answered checks older than the span's hour, not folded
    int64_t recent_folded = 0;  // folded rows within the span
    int64_t checks_counted = 0; // every answered check, folded ones by their count
};

// What the history holds against a span of days ending between from_us and to_us.
Folding folding_of(const QString &path, int days, int64_t from_us, int64_t to_us) {
    Folding f;
    HistoryStore store(path, HistoryStore::Access::ReadOnly);
    const bool read = store.each_row({}, [&](const HistoryRow &r) {
        const bool folded = r.offset_min_us.has_value();
        const bool answered_check =
            r.kind == history_kind::check && r.outcome == history_outcome::answered && !r.step_us;
        if (answered_check)
            f.checks_counted += r.count;
        f.folded += folded;
        if (answered_check && !folded && r.utc_us < from_us - days * day_us - hour_us)
            ++f.old_raw_checks;
        if (folded && r.utc_us >= to_us - days * day_us)
            ++f.recent_folded;
        return true;
    });
    if (!read)
        qWarning("%s", qPrintable(store.problem()));
    return read ? f : Folding{-1, -1, -1, -1};
}

std::optional<int> file_span(const QString &path) {
    HistoryStore store(path, HistoryStore::Access::ReadOnly);
    return store.raw_days();
}
} // namespace

class HistoryRawSpanTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BoxSimulator> box;
    CliEnvironment env;

    QString link() const { return dir->filePath("box"); }
    QString history() const { return dir->filePath("history.sqlite"); }
    void write_settings(const QByteArray &text) {
        QFile file(env.settings_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        box = std::make_unique<BoxSimulator>();
        QVERIFY(box->start(link().toStdString()));
        env = CliEnvironment{};
        env.settings_path = dir->filePath("sorvane-setup.ini");
        env.history_path = history();
        env.by_id_dir = dir->filePath("by-id");
        env.clock_state = [] { return clock_state_of(PcClockState::Sync::Synchronised); };
    }

    void a_span_is_a_whole_number_of_days_within_bounds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("days"); // 0: refused
        QTest::newRow("the least") << "8" << 8;
        QTest::newRow("the most") << "3650" << 3650;
        QTest::newRow("blanks around") << " 90 " << 90;
        QTest::newRow("a week, shorter than a drift line may need") << "7" << 0;
        QTest::newRow("past ten years") << "3651" << 0;
        QTest::newRow("none") << "0" << 0;
        QTest::newRow("negative") << "-30" << 0;
        QTest::newRow("a fraction") << "10.5" << 0;
        QTest::newRow("hexadecimal") << "0x20" << 0;
        QTest::newRow("with a unit") << "30d" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void a_span_is_a_whole_number_of_days_within_bounds() {
        QFETCH(QString, text);
        QFETCH(int, days);
        int read = -1;
        const QString problem = history_settings::keep_raw_days_problem(text, read);
        if (days > 0) {
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(read, days);
        } else {
            QCOMPARE(problem, QStringLiteral("must be a whole number of days from 8 to 3650, "
                                             "not \"%1\"")
                                  .arg(text));
            QCOMPARE(read, -1);
        }
    }

    // The key in any letter case, as every key of the file; a bad value is
    // named with its file, and everything else in the file still counts.
    void the_settings_file_gives_the_span_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("days"); // 0: none given
        QTest::addColumn<QString>("problem");
        QTest::newRow("none") << QByteArray("[Comport]\n1=COM3\n") << 0 << "";
        QTest::newRow("given") << QByteArray("[Comport]\n1=COM3\n[History]\nKeepRawDays=120\n")
                               << 120 << "";
        QTest::newRow("any letter case")
            << QByteArray("[Comport]\n1=COM3\n[history]\nkeeprawdays = 30\n") << 30 << "";
        QTest::newRow("in another section")
            << QByteArray("[Comport]\n1=COM3\nKeepRawDays=30\n") << 0 << "";
        QTest::newRow("too short")
            << QByteArray("[Comport]\n1=COM3\n[History]\nKeepRawDays=5\n") << 0
            << "[History] KeepRawDays must be a whole number of days from 8 to 3650, not \"5\"";
    }
    void the_settings_file_gives_the_span() {
        QFETCH(QByteArray, text);
        QFETCH(int, days);
        QFETCH(QString, problem);
        write_settings(text);
        const StoredSettings stored = read_settings(env.settings_path, QString());
        QCOMPARE(stored.com_port, QString("COM3"));
        QCOMPARE(stored.keep_raw_days, days > 0 ? std::optional<int>(days) : std::nullopt);
        if (problem.isEmpty()) {
            QVERIFY(stored.keep_raw_days_problem.isEmpty());
            QVERIFY(stored.report().isEmpty());
        } else {
            QCOMPARE(stored.keep_raw_days_problem, env.settings_path + " " + problem);
            QVERIFY2(stored.report().contains("folds none of its rows"),
                     qPrintable(stored.report()));
        }
    }

    // A read writes one row, and with it runs a part of the upkeep: the
    // span the option or the settings file gives folds the checks older
    // than it, and goes into the file for every program that writes it.
    void sorvanectls_span_reaches_the_upkeep_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("days"); // the span that must be in force
        QTest::addColumn<bool>("folds");
        QTest::newRow("nothing given: the file's 90 days")
            << QStringList{} << QByteArray() << 90 << false;
        QTest::newRow("--keep-raw-days")
            << QStringList{"--keep-raw-days", "10"} << QByteArray() << 10 << true;
        QTest::newRow("--keep-raw-days=")
            << QStringList{"--keep-raw-days=10"} << QByteArray() << 10 << true;
        QTest::newRow("the settings file")
            << QStringList{} << QByteArray("[History]\nKeepRawDays=10\n") << 10 << true;
        QTest::newRow("the option over the settings file")
            << QStringList{"--keep-raw-days", "20"} << QByteArray("[History]\nKeepRawDays=10\n")
            << 20 << false;
        QTest::newRow("the option over a bad entry in the file")
            << QStringList{"--keep-raw-days", "10"} << QByteArray("[History]\nKeepRawDays=x\n")
            << 10 << true;
    }
    void sorvanectls_span_reaches_the_upkeep() {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, settings);
        QFETCH(int, days);
        QFETCH(bool, folds);
        seed_history(history());
        write_settings(settings);
        const Folding before = folding_of(history(), days, now_us(), now_us());
        QCOMPARE(before.folded, int64_t(0));
        const int64_t from = now_us();
        // Global options stand before or after the command.
        const CliRun read = run_cli(QStringList{"--port", link(), "read"} + options, env);
        const int64_t to = now_us();
        QVERIFY2(read.code == 0 && read.err.isEmpty(), qPrintable(read.err));
        const Folding after = folding_of(history(), days, from, to);
        QCOMPARE(after.checks_counted, before.checks_counted);
        QCOMPARE(after.recent_folded, int64_t(0));
        if (folds) {
            QVERIFY2(after.folded >= 11, qPrintable(QString::number(after.folded)));
            QCOMPARE(after.old_raw_checks, int64_t(0));
        } else {
            QCOMPARE(after.folded, int64_t(0));
        }
        QCOMPARE(file_span(history()), std::optional<int>(days));
    }

    // A span the history did not have in the file is given to the file, so
    // the window, whose settings may say nothing, folds at the same age.
    void a_given_span_stays_with_the_file() {
        seed_history(history());
        QCOMPARE(run_cli({"--port", link(), "--keep-raw-days", "30", "read"}, env).code, 0);
        QCOMPARE(file_span(history()), std::optional<int>(30));
        QCOMPARE(run_cli({"--port", link(), "read"}, env).code, 0);
        QCOMPARE(file_span(history()), std::optional<int>(30));
        QCOMPARE(folding_of(history(), 30, now_us(), now_us()).folded, int64_t(0));
    }

    // Refused before anything goes to the box or into the history; check
    // and keep say so as UNKNOWN. A bad entry in the file is no matter to
    // a command that writes no history, the option always is.
    void a_span_that_is_none_is_a_usage_error_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        const QString option = "--keep-raw-days must be a whole number of days from 8 to "
                               "3650, not \"%1\"";
        const QString entry = "the settings file %1 [History] KeepRawDays must be a whole "
                              "number of days from 8 to 3650, not \"%2\"";
        QTest::newRow("read, option too short")
            << QStringList{"--keep-raw-days", "7", "read"} << QByteArray() << 64 << option.arg("7");
        QTest::newRow("read, option no number") << QStringList{"read", "--keep-raw-days", "ninety"}
                                                << QByteArray() << 64 << option.arg("ninety");
        QTest::newRow("history, option too long")
            << QStringList{"--keep-raw-days", "4000", "history"} << QByteArray() << 64
            << option.arg("4000");
        QTest::newRow("check, option too short")
            << QStringList{"--keep-raw-days", "1", "check"} << QByteArray() << 3
            << "SORVANE UNKNOWN - usage error: " + option.arg("1");
        QTest::newRow("read, entry too short")
            << QStringList{"read"} << QByteArray("[History]\nKeepRawDays=5\n") << 64 << entry;
        QTest::newRow("write, entry a fraction")
            << QStringList{"write"} << QByteArray("[History]\nKeepRawDays=10.5\n") << 64 << entry;
        QTest::newRow("keep, entry empty")
            << QStringList{"keep"} << QByteArray("[History]\nKeepRawDays=\n") << 3
            << "SORVANE UNKNOWN - usage error: " + entry;
        QTest::newRow("history, entry too short: listed all the same")
            << QStringList{"history"} << QByteArray("[History]\nKeepRawDays=5\n") << 0 << "";
        QTest::newRow("ports, entry too short: listed all the same")
            << QStringList{"ports"} << QByteArray("[History]\nKeepRawDays=5\n") << 0 << "";
    }
    void a_span_that_is_none_is_a_usage_error() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, settings);
        QFETCH(int, code);
        QFETCH(QString, said);
        seed_history(history(), 10);
        write_settings(settings);
        const int64_t rows_before = HistoryStore(history()).count().value_or(-1);
        const CliRun run = run_cli(QStringList{"--port", link()} + args, env);
        QCOMPARE(run.code, code);
        if (said.contains("%2")) {
            const QString value = QString::fromUtf8(settings).section('=', 1).trimmed();
            said = said.arg(env.settings_path, value);
        }
        if (code == 64) {
            QCOMPARE(run.err, "sorvanectl: " + said + "\nTry 'sorvanectl --help'.\n");
        } else if (code == 3) {
            QVERIFY2(run.out.startsWith(said), qPrintable(run.out));
        } else {
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        }
        if (code != 0) {
            QCOMPARE(box->count(BoxSimulator::Frame::TimeQuery) +
                         box->count(BoxSimulator::Frame::ParamQuery),
                     0);
            QCOMPARE(HistoryStore(history()).count().value_or(-1), rows_before);
            QCOMPARE(folding_of(history(), 10, now_us(), now_us()).folded, int64_t(0));
        }
    }

    // The window's settings file gives its upkeep the span as sorvanectl's
    // does; one that is no span is said when the window comes up, and then
    // nothing is folded, not even at the file's own span.
    void the_windows_span_reaches_its_upkeep_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("file_span"); // 0: none in the file, 90 days
        QTest::addColumn<bool>("folds");
        QTest::newRow("given") << "KeepRawDays=10" << 0 << true;
        // The file's own span would fold them: a bad setting must not fall back to it.
        QTest::newRow("no span") << "KeepRawDays=5" << 10 << false;
    }
    void the_windows_span_reaches_its_upkeep() {
        QFETCH(QString, entry);
        QFETCH(int, file_span);
        QFETCH(bool, folds);
        reset_program_globals();
        WindowFixture fx;
        fx.add_box("COM5");
        fx.write_settings("COM5", "\n[History]\n" + entry + "\n");
        seed_history(fx.history_path, file_span > 0 ? std::optional<int>(file_span) : std::nullopt);
        const int64_t from = now_us();
        std::unique_ptr<TForm1> form = fx.make_window();
        QVERIFY(WindowFixture::read_and_wait(*form));
        form->recorder()->flush();
        const int64_t to = now_us();
        const Folding after = folding_of(fx.history_path, 10, from, to);
        QCOMPARE(after.recent_folded, int64_t(0));
        if (folds) {
            QVERIFY2(after.folded >= 11, qPrintable(QString::number(after.folded)));
            QCOMPARE(after.old_raw_checks, int64_t(0));
            QVERIFY2(fx.messages.isEmpty(), qPrintable(fx.messages.join('\n')));
        } else {
            QCOMPARE(after.folded, int64_t(0));
            QTRY_COMPARE(fx.messages.size(), 1);
            QVERIFY2(fx.messages.front().contains(
                         "[History] KeepRawDays must be a whole number of days from 8 to 3650, "
                         "not \"5\". The history folds none of its rows until it is set right."),
                     qPrintable(fx.messages.front()));
        }
    }
};

QTEST_MAIN(HistoryRawSpanTest)
#include "test_history_raw_span.moc"
