#include "history_recorder.h"

#include "clock/utc_clock.h"
#include "history/history_access.h"

HistoryRecorder::HistoryRecorder(QString path, QObject *parent)
    : QObject(parent), path_(std::move(path)), worker_(new QObject) {
    qRegisterMetaType<HistoryRow>();
    qRegisterMetaType<RecordedCheck>();
    qRegisterMetaType<BoxDrift>();
    qRegisterMetaType<HistoryWriteState>();
    thread_.setObjectName(QStringLiteral("history"));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

HistoryRecorder::~HistoryRecorder() {
    // Every row handed over is written first; the store closes in the
    // thread that opened it.
    QMetaObject::invokeMethod(
        worker_, [this] { store_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

// The store, opened again for each write while it cannot take one: a
// folder in the file's place may be gone, a read-only file system mounted
// to write, by the next exchange.
HistoryStore *HistoryRecorder::store() {
    if (store_ && !path_.isEmpty() &&
        (!store_->is_open() || (store_->read_only() && history_writable_here(path_))))
        store_.reset();
    if (!store_) {
        store_ = std::make_unique<HistoryStore>(path_);
        if (!store_->moved_aside().isEmpty())
            report(store_->moved_aside_text());
        if (!store_->is_open())
            report(store_->problem());
        apply_raw_days();
    }
    return store_->is_open() ? store_.get() : nullptr;
}

void HistoryRecorder::apply_raw_days() {
    if (!store_ || !store_->is_open())
        return;
    store_->set_upkeep_with_writes(fold_);
    if (raw_days_ && fold_)
        store_->use_raw_days(*raw_days_);
}

void HistoryRecorder::use_raw_days(std::optional<int> days, bool setting_usable) {
    QMetaObject::invokeMethod(worker_, [this, days, setting_usable] {
        raw_days_ = days;
        fold_ = setting_usable;
        apply_raw_days();
    });
}

void HistoryRecorder::report(const QString &problem) {
    if (problem.isEmpty() || problem == last_problem_)
        return;
    last_problem_ = problem;
    emit failed(problem);
}

void HistoryRecorder::note_write(bool written, const QString &problem) {
    const bool changed =
        written ? write_state_.written() : write_state_.failed(problem, path_, system_utc_usecs());
    if (written)
        last_problem_.clear(); // a problem that comes back is said again
    else
        report(problem);
    if (changed)
        emit write_state_changed(write_state_);
}

void HistoryRecorder::record(const HistoryRow &given) {
    QMetaObject::invokeMethod(worker_, [this, given] {
        HistoryRow row = given;
        HistoryStore *s = store();
        const bool written = s && s->append(row);
        note_write(written, s ? s->problem() : store_->problem());
    });
}

void HistoryRecorder::record_check(const HistoryRow &given) {
    QMetaObject::invokeMethod(worker_, [this, given] {
        HistoryRow row = given;
        RecordedCheck recorded;
        if (HistoryStore *s = store()) {
            recorded = ::record_check(*s, row);
            report(recorded.problem); // a line that could not be read, say
            // What the moved file held is not known: a drift the new one
            // cannot give yet is said so, not as a box with too few checks.
            if (!s->moved_aside().isEmpty() && !recorded.drift.report.line)
                recorded.drift.report.missing =
                    tr("not known: the history was damaged and moved to %1").arg(s->moved_aside());
        }
        note_write(recorded.recorded,
                   recorded.problem.isEmpty() ? store_->problem() : recorded.problem);
        emit check_recorded(row, recorded);
    });
}

void HistoryRecorder::flush() {
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
}
