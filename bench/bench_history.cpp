// The history at the sizes a box's life gives it, made through the core's own
// store (one check a minute at +0.8 ppm, a write every three months, a step
// twelve days after each): for each, the file's size before and after
// folding, what a check costs (the whole sorvanectl check against the
// simulator, whose own history it is, and the history's part of it alone,
// the rows it fetched), and sorvanectl history's
// time and peak memory for the whole listing, one day of it and --json.
// Then one day of a history of many boxes. Figures only; nothing asserted.
//   bench_history [--boxes N] [--box-days D] [--years Y]
#include "box_simulator.h"
#include "support/child_peak.h"
#include "support/history_maker.h"
#include "timekeeping/box_drift.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int64_t minute_us = 60'000'000;

double mib(qint64 bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

qint64 file_bytes(const QString &path) {
    return QFileInfo(path).size() + QFileInfo(path + "-wal").size();
}

struct Timed {
    double seconds = 0;
    double peak_mib = 0;
    int code = -1;
};

Timed run_sorvanectl(const QStringList &args, const QString &out = QStringLiteral("/dev/null")) {
    QElapsedTimer took;
    took.start();
    const ChildRun run = run_child(QStringLiteral(SORVANECTL_PATH), args, out);
    return {double(took.nsecsElapsed()) / 1e9, double(run.peak_kib) / 1024.0, run.code};
}

// The made history of box 0 becomes the simulated box's own, so that the
// check reads its line from it; the box's clock stands where that line
// says it is now, so the check begins where the history expects it.
bool give_history_to(const QString &path, const QString &identity, const HistoryShape &shape,
                     BoxSimulator &box) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "rename");
        db.setDatabaseName(path);
        if (!db.open())
            return false;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE boxes SET identity = ? WHERE identity = ?"));
        q.addBindValue(identity);
        q.addBindValue(made_box_identity(0));
        if (!q.exec())
            return false;
        db.close();
    }
    QSqlDatabase::removeDatabase("rename");
    for (int64_t minute = shape.minutes - 1; minute >= 0; --minute)
        if (const HistoryRow last = made_row(shape, 0, minute); last.offset_us) {
            box.set_clock_offset_us(*last.offset_us);
            return true;
        }
    return false;
}

// What the check said of its start and its line: "warm, 7,200 on its line".
QString check_note(const QString &json_path) {
    QFile file(json_path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("no output");
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    const QString start = o.value(QStringLiteral("warm_start")).isNull()
                              ? QStringLiteral("from scratch")
                              : QStringLiteral("warm, ") + o.value("warm_start").toString();
    const QJsonValue checks = o.value(QStringLiteral("drift_checks"));
    return checks.isNull() ? start
                           : QStringLiteral("%1, %2 on its line").arg(start).arg(checks.toInt());
}

// A history of one box, folded as the writes would have folded it.
void make_folded(const QString &path, const HistoryShape &shape, double &made_s,
                 qint64 &raw_bytes) {
    QElapsedTimer took;
    took.start();
    {
        HistoryStore store(path);
        store.set_upkeep_with_writes(false);
        make_history(store, shape);
    }
    made_s = double(took.elapsed()) / 1000.0;
    raw_bytes = file_bytes(path);
    HistoryStore store(path);
    store.set_upkeep_with_writes(false);
    history_upkeep::Done done;
    do
        store.upkeep(shape.end_us, &done);
    while (!done.caught_up || done.pages_freed > 0);
}

// The history's part of a check: the line read, the step test, the row in.
void history_part(const QString &path, const HistoryShape &shape, double &ms, int64_t &rows) {
    HistoryStore store(path);
    HistoryRow row = made_row(shape, 0, shape.minutes - 1);
    row.utc_us += minute_us;
    row.step_us.reset();
    QElapsedTimer took;
    took.start();
    record_check(store, row);
    ms = double(took.nsecsElapsed()) / 1e6;
    rows = store.rows_fetched();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char *name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
    };
    const int many_boxes = option("--boxes", 20);
    const int many_days = option("--box-days", 365);
    const int years = option("--years", 1);
    QTemporaryDir dir;
    BoxSimulator box;
    const QString link = dir.filePath("box");
    if (!box.start(link.toStdString())) {
        std::fprintf(stderr, "simulator: %s\n", box.error().c_str());
        return 1;
    }
    box.set_clock_offset_us(12'000);
    const int64_t now_us = QDateTime::currentMSecsSinceEpoch() * 1000;
    std::printf("| rows made | made in | file before folding | after | rows kept | history part "
                "of a check | rows it read | check | history | history --since 1 day | "
                "history --json |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    const std::vector<std::pair<const char *, int64_t>> sizes{{"empty", 0},
                                                              {"a day", 1440},
                                                              {"a month", 30 * 1440},
                                                              {"a year", 365 * 1440},
                                                              {"five years", 5 * 365 * 1440}};
    for (const auto &[name, minutes] : sizes) {
        if (minutes > int64_t(years) * 365 * 1440)
            continue;
        const QString path = dir.filePath(QStringLiteral("h-%1.sqlite").arg(minutes));
        HistoryShape shape;
        shape.minutes = minutes;
        shape.end_us = now_us - minute_us;
        double made_s = 0, part_ms = 0;
        qint64 raw_bytes = 0;
        int64_t part_rows = 0;
        if (minutes > 0)
            make_folded(path, shape, made_s, raw_bytes);
        int64_t kept = 0;
        {
            HistoryStore store(path);
            kept = store.count().value_or(-1);
        }
        const qint64 folded_bytes = file_bytes(path);
        if (minutes > 0)
            history_part(path, shape, part_ms, part_rows);
        const QStringList base{"--history", path};
        box.set_clock_offset_us(12'000);
        if (minutes > 0 && !give_history_to(path, link, shape, box)) {
            std::fprintf(stderr, "the made history could not be given to the box\n");
            return 1;
        }
        const QString said = dir.filePath("check.json");
        const Timed check = run_sorvanectl(
            base + QStringList{"--port", link, "--json", "check", "--allow-unsynced"}, said);
        const QString day_ago = QDateTime::fromMSecsSinceEpoch(now_us / 1000 - 86'400'000, Qt::UTC)
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const Timed all = run_sorvanectl(base + QStringList{"history"});
        const Timed day = run_sorvanectl(base + QStringList{"history", "--since", day_ago});
        const Timed json = run_sorvanectl(base + QStringList{"--json", "history"});
        std::printf("| %s (%lld) | %.1f s | %.1f MB | %.1f MB | %lld | %.1f ms | %lld | %.1f s, "
                    "%.0f MB (%s) | %.2f s, %.0f MB | %.2f s, %.0f MB | %.2f s, %.0f MB |\n",
                    name, static_cast<long long>(minutes), made_s, mib(raw_bytes),
                    mib(folded_bytes), static_cast<long long>(kept), part_ms,
                    static_cast<long long>(part_rows), check.seconds, check.peak_mib,
                    qPrintable(check_note(said)), all.seconds, all.peak_mib, day.seconds,
                    day.peak_mib, json.seconds, json.peak_mib);
        std::fflush(stdout);
    }
    // Many boxes in one file, each with many days of minutely checks.
    const QString many = dir.filePath("many.sqlite");
    HistoryShape shape;
    shape.boxes = many_boxes;
    shape.minutes = int64_t(many_days) * 1440;
    shape.end_us = now_us - minute_us;
    double made_s = 0;
    qint64 raw_bytes = 0;
    make_folded(many, shape, made_s, raw_bytes);
    const QString day_ago = QDateTime::fromMSecsSinceEpoch(now_us / 1000 - 86'400'000, Qt::UTC)
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const Timed day = run_sorvanectl({"--history", many, "history", "--since", day_ago});
    const Timed all = run_sorvanectl({"--history", many, "history", "--csv"});
    std::printf("\n%d boxes x %d days: made in %.0f s, %.0f MB before folding, %.0f MB after; "
                "history --since 1 day %.2f s, %.0f MB; the whole history --csv %.1f s, %.0f MB\n",
                many_boxes, many_days, made_s, mib(raw_bytes), mib(file_bytes(many)), day.seconds,
                day.peak_mib, all.seconds, all.peak_mib);
    box.stop();
    return 0;
}
