#include "history_store.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QVariant>
#include <atomic>
#include <unistd.h>

namespace {

const char *const columns =
    "utc_us, program, user, port, device, identity, kind, outcome, reason, box_date, box_time, "
    "box_mode, box_interval, written, confirmed, offset_us, uncertainty_us, step_us, pc_clock, "
    "pc_max_error_us";

// Each step brings the schema from its index to the next version. A new
// version adds a step here; old files are brought up to it when opened.
const char *const upgrade_steps[][3] = {
    {"CREATE TABLE exchanges (id INTEGER PRIMARY KEY, utc_us INTEGER NOT NULL, program TEXT, "
     "user TEXT, port TEXT, device TEXT, identity TEXT, kind TEXT NOT NULL, outcome TEXT NOT "
     "NULL, reason TEXT, box_date TEXT, box_time TEXT, box_mode TEXT, box_interval INTEGER, "
     "written TEXT, confirmed INTEGER, offset_us INTEGER, uncertainty_us INTEGER, step_us "
     "INTEGER, pc_clock TEXT, pc_max_error_us INTEGER)",
     "CREATE INDEX exchanges_by_box ON exchanges (identity, utc_us)",
     "CREATE INDEX exchanges_by_time ON exchanges (utc_us)"},
};

QString next_connection_name() {
    static std::atomic<int> count{0};
    return QStringLiteral("sorvane-history-%1").arg(++count);
}

// SQLite's codes for a file that is not a database, or a damaged one.
bool is_not_a_database(const QSqlError &error) {
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("26") || code == QLatin1String("11");
}

bool is_busy(const QSqlError &error) {
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6");
}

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
    row.offset_us = optional_int64(q.value(i++));
    row.uncertainty_us = optional_int64(q.value(i++));
    row.step_us = optional_int64(q.value(i++));
    row.pc_clock = text_value(q.value(i++));
    row.pc_max_error_us = optional_int64(q.value(i++));
    return row;
}

} // namespace

QString default_history_path() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/sorvane-setup/history.sqlite");
}

HistoryStore::HistoryStore(const QString &path) : path_(path), connection_(next_connection_name()) {
    // A history on read-only media or of another user can still be read;
    // nothing goes into it. Opened for writing, it would seem fine until the
    // first row.
    if (!QFileInfo(path_).isFile() || writable_here()) {
        open_ = open_database() && prepare_schema();
    } else {
        // Read-only, the rows still in its WAL journal included; where even
        // that cannot be opened, immutable, which needs no journal at all.
        open_ = (open_database(ReadOnly) && prepare_schema(true)) ||
                (open_database(Immutable) && prepare_schema(true));
        read_only_ = open_;
        if (open_)
            problem_ = QStringLiteral("history %1 not written: it is read-only here").arg(path_);
    }
    if (!open_ && !problem_.isEmpty() && moved_aside_.isEmpty() &&
        problem_.contains(QLatin1String("not a database"))) {
        // Moved aside, never deleted: the old rows may still be rescued.
        move_aside();
        open_ = open_database() && prepare_schema();
    }
}

HistoryStore::~HistoryStore() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool HistoryStore::fail(const QString &what, const QString &why) {
    problem_ = QStringLiteral("history %1 %2: %3").arg(path_, what, why);
    return false;
}

// Whether this process may write the file and its folder (for the journal).
bool HistoryStore::writable_here() const {
    const QByteArray file = QFile::encodeName(path_);
    const QByteArray folder = QFile::encodeName(QFileInfo(path_).absolutePath());
    return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

bool HistoryStore::open_database(OpenMode mode) {
    QSqlDatabase::removeDatabase(connection_);
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("not opened"),
                    QStringLiteral("cannot make the folder %1").arg(info.absolutePath()));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid())
        return fail(QStringLiteral("not opened"), QStringLiteral("Qt's SQLite driver is missing"));
    if (mode != Writable) {
        QUrl url = QUrl::fromLocalFile(path_);
        url.setQuery(mode == Immutable ? QStringLiteral("immutable=1") : QStringLiteral("mode=ro"));
        db.setDatabaseName(url.toString());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
        db.setDatabaseName(path_);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busy_timeout_ms));
    }
    if (!db.open())
        return fail(QStringLiteral("not opened"), db.lastError().text());
    return true;
}

bool HistoryStore::prepare_schema(bool read_only) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QSqlQuery q(db);
    // Reading the version is the first touch of the file: a file that is not
    // a database shows here.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        const QSqlError error = q.lastError();
        return fail(QStringLiteral("not opened"),
                    is_not_a_database(error) ? QStringLiteral("not a database") : error.text());
    }
    const int version = q.value(0).toInt();
    if (version > schema_version)
        return fail(QStringLiteral("not used"),
                    QStringLiteral("written by a newer version (schema %1)").arg(version));
    // WAL lets the window, a shell and a timer write at once; a read-only
    // file keeps its journal mode, which is fine for reading.
    if (read_only)
        return version == schema_version ||
               fail(QStringLiteral("not read"), QStringLiteral("an older version's, read-only"));
    if (!set_wal(q))
        return fail(QStringLiteral("not prepared"), q.lastError().text());
    if (version == schema_version)
        return true;
    return upgrade_schema(q);
}

// Another process may be making the same new file at this moment, and
// SQLite answers a change of journal mode that meets it with "busy" at once:
// tried again until the busy time-out has passed.
bool HistoryStore::set_wal(QSqlQuery &q) {
    QDeadlineTimer deadline(busy_timeout_ms);
    for (;;) {
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return true; // a file that cannot take WAL keeps its own journal
        if (!is_busy(q.lastError()) || deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

// The schema is made or upgraded by one process only: BEGIN IMMEDIATE takes
// the write lock (a second process waits for it within the busy time-out),
// and the version read under it says what is still to be done.
bool HistoryStore::upgrade_schema(QSqlQuery &q) {
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(QStringLiteral("not prepared"), q.lastError().text());
    const auto give_up = [&] {
        const QString why = q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
        return fail(QStringLiteral("not prepared"), why);
    };
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return give_up();
    const int version = q.value(0).toInt();
    if (version > schema_version) {
        q.exec(QStringLiteral("ROLLBACK"));
        return fail(QStringLiteral("not used"),
                    QStringLiteral("written by a newer version (schema %1)").arg(version));
    }
    for (int step = version; step < schema_version; ++step)
        for (const char *statement : upgrade_steps[step])
            if (!q.exec(QString::fromLatin1(statement)))
                return give_up();
    if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(schema_version)) ||
        !q.exec(QStringLiteral("COMMIT")))
        return give_up();
    return true;
}

void HistoryStore::move_aside() {
    QSqlDatabase::removeDatabase(connection_);
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path_ + QStringLiteral(".broken-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path_ + QStringLiteral(".broken-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(path_, target))
        return;
    moved_aside_ = target;
    // A journal left beside it belongs to the old file.
    for (const char *suffix : {"-wal", "-shm"})
        QFile::rename(path_ + QLatin1String(suffix), target + QLatin1String(suffix));
    problem_.clear();
}

bool HistoryStore::append(HistoryRow &row) {
    if (!open_ || read_only_)
        return false;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("INSERT INTO exchanges (%1) VALUES "
                             "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                  .arg(QLatin1String(columns)));
    for (const QVariant &value : {QVariant::fromValue(row.utc_us),
                                  QVariant(row.program),
                                  QVariant(row.user),
                                  QVariant(row.port),
                                  QVariant(row.device),
                                  QVariant(row.identity),
                                  QVariant(row.kind),
                                  QVariant(row.outcome),
                                  QVariant(row.reason),
                                  QVariant(row.box_date),
                                  QVariant(row.box_time),
                                  QVariant(row.box_mode),
                                  optional_value(row.box_interval),
                                  QVariant(row.written),
                                  optional_value(row.confirmed),
                                  optional_value(row.offset_us),
                                  optional_value(row.uncertainty_us),
                                  optional_value(row.step_us),
                                  QVariant(row.pc_clock),
                                  optional_value(row.pc_max_error_us)})
        q.addBindValue(value);
    if (!q.exec())
        return fail(QStringLiteral("not written"), q.lastError().text());
    row.id = q.lastInsertId().toLongLong();
    problem_.clear();
    return true;
}

bool HistoryStore::mark_step(int64_t id, int64_t step_us) {
    if (!open_ || read_only_)
        return false;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("UPDATE exchanges SET step_us = ? WHERE id = ?"));
    q.addBindValue(QVariant::fromValue(step_us));
    q.addBindValue(QVariant::fromValue(id));
    if (!q.exec())
        return fail(QStringLiteral("not written"), q.lastError().text());
    return true;
}

std::vector<HistoryRow> HistoryStore::rows(const HistoryFilter &filter) {
    std::vector<HistoryRow> found;
    if (!open_)
        return found;
    QString sql = QStringLiteral("SELECT id, %1 FROM exchanges WHERE utc_us >= ?")
                      .arg(QLatin1String(columns));
    if (!filter.port.isEmpty())
        sql += QStringLiteral(" AND port = ? COLLATE NOCASE");
    if (!filter.identity.isEmpty())
        sql += QStringLiteral(" AND identity = ?");
    if (!filter.kind.isEmpty())
        sql += QStringLiteral(" AND kind = ?");
    sql += QStringLiteral(" ORDER BY utc_us, id");
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.setForwardOnly(true);
    q.prepare(sql);
    q.addBindValue(QVariant::fromValue(filter.since_us));
    for (const QString *value : {&filter.port, &filter.identity, &filter.kind})
        if (!value->isEmpty())
            q.addBindValue(*value);
    if (!q.exec()) {
        fail(QStringLiteral("not read"), q.lastError().text());
        return found;
    }
    while (q.next())
        found.push_back(row_from(q));
    return found;
}
