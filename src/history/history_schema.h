#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The history file's layout: its version, the mark that makes a file ours,
// and the steps that make or bring up to date the tables.
namespace history_schema {

constexpr int version = 3;
// "Sorv" in PRAGMA application_id: the file is this program's history.
constexpr int application_id = 0x536F7276;

// The columns of a row in the order HistoryStore reads them, identity from
// the boxes table.
extern const char *const row_select;
// The columns a row is written with, in the order of its bound values.
extern const QStringList written_columns;

// What a file is, read from its header and its tables without writing.
struct FileState {
    enum class Kind {
        Empty,   // no tables: a new history
        Current, // ours, this version
        Older,   // ours, an older version that can be brought up to date
        Newer,   // ours, written by a newer version
        Foreign, // another program's database: never altered
        Broken,  // ours, but a table or column is missing
    };
    Kind kind = Kind::Empty;
    int version = 0;
    QString why; // for Foreign and Broken: what is not as it should be
};
// A failed read of the header leaves why set and the kind Empty; the
// caller tells that from ok.
FileState inspect(QSqlDatabase &db, bool &ok, QString &error);

// Makes the tables in an empty file, or brings an older version's up to
// this one, inside a transaction the caller holds.
bool build(QSqlDatabase &db, int from_version, QString &why);

} // namespace history_schema
