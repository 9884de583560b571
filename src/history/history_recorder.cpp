/*
 * Writes history rows in a thread of its own, in the order they were handed over. The public calls
 * queue copies to worker_, and the store is opened there when the first row arrives. Problems and
 * check results come back as signals emitted from that thread.
 */
#include "history_recorder.h"

HistoryRecorder::HistoryRecorder(QString path, QObject *parent)
    : QObject(parent), path_(std::move(path)), worker_(new QObject) {
    qRegisterMetaType<HistoryRow>();
    qRegisterMetaType<RecordedCheck>();
    qRegisterMetaType<BoxDrift>();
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

HistoryStore *HistoryRecorder::store() {
    // store_ is kept even if opening failed, so later rows do not try again or repeat the report.
    if (!store_) {
        store_ = std::make_unique<HistoryStore>(path_);
        if (!store_->moved_aside().isEmpty())
            report(QStringLiteral("History %1 was %2: moved to %3, a new one begun")
                       .arg(path_, store_->moved_aside_why(), store_->moved_aside()));
        if (!store_->is_open())
            report(store_->problem());
        apply_raw_days();
    }
    return store_->is_open() ? store_.get() : nullptr;
}

void HistoryRecorder::apply_raw_days() {
    // Called both when the store opens and when the setting changes, so either may come first; a
    // setting alone does not create the file.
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
    // Holds back a problem equal to the last one reported: A, A, B, A is emitted as A, B, A.
    if (problem.isEmpty() || problem == last_problem_)
        return;
    last_problem_ = problem;
    emit failed(problem);
}

void HistoryRecorder::record(const HistoryRow &given) {
    QMetaObject::invokeMethod(worker_, [this, given] {
        HistoryRow row = given;
        if (HistoryStore *s = store(); s && !s->append(row))
            report(s->problem());
    });
}

void HistoryRecorder::record_check(const HistoryRow &given) {
    QMetaObject::invokeMethod(worker_, [this, given] {
        HistoryRow row = given;
        RecordedCheck recorded;
        if (HistoryStore *s = store()) {
            recorded = ::record_check(*s, row);
            report(recorded.problem);
        }
        // Emitted even without a store, with a default result, so the caller gets an answer for
        // each check.
        emit check_recorded(row, recorded);
    });
}

void HistoryRecorder::flush() {
    // Queued calls run in order, so when this empty one has run, the rows handed over before it
    // have been dealt with. Calling it from the worker thread would deadlock.
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
}
