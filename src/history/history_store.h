#pragma once

#include "history_row.h"

#include <QString>
#include <vector>

class QSqlQuery;

// Where the history lives: $XDG_STATE_HOME/sorvane-setup/history.sqlite,
// ~/.local/state/sorvane-setup/history.sqlite without it.
QString default_history_path();

// Which rows to give back; empty fields match every row.
struct HistoryFilter {
    QString port;     // matched without regard to case
    QString identity; // one box
    int64_t since_us = 0;
    QString kind;
};

// The history of exchanges in an SQLite file, shared by every program that
// writes it at once (WAL journal, busy time-out). It never throws: a store
// that cannot be opened or written says why in problem() and takes nothing.
class HistoryStore {
public:
    static constexpr int busy_timeout_ms = 2000;
    static constexpr int schema_version = 1;

    explicit HistoryStore(const QString &path);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    bool is_open() const { return open_; }
    // Open for reading only: rows go back, none go in.
    bool read_only() const { return read_only_; }
    const QString &path() const { return path_; }
    // Why the store could not be opened or the last call failed; empty when fine.
    const QString &problem() const { return problem_; }
    // Where a file that was not a database was moved; empty when none was.
    const QString &moved_aside() const { return moved_aside_; }

    bool append(HistoryRow &row); // gives the row its id
    bool mark_step(int64_t id, int64_t step_us);
    std::vector<HistoryRow> rows(const HistoryFilter &filter = {});

private:
    enum OpenMode { Writable, ReadOnly, Immutable };
    bool open_database(OpenMode mode = Writable);
    bool writable_here() const;
    bool prepare_schema(bool read_only = false);
    bool set_wal(QSqlQuery &q);
    bool upgrade_schema(QSqlQuery &q);
    bool fail(const QString &what, const QString &why);
    void move_aside();

    QString path_;
    QString connection_;
    QString problem_;
    QString moved_aside_;
    bool open_ = false;
    bool read_only_ = false;
};
