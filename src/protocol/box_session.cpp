/*
 * Runs reads and writes of the box on a thread of their own, so that the caller never blocks on
 * the port. Each request is queued to a worker object living on that thread; its event loop runs
 * them one at a time, and each opens the port, does its exchange and closes it again. Results go
 * back as signals emitted from the worker thread. Shutting down waits for the job in progress.
 */
#include "box_session.h"

#include "synced_write.h"

namespace {
constexpr int box_baud = 9600;

template <typename Outcome> void note_open_failure(const PortHandle &handle, Outcome &outcome) {
    outcome.open_failure = handle.failure();
    outcome.open_error = handle.open_error();
}
} // namespace

BoxSession::BoxSession(UtcClock clock, QObject *parent)
    : QObject(parent), clock_(std::move(clock)), worker_(new QObject) {
    // The outcomes cross threads as signal arguments, and queued delivery needs their types
    // registered.
    qRegisterMetaType<ReadOutcome>();
    qRegisterMetaType<WriteOutcome>();
    thread_.setObjectName(QStringLiteral("box session"));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

BoxSession::~BoxSession() {
    shut_down();
}

void BoxSession::shut_down() {
    // Set before quit(), which takes effect only once the running job returns to the event loop: a
    // synced write is handed this flag, and wait() blocks until that job is over.
    cancel_ = true;
    thread_.quit();
    thread_.wait();
}

void BoxSession::read(const ReadRequest &request) {
    // The request is captured by value because the lambda runs after this call has returned.
    QMetaObject::invokeMethod(worker_, [this, request] {
        ReadOutcome outcome;
        outcome.device = request.device;
        PortHandle handle = open_device(request.device, box_baud, request.timeout_ms);
        outcome.opened = handle.is_valid();
        if (outcome.opened)
            outcome.result = exchange_read(handle, request.date_mode, outcome.rx);
        else
            note_open_failure(handle, outcome);
        // Closed before the signal, so a receiver that starts another request finds the port
        // released.
        handle.close();
        emit read_done(outcome);
    });
}

void BoxSession::write(const WriteRequest &request) {
    QMetaObject::invokeMethod(worker_, [this, request] {
        WriteOutcome outcome;
        outcome.device = request.device;
        PortHandle handle = open_device(request.device, box_baud, request.timeout_ms);
        outcome.opened = handle.is_valid();
        if (!outcome.opened) {
            note_open_failure(handle, outcome);
        } else if (!request.synced) {
            outcome.frame = request.frame;
            outcome.problem = exchange_write(handle, request.frame);
            outcome.sent = outcome.problem.isEmpty();
        } else {
            // Announced first, since the next call holds this thread while it waits for the second
            // to change.
            emit write_waiting();
            const TimedWrite timed = write_on_next_second(handle, clock_, request.clock_mode_index,
                                                          request.interval_minutes, cancel_);
            outcome.frame = timed.frame;
            outcome.problem = timed.problem;
            outcome.sent = timed.sent;
            outcome.cancelled = timed.cancelled;
        }
        handle.close();
        emit write_done(outcome);
    });
}
