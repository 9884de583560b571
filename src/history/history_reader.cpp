/*
 * Reads spans and pages of one box's history in a worker thread, so the caller does not wait for
 * SQLite. Requests are queued to worker_, whose thread alone opens, uses and closes the
 * HistoryStore, and results come back as signals. A page continues the span last viewed, so
 * read_span() has to come before read_page(). generation_ numbers the spans asked for, and work
 * that belongs to an earlier number is dropped.
 */
#include "history_reader.h"

#include "history_access.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// The rows of one box within a span, oldest first.
std::vector<HistoryRow> span_rows(HistoryStore &store, const QString &identity, int64_t from_us,
                                  int64_t to_us) {
    HistoryFilter filter;
    filter.identity = identity;
    filter.since_us = from_us;
    std::vector<HistoryRow> rows = store.rows(filter);
    // The filter is given no upper bound, so later rows are removed here; a row exactly at to_us
    // stays, and the order is kept.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const HistoryRow &r) { return r.utc_us > to_us; }),
               rows.end());
    return rows;
}

// The id breaks ties between rows of the same microsecond, so a page boundary between them neither
// repeats nor skips one.
bool older(const HistoryRow &row, int64_t utc_us, int64_t id) {
    return row.utc_us < utc_us || (row.utc_us == utc_us && row.id < id);
}

// Up to count rows older than the given one, newest first; and whether
// there are more.
std::pair<std::vector<HistoryRow>, bool> page_before(const std::vector<HistoryRow> &rows,
                                                     int64_t utc_us, int64_t id, int count) {
    // Needs rows in ascending time and id. With (time, id) rows (10, 1), (20, 2), (20, 3), a
    // cursor of (20, 3) and a count of 1, the page holds (20, 2), and more is true because (10, 1)
    // is left.
    std::vector<HistoryRow> page;
    auto it = rows.rbegin();
    while (it != rows.rend() && !older(*it, utc_us, id))
        ++it;
    for (; it != rows.rend() && int(page.size()) < count; ++it)
        page.push_back(*it);
    return {page, it != rows.rend()};
}

} // namespace

class HistoryReader::Store {
public:
    explicit Store(QString path) : path_(std::move(path)) {}

    HistorySpanView view(const QString &identity, int64_t from_us, int64_t to_us) {
        identity_ = identity;
        from_us_ = from_us;
        to_us_ = to_us;
        HistorySpanView view;
        view.identity = identity;
        view.from_us = from_us;
        view.to_us = to_us;
        // A null store with an empty problem means there is no file yet: the view goes back empty,
        // without an error.
        HistoryStore *store = open(view.problem);
        if (!store)
            return view;
        // A read-only store can still be read, so its problem is a note here and is kept out of
        // view.problem below.
        if (store->read_only())
            view.note = store->problem();
        HistoryFilter whole;
        whole.identity = identity;
        // Drift is worked out from a query without the span's start or end, so zooming in does not
        // change it.
        view.drift = box_drift(store->rows(whole));
        const std::vector<HistoryRow> rows = span_rows(*store, identity, from_us, to_us);
        for (const HistoryRow &r : rows) {
            // A check that yields no sample lands in neither list. A write with nothing in written
            // is skipped too, as in the schema's trigger that begins a new line.
            if (const std::optional<OffsetSample> s = check_sample(r))
                view.checks.push_back(
                    {s->utc_us, s->offset_us, s->uncertainty_us, r.step_us.has_value()});
            else if (r.kind == history_kind::write && !r.written.isEmpty())
                view.writes.push_back(r.utc_us);
        }
        // The largest time as cursor makes the first page start at the newest row of the span.
        std::tie(view.newest, view.more) =
            page_before(rows, std::numeric_limits<int64_t>::max(), 0, page_rows);
        // Asked after the queries, so that a failure while reading shows as well.
        if (!store->problem().isEmpty() && !store->read_only())
            view.problem = store->problem();
        return view;
    }

    std::pair<std::vector<HistoryRow>, bool> page(int64_t before_utc_us, int64_t before_id) {
        QString problem;
        HistoryStore *store = open(problem);
        if (!store)
            return {};
        // The span is read afresh, but the cursor is a row's time and id, not a position, so rows
        // added since do not shift the page.
        return page_before(span_rows(*store, identity_, from_us_, to_us_), before_utc_us, before_id,
                           page_rows);
    }

private:
    // The store, opened again after it failed; never made where there is
    // none yet (an empty history needs no file).
    HistoryStore *open(QString &problem) {
        if (store_ && store_->is_open())
            return store_.get();
        store_.reset();
        const QString why = history_access_problem(path_);
        if (!why.isEmpty()) {
            problem = QStringLiteral("The history %1 cannot be opened: %2.").arg(path_, why);
            return nullptr;
        }
        if (!QFileInfo::exists(path_))
            return nullptr;
        store_ = std::make_unique<HistoryStore>(path_);
        if (!store_->is_open()) {
            problem = store_->problem();
            store_.reset();
            return nullptr;
        }
        return store_.get();
    }

    QString path_;
    std::unique_ptr<HistoryStore> store_;
    QString identity_;
    int64_t from_us_ = 0, to_us_ = 0;
};

HistoryReader::HistoryReader(QString path, QObject *parent)
    : QObject(parent), path_(std::move(path)), worker_(new QObject),
      store_(std::make_unique<Store>(path_)) {
    qRegisterMetaType<HistorySpanView>();
    qRegisterMetaType<HistoryPage>();
    thread_.setObjectName(QStringLiteral("history reader"));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

HistoryReader::~HistoryReader() {
    // Requests still queued run before the reset below but see a changed number and return without
    // reading. Destroying the reader from its own worker thread would deadlock on the blocking
    // call.
    ++generation_; // what is still asked for is moot
    // The store closes in the thread that opened it.
    QMetaObject::invokeMethod(
        worker_, [this] { store_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void HistoryReader::read_span(const QString &identity, int64_t from_us, int64_t to_us) {
    const int generation = ++generation_;
    QMetaObject::invokeMethod(worker_, [this, identity, from_us, to_us, generation] {
        // Tested before the read to save the work and after it to hold back a stale result: if
        // spans 2 and 3 are asked for while 1 is being read, 1 is not emitted, 2 is not read, and
        // 3 is.
        if (generation != generation_)
            return;
        const HistorySpanView view = store_->view(identity, from_us, to_us);
        if (generation == generation_)
            emit span_read(view);
    });
}

void HistoryReader::read_page(int64_t before_utc_us, int64_t before_id) {
    // Takes the current number without raising it: a new span cancels waiting pages, while pages
    // do not cancel one another.
    const int generation = generation_;
    QMetaObject::invokeMethod(worker_, [this, before_utc_us, before_id, generation] {
        if (generation != generation_)
            return;
        HistoryPage page;
        std::tie(page.rows, page.more) = store_->page(before_utc_us, before_id);
        if (generation == generation_)
            emit page_read(page);
    });
}
