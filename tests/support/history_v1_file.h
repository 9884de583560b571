/*
 * Builds a version-1 history database in one call: it creates the schema, marks it with
 * user_version 1, then inserts the rows that the caller's function makes, one index at a time. A
 * single ok flag carries through all the steps, so the first failure stops the work that follows.
 * A named connection, v1, exists only during the call and is removed before it returns.
 */
#pragma once

// A history file as the first version of the program made it: its one
// table, its indexes and its rows, written with that version's own SQL.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>

// The first version's one table, as it made it.
inline const char *const version1_exchanges_table =
    "CREATE TABLE exchanges (id INTEGER PRIMARY KEY, utc_us INTEGER NOT NULL, program TEXT, user "
    "TEXT, port TEXT, device TEXT, identity TEXT, kind TEXT NOT NULL, outcome TEXT NOT NULL, "
    "reason TEXT, box_date TEXT, box_time TEXT, box_mode TEXT, box_interval INTEGER, written "
    "TEXT, confirmed INTEGER, offset_us INTEGER, uncertainty_us INTEGER, step_us INTEGER, "
    "pc_clock TEXT, pc_max_error_us INTEGER)";

// The columns a caller can vary from row to row; the insert below gives the others fixed values,
// apart from confirmed, which follows from written.
struct Version1Row {
    qint64 utc_us = 0;
    QString program = QStringLiteral("sorvanectl");
    QString identity;
    QString kind = QStringLiteral("check");
    QString outcome = QStringLiteral("answered");
    QString written;
    // Left unset, these are invalid variants and go into the table as NULL, as for a row that
    // measured no offset.
    QVariant offset_us, uncertainty_us, step_us;
};

// Writes rows (from make(i) for i below count) into a new version-1 file in
// transactions of a few thousand, as fast as SQLite goes. False on any error.
inline bool make_version1_file(const QString &path, qint64 count,
                               const std::function<Version1Row(qint64)> &make) {
    bool ok = true;
    {
        // The inner block ends the lives of db and q before removeDatabase, which warns and leaves
        // queries unusable while a connection is still in use.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        // The order matters: SQLite cannot switch to WAL inside a transaction, so that comes
        // before the first BEGIN. The schema is committed as a whole, and the last BEGIN opens the
        // transaction for the first rows. After a failure the remaining statements are skipped; a
        // file that already has an exchanges table fails at CREATE TABLE.
        for (const char *statement :
             {"PRAGMA journal_mode=WAL", "BEGIN", version1_exchanges_table,
              "CREATE INDEX exchanges_by_box ON exchanges (identity, utc_us)",
              "CREATE INDEX exchanges_by_time ON exchanges (utc_us)", "PRAGMA user_version = 1",
              "COMMIT", "BEGIN"})
            ok = ok && q.exec(QString::fromLatin1(statement));
        q.prepare(QStringLiteral(
            "INSERT INTO exchanges (utc_us, program, user, port, device, identity, kind, outcome, "
            "reason, box_date, box_time, box_mode, box_interval, written, confirmed, offset_us, "
            "uncertainty_us, step_us, pc_clock, pc_max_error_us) VALUES "
            "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (qint64 i = 0; ok && i < count; ++i) {
            const Version1Row r = make(i);
            const QString device = QStringLiteral("/dev/ttyUSB0");
            // Values are bound by position, so these twenty must keep the order of the column list
            // in both INSERT texts. The confirmed column is 1 where written has text and NULL
            // elsewhere.
            for (const QVariant &value : {QVariant(r.utc_us),
                                          QVariant(r.program),
                                          QVariant(QStringLiteral("ops")),
                                          QVariant(QStringLiteral("COM5")),
                                          QVariant(device),
                                          QVariant(r.identity),
                                          QVariant(r.kind),
                                          QVariant(r.outcome),
                                          QVariant(QString()),
                                          QVariant(QStringLiteral("2026-12-21")),
                                          QVariant(QStringLiteral("12:00:00")),
                                          QVariant(QStringLiteral("gps")),
                                          QVariant(60),
                                          QVariant(r.written),
                                          r.written.isEmpty() ? QVariant() : QVariant(1),
                                          r.offset_us,
                                          r.uncertainty_us,
                                          r.step_us,
                                          QVariant(QStringLiteral("synchronised")),
                                          QVariant(12000)})
                q.addBindValue(value);
            // Running the query also restarts the positional binding, so the next row begins again
            // at the first placeholder.
            ok = q.exec();
            // Commits after rows 49999, 99999 and so on, and opens the next transaction at once.
            // Executing other SQL on q discards its prepared insert, which therefore has to be
            // prepared again.
            if (ok && i % 50000 == 49999)
                ok = q.exec(QStringLiteral("COMMIT")) && q.exec(QStringLiteral("BEGIN")) &&
                     q.prepare(QStringLiteral(
                         "INSERT INTO exchanges (utc_us, program, user, port, device, identity, "
                         "kind, outcome, reason, box_date, box_time, box_mode, box_interval, "
                         "written, confirmed, offset_us, uncertainty_us, step_us, pc_clock, "
                         "pc_max_error_us) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        }
        // A transaction is open here even when count is 0 or a multiple of 50000; it is then just
        // empty. After a failed insert the commit is skipped, so the current batch is lost while
        // earlier batches stay in the file.
        ok = ok && QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));
    return ok;
}
