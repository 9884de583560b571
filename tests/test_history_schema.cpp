// The history file's layout: a new file is marked as ours, a first-version
// file is brought up to date with every row, and a database that is not ours
// is never touched.
#include "history/history_store.h"
#include "support/history_v1_file.h"
#include "timekeeping/box_drift.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opens history files in several states through HistoryStore and checks what the store leaves on
// disk. The tests work in a temporary directory made afresh by init, on files built by the store,
// by make_version1_file or with raw SQL from run_sql. The helpers look in over named connections
// of their own, so what they report comes from the file and not from the store's memory. Where a
// later step needs the store closed, it sits in an inner block. Hashes taken before and after an
// open show that a refused file was not altered.
constexpr int64_t minute_us = 60'000'000;
constexpr int64_t noon_us = 1'797'768'000'000'000; // 2026-12-20 12:00 UTC

// Gives the SHA-256 of the whole content. A file that cannot be opened gives an empty array, which
// is not the digest of an empty file.
QByteArray hash_of(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Runs statements on a file with a connection of its own; false on any error.
bool run_sql(const QString &path, const QStringList &statements) {
    // Turns false at the first failure, and the && below then skips the statements that remain.
    bool ok = true;
    {
        // The inner block destroys db and q before removeDatabase; Qt warns that the connection is
        // still in use when a handle to it outlives that call.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &statement : statements)
            ok = ok && q.exec(statement);
        db.close();
    }
    QSqlDatabase::removeDatabase("other");
    return ok;
}

QVariant pragma(const QString &path, const QString &name) {
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("PRAGMA " + name) && q.next())
                value = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("peek");
    return value;
}

HistoryRow check_row(const QString &identity, int64_t utc_us, int64_t offset_us) {
    HistoryRow row;
    row.utc_us = utc_us;
    row.program = "sorvanectl";
    row.port = "COM5";
    row.identity = identity;
    row.kind = history_kind::check;
    row.outcome = history_outcome::answered;
    row.offset_us = offset_us;
    row.uncertainty_us = 2000;
    return row;
}

} // namespace

class HistorySchemaTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString path() const { return dir->filePath("history.sqlite"); }

private slots:
    // Qt Test calls this before each test function and again for each data row. Assigning the
    // pointer deletes the previous directory with its files, so path() names a file that does not
    // exist yet.
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    void a_new_file_is_marked_ours_and_can_give_back_pages() {
        {
            HistoryStore store(path());
            QVERIFY2(store.is_open(), qPrintable(store.problem()));
        }
        // All four settings are kept in the database file, so a fresh connection sees what the
        // store set. SQLite cannot turn auto_vacuum on once tables exist without a VACUUM, so it
        // has to be right from the start.
        QCOMPARE(pragma(path(), "application_id").toInt(), 0x536F7276);
        QCOMPARE(pragma(path(), "user_version").toInt(), HistoryStore::schema_version);
        QCOMPARE(pragma(path(), "journal_mode").toString(), QString("wal"));
        QCOMPARE(pragma(path(), "auto_vacuum").toInt(), 2); // incremental
    }

    // A second version's file, as that version made it (without the index
    // of a box's rows by kind), is brought up to date with its rows, its
    // boxes and where their lines begin; a write after still begins a line.
    void a_second_version_file_is_brought_up_to_date() {
        const QString identity = "/dev/ttyUSB0";
        int64_t written_at = 0;
        {
            // Stores 31 rows: a write at noon, then 30 checks at minutes 1 to 30 with offsets of
            // 1001 to 1030 µs, which all lie on the line the write begins.
            HistoryStore store(path());
            HistoryRow write = check_row(identity, noon_us, 0);
            write.kind = history_kind::write;
            write.written = "2026-12-20 12:00:00 UTC, gps, 60 min";
            QVERIFY(store.append(write));
            written_at = write.utc_us;
            for (int i = 1; i <= 30; ++i) {
                HistoryRow row = check_row(identity, noon_us + i * minute_us, 1000 + i);
                QVERIFY(store.append(row));
            }
        }
        // Takes the file back to the second version's layout. The store above is closed by now,
        // and the next open finds user_version 2 and upgrades it.
        QVERIFY(run_sql(path(), {"DROP INDEX exchanges_by_box_kind", "PRAGMA user_version = 2"}));
        const auto has_index = [this] {
            bool found = false;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "index");
                db.setDatabaseName(path());
                QSqlQuery q(db);
                found =
                    db.open() &&
                    q.exec("SELECT 1 FROM sqlite_master WHERE name = 'exchanges_by_box_kind'") &&
                    q.next();
                db.close();
            }
            QSqlDatabase::removeDatabase("index");
            return found;
        };
        // Confirms that the drop took effect; otherwise the last has_index check could pass
        // without the upgrade having made anything.
        QVERIFY(!has_index());
        {
            // Opening does the upgrade. All 31 rows must be there, but the line has 30 samples,
            // because the write begins it and is not a check.
            HistoryStore store(path());
            QVERIFY2(store.is_open(), qPrintable(store.problem()));
            QCOMPARE(store.rows().size(), size_t(31));
            const std::optional<BoxDrift> line = current_line(store, identity);
            QVERIFY(line);
            QCOMPARE(line->line_samples.size(), size_t(30));
            QCOMPARE(line->last_write_us, std::optional<int64_t>(written_at));
            HistoryRow write = check_row(identity, noon_us + 40 * minute_us, 0);
            write.kind = history_kind::write;
            write.written = "2026-12-20 12:40:00 UTC, gps, 60 min";
            QVERIFY(store.append(write));
            QCOMPARE(store.line_start(identity)->last_write_us,
                     std::optional<int64_t>(write.utc_us));
        }
        QCOMPARE(pragma(path(), "user_version").toInt(), HistoryStore::schema_version);
        QVERIFY(has_index());
        // A further open finds 31 + 1 = 32 rows, so nothing was copied twice or lost.
        HistoryStore again(path());
        QCOMPARE(again.rows().size(), size_t(32));
    }

    // Each box is in the file once; a row names it by number.
    void a_box_is_kept_once_and_its_rows_find_it() {
        const QString identity = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0";
        {
            HistoryStore store(path());
            for (int i = 0; i < 3; ++i) {
                HistoryRow row = check_row(identity, noon_us + i, i);
                QVERIFY(store.append(row));
            }
            HistoryRow other = check_row("other", noon_us, 0);
            QVERIFY(store.append(other));
            const std::vector<HistoryRow> rows = store.rows({{}, identity, 0, {}});
            QCOMPARE(rows.size(), size_t(3));
            QCOMPARE(rows.back().identity, identity);
        }
        {
            // Looks at the tables behind the store: four rows gave two entries in boxes, and
            // asking exchanges for an identity column has to fail.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
            db.setDatabaseName(path());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT count(*) FROM boxes") && q.next());
            QCOMPARE(q.value(0).toInt(), 2);
            QVERIFY(!q.exec("SELECT identity FROM exchanges")); // not repeated in each row
        }
        QSqlDatabase::removeDatabase("count");
    }

    // A first-version file with a write and a step: every row comes through,
    // fields and order as they were, and the line begins where it did.
    void a_first_version_file_is_brought_up_to_date() {
        constexpr int rows = 3000;
        // Both fills the old file and says what to expect of it afterwards, so its result must
        // depend on i alone. Rows are a minute apart; where 3 divides i the row is usb-B's,
        // otherwise usb-A's, giving 1000 and 2000 rows.
        const auto make = [](qint64 i) {
            Version1Row r;
            r.utc_us = noon_us + i * minute_us;
            r.identity = i % 3 ? "usb-A" : "usb-B";
            r.offset_us = qint64(1000 + i);
            r.uncertainty_us = 2000;
            // 999 is divisible by 3, so this is usb-B's write. The empty QVariants mean no offset,
            // and the loop below expects an empty optional for them.
            if (i == 999) {
                r.kind = "write";
                r.program = "sorvane-setup";
                r.written = "2026-12-21 16:40:00 UTC, gps, 60 min";
                r.offset_us = r.uncertainty_us = QVariant();
            }
            // A write that never reached the box sets nothing.
            if (i == 1500) {
                // Also usb-B's and later than row 999, yet the line start must stay with row 999.
                r.kind = "write";
                r.outcome = "no reply";
                r.offset_us = r.uncertainty_us = QVariant();
            }
            if (i == 2001)
                r.step_us = 300'000;
            // Row 2500 keeps its offset of 3500 µs, so the upgrade has to carry an offset over
            // even where the outcome is no reply.
            if (i == 2500)
                r.outcome = "no reply";
            return r;
        };
        QVERIFY(make_version1_file(path(), rows, make));
        HistoryStore store(path());
        QVERIFY2(store.is_open(), qPrintable(store.problem()));
        QCOMPARE(pragma(path(), "user_version").toInt(), HistoryStore::schema_version);
        QCOMPARE(pragma(path(), "application_id").toInt(), 0x536F7276);
        const std::vector<HistoryRow> all = store.rows();
        QCOMPARE(all.size(), size_t(rows));
        // Rows come back oldest first, so the place in the vector equals i. For offset and step
        // the loop compares presence, not value.
        for (int i = 0; i < rows; ++i) {
            const Version1Row want = make(i);
            const HistoryRow &got = all[size_t(i)];
            QCOMPARE(got.utc_us, want.utc_us);
            QCOMPARE(got.identity, want.identity);
            QCOMPARE(got.kind, want.kind);
            QCOMPARE(got.outcome, want.outcome);
            QCOMPARE(got.offset_us.has_value(), !want.offset_us.isNull());
            QCOMPARE(got.step_us.has_value(), !want.step_us.isNull());
            QCOMPARE(got.count, int64_t(1));
            QCOMPARE(got.device, QString("/dev/ttyUSB0"));
        }
        // make sets neither made_by nor confirmed, so both are filled in for the old write; the
        // plain check before it gets no made_by.
        QCOMPARE(all[999].made_by, history_made_by::window);
        QCOMPARE(all[999].confirmed, std::optional<bool>(true));
        QVERIFY(all[998].made_by.isEmpty());
        // usb-B's last write is row 999, not the unanswered one at 1500, and its last step is row
        // 2001. usb-A has neither, so its line begins at 0.
        const std::optional<LineStart> b = store.line_start("usb-B");
        QVERIFY(b);
        QCOMPARE(b->last_write_us, std::optional<int64_t>(make(999).utc_us));
        QCOMPARE(b->last_step_us, std::optional<int64_t>(make(2001).utc_us));
        QCOMPARE(store.line_start("usb-A")->from_us(), int64_t(0));
        // New rows go in after the old ones, with ids that follow theirs.
        HistoryRow row = check_row("usb-A", noon_us + rows * minute_us, 1);
        // append puts the new id into the row it is given: after 3000 old rows, 3001.
        QVERIFY(store.append(row));
        QCOMPARE(row.id, int64_t(rows + 1));
        // The upgraded file keeps where each line begins, and can be folded.
        HistoryRow write = check_row("usb-A", noon_us + (rows + 1) * minute_us, 0);
        write.kind = history_kind::write;
        write.written = "2026-12-22 14:01:00 UTC, gps, 60 min";
        write.offset_us.reset();
        QVERIFY(store.append(write));
        HistoryRow step = check_row("usb-B", noon_us + (rows + 2) * minute_us, 300'000);
        step.step_us = 300'000;
        QVERIFY(store.append(step));
        QCOMPARE(store.line_start("usb-A")->last_write_us, std::optional<int64_t>(write.utc_us));
        QCOMPARE(store.line_start("usb-B")->last_step_us, std::optional<int64_t>(step.utc_us));
        history_upkeep::Done done;
        // The rows span little more than two days, so a now of 200 days past noon puts them far
        // enough back for one call to fold at least an hour.
        QVERIFY2(store.upkeep(noon_us + 200 * 24 * 60 * minute_us, &done),
                 qPrintable(store.problem()));
        QVERIFY(done.hours > 0);
    }

    // Another program's database, or a link to one: refused, said so, and
    // left byte for byte as it was (no table, no journal change).
    void a_database_that_is_not_ours_is_left_as_it_was_data() {
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<bool>("through_link");
        QTest::addColumn<QString>("said");
        const QStringList other{"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)",
                                "INSERT INTO notes (text) VALUES ('keep me')"};
        QTest::newRow("another program's tables")
            << other << false << "another program's SQLite database (notes)";
        QTest::newRow("through a link") << other << true << "another program's SQLite database";
        QTest::newRow("another program's mark")
            << QStringList{"PRAGMA application_id = 42", other[0]} << false << "application id 42";
        // Neither the table's name nor a user_version of 1 is enough: with other columns the file
        // is not taken for a first version.
        QTest::newRow("our table's name, another layout")
            << QStringList{"CREATE TABLE exchanges (id INTEGER PRIMARY KEY, price REAL)",
                           "PRAGMA user_version = 1"}
            << false << "another program's SQLite database (exchanges)";
        // Here the columns are the first version's, but user_version is still SQLite's default of
        // 0, so the layout alone is not enough either.
        QTest::newRow("a first version's table, unversioned")
            << QStringList{version1_exchanges_table,
                           "INSERT INTO exchanges (utc_us, kind, outcome) VALUES (1, 'a', 'b')"}
            << false << "another program's SQLite database (exchanges)";
        QTest::newRow("a first version's table beside others")
            << QStringList{"CREATE TABLE exchanges (id INTEGER PRIMARY KEY, utc_us INTEGER)",
                           other[0], "PRAGMA user_version = 1"}
            << false << "another program's SQLite database (exchanges, notes)";
    }
    void a_database_that_is_not_ours_is_left_as_it_was() {
        QFETCH(QStringList, sql);
        QFETCH(bool, through_link);
        QFETCH(QString, said);
        const QString real = dir->filePath("other.db");
        QVERIFY(run_sql(real, sql));
        // Taken before a store sees the file. The hash catches a changed byte, the list a new file
        // beside it, such as a journal.
        const QByteArray before = hash_of(real);
        const QStringList files_before = QDir(dir->path()).entryList(QDir::Files);
        QString given = real;
        if (through_link) {
            given = path();
            QVERIFY(QFile::link(real, given));
        }
        // The second round shows that a first refusal leaves nothing behind that would let the
        // file pass the next time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            HistoryStore store(given);
            QVERIFY(!store.is_open());
            QVERIFY2(store.problem().contains(said), qPrintable(store.problem()));
            QVERIFY2(store.problem().contains("left as it is"), qPrintable(store.problem()));
            HistoryRow row = check_row("box", noon_us, 0);
            QVERIFY(!store.append(row));
            QVERIFY(store.moved_aside().isEmpty());
        }
        QCOMPARE(hash_of(real), before);
        // QDir::Files also lists a link to a file, so the link case counts 2 entries where there
        // was 1.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(),
                 files_before.size() + (through_link ? 1 : 0));
        // Read last, since it opens the file itself. delete is SQLite's default journal mode,
        // while a switch to WAL would have stayed in the file.
        QCOMPARE(pragma(real, "journal_mode").toString(), QString("delete"));
    }

    // A column gone from the table is named, never taken for an empty history.
    void a_missing_column_is_named_data() {
        QTest::addColumn<bool>("first_version");
        QTest::newRow("this version") << false;
        QTest::newRow("first version") << true;
    }
    void a_missing_column_is_named() {
        QFETCH(bool, first_version);
        if (first_version) {
            QVERIFY(make_version1_file(path(), 10, [](qint64 i) {
                Version1Row r;
                r.utc_us = noon_us + i;
                r.identity = "box";
                return r;
            }));
        } else {
            HistoryStore store(path());
            HistoryRow row = check_row("box", noon_us, 0);
            QVERIFY(store.append(row));
        }
        // The version mark stays as it was, so the file still claims a full layout and the store
        // has to look at the columns to notice.
        QVERIFY(run_sql(path(), {"ALTER TABLE exchanges DROP COLUMN box_mode"}));
        const QByteArray before = hash_of(path());
        HistoryStore store(path());
        QVERIFY(!store.is_open());
        QVERIFY2(store.problem().contains("its table exchanges has no column box_mode"),
                 qPrintable(store.problem()));
        // An empty result looks the same as a history without rows; is_open() and problem() tell
        // the two apart.
        QVERIFY(store.rows().empty());
        // Holds for the first-version file too: the gap is found before the upgrade has changed
        // the file.
        QCOMPARE(hash_of(path()), before);
    }

    // The History window's question: a page of one box's rows in a span,
    // and how many there are.
    void one_box_in_a_span_comes_a_page_at_a_time() {
        HistoryStore store(path());
        // Odd minutes go to a and even ones to b, and the offset equals i, so an offset identifies
        // its row.
        for (int i = 0; i < 100; ++i) {
            HistoryRow row = check_row(i % 2 ? "a" : "b", noon_us + i * minute_us, i);
            QVERIFY(store.append(row));
        }
        const int64_t from = noon_us + 10 * minute_us, to = noon_us + 90 * minute_us;
        // Between minutes 10 and 90, a has the odd ones from 11 to 89, which makes 40.
        QCOMPARE(store.count(box_span("a", from, to)), std::optional<int64_t>(40));
        // Skips 30 of the 40 and takes at most 20, so 10 are left. Counted from the oldest, the
        // first is 11 + 2 × 30 = 71.
        const std::vector<HistoryRow> page = store.rows(box_span("a", from, to, 30, 20));
        QCOMPARE(page.size(), size_t(10));
        QCOMPARE(page.front().offset_us, std::optional<int64_t>(71));
        QCOMPARE(page.back().offset_us, std::optional<int64_t>(89));
        QCOMPARE(store.rows(box_span("a", from, to, 0, 5)).front().offset_us,
                 std::optional<int64_t>(11));
        // An unknown box gives a count of 0, not the empty optional.
        QCOMPARE(store.count(box_span("nobody", from, to)), std::optional<int64_t>(0));
    }
};

QTEST_GUILESS_MAIN(HistorySchemaTest)
#include "test_history_schema.moc"
