#include "history_schema.h"

#include "language/text_context.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace history_schema {

const char *const row_select =
    "e.id, e.utc_us, e.program, e.user, e.port, e.device, b.identity, e.kind, e.outcome, "
    "e.reason, e.box_date, e.box_time, e.box_mode, e.box_interval, e.written, e.confirmed, "
    "e.offset_us, e.uncertainty_us, e.step_us, e.pc_clock, e.pc_max_error_us, e.made_by, "
    "e.offset_before_us, e.offset_after_us, e.count, e.last_utc_us, e.offset_min_us, "
    "e.offset_max_us, e.failures";

const QStringList written_columns{"box",
                                  "utc_us",
                                  "program",
                                  "user",
                                  "port",
                                  "device",
                                  "kind",
                                  "outcome",
                                  "reason",
                                  "box_date",
                                  "box_time",
                                  "box_mode",
                                  "box_interval",
                                  "written",
                                  "confirmed",
                                  "offset_us",
                                  "uncertainty_us",
                                  "step_us",
                                  "pc_clock",
                                  "pc_max_error_us",
                                  "made_by",
                                  "offset_before_us",
                                  "offset_after_us",
                                  "count",
                                  "last_utc_us",
                                  "offset_min_us",
                                  "offset_max_us",
                                  "failures"};

namespace {

// The first version's one table, as it was made.
const QStringList version1_columns{
    "id",       "utc_us",       "program",        "user",      "port",      "device",
    "identity", "kind",         "outcome",        "reason",    "box_date",  "box_time",
    "box_mode", "box_interval", "written",        "confirmed", "offset_us", "uncertainty_us",
    "step_us",  "pc_clock",     "pc_max_error_us"};
const QSet<QString> version1_objects{"exchanges", "exchanges_by_box", "exchanges_by_time"};

const char *const exchanges_table =
    "CREATE TABLE exchanges (id INTEGER PRIMARY KEY, box INTEGER REFERENCES boxes (id), "
    "utc_us INTEGER NOT NULL, program TEXT, user TEXT, port TEXT, device TEXT, kind TEXT NOT "
    "NULL, outcome TEXT NOT NULL, reason TEXT, box_date TEXT, box_time TEXT, box_mode TEXT, "
    "box_interval INTEGER, written TEXT, confirmed INTEGER, offset_us INTEGER, uncertainty_us "
    "INTEGER, step_us INTEGER, pc_clock TEXT, pc_max_error_us INTEGER, made_by TEXT, "
    "offset_before_us INTEGER, offset_after_us INTEGER, count INTEGER NOT NULL DEFAULT 1, "
    "last_utc_us INTEGER, offset_min_us INTEGER, offset_max_us INTEGER, failures INTEGER)";

// Each box once; where its current line begins is kept with it, by the
// triggers below, so a check finds its line without reading older rows.
const char *const boxes_table =
    "CREATE TABLE boxes (id INTEGER PRIMARY KEY, identity TEXT NOT NULL UNIQUE, "
    "last_write_us INTEGER, last_step_us INTEGER)";

// Figures the upkeep keeps between runs (how far the folding has come).
const char *const upkeep_table =
    "CREATE TABLE upkeep (name TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID";

// A box's rows of one kind by time: its checks, say, without the Repeat
// reads between them, which a week may hold half a million of.
const char *const by_box_and_kind = "CREATE INDEX exchanges_by_box_kind ON exchanges (box, kind, "
                                    "utc_us)";

const char *const indexes[] = {
    "CREATE INDEX exchanges_by_box ON exchanges (box, utc_us)",
    "CREATE INDEX exchanges_by_time ON exchanges (utc_us)",
    by_box_and_kind,
};

const char *const triggers[] = {
    "CREATE TRIGGER a_write_begins_a_line AFTER INSERT ON exchanges WHEN NEW.kind = 'write' "
    "AND NEW.written <> '' BEGIN UPDATE boxes SET last_write_us = "
    "max(coalesce(last_write_us, NEW.utc_us), NEW.utc_us) WHERE id = NEW.box; END",
    "CREATE TRIGGER a_step_begins_a_line AFTER INSERT ON exchanges WHEN NEW.step_us IS NOT "
    "NULL BEGIN UPDATE boxes SET last_step_us = max(coalesce(last_step_us, NEW.utc_us), "
    "NEW.utc_us) WHERE id = NEW.box; END",
    "CREATE TRIGGER a_marked_step_begins_a_line AFTER UPDATE OF step_us ON exchanges WHEN "
    "NEW.step_us IS NOT NULL BEGIN UPDATE boxes SET last_step_us = "
    "max(coalesce(last_step_us, NEW.utc_us), NEW.utc_us) WHERE id = NEW.box; END",
};

// What the tables must have for this version to read and write them.
const QStringList current_exchanges_columns = QStringList{"id"} + written_columns;
const QStringList current_boxes_columns{"id", "identity", "last_write_us", "last_step_us"};

const char *const upgrade_from_1[] = {
    "CREATE TABLE boxes (id INTEGER PRIMARY KEY, identity TEXT NOT NULL UNIQUE, "
    "last_write_us INTEGER, last_step_us INTEGER)",
    "INSERT INTO boxes (identity) SELECT DISTINCT identity FROM exchanges WHERE identity IS "
    "NOT NULL",
    "DROP INDEX IF EXISTS exchanges_by_box",
    "DROP INDEX IF EXISTS exchanges_by_time",
    "ALTER TABLE exchanges RENAME TO exchanges_v1",
};

const char *const copy_from_1 =
    "INSERT INTO exchanges (id, box, utc_us, program, user, port, device, kind, outcome, "
    "reason, box_date, box_time, box_mode, box_interval, written, confirmed, offset_us, "
    "uncertainty_us, step_us, pc_clock, pc_max_error_us, made_by) SELECT e.id, b.id, e.utc_us, "
    "e.program, e.user, e.port, e.device, e.kind, e.outcome, e.reason, e.box_date, e.box_time, "
    "e.box_mode, e.box_interval, e.written, e.confirmed, e.offset_us, e.uncertainty_us, "
    "e.step_us, e.pc_clock, e.pc_max_error_us, CASE WHEN e.kind = 'write' THEN CASE e.program "
    "WHEN 'sorvane-setup' THEN 'window' ELSE 'write' END END FROM exchanges_v1 e LEFT JOIN "
    "boxes b ON b.identity = e.identity ORDER BY e.id";

const char *const after_copy_from_1[] = {
    "DROP TABLE exchanges_v1",
    "UPDATE boxes SET last_write_us = (SELECT max(utc_us) FROM exchanges WHERE box = boxes.id "
    "AND kind = 'write' AND written <> ''), last_step_us = (SELECT max(utc_us) FROM exchanges "
    "WHERE box = boxes.id AND step_us IS NOT NULL)",
};

bool run(QSqlQuery &q, const char *statement, QString &why) {
    if (q.exec(QString::fromLatin1(statement)))
        return true;
    why = q.lastError().text();
    return false;
}

bool run_all(QSqlQuery &q, std::initializer_list<const char *> statements, QString &why) {
    for (const char *statement : statements)
        if (!run(q, statement, why))
            return false;
    return true;
}

template <size_t n> bool run_all(QSqlQuery &q, const char *const (&statements)[n], QString &why) {
    for (const char *statement : statements)
        if (!run(q, statement, why))
            return false;
    return true;
}

QStringList columns_of(QSqlDatabase &db, const QString &table) {
    QStringList found;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        while (q.next())
            found << q.value(1).toString();
    return found;
}

// "its table exchanges has no column box_mode"; empty when all are there.
QString missing_columns(QSqlDatabase &db, const QString &table, const QStringList &wanted) {
    const QStringList found = columns_of(db, table);
    if (found.isEmpty())
        //: %1 is the name of a table in the history's SQLite file
        return HistoryText::tr("it has no table %1").arg(table);
    QStringList missing;
    for (const QString &column : wanted)
        if (!found.contains(column))
            missing << column;
    if (missing.isEmpty())
        return QString();
    // A list of columns, not a count: one sentence for one, one for several.
    const QString listed = missing.join(QStringLiteral(", "));
    return missing.size() == 1
               //: %1 is a table's name in the history's SQLite file, %2 a column's
               ? HistoryText::tr("its table %1 has no column %2").arg(table, listed)
               //: %1 is a table's name in the history's SQLite file, %2 a list of columns
               : HistoryText::tr("its table %1 has no columns %2").arg(table, listed);
}

FileState ours(QSqlDatabase &db, int found) {
    if (found > version)
        return {FileState::Kind::Newer, found, {}};
    if (found < version)
        return {FileState::Kind::Older, found, {}};
    for (const auto &[table, wanted] :
         {std::pair{QStringLiteral("exchanges"), current_exchanges_columns},
          std::pair{QStringLiteral("boxes"), current_boxes_columns}})
        if (const QString why = missing_columns(db, table, wanted); !why.isEmpty())
            return {FileState::Kind::Broken, found, why};
    return {FileState::Kind::Current, found, {}};
}

// A file without our mark: empty, the first version's (which had no mark),
// or another program's.
FileState unmarked(QSqlDatabase &db, int found, const QSet<QString> &objects) {
    if (objects.isEmpty() && found == 0)
        return {FileState::Kind::Empty, 0, {}};
    const QStringList columns = columns_of(db, QStringLiteral("exchanges"));
    bool first_version_layout = found == 1 && objects.contains(QStringLiteral("exchanges")) &&
                                (objects - version1_objects).isEmpty();
    for (const QString &column : columns)
        first_version_layout = first_version_layout && version1_columns.contains(column);
    if (!first_version_layout) {
        QStringList names = objects.values();
        names.sort();
        return {FileState::Kind::Foreign, found,
                names.isEmpty() ? HistoryText::tr("another program's SQLite database")
                                //: %1 lists the tables the file holds
                                : HistoryText::tr("another program's SQLite database (%1)")
                                      .arg(names.join(QStringLiteral(", ")))};
    }
    if (const QString why = missing_columns(db, QStringLiteral("exchanges"), version1_columns);
        !why.isEmpty())
        return {FileState::Kind::Broken, found, why};
    return {FileState::Kind::Older, found, {}};
}

} // namespace

FileState inspect(QSqlDatabase &db, bool &ok, QString &error) {
    QSqlQuery q(db);
    ok = false;
    // The first read of the file: one that is not a database shows here.
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next()) {
        error = q.lastError().nativeErrorCode() + u'\t' + q.lastError().text();
        return {};
    }
    const int id = q.value(0).toInt();
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        error = q.lastError().nativeErrorCode() + u'\t' + q.lastError().text();
        return {};
    }
    const int found_version = q.value(0).toInt();
    QSet<QString> objects;
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"))) {
        error = q.lastError().nativeErrorCode() + u'\t' + q.lastError().text();
        return {};
    }
    while (q.next())
        objects.insert(q.value(0).toString());
    if (q.lastError().isValid()) {
        error = q.lastError().nativeErrorCode() + u'\t' + q.lastError().text();
        return {};
    }
    ok = true;
    if (id == application_id)
        return ours(db, found_version);
    if (id != 0)
        return {FileState::Kind::Foreign, found_version,
                HistoryText::tr("another program's SQLite database (application id %1)").arg(id)};
    return unmarked(db, found_version, objects);
}

bool build(QSqlDatabase &db, int from_version, QString &why) {
    QSqlQuery q(db);
    // Before the first table, so the file can give back the pages folding
    // frees; an upgraded file takes it when it is next vacuumed.
    if (!run(q, "PRAGMA auto_vacuum = INCREMENTAL", why))
        return false;
    if (from_version == 0) {
        if (!run_all(q, {boxes_table, exchanges_table}, why) || !run_all(q, indexes, why))
            return false;
    } else if (from_version == 1) {
        // The rows are copied once, and the indexes made after, which is
        // far quicker than keeping them up to date row by row.
        if (!run_all(q, upgrade_from_1, why) || !run(q, exchanges_table, why) ||
            !run(q, copy_from_1, why) || !run_all(q, indexes, why) ||
            !run_all(q, after_copy_from_1, why))
            return false;
    } else if (from_version == 2) {
        // The second version's tables and triggers stay as they are.
        if (!run(q, by_box_and_kind, why))
            return false;
    }
    if (from_version < 2 && (!run_all(q, triggers, why) || !run(q, upkeep_table, why)))
        return false;
    for (const QString &pragma : {QStringLiteral("PRAGMA application_id = %1").arg(application_id),
                                  QStringLiteral("PRAGMA user_version = %1").arg(version)})
        if (!q.exec(pragma)) {
            why = q.lastError().text();
            return false;
        }
    return true;
}

} // namespace history_schema
