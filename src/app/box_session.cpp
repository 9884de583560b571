/*
 * Carries out reads, writes and clock checks as jobs queued to one worker thread, so they run one
 * after another in the order asked. A job opens the port, does its exchange if that worked, closes
 * the port and emits its outcome, also when the port did not open. Jobs share the clock and the
 * cancel flag, which shutting down sets for good.
 */
#include "box_session.h"

#include "protocol/synced_write.h"
#include "timekeeping/box_prediction.h"

#include <QFileInfo>

namespace {
constexpr int box_baud = 9600;

// Opens the request's port and notes in the outcome whether it opened, and why not.
template <typename Request, typename Outcome>
PortHandle open_for(const Request &request, Outcome &outcome) {
    outcome.device = request.device;
    PortHandle handle = open_device(request.device, box_baud, request.timeout_ms);
    outcome.opened = handle.is_valid();
    outcome.open_failure = handle.failure();
    outcome.open_error = handle.open_error();
    return handle;
}
} // namespace

BoxSession::BoxSession(UtcClock clock, QObject *parent)
    : QObject(parent), clock_(std::move(clock)), worker_(new QObject) {
    // The outcomes cross from the worker thread to receivers in other threads by queued signals,
    // which need the types registered.
    qRegisterMetaType<ReadOutcome>();
    qRegisterMetaType<WriteOutcome>();
    qRegisterMetaType<CheckOutcome>();
    thread_.setObjectName(QStringLiteral("box session"));
    // The worker has no parent because Qt refuses to move an object that has one; the connection
    // below deletes it instead.
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

BoxSession::~BoxSession() {
    shut_down();
}

void BoxSession::shut_down() {
    // Set before quit, which takes effect only once the running job returns to the event loop;
    // otherwise wait could sit through a Sync Write's whole wait. A second call, as from the
    // destructor, does no harm.
    cancel_ = true;
    thread_.quit();
    thread_.wait();
}

void BoxSession::read(const ReadRequest &request) {
    // The request is captured by value, since the caller's may be gone when the job runs.
    QMetaObject::invokeMethod(worker_, [this, request] {
        ReadOutcome outcome;
        PortHandle handle = open_for(request, outcome);
        if (outcome.opened)
            outcome.result = exchange_read(handle, request.date_mode, outcome.rx);
        handle.close();
        emit read_done(outcome);
    });
}

void BoxSession::write(const WriteRequest &request) {
    QMetaObject::invokeMethod(worker_, [this, request] {
        WriteOutcome outcome;
        PortHandle handle = open_for(request, outcome);
        WrittenSetting written;
        written.mode_index = request.clock_mode_index == 0 ? 0 : 1;
        written.interval = request.interval_minutes;
        if (outcome.opened && !request.synced) {
            outcome.frame = request.frame;
            written.written_us = system_utc_usecs();
            // A frame that names no readable second counts as 0.
            written.named_us = frame_named_utc_us(request.frame).value_or(0);
            outcome.problem = exchange_write(handle, request.frame);
            outcome.sent = outcome.problem.isEmpty();
        } else if (outcome.opened) {
            emit write_waiting();
            // The frame is made during this call, so the outcome takes it from the result and not
            // from the request.
            const TimedWrite timed = write_on_next_second(handle, clock_, request.clock_mode_index,
                                                          request.interval_minutes, cancel_);
            outcome.frame = timed.frame;
            outcome.problem = timed.problem;
            outcome.sent = timed.sent;
            outcome.cancelled = timed.cancelled;
            // Milliseconds to microseconds: 5000 ms becomes 5000000 us. The named second also
            // stands as the time of writing, as the frame goes out on it.
            written.named_us = written.written_us = timed.named_second_ms * 1000;
        }
        outcome.named_us = written.named_us;
        // Uses the port still open from the write. When this is skipped, read_back stays false,
        // which tells empty differences apart from a box that matched.
        if (outcome.sent && request.read_back && !cancel_) {
            const ReadBack back = read_back(handle, written);
            outcome.differences = back.differences;
            outcome.readback_problem = back.problem;
            outcome.said = back.said;
            outcome.shown = read_result(back.replies, request.date_mode);
            outcome.read_back = true;
        }
        // Closed before the signal, so a receiver that starts another exchange finds the port
        // released.
        handle.close();
        emit write_done(outcome);
    });
}

namespace {
// Where the history expects the box's offset; a history that is not there
// yet is left so.
CheckAids check_aids(const CheckRequest &request) {
    CheckAids aids;
    if (request.history_path.isEmpty() || !QFileInfo::exists(request.history_path))
        return aids;
    HistoryStore store(request.history_path, HistoryStore::Access::ReadWrite,
                       HistoryStore::OnDamage::LeaveAsIs);
    // A store that did not open leaves the prediction unset, and the check goes ahead without it.
    if (store.is_open())
        aids.prediction = predicted_offset(store, request.identity, system_utc_usecs());
    return aids;
}
} // namespace

void BoxSession::check(const CheckRequest &request) {
    QMetaObject::invokeMethod(worker_, [this, request] {
        CheckOutcome outcome;
        PortHandle handle = open_for(request, outcome);
        if (outcome.opened)
            outcome.check =
                check_box_clock(handle, request.check_timeout_s, &cancel_, check_aids(request));
        handle.close();
        emit check_done(outcome);
    });
}
