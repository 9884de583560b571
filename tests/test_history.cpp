// The history file shared by the window and sorvanectl, and the drift and
// steps that follow from a box's checks.
#include "clock/clock_text.h"
#include "history/history_rows.h"
#include "history/history_store.h"
#include "timekeeping/box_drift.h"
#include "timekeeping/drift_fit.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <sys/mount.h>
#include <thread>

namespace {

// Only the identity, time, offset and bound vary between the rows made here; port and device stay
// the same. Tests that tell boxes apart therefore do so by identity alone. Fields not set here,
// such as step_us and confirmed, keep their defaults, and a test changes what it needs after the
// call.
HistoryRow check_row(const QString &identity, int64_t utc_us, int64_t offset_us,
                     int64_t uncertainty_us) {
    HistoryRow row;
    row.utc_us = utc_us;
    row.program = QStringLiteral("sorvanectl");
    row.port = QStringLiteral("COM3");
    row.device = QStringLiteral("/dev/ttyUSB0");
    row.identity = identity;
    row.kind = history_kind::check;
    row.outcome = history_outcome::answered;
    row.offset_us = offset_us;
    row.uncertainty_us = uncertainty_us;
    return row;
}

constexpr int64_t minute_us = 60'000'000;
constexpr int64_t noon_us = 1'797'768'000'000'000; // 2026-12-21 12:00 UTC

// The true offset of a clock that gains drift_ppm, at a time.
double true_offset_us(double drift_ppm, int64_t utc_us) {
    // The time difference is in µs, so ppm times µs over 1e6 gives µs again. At 400 ppm, ten
    // minutes after noon: 400 * 600'000'000 / 1e6 = 240'000, so the true offset is 280'000 µs.
    return 40'000 + drift_ppm * double(utc_us - noon_us) / 1e6;
}

// Checks 2 to 3 minutes apart over span_min minutes of a clock that gains
// drift_ppm, each offset off the truth by up to its uncertainty; with rough_us,
// every other check is that rough instead.
std::vector<OffsetSample> checks_of(double drift_ppm, int span_min, int64_t uncertainty_us,
                                    unsigned seed, int64_t rough_us = 0) {
    // A fixed seed draws the same gaps and errors again with the same standard library, so a seed
    // named in a failure can be rerun by itself.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> gap(2 * minute_us, 3 * minute_us);
    std::vector<OffsetSample> samples;
    // The loop ends inside its body, after the check has been added, so the last check lies at or
    // past span_min and less than three minutes beyond it. A span of 10 minutes thus really covers
    // the 10 minutes a line needs, with at least five checks.
    for (int64_t t = 0;; t += gap(random)) {
        // The size before the push is the new check's index: the first check is precise, the
        // second rough, and so on. With rough_us at 0 each check gets uncertainty_us.
        const int64_t bound = rough_us && samples.size() % 2 ? rough_us : uncertainty_us;
        // The error is drawn from the same bound that the sample then states, so the stated
        // uncertainty is an honest one. The drift tests rest on that.
        std::uniform_int_distribution<int64_t> error(-bound, bound);
        const auto truth = int64_t(true_offset_us(drift_ppm, noon_us + t));
        samples.push_back({noon_us + t, truth + error(random), bound});
        if (t >= span_min * minute_us)
            break;
    }
    return samples;
}

// Makes a small file system (room for a new history in WAL mode, its 32 KiB
// index included) read-only after files were put on it; false when
// mounting needs a privilege this process lacks.
struct SmallMount {
    // Kept as encoded bytes because mount() and umount() take C strings, and the path is needed
    // again for the remount and in the destructor.
    QByteArray at;
    bool mounted = false;
    explicit SmallMount(const QString &where) : at(QFile::encodeName(where)) {
        mounted = ::mount("tmpfs", at.constData(), "tmpfs", 0, "size=256k") == 0;
    }
    bool make_read_only() const {
        // A remount keeps the files already there, where a fresh mount would hide them under an
        // empty file system. Linux refuses to turn a mount read-only while a file on it is open
        // for writing, so close any store on it first.
        return ::mount("tmpfs", at.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k") == 0;
    }
    ~SmallMount() {
        // Left mounted, the directory could not be deleted with the temporary directory around it.
        // Declare the mount before any store on it: locals are destroyed in reverse order, so the
        // store closes its files first and the unmount does not find them busy.
        if (mounted)
            ::umount(at.constData());
    }
};

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // The state directory does not exist when a test starts, so a store opened here has to create
    // it as well as the file. A test that writes the file by itself must make the directory first.
    QString path() const { return dir->filePath("state/history.sqlite"); }

private slots:
    // Qt Test calls this before each test function and again for each of its data rows. Replacing
    // the pointer deletes the previous directory, so no history is carried from one run to the
    // next.
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    void the_default_place_follows_xdg_state_home() {
        const QByteArray old = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", "/srv/state");
        QCOMPARE(default_history_path(), QString("/srv/state/sorvane-setup/history.sqlite"));
        // The XDG rules accept absolute paths only, so a relative value counts as not set and the
        // place falls back to .local/state under the home directory.
        qputenv("XDG_STATE_HOME", "relative/ignored");
        QCOMPARE(default_history_path(),
                 QDir::homePath() + "/.local/state/sorvane-setup/history.sqlite");
        qputenv("XDG_STATE_HOME", old);
    }

    void a_row_keeps_every_field_and_rows_come_back_oldest_first() {
        HistoryStore store(path());
        QVERIFY2(store.is_open(), qPrintable(store.problem()));
        // The full row is the later of the two but is written first, so rows coming back in the
        // order of writing would fail the check on order. Its negative offset also shows that the
        // sign is kept.
        HistoryRow full = check_row("usb-FTDI_A1", noon_us + 5, -1'250'000, 2'000);
        full.user = "ops";
        full.box_date = "2026-12-21";
        full.box_time = "11:59:58";
        full.box_mode = "gps";
        full.box_interval = 60;
        full.written = "2026-12-21 12:00:00 UTC, gps, 60 min";
        full.confirmed = false;
        full.step_us = 300'000;
        full.pc_clock = "synchronised";
        full.pc_max_error_us = 12'000;
        // Its optional fields are left unset on purpose, to be read back as unset below.
        HistoryRow bare;
        bare.utc_us = noon_us;
        bare.kind = history_kind::read;
        bare.outcome = history_outcome::no_reply;
        bare.reason = "no reply to the time query";
        bare.port = "com9";
        QVERIFY(store.append(full));
        QVERIFY(store.append(bare));
        const std::vector<HistoryRow> rows = store.rows();
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].utc_us, noon_us); // oldest first, whatever the order written
        // Unset must come back as unset, not as 0 or false: the other row's confirmed is a real
        // false, and the two must stay distinct.
        QVERIFY(!rows[0].box_interval && !rows[0].confirmed && !rows[0].offset_us);
        QCOMPARE(rows[0].reason, bare.reason);
        const HistoryRow &back = rows[1];
        QCOMPARE(back.utc_us, full.utc_us);
        QCOMPARE(back.identity, full.identity);
        QCOMPARE(back.box_interval, std::optional<int>(60));
        QCOMPARE(back.confirmed, std::optional<bool>(false));
        QCOMPARE(back.offset_us, full.offset_us);
        QCOMPARE(back.step_us, full.step_us);
        QCOMPARE(back.pc_max_error_us, full.pc_max_error_us);
        QCOMPARE(back.written, full.written);
        QCOMPARE(back.user, QString("ops"));
        // Filters: port without regard to case, kind, and a start time.
        QCOMPARE(store.rows({"COM9", {}, 0, {}}).size(), size_t(1));
        QCOMPARE(store.rows({{}, {}, 0, history_kind::check}).front().id, back.id);
        // The start time is one microsecond past the bare row, which drops out, while the full row
        // at noon + 5 µs stays.
        QCOMPARE(store.rows({{}, {}, noon_us + 1, {}}).size(), size_t(1));
        // Pasted into the SQL text, this identity would close its quotes and make the condition
        // true for every row. No rows back shows that it is compared as a plain value.
        QCOMPARE(store.rows({{}, "usb-FTDI_A1' OR '1'='1", 0, {}}).size(), size_t(0));
    }

    void the_schema_is_versioned_and_a_newer_one_left_alone_data() {
        QTest::addColumn<int>("newer");
        // The closest version that must be refused; a test with 99 alone would miss a limit that
        // is off by one.
        QTest::newRow("the very next") << HistoryStore::schema_version + 1;
        QTest::newRow("far ahead") << 99;
    }
    void the_schema_is_versioned_and_a_newer_one_left_alone() {
        QFETCH(int, newer);
        { HistoryStore store(path()); }
        {
            // A connection of its own, to look at the file apart from the store. The block
            // destroys the database handle and the query before removeDatabase(), which otherwise
            // warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(path());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("PRAGMA user_version") && q.next());
            QCOMPARE(q.value(0).toInt(), HistoryStore::schema_version);
            // WAL mode is stored in the database file itself, so this fresh connection sees what
            // the store set when it made the file.
            QVERIFY(q.exec("PRAGMA journal_mode") && q.next());
            QCOMPARE(q.value(0).toString(), QString("wal"));
            QVERIFY(q.exec(QString("PRAGMA user_version = %1").arg(newer)));
        }
        QSqlDatabase::removeDatabase("peek");
        HistoryStore store(path());
        QVERIFY(!store.is_open());
        QVERIFY2(store.problem().contains("newer version"), qPrintable(store.problem()));
        // A newer schema is not damage: the file must stay where it is for the newer program,
        // unlike the unusable files in the test further down.
        QVERIFY(store.moved_aside().isEmpty());
    }

    // The file is made before the threads start, so what is tested is rows added at once, not
    // several stores creating the schema at once.
    void writers_at_once_lose_no_row() {
        { HistoryStore create(path()); }
        constexpr int writers = 4, each = 40;
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int w = 0; w < writers; ++w)
            threads.emplace_back([&, w] {
                // Each thread opens its own store, since a Qt database connection may be used only
                // in the thread that created it.
                HistoryStore store(path());
                for (int i = 0; i < each; ++i) {
                    HistoryRow row = check_row(QString::number(w), noon_us + i, i, 1);
                    // Failures are counted rather than checked with QVERIFY here, which would
                    // merely return from the lambda and not from the test. The main thread
                    // compares the count after the joins.
                    if (!store.append(row))
                        ++failures;
                }
            });
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
        HistoryStore store(path());
        QCOMPARE(store.rows().size(), size_t(writers * each));
    }

    void a_lock_held_past_the_time_out_fails_the_row_and_then_lets_go() {
        HistoryStore store(path());
        QVERIFY(store.is_open());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "holder");
            db.setDatabaseName(path());
            QVERIFY(db.open());
            QSqlQuery q(db);
            // In WAL mode this keeps other writers out until the COMMIT, so the append below has
            // to wait for its time-out and then fail.
            QVERIFY(q.exec("BEGIN EXCLUSIVE"));
            HistoryRow row = check_row("box", noon_us, 0, 1);
            QVERIFY(!store.append(row));
            QVERIFY2(store.problem().contains("locked"), qPrintable(store.problem()));
            QVERIFY(q.exec("COMMIT"));
        }
        QSqlDatabase::removeDatabase("holder");
        HistoryRow row = check_row("box", noon_us, 0, 1);
        // The same store object is used again, which shows that a failed append leaves it working,
        // and that a row that goes in clears the earlier problem.
        QVERIFY2(store.append(row), qPrintable(store.problem()));
        QVERIFY(store.problem().isEmpty());
    }

    // A file that is no database, or one whose own table of tables is
    // damaged, cannot give a row: it is kept beside, a new one begun.
    void an_unusable_file_is_moved_aside_and_a_new_one_begun_data() {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("why");
        QTest::newRow("not a database") << false << "not a database";
        QTest::newRow("damaged") << true << "damaged";
    }
    void an_unusable_file_is_moved_aside_and_a_new_one_begun() {
        QFETCH(bool, damaged);
        QVERIFY(QDir().mkpath(dir->filePath("state")));
        // 17 bytes repeated 300 times make 5100 bytes of plain text without SQLite's opening
        // signature, which gives the "not a database" case.
        QByteArray text = QByteArray("[Comport]\n1=COM3\n").repeated(300);
        if (damaged) {
            {
                // The block ends the store before the file is read as raw bytes: SQLite folds the
                // WAL into the main file when the last connection closes, so the bytes read then
                // hold the row.
                HistoryStore store(path());
                HistoryRow row = check_row("box", noon_us, 0, 1);
                QVERIFY(store.append(row));
            }
            QFile file(path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            text = file.readAll();
            // SQLite's file header fills bytes 0 to 99 and stays whole, so the file still passes
            // for a database and fails only when its first page is read. That leads to "damaged"
            // rather than "not a database".
            text[100] = '\0'; // the first page's kind: no kind of page at all
        }
        QFile junk(path());
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(text);
        junk.close();
        HistoryStore store(path());
        QVERIFY2(store.is_open(), qPrintable(store.problem()));
        QVERIFY(store.moved_aside().startsWith(path() + ".broken-"));
        QTEST(store.moved_aside_why(), "why");
        QFile kept(store.moved_aside());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The file moved aside must match byte for byte, so whatever can be rescued from it is
        // still there.
        QCOMPARE(kept.readAll(), text);
        HistoryRow row = check_row("box", noon_us, 0, 1);
        QVERIFY(store.append(row));
        QCOMPARE(store.rows().size(), size_t(1));
    }

    // A read-only history whose last rows are still in its WAL, with no
    // index file beside it (a copy, a backup): every row is listed.
    void a_read_only_history_is_read_with_its_wal() {
        const QString first = dir->filePath("first"), copy = dir->filePath("copy");
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(copy));
        // Two mounts are needed: the store goes on writing in the first, while the second takes
        // the copy and can be made read-only with no file open on it.
        SmallMount written(first), read_only(copy);
        if (!written.mounted || !read_only.mounted)
            QSKIP("mounting a small file system needs root");
        const QString file = first + "/history.sqlite";
        // This store stays open to the end of the test. Closing it would fold the WAL into the
        // main file, and there would be no rows left in the WAL to copy.
        HistoryStore store(file);
        for (int i = 0; i < 5; ++i) {
            HistoryRow row = check_row("box", noon_us + i, i, 1);
            QVERIFY(store.append(row));
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "checkpoint");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            // Moves the first five rows into the main file and cuts the WAL to nothing, so the
            // three rows added next are the ones the WAL holds.
            QVERIFY(QSqlQuery(db).exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        QSqlDatabase::removeDatabase("checkpoint");
        for (int i = 5; i < 8; ++i) {
            HistoryRow row = check_row("box", noon_us + i, i, 1);
            QVERIFY(store.append(row));
        }
        QVERIFY(QFileInfo(file + "-wal").size() > 0);
        // The -shm index is left out on purpose, as in a backup that took just the database and
        // its WAL.
        for (const char *suffix : {"", "-wal"})
            QVERIFY(QFile::copy(file + suffix, copy + "/history.sqlite" + suffix));
        QVERIFY(read_only.make_read_only());
        HistoryStore listed(copy + "/history.sqlite");
        QVERIFY2(listed.read_only(), qPrintable(listed.problem()));
        const std::vector<HistoryRow> rows = listed.rows();
        // Five rows from the main file and three from the WAL; a reader that passed over the WAL
        // would list five.
        QCOMPARE(rows.size(), size_t(8));
        QCOMPARE(rows.back().offset_us, std::optional<int64_t>(7));
        QVERIFY(!QFile::exists(copy + "/history.sqlite-shm"));
    }

    void a_read_only_or_full_history_says_so_and_takes_nothing() {
        const QString where = dir->filePath("small");
        QVERIFY(QDir().mkpath(where));
        SmallMount mount(where);
        if (!mount.mounted)
            QSKIP("mounting a small file system needs root");
        const QString file = where + "/history.sqlite";
        {
            HistoryStore store(file);
            HistoryRow row = check_row("box", noon_us, 7, 1);
            // One row goes in while there is room, so that there is something to read back after
            // the remount.
            QVERIFY2(store.append(row), qPrintable(store.problem()));
            // Fill the disk: rows stop going in, with the reason.
            HistoryRow big = check_row("box", noon_us, 7, 1);
            // A hundred rows of 4000 characters need at least 400'000 bytes against the mount's
            // 262'144, so the loop must meet a full disk before it runs out of tries.
            big.reason = QString(4000, 'x');
            bool refused = false;
            for (int i = 0; i < 100 && !refused; ++i)
                refused = !store.append(big);
            QVERIFY(refused);
            QVERIFY2(store.problem().contains("full"), qPrintable(store.problem()));
        }
        // The block above has ended the first store, so no file is open for writing and the
        // remount can succeed.
        QVERIFY(mount.make_read_only());
        HistoryStore store(file);
        const std::vector<HistoryRow> rows = store.rows();
        QVERIFY2(!rows.empty(), qPrintable(store.problem()));
        QCOMPARE(rows.front().offset_us, std::optional<int64_t>(7));
        HistoryRow row = check_row("box", noon_us, 8, 1);
        QVERIFY(!store.append(row));
        QVERIFY2(store.problem().contains("read-only"), qPrintable(store.problem()));
    }

    // Drift: within its stated uncertainty of the truth, for every noise drawn;
    // and so is the offset the line gives an hour before its first check and
    // an hour after its last. Rough checks among precise ones weigh little.
    void the_drift_line_holds_the_true_drift_data() {
        QTest::addColumn<double>("drift_ppm");
        QTest::addColumn<int>("span_min");
        QTest::addColumn<int>("uncertainty_us");
        QTest::addColumn<int>("rough_us");
        // A ceiling on the stated uncertainty: without it a fit could pass by claiming bounds so
        // wide that they hold any drift. For scale, ±2 ms at both ends of 10 minutes allows 4000
        // µs / 600 s, about 6.7 ppm, and over a day about 0.05 ppm.
        QTest::addColumn<double>("widest_ppm");
        QTest::newRow("steady") << 0.0 << 10 << 2000 << 0 << 40.0;
        QTest::newRow("gains 50 ppm") << 50.0 << 10 << 2000 << 0 << 40.0;
        QTest::newRow("loses 50 ppm") << -50.0 << 10 << 2000 << 0 << 40.0;
        QTest::newRow("gains 400 ppm") << 400.0 << 10 << 2000 << 0 << 40.0;
        QTest::newRow("400 ppm on a slow line") << 400.0 << 60 << 8000 << 0 << 40.0;
        QTest::newRow("a good box over a day") << 0.8 << 1440 << 2000 << 0 << 0.5;
        QTest::newRow("every other check ±50 ms") << 50.0 << 10 << 2000 << 50'000 << 40.0;
    }
    void the_drift_line_holds_the_true_drift() {
        QFETCH(double, drift_ppm);
        QFETCH(int, span_min);
        QFETCH(int, uncertainty_us);
        QFETCH(int, rough_us);
        QFETCH(double, widest_ppm);
        // The bounds must hold for each of the 200 draws, not just on average, so one miss fails
        // the test and its message names the seed.
        for (unsigned seed = 1; seed <= 200; ++seed) {
            const std::vector<OffsetSample> checks =
                checks_of(drift_ppm, span_min, uncertainty_us, seed, rough_us);
            const DriftReport report = drift_report(checks);
            QVERIFY2(report.line, qPrintable(report.missing));
            const DriftLine &line = *report.line;
            const QString seen = QString("seed %1: %2").arg(seed).arg(drift_text(line));
            QVERIFY2(std::fabs(line.drift_ppm - drift_ppm) <= line.drift_uncertainty_ppm,
                     qPrintable(seen));
            QVERIFY2(line.drift_uncertainty_ppm <= widest_ppm, qPrintable(seen));
            // Away from the checks an error in the drift grows with time: 1 ppm wrong is 3.6 ms
            // after an hour. The line's bound has to widen to match, before the first check as
            // well as after the last.
            for (const int64_t at :
                 {checks.front().utc_us - 60 * minute_us, checks.back().utc_us + 60 * minute_us}) {
                const double off_us = line.offset_at(at) - true_offset_us(drift_ppm, at);
                QVERIFY2(std::fabs(off_us) <= line.uncertainty_at(at),
                         qPrintable(seen + QString(", %1 µs from the truth an hour out, bound %2")
                                               .arg(off_us)
                                               .arg(line.uncertainty_at(at))));
            }
        }
    }

    void too_few_checks_say_what_is_missing_data() {
        QTest::addColumn<int>("checks");
        QTest::addColumn<int>("span_min");
        QTest::addColumn<QString>("missing");
        // The text names just the needs not yet met: both here, the minutes alone in the second
        // row, the count alone in the third.
        QTest::newRow("one") << 1 << 0 << "not enough checks yet (1 of 3 checks, 0 of 10 min)";
        QTest::newRow("three in 6 min") << 3 << 6 << "not enough checks yet (6 of 10 min)";
        QTest::newRow("two over an hour") << 2 << 60 << "not enough checks yet (2 of 3 checks)";
    }
    void too_few_checks_say_what_is_missing() {
        QFETCH(int, checks);
        QFETCH(int, span_min);
        QFETCH(QString, missing);
        std::vector<OffsetSample> samples;
        // Spreads the checks evenly from noon: three over 6 minutes fall at 0, 3 and 6. A single
        // check is put at noon, which avoids dividing by checks - 1 = 0.
        for (int i = 0; i < checks; ++i)
            samples.push_back(
                {noon_us + (checks > 1 ? i * span_min * minute_us / (checks - 1) : 0), 1000, 2000});
        const DriftReport report = drift_report(samples);
        QVERIFY(!report.line);
        QCOMPARE(report.missing, missing);
    }

    // A box on its line, then set elsewhere by 300 ms either way: that check
    // is a step, recorded so, and the line begins again from it; a write
    // begins one too.
    void a_step_begins_a_new_line_and_so_does_a_write_data() {
        QTest::addColumn<int>("jump_ms");
        QTest::newRow("forwards") << 300;
        QTest::newRow("backwards") << -300;
    }
    void a_step_begins_a_new_line_and_so_does_a_write() {
        QFETCH(int, jump_ms);
        const int64_t jump_us = jump_ms * 1000LL;
        HistoryStore store(path());
        // At 400 ppm the clock moves 288 ms in 12 minutes, nearly as much as the 300 ms jump to
        // come. None of these checks may be taken for a step, so the drift has to be allowed for
        // from the second check on.
        std::vector<OffsetSample> samples = checks_of(400, 12, 2000, 7);
        for (const OffsetSample &s : samples) {
            HistoryRow row = check_row("box", s.utc_us, s.offset_us, s.uncertainty_us);
            const RecordedCheck recorded = record_check(store, row);
            QVERIFY(recorded.recorded);
            QVERIFY2(!recorded.step, qPrintable(step_text(*recorded.step)));
        }
        const BoxDrift on_line = box_drift(store.rows({{}, "box", 0, {}}));
        QVERIFY2(on_line.report.line, qPrintable(on_line.report.missing));
        const OffsetSample &last = samples.back();
        const int64_t later = last.utc_us + 3 * minute_us;
        // The jump is laid on top of where the line would be by then, not on the last offset: in
        // these three minutes the clock moves about 72 ms by drift alone, which is no part of the
        // step.
        const auto on_line_at_later = int64_t(on_line.report.line->offset_at(later));
        HistoryRow stepped = check_row("box", later, on_line_at_later + jump_us, 2000);
        const RecordedCheck recorded = record_check(store, stepped);
        QVERIFY(recorded.step);
        QVERIFY(std::llabs(recorded.step->jump_us - jump_us) < 10'000);
        // The step is placed after the last check that still agreed with the line.
        QCOMPARE(recorded.step->after_us, last.utc_us);
        QVERIFY2(step_text(*recorded.step)
                     .startsWith(QString("the box's clock stepped by %1 ms between ")
                                     .arg(signed_number(jump_ms))),
                 qPrintable(step_text(*recorded.step)));
        // The check that found the step is the first of the new line, so one sample remains and
        // the drift is unknown again until enough checks follow.
        QCOMPARE(recorded.drift.line_samples.size(), size_t(1));
        QVERIFY(recorded.drift.report.missing.startsWith("not enough checks yet"));
        QCOMPARE(store.rows({{}, "box", later, {}}).front().step_us, stepped.step_us);
        // Over all the box's rows too, the line begins at the step, either way.
        const BoxDrift over_all = box_drift(store.rows({{}, "box", 0, {}}));
        QCOMPARE(over_all.line_samples.size(), size_t(1));
        QCOMPARE(over_all.last_step_us, std::optional<int64_t>(later));
        // The same box on another line is not this one's: its checks do not count.
        HistoryRow other = check_row("other", later + minute_us, 0, 2000);
        // Port and device are the same as the box's; the other identity alone keeps this check off
        // its line.
        QVERIFY(!record_check(store, other).step);
        HistoryRow write = check_row("box", later + 2 * minute_us, 0, 0);
        write.kind = history_kind::write;
        write.written = "2026-12-21 12:20:00 UTC, gps, 60 min";
        QVERIFY(store.append(write));
        const BoxDrift after_write = box_drift(store.rows({{}, "box", 0, {}}));
        // A write leaves no sample, where a step leaves one. The row still has the offset of 0
        // that check_row gave it, and that must not be counted as a check.
        QVERIFY(after_write.line_samples.empty());
        QCOMPARE(after_write.last_write_us, std::optional<int64_t>(write.utc_us));
    }

    void a_rows_outcome_follows_the_replies_data() {
        QTest::addColumn<int>("time_reply");
        QTest::addColumn<int>("param_reply");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason");
        // The columns hold plain ints, which Qt Test can store without the enum being registered
        // as a meta type; the test casts them back.
        const int good = int(ReplyKind::Good), none = int(ReplyKind::None),
                  broken = int(ReplyKind::Broken);
        QTest::newRow("both") << good << good << "answered"
                              << "";
        // When both queries fail, the reason names both, the time query first.
        QTest::newRow("silent") << none << none << "no reply"
                                << "no reply to the time query, no reply to the parameter query";
        QTest::newRow("garbled time") << broken << good << "broken reply"
                                      << "broken reply to the time query";
        QTest::newRow("no parameters") << good << none << "no reply"
                                       << "no reply to the parameter query";
    }
    void a_rows_outcome_follows_the_replies() {
        QFETCH(int, time_reply);
        QFETCH(int, param_reply);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        BoxSaid said;
        said.time_reply = ReplyKind(time_reply);
        said.param_reply = ReplyKind(param_reply);
        // A time is given only with a good time reply; five seconds past noon then shows as
        // 12:00:05, and in the other cases box_time must stay empty.
        if (said.time_reply == ReplyKind::Good)
            said.utc_us = noon_us + 5'000'000;
        // Nothing in the empty temporary directory gives a name for this device, so the row's
        // identity falls back to the device path. The default PcClockState is likewise recorded as
        // "unknown".
        HistoryRow row = exchange_row("sorvanectl", history_kind::read, "COM3", "/dev/nothing",
                                      PcClockState{}, dir->path());
        QCOMPARE(row.identity, QString("/dev/nothing"));
        QCOMPARE(row.pc_clock, QString("unknown"));
        note_box_said(row, said);
        QCOMPARE(row.outcome, outcome);
        QCOMPARE(row.reason, reason);
        QCOMPARE(row.box_time, QString(said.utc_us ? "12:00:05" : ""));
    }
};

// The guiless main runs the tests under a QCoreApplication, so they need no display. The moc file
// is included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(HistoryTest)
#include "test_history.moc"
