#include "history_upkeep.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace history_upkeep {

namespace {

// A check of its own that can be folded: answered with an offset, no step,
// not folded already.
const char *const foldable = "kind = 'check' AND outcome = 'answered' AND offset_us IS NOT NULL "
                             "AND step_us IS NULL AND offset_min_us IS NULL";

// A figure the upkeep keeps: nothing when it has none; false, with why,
// when it could not be read.
bool stored(QSqlDatabase &db, const char *name, std::optional<int64_t> &value, QString &why) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT value FROM upkeep WHERE name = ?"));
    q.addBindValue(QString::fromLatin1(name));
    value.reset();
    if (q.exec() && q.next()) {
        if (!q.value(0).isNull())
            value = q.value(0).toLongLong();
        return true;
    }
    if (!q.lastError().isValid())
        return true;
    why = q.lastError().text();
    return false;
}

bool store(QSqlDatabase &db, const char *name, int64_t value) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO upkeep (name, value) VALUES (?, ?)"));
    q.addBindValue(QString::fromLatin1(name));
    q.addBindValue(QVariant::fromValue(value));
    return q.exec();
}

QString span(const char *table, int64_t from_us, int64_t to_us) {
    return QStringLiteral("%1utc_us >= %2 AND %1utc_us < %3")
        .arg(QLatin1String(table))
        .arg(from_us)
        .arg(to_us);
}

// The hour's checks of each box become one row: their count, first and
// last time, mean, lowest and highest offset, widest uncertainty, and the
// checks of that hour that failed (which stay as rows too).
bool fold_hour(QSqlQuery &q, int64_t from_us, int64_t &removed) {
    const int64_t to_us = from_us + hour_us;
    const QString insert = QStringLiteral(
        "INSERT INTO exchanges (box, utc_us, program, user, port, device, kind, outcome, "
        "box_mode, box_interval, offset_us, uncertainty_us, pc_clock, pc_max_error_us, count, "
        "last_utc_us, offset_min_us, offset_max_us, failures) SELECT box, min(utc_us), "
        "max(program), max(user), max(port), max(device), 'check', 'answered', max(box_mode), "
        "max(box_interval), CAST(round(avg(offset_us)) AS INTEGER), max(uncertainty_us), "
        "max(pc_clock), max(pc_max_error_us), count(*), max(utc_us), min(offset_us), "
        "max(offset_us), (SELECT count(*) FROM exchanges f WHERE f.box IS e.box AND %1 AND "
        "f.kind = 'check' AND f.outcome <> 'answered') FROM exchanges e WHERE %2 AND %3 GROUP "
        "BY box");
    if (!q.exec(insert.arg(span("f.", from_us, to_us), span("", from_us, to_us),
                           QLatin1String(foldable))))
        return false;
    if (!q.exec(QStringLiteral("DELETE FROM exchanges WHERE %1 AND %2")
                    .arg(span("", from_us, to_us), QLatin1String(foldable))))
        return false;
    removed += q.numRowsAffected();
    if (!q.exec(QStringLiteral("DELETE FROM exchanges WHERE %1 AND kind = 'read' AND outcome = "
                               "'answered'")
                    .arg(span("", from_us, to_us))))
        return false;
    removed += q.numRowsAffected();
    return true;
}

// The first hour not yet folded that has rows, or nothing; false when the
// file could not say (a damaged page), which is no history caught up.
bool next_hour(QSqlQuery &q, int64_t folded_until, std::optional<int64_t> &hour) {
    hour.reset();
    q.prepare(QStringLiteral("SELECT min(utc_us) FROM exchanges WHERE utc_us >= ?"));
    q.addBindValue(QVariant::fromValue(folded_until));
    if (!q.exec() || !q.next())
        return false;
    if (!q.value(0).isNull()) {
        const int64_t first = q.value(0).toLongLong();
        hour = first - ((first % hour_us) + hour_us) % hour_us;
    }
    return true;
}

// Takes the write lock, waiting for another writer no longer than the batch may.
bool begin_immediate(QSqlQuery &q, const Batch &batch) {
    if (!batch.until.isForever() &&
        !q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(wait_ms(batch.until))))
        return false;
    return q.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool fold(QSqlDatabase &db, int64_t now_us, const Batch &batch, int days, bool days_given,
          Done &done, QString &why) {
    const int64_t until_us = now_us - int64_t(days) * 24 * hour_us;
    QSqlQuery q(db);
    if (!begin_immediate(q, batch)) {
        why = q.lastError().text();
        return false;
    }
    // A span given by a program's settings is the file's from now on.
    if (days_given && !set_raw_days(db, days, why)) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    std::optional<int64_t> folded_so_far;
    if (!stored(db, "folded_until_us", folded_so_far, why)) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    int64_t folded_until = folded_so_far.value_or(INT64_MIN);
    done.caught_up = true;
    const auto abandon = [&] {
        why = q.lastError().text();
        done.caught_up = false;
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    std::optional<int64_t> hour;
    while (done.hours < batch.hours && done.rows_removed < batch.rows &&
           !batch.until.hasExpired()) {
        if (!next_hour(q, folded_until, hour))
            return abandon();
        if (!hour || *hour + hour_us > until_us)
            break;
        if (!fold_hour(q, *hour, done.rows_removed))
            return abandon();
        folded_until = *hour + hour_us;
        ++done.hours;
    }
    if (!next_hour(q, folded_until, hour))
        return abandon();
    if (hour)
        done.caught_up = *hour + hour_us > until_us;
    if ((done.hours > 0 && !store(db, "folded_until_us", folded_until)) ||
        !q.exec(QStringLiteral("COMMIT"))) {
        why = q.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

int64_t pragma(QSqlDatabase &db, const char *name) {
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) && q.next())
        return q.value(0).toLongLong();
    return 0;
}

// The pages folding freed go back a few at a time. A file made before it
// could give pages back (auto_vacuum off) is vacuumed once, when folding has
// caught up and at least a quarter of it is free: by then it is small.
// A run that must end soon leaves that to a later one with time for it.
constexpr qint64 whole_vacuum_ms = 2000;
bool give_back(QSqlDatabase &db, const Batch &batch, Done &done, QString &why) {
    const int64_t free_pages = pragma(db, "freelist_count");
    if (free_pages == 0)
        return true;
    QSqlQuery q(db);
    const int64_t before = free_pages;
    if (pragma(db, "auto_vacuum") == 2) {
        // Each step of the pragma gives back one page, and Qt takes one
        // step an exec: so one exec a page, all in one transaction.
        const int64_t pages = std::min<int64_t>(free_pages, batch.vacuum_pages);
        bool ok = begin_immediate(q, batch);
        for (int64_t i = 0; ok && i < pages && !batch.until.hasExpired(); ++i)
            ok = q.exec(QStringLiteral("PRAGMA incremental_vacuum(1)"));
        if (!ok || !q.exec(QStringLiteral("COMMIT"))) {
            why = q.lastError().text();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    } else if (done.caught_up && free_pages * 4 >= pragma(db, "page_count") &&
               (batch.until.isForever() || batch.until.remainingTime() >= whole_vacuum_ms)) {
        if (!q.exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL")) ||
            !q.exec(QStringLiteral("VACUUM"))) {
            why = q.lastError().text();
            return false;
        }
    }
    done.pages_freed = before - pragma(db, "freelist_count");
    return true;
}

} // namespace

std::optional<int> raw_days(QSqlDatabase &db, QString &why) {
    std::optional<int64_t> days;
    if (!stored(db, "raw_days", days, why))
        return std::nullopt;
    return days && *days > 0 ? int(*days) : default_raw_days;
}

bool set_raw_days(QSqlDatabase &db, int days, QString &why) {
    std::optional<int64_t> now;
    if (stored(db, "raw_days", now, why) && now == days)
        return true;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO upkeep (name, value) VALUES (?, ?)"));
    q.addBindValue(QStringLiteral("raw_days"));
    q.addBindValue(days);
    if (q.exec())
        return true;
    why = q.lastError().text();
    return false;
}

int wait_ms(const QDeadlineTimer &until) {
    if (until.isForever())
        return busy_timeout_ms;
    return int(std::clamp<qint64>(until.remainingTime(), 0, busy_timeout_ms));
}

bool run(QSqlDatabase &db, int64_t now_us, const Batch &batch, std::optional<int> given_days,
         Done &done, QString &why) {
    const std::optional<int> days = given_days ? given_days : raw_days(db, why);
    return days && fold(db, now_us, batch, *days, given_days.has_value(), done, why) &&
           give_back(db, batch, done, why);
}

} // namespace history_upkeep
