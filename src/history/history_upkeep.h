#pragma once

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <optional>

// Keeping the history bounded while it is written: checks older than the
// raw span folded into one row a box and hour, old answered reads let go,
// and the pages that frees given back to the file system. Writes, steps and
// failures stay for good.
namespace history_upkeep {

constexpr int default_raw_days = 90;
constexpr int busy_timeout_ms = 2000; // the longest a statement waits for another writer
constexpr int64_t hour_us = 3600LL * 1'000'000;

struct Batch {
    int hours = 24;         // at most this many hours folded a run
    int64_t rows = 5000;    // or this many rows, whichever comes first
    int vacuum_pages = 512; // pages given back a run (2 MiB)
    // A run that must end by a time (a check within its -t) waits for the
    // file no longer than that and stops folding and giving back there.
    QDeadlineTimer until = QDeadlineTimer(QDeadlineTimer::Forever);
};

// How long a statement may wait for another writer: the busy time-out, or
// what is left before until when that is less.
int wait_ms(const QDeadlineTimer &until);

struct Done {
    int hours = 0;            // hours folded
    int64_t rows_removed = 0; // rows folded away or let go
    int64_t pages_freed = 0;
    bool caught_up = false; // nothing older than the raw span left to fold
};

// How many days rows are kept as they are: from the file, else the default;
// nothing, with why, when the file could not say.
std::optional<int> raw_days(QSqlDatabase &db, QString &why);
// Sets the file's span; a span the file already has is left as it is.
bool set_raw_days(QSqlDatabase &db, int days, QString &why);

// One run: one short transaction of folding, then a few pages given back.
// Rows older than raw_days are folded (the file's own span when none is
// given, else the span given goes into the file); a span that cannot be
// read folds nothing.
bool run(QSqlDatabase &db, int64_t now_us, const Batch &batch, std::optional<int> raw_days,
         Done &done, QString &why);

} // namespace history_upkeep
