#include "history_store.h"

#include "clock/utc_clock.h"
#include "history_access.h"
#include "history_coalesce.h"
#include "history_place.h"
#include "history_schema.h"
#include "language/text_context.h"
#include "language/translations.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QVariant>
#include <atomic>
#include <map>
#include <unistd.h>

static_assert(HistoryStore::schema_version == history_schema::version);
static_assert(HistoryStore::busy_timeout_ms == history_upkeep::busy_timeout_ms);

namespace {

// Qt keeps connections in a process-wide table by name, so two stores with the same name would get
// in each other's way. The counter is atomic because stores may be made in different threads.
QString next_connection_name() {
    static std::atomic<int> count{0};
    return QStringLiteral("sorvane-history-%1").arg(++count);
}

// An empty optional becomes a null QVariant, which is stored as NULL. Reading turns NULL back into
// an empty optional, so a measured 0 and no value stay apart.
template <typename T> QVariant optional_value(const std::optional<T> &value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

QString text_value(const QVariant &value) {
    return value.isNull() ? QString() : value.toString();
}

std::optional<int64_t> optional_int64(const QVariant &value) {
    return value.isNull() ? std::nullopt : std::optional<int64_t>(value.toLongLong());
}

HistoryRow row_from(const QSqlQuery &q) {
    HistoryRow row;
    int i = 0;
    row.id = q.value(i++).toLongLong();
    row.utc_us = q.value(i++).toLongLong();
    for (QString *text : {&row.program, &row.user, &row.port, &row.device, &row.identity, &row.kind,
                          &row.outcome, &row.reason, &row.box_date, &row.box_time, &row.box_mode})
        *text = text_value(q.value(i++));
    if (const QVariant interval = q.value(i++); !interval.isNull())
        row.box_interval = interval.toInt();
    row.written = text_value(q.value(i++));
    if (const QVariant confirmed = q.value(i++); !confirmed.isNull())
        row.confirmed = confirmed.toInt() != 0;
    for (std::optional<int64_t> *figure : {&row.offset_us, &row.uncertainty_us, &row.step_us})
        *figure = optional_int64(q.value(i++));
    row.pc_clock = text_value(q.value(i++));
    row.pc_max_error_us = optional_int64(q.value(i++));
    row.made_by = text_value(q.value(i++));
    row.offset_before_us = optional_int64(q.value(i++));
    row.offset_after_us = optional_int64(q.value(i++));
    row.count = q.value(i++).toLongLong();
    for (std::optional<int64_t> *figure :
         {&row.last_utc_us, &row.offset_min_us, &row.offset_max_us, &row.failures})
        *figure = optional_int64(q.value(i++));
    return row;
}

std::vector<QVariant> written_values(const HistoryRow &row, int64_t box) {
    return {box > 0 ? QVariant::fromValue(box) : QVariant(),
            QVariant::fromValue(row.utc_us),
            row.program,
            row.user,
            row.port,
            row.device,
            row.kind,
            row.outcome,
            row.reason,
            row.box_date,
            row.box_time,
            row.box_mode,
            optional_value(row.box_interval),
            row.written,
            optional_value(row.confirmed),
            optional_value(row.offset_us),
            optional_value(row.uncertainty_us),
            optional_value(row.step_us),
            row.pc_clock,
            optional_value(row.pc_max_error_us),
            row.made_by.isEmpty() ? QVariant() : QVariant(row.made_by),
            optional_value(row.offset_before_us),
            optional_value(row.offset_after_us),
            QVariant::fromValue(std::max<int64_t>(row.count, 1)),
            optional_value(row.last_utc_us),
            optional_value(row.offset_min_us),
            optional_value(row.offset_max_us),
            optional_value(row.failures)};
}

// The WHERE clause of a filter and its values, in order.
QString where_of(const HistoryFilter &filter, QVariantList &values) {
    QString sql = QStringLiteral(" WHERE e.utc_us >= ?");
    values << QVariant::fromValue(filter.since_us);
    if (filter.until_us) {
        sql += QStringLiteral(" AND e.utc_us < ?");
        values << QVariant::fromValue(*filter.until_us);
    }
    if (!filter.port.isEmpty() && !filter.port_device.isEmpty()) {
        sql += QStringLiteral(" AND (e.port = ? COLLATE NOCASE OR e.port = ?)");
        values << filter.port << filter.port_device;
    } else if (!filter.port.isEmpty()) {
        sql += QStringLiteral(" AND e.port = ? COLLATE NOCASE");
        values << filter.port;
    }
    if (!filter.identity.isEmpty()) {
        sql += QStringLiteral(" AND e.box = (SELECT id FROM boxes WHERE identity = ?)");
        values << filter.identity;
    }
    if (!filter.kind.isEmpty()) {
        sql += QStringLiteral(" AND e.kind = ?");
        values << filter.kind;
    }
    if (filter.line_rows_only)
        sql += QStringLiteral(
            " AND ((e.kind = 'write' AND e.written <> '') OR (e.kind = 'check' AND e.outcome = "
            "'answered' AND e.offset_us IS NOT NULL AND e.uncertainty_us IS NOT NULL))");
    return sql;
}

bool is_busy(const QSqlError &error) {
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6");
}

// Another process may be making the same new file at this moment, and
// SQLite answers a change of journal mode that meets it with "busy" at once:
// tried again until the busy time-out has passed.
bool set_wal(QSqlQuery &q) {
    QDeadlineTimer deadline(HistoryStore::busy_timeout_ms);
    for (;;) {
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return true; // a file that cannot take WAL keeps its own journal
        if (!is_busy(q.lastError()) || deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

// The reason SQLite gives, in words that say what it means for the rows.
QString reason_of(const QSqlError &error) {
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("11"))
        //: %1 is SQLite's own words (database disk image is malformed)
        return HistoryText::tr("the file is damaged (%1); "
                               "'sorvanectl history --check' says where")
            .arg(error.databaseText());
    return error.text();
}

// What the store could not do, a whole sentence each: %1 the file, %2 why.
QString not_opened() {
    //: %1 is the history file's path, %2 why it could not be opened
    return HistoryText::tr("history %1 not opened: %2");
}
QString not_read() {
    //: %1 is the history file's path, %2 why its rows could not be read
    return HistoryText::tr("history %1 not read: %2");
}
QString not_read_whole() {
    //: %1 is the history file's path, %2 why a read stopped before the last row
    return HistoryText::tr("history %1 not read whole: %2");
}
QString not_written() {
    //: %1 is the history file's path, %2 why nothing went into it
    return HistoryText::tr("history %1 not written: %2");
}
QString not_used() {
    //: %1 is the history file's path, %2 why it is no history this program can use
    return HistoryText::tr("history %1 not used: %2");
}
QString not_prepared() {
    //: %1 is the history file's path, %2 why its tables could not be made or brought up to date
    return HistoryText::tr("history %1 not prepared: %2");
}

// A damaged file or another program's that is not moved aside nor altered.
QString left_as_it_is(const QString &why) {
    //: %1 is why the history file could not be used; the file is not touched
    return HistoryText::tr("%1, left as it is").arg(why);
}

} // namespace

HistoryFilter box_span(const QString &identity, int64_t from_us, int64_t to_us, int64_t offset,
                       int64_t limit) {
    HistoryFilter filter;
    filter.identity = identity;
    filter.since_us = from_us;
    filter.until_us = to_us;
    filter.offset = offset;
    filter.limit = limit;
    return filter;
}

HistoryStore::HistoryStore(const QString &path, Access access, OnDamage on_damage)
    : path_(path), connection_(next_connection_name()) {
    if (path_.isEmpty()) {
        // No place for a history: it is off, and the problem says why.
        const QString why = default_history_place().problem;
        problem_ = why.isEmpty()
                       ? HistoryText::tr("history off: %1").arg(HistoryText::tr("no file named"))
                       : why;
        return;
    }
    if (access == Access::ReadOnly) {
        open_ = read_only_ = QFileInfo(path_).isFile()
                                 ? open_read_only()
                                 : fail(not_read(), HistoryText::tr("no such file"));
        return;
    }
    if (QFileInfo(path_).isFile() && !writable_here()) {
        // A history on read-only media or of another user can still be
        // read; nothing goes into it.
        open_ = read_only_ = open_read_only();
        if (open_)
            fail(not_written(), HistoryText::tr("it is read-only here"));
        return;
    }
    open_ = open_database(OpenMode::Writable) && prepare_schema(false);
    if (!open_ && on_damage == OnDamage::LeaveAsIs) {
        if (not_a_database_ || damaged_)
            problem_ = left_as_it_is(problem_);
        else
            open_ = open_for_reading_on_full_disk();
        return;
    }
    if (!open_ && (not_a_database_ || damaged_) && moved_aside_.isEmpty()) {
        // Moved aside, never deleted: the old rows may still be rescued.
        moved_aside_why_ =
            not_a_database_ ? QStringLiteral("not a database") : QStringLiteral("damaged");
        move_aside();
        not_a_database_ = damaged_ = false;
        open_ = open_database(OpenMode::Writable) && prepare_schema(false);
    }
}

HistoryStore::~HistoryStore() {
    {
        // The inner block ends db before removeDatabase(), which must find no object still holding
        // the connection. The false keeps database() from opening a closed connection just to
        // close it.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QString HistoryStore::moved_aside_text() const {
    if (moved_aside_.isEmpty())
        return QString();
    //: %1 is the history file's path, %2 where the damaged file now is
    const QString damaged = HistoryText::tr("history %1 was damaged: moved to %2, a new one begun");
    //: %1 is the history file's path, %2 where the file now is
    const QString foreign =
        HistoryText::tr("history %1 was not a database: moved to %2, a new one begun");
    return (moved_aside_why_ == QLatin1String("damaged") ? damaged : foreign)
        .arg(path_, moved_aside_);
}

bool HistoryStore::fail(const QString &sentence, const QString &why) {
    problem_ = sentence.arg(path_, why);
    return false;
}

// Whether this process may write the file and its folder (for the journal).
bool HistoryStore::writable_here() const {
    return history_writable_here(path_);
}

bool HistoryStore::open_database(OpenMode mode) {
    QSqlDatabase::removeDatabase(connection_);
    const QFileInfo info(path_);
    if (mode == OpenMode::Writable && !QDir().mkpath(info.absolutePath()))
        return fail(not_opened(),
                    HistoryText::tr("cannot make the folder %1").arg(info.absolutePath()));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid())
        return fail(not_opened(), HistoryText::tr("Qt's SQLite driver is missing"));
    if (mode != OpenMode::Writable) {
        QUrl url = QUrl::fromLocalFile(path_);
        url.setQuery(mode == OpenMode::Immutable ? QStringLiteral("immutable=1")
                                                 : QStringLiteral("mode=ro"));
        db.setDatabaseName(url.toString());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;"
                                            "QSQLITE_BUSY_TIMEOUT=%1")
                                 .arg(busy_timeout_ms));
    } else {
        db.setDatabaseName(path_);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busy_timeout_ms));
    }
    if (!db.open())
        return fail(not_opened(), db.lastError().text());
    return true;
}

// A reader that could not open the file for writing may still read it: on a
// full disk SQLite cannot make the index of the WAL, and a read needs no
// free space. Read-only, and a full disk is named as the reason.
bool HistoryStore::open_for_reading_on_full_disk() {
    if (!QFileInfo(path_).isFile() || !history_disk_full(path_))
        return false;
    const QString why = problem_;
    problem_.clear();
    read_only_ = open_read_only();
    if (!read_only_)
        return fail(
            not_read(),
            //: %1 is what SQLite or the file system said
            HistoryText::tr("the disk is full (%1)").arg(history_problem_reason(why, path_)));
    fail(not_written(), HistoryText::tr("the disk is full"));
    return true;
}

// A history that may not be written is read as it stands, its WAL
// included. Where SQLite cannot use the WAL in place (its index file is
// missing and cannot be made in a read-only folder), the file and its WAL
// are read from a copy, so no row in the WAL is left out.
bool HistoryStore::open_read_only() {
    if (open_database(OpenMode::ReadOnly) && prepare_schema(true))
        return true;
    const QFileInfo wal(path_ + QStringLiteral("-wal"));
    if (not_a_database_)
        return false;
    // Without rows in a WAL, immutable needs no journal at all and misses nothing.
    if (!wal.isFile() || wal.size() == 0)
        return open_database(OpenMode::Immutable) && prepare_schema(true);
    const QString why = problem_;
    wal_copy_ = std::make_unique<QTemporaryDir>();
    const QString copy = wal_copy_->filePath(QStringLiteral("history.sqlite"));
    if (!wal_copy_->isValid() || !QFile::copy(path_, copy) ||
        !QFile::copy(wal.filePath(), copy + QStringLiteral("-wal")))
        return fail(
            not_read(),
            //: The WAL is SQLite's write-ahead log beside the file; %1 is why
            HistoryText::tr("its WAL cannot be read here, nor copied to read it (%1)").arg(why));
    const QString real_path = path_;
    path_ = copy;
    const bool opened = open_database(OpenMode::ReadOnly) && prepare_schema(true);
    path_ = real_path;
    if (!opened)
        problem_.replace(copy, real_path);
    return opened;
}

bool HistoryStore::prepare_schema(bool read_only) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    bool ok = false;
    QString error;
    // Read as one snapshot: another process may be making the tables and
    // their mark at this moment.
    QSqlQuery(db).exec(QStringLiteral("BEGIN"));
    const history_schema::FileState state = history_schema::inspect(db, ok, error);
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    if (!ok) {
        const QString code = error.section(u'\t', 0, 0);
        not_a_database_ = code == QLatin1String("26");
        damaged_ = code == QLatin1String("11");
        QString why = error.section(u'\t', 1);
        if (not_a_database_)
            why = HistoryText::tr("not a database");
        else if (damaged_)
            //: %1 is SQLite's own words (database disk image is malformed)
            why = HistoryText::tr("the file is damaged (%1)").arg(why);
        return fail(not_opened(), why);
    }
    using Kind = history_schema::FileState::Kind;
    switch (state.kind) {
    case Kind::Foreign:
        return fail(not_used(), left_as_it_is(state.why));
    case Kind::Broken:
        return fail(not_used(), state.why);
    case Kind::Newer:
        return fail(not_used(),
                    HistoryText::tr("written by a newer version (schema %1)").arg(state.version));
    case Kind::Current:
        break;
    case Kind::Empty:
    case Kind::Older:
        if (read_only && state.kind == Kind::Empty)
            return fail(not_read(), HistoryText::tr("it is empty, and read-only"));
        if (read_only)
            //: The file is a history of an older version of this program
            return fail(not_read(), HistoryText::tr("an older version's, read-only"));
        return build_schema();
    }
    QSqlQuery q(db);
    if (!read_only && !set_wal(q))
        return fail(not_prepared(), q.lastError().text());
    return true;
}

// Makes the tables, or brings an older version's up to date, in one
// transaction that holds the write lock from its start: of several programs
// that find the file empty at once, one builds and the others find it built.
bool HistoryStore::build_schema() {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QSqlQuery q(db);
    // Only once the file is known to be ours (or new) is anything set.
    q.exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    if (!set_wal(q) || !q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(not_prepared(), q.lastError().text());
    bool ok = false;
    QString why;
    const history_schema::FileState state = history_schema::inspect(db, ok, why);
    using Kind = history_schema::FileState::Kind;
    if (ok && state.kind == Kind::Current)
        return q.exec(QStringLiteral("COMMIT")) || fail(not_prepared(), q.lastError().text());
    const bool built = ok && (state.kind == Kind::Empty || state.kind == Kind::Older) &&
                       history_schema::build(db, state.version, why);
    if (built && q.exec(QStringLiteral("COMMIT")))
        return true;
    if (built)
        why = q.lastError().text();
    else if (ok && state.kind != Kind::Empty && state.kind != Kind::Older)
        why = state.why.isEmpty() ? HistoryText::tr("changed by another program meanwhile")
                                  : state.why;
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return fail(not_prepared(), why.section(u'\t', -1));
}

void HistoryStore::move_aside() {
    // The connection must let go of the file before the rename, or it would stay tied to the moved
    // one.
    QSqlDatabase::removeDatabase(connection_);
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path_ + QStringLiteral(".broken-") + stamp;
    // A second move within the same second gets the ending -2, then -3. QFile::rename() does not
    // overwrite, so a taken name would make the move fail.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path_ + QStringLiteral(".broken-%1-%2").arg(stamp).arg(n);
    // moved_aside_ stays empty and problem_ stands, so a failed move is not told as done.
    if (!QFile::rename(path_, target))
        return;
    moved_aside_ = target;
    // A journal left beside it belongs to the old file.
    for (const char *suffix : {"-wal", "-shm"})
        QFile::rename(path_ + QLatin1String(suffix), target + QLatin1String(suffix));
    // The problem belonged to the old file; the next attempt sets its own if it fails.
    problem_.clear();
}

// The box's number in the boxes table; made when asked to and not there.
std::optional<int64_t> HistoryStore::box_id(const QString &identity, QString &why) {
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO boxes (identity) VALUES (?)"));
    q.addBindValue(identity);
    if (q.exec()) {
        q.prepare(QStringLiteral("SELECT id FROM boxes WHERE identity = ?"));
        q.addBindValue(identity);
        if (q.exec() && q.next())
            return q.value(0).toLongLong();
    }
    why = q.lastError().isValid() ? q.lastError().text() : HistoryText::tr("the box has no number");
    return std::nullopt;
}

bool HistoryStore::append(HistoryRow &row) {
    std::vector<HistoryRow> one{row};
    if (!append_all(one))
        return false;
    row.id = one.front().id;
    return true;
}

// All in one transaction that takes the write lock from its start (waiting
// for another writer within the busy time-out): every row goes in, or none.
bool HistoryStore::append_all(std::vector<HistoryRow> &rows) {
    if (!open_ || read_only_)
        return false;
    bound_waits();
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(not_written(), q.lastError().text());
    std::map<QString, int64_t> new_boxes;
    const auto abandon = [&](const QString &why) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return fail(not_written(), why);
    };
    const QStringList columns = history_schema::written_columns;
    if (!q.prepare(QStringLiteral("INSERT INTO exchanges (%1) VALUES (%2)")
                       .arg(columns.join(QStringLiteral(", ")),
                            QStringList(columns.size(), QStringLiteral("?")).join(u','))))
        return abandon(q.lastError().text());
    std::vector<HistoryRow> written = rows;
    for (HistoryRow &row : written) {
        row.reason = english_text(row.reason); // the file is read in every language
        QString why;
        // A row with no box (a port that named no device) has none to number.
        std::optional<int64_t> box = 0;
        if (!row.identity.isEmpty()) {
            const auto known = box_ids_.find(row.identity);
            box = known != box_ids_.end() ? known->second : box_id(row.identity, why);
            if (box && known == box_ids_.end())
                new_boxes[row.identity] = *box;
        }
        if (!box)
            return abandon(why);
        bool joined = false;
        if (row.joins_a_run && row.kind == history_kind::read && *box > 0 &&
            !history_coalesce::join_last(db, *box, row, joined, why))
            return abandon(why);
        if (joined)
            continue;
        for (const QVariant &value : written_values(row, *box))
            q.addBindValue(value);
        if (!q.exec())
            return abandon(q.lastError().text());
        row.id = q.lastInsertId().toLongLong();
    }
    if (!q.exec(QStringLiteral("COMMIT")))
        return abandon(q.lastError().text());
    // Numbers of boxes are kept only once they are in the file for good.
    box_ids_.merge(new_boxes);
    rows = std::move(written);
    problem_.clear();
    if (upkeep_with_writes_)
        upkeep(system_utc_usecs());
    return true;
}

// A small run of the upkeep: a failure (another writer holding the file,
// say) leaves it for the next write and is no problem of this one.
bool HistoryStore::upkeep(int64_t now_us, history_upkeep::Done *done) {
    if (!open_ || read_only_)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_);
    history_upkeep::Done ran;
    QString why;
    history_upkeep::Batch batch = upkeep_batch_;
    if (!wait_deadline_.isForever())
        batch.until = std::min(batch.until, wait_deadline_);
    const bool ok = history_upkeep::run(db, now_us, batch, raw_days_given_, ran, why);
    if (done)
        *done = ran;
    return ok;
}

std::optional<int> HistoryStore::raw_days() {
    if (!open_)
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QString why;
    const std::optional<int> days = history_upkeep::raw_days(db, why);
    if (!days)
        fail(not_read(), why);
    return days;
}

bool HistoryStore::set_raw_days(int days) {
    if (!open_ || read_only_)
        return false;
    bound_waits();
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QString why;
    return history_upkeep::set_raw_days(db, days, why) || fail(not_written(), why);
}

void HistoryStore::use_raw_days(int days) {
    raw_days_given_ = days;
}

void HistoryStore::bound_waits() {
    if (wait_deadline_.isForever() || !open_)
        return;
    QSqlQuery(QSqlDatabase::database(connection_))
        .exec(QStringLiteral("PRAGMA busy_timeout = %1")
                  .arg(history_upkeep::wait_ms(wait_deadline_)));
}

bool HistoryStore::mark_step(int64_t id, int64_t step_us) {
    if (!open_ || read_only_)
        return false;
    bound_waits();
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("UPDATE exchanges SET step_us = ? WHERE id = ?"));
    q.addBindValue(QVariant::fromValue(step_us));
    q.addBindValue(QVariant::fromValue(id));
    if (!q.exec())
        return fail(not_written(), q.lastError().text());
    return true;
}

bool HistoryStore::each_row(const HistoryFilter &filter,
                            const std::function<bool(const HistoryRow &)> &each) {
    if (!open_)
        return false;
    bound_waits();
    QVariantList values;
    QString sql = QStringLiteral("SELECT %1 FROM exchanges e LEFT JOIN boxes b ON b.id = e.box")
                      .arg(QLatin1String(history_schema::row_select)) +
                  where_of(filter, values);
    sql += filter.newest_first ? QStringLiteral(" ORDER BY e.utc_us DESC, e.id DESC")
                               : QStringLiteral(" ORDER BY e.utc_us, e.id");
    if (filter.limit >= 0 || filter.offset > 0)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(filter.limit).arg(filter.offset);
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant &value : values)
        q.addBindValue(value);
    if (!q.exec())
        return fail(not_read(), reason_of(q.lastError()));
    while (q.next()) {
        ++rows_fetched_;
        if (!each(row_from(q)))
            return true;
    }
    // The loop ends at the last row or at a row that could not be read.
    if (q.lastError().isValid())
        return fail(not_read_whole(), reason_of(q.lastError()));
    return true;
}

std::vector<HistoryRow> HistoryStore::rows(const HistoryFilter &filter) {
    std::vector<HistoryRow> found;
    if (!each_row(filter, [&found](const HistoryRow &row) {
            found.push_back(row);
            return true;
        }))
        found.clear();
    return found;
}

std::optional<int64_t> HistoryStore::count(const HistoryFilter &filter) {
    if (!open_)
        return std::nullopt;
    bound_waits();
    QVariantList values;
    const QString sql =
        QStringLiteral("SELECT count(*) FROM exchanges e") + where_of(filter, values);
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(sql);
    for (const QVariant &value : values)
        q.addBindValue(value);
    if (!q.exec() || !q.next()) {
        fail(not_read(), reason_of(q.lastError()));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

std::optional<LineStart> HistoryStore::line_start(const QString &identity) {
    if (!open_)
        return std::nullopt;
    bound_waits();
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("SELECT last_write_us, last_step_us FROM boxes WHERE identity = ?"));
    q.addBindValue(identity);
    if (!q.exec()) {
        fail(not_read(), reason_of(q.lastError()));
        return std::nullopt;
    }
    LineStart start;
    if (q.next()) {
        start.last_write_us = optional_int64(q.value(0));
        start.last_step_us = optional_int64(q.value(1));
    } else if (q.lastError().isValid()) {
        fail(not_read(), reason_of(q.lastError()));
        return std::nullopt;
    }
    return start;
}

bool HistoryStore::in_one_snapshot(const std::function<bool()> &read) {
    if (!open_)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_);
    const bool began = QSqlQuery(db).exec(QStringLiteral("BEGIN"));
    const bool done = read();
    if (began)
        QSqlQuery(db).exec(QStringLiteral("COMMIT"));
    return done;
}

QStringList HistoryStore::integrity_problems() {
    // A damaged file left as it is is still open to SQLite's own check.
    if (!open_ && !damaged())
        return {problem_};
    if (!open_ && !QSqlDatabase::database(connection_, false).isOpen())
        return {problem_};
    QSqlQuery q(QSqlDatabase::database(connection_));
    QStringList found;
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
        return {reason_of(q.lastError())};
    while (q.next())
        if (const QString line = q.value(0).toString(); line != QLatin1String("ok"))
            found << line;
    if (q.lastError().isValid())
        found << reason_of(q.lastError());
    return found;
}
