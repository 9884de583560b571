#include "history_reader.h"

#include "history/history_access.h"

#include <QFileInfo>
#include <cstdint>
#include <functional>

namespace {

// "The history FILE could not be read whole: the file is damaged (…)", from
// the store's problem after a read that failed.
QString not_whole(const HistoryStore &store, const QString &path) {
    return HistoryReader::tr("The history %1 could not be read whole: %2.")
        .arg(path, history_problem_reason(store.problem(), path));
}

// What the chart needs of a span: its checks and its writes, oldest first;
// each kind read by itself, so the span's other rows are never turned into
// rows at all. False when a read failed; a read left because nobody waits
// for it any more did not.
bool chart_rows(HistoryStore &store, HistorySpanView &view, const std::function<bool()> &moot) {
    HistoryFilter filter = box_span(view.identity, view.from_us, view.to_us + 1);
    filter.kind = history_kind::check;
    const bool checks = store.each_row(filter, [&](const HistoryRow &r) {
        if (const std::optional<OffsetSample> s = check_sample(r))
            view.checks.push_back(
                {s->utc_us, s->offset_us, s->uncertainty_us, r.step_us.has_value()});
        return !moot(); // a long span stops once nobody waits for it
    });
    if (!checks)
        return false;
    filter.kind = history_kind::write;
    return store.each_row(filter, [&](const HistoryRow &r) {
        if (!r.written.isEmpty())
            view.writes.push_back(r.utc_us);
        return true;
    });
}

// Up to count rows of a span older than the given one (its time and id),
// newest first; and whether there are more. A read that failed gives no
// rows at all and says why, so a table never ends short as if whole.
HistoryPage page_before(HistoryStore &store, const QString &identity, int64_t from_us,
                        int64_t utc_us, int64_t id, int count) {
    HistoryFilter filter = box_span(identity, from_us, utc_us + 1);
    filter.newest_first = true;
    HistoryPage page;
    const bool read = store.each_row(filter, [&](const HistoryRow &r) {
        if (r.utc_us == utc_us && r.id >= id)
            return true; // shown already: the page goes on after it
        if (int(page.rows.size()) == count) {
            page.more = true;
            return false;
        }
        page.rows.push_back(r);
        return true;
    });
    if (!read)
        page = HistoryPage{{}, false, not_whole(store, store.path())};
    return page;
}

} // namespace

class HistoryReader::Store {
public:
    explicit Store(QString path) : path_(std::move(path)) {}

    HistorySpanView view(const QString &identity, int64_t from_us, int64_t to_us,
                         const std::function<bool()> &moot) {
        identity_ = identity;
        from_us_ = from_us;
        HistorySpanView view;
        view.identity = identity;
        view.from_us = from_us;
        view.to_us = to_us;
        HistoryStore *store = open(view.problem);
        if (!store)
            return view;
        // Each read is judged by itself: a span that could not be read
        // whole is never shown as if it were, not even in part.
        const auto failed = [&view](const QString &problem) {
            HistorySpanView shown_nothing;
            shown_nothing.identity = view.identity;
            shown_nothing.from_us = view.from_us;
            shown_nothing.to_us = view.to_us;
            shown_nothing.problem = problem;
            return shown_nothing;
        };
        const std::optional<BoxDrift> line = current_line(*store, identity, moot);
        if (moot())
            return view; // nobody waits for it
        if (!line)
            return failed(not_whole(*store, path_));
        view.drift = *line;
        if (!chart_rows(*store, view, moot))
            return failed(not_whole(*store, path_));
        if (moot())
            return view;
        HistoryPage first = page_before(*store, identity, from_us, to_us, INT64_MAX, page_rows);
        if (!first.problem.isEmpty())
            return failed(first.problem);
        view.newest = std::move(first.rows);
        view.more = first.more;
        view.note = read_only_note_; // a history that is only read-only says so in a note
        return view;
    }

    HistoryPage page(int64_t before_utc_us, int64_t before_id) {
        HistoryPage failed;
        HistoryStore *store = open(failed.problem);
        if (!store) {
            if (failed.problem.isEmpty()) // gone since the span was read
                failed.problem = HistoryReader::tr("The history %1 is gone.").arg(path_);
            return failed;
        }
        return page_before(*store, identity_, from_us_, before_utc_us, before_id, page_rows);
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
            problem = HistoryReader::tr("The history %1 cannot be opened: %2.").arg(path_, why);
            return nullptr;
        }
        if (!QFileInfo::exists(path_))
            return nullptr;
        // Only read: a damaged file is said to be damaged, never moved aside.
        store_ = std::make_unique<HistoryStore>(path_, HistoryStore::Access::ReadWrite,
                                                HistoryStore::OnDamage::LeaveAsIs);
        if (!store_->is_open()) {
            problem = HistoryReader::tr("The history %1 cannot be opened: %2.")
                          .arg(path_, history_problem_reason(store_->problem(), path_));
            store_.reset();
            return nullptr;
        }
        read_only_note_ = store_->read_only() ? store_->problem() : QString();
        return store_.get();
    }

    QString path_;
    std::unique_ptr<HistoryStore> store_;
    QString read_only_note_; // what the store said when it opened read-only
    QString identity_;
    int64_t from_us_ = 0;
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
        if (generation != generation_)
            return;
        const HistorySpanView view = store_->view(
            identity, from_us, to_us, [this, generation] { return generation != generation_; });
        if (generation == generation_)
            emit span_read(view);
    });
}

void HistoryReader::read_page(int64_t before_utc_us, int64_t before_id) {
    const int generation = generation_;
    QMetaObject::invokeMethod(worker_, [this, before_utc_us, before_id, generation] {
        if (generation != generation_)
            return;
        const HistoryPage page = store_->page(before_utc_us, before_id);
        if (generation == generation_)
            emit page_read(page);
    });
}
