/*
 * Waits for the next whole second of the given clock and sends a setting frame that names it. The
 * loop in write_on_next_second reads the clock afresh on each pass and moves its target when the
 * clock has left it behind; set_frame_for_second then builds the frame for the target it ended on,
 * and exchange_write sends it.
 */
#include "synced_write.h"

#include "box_exchange.h"
#include "clock/clock_text.h"
#include "clock/date_order.h"

#include <QDateTime>
#include <QThread>

namespace {
constexpr uint8_t year_first_order = 3;
constexpr int sleep_step_ms = 20;

qint64 next_second(qint64 now_ms) {
    // Strictly later than now: 12,300 gives 13,000, and 13,000 itself gives 14,000.
    return (now_ms / 1000 + 1) * 1000;
}
} // namespace

SetFrameResult set_frame_for_second(qint64 second_ms, int clock_mode_index, int interval_minutes) {
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(second_ms, Qt::UTC);
    const QDate date = utc.date();
    return build_set_frame(
        {date_field_text(year_first_order, date.day(), date.month(), date.year()),
         utc_time_field_text(utc.time(), TimeStyle{}), year_first_order, clock_mode_index,
         interval_minutes});
}

TimedWrite write_on_next_second(PortHandle &handle, const UtcClock &clock, int clock_mode_index,
                                int interval_minutes, const std::atomic<bool> &cancel) {
    TimedWrite result;
    qint64 second = next_second(clock());
    for (;;) {
        if (cancel) {
            result.cancelled = true;
            return result;
        }
        const qint64 now = clock();
        // Past the second (the machine was busy), or more than a second
        // before it (the PC clock was set back): aim at the next one from now.
        if (now > second + re_aim_after_ms || now < second - 1000) {
            second = next_second(now);
            continue;
        }
        if (now >= second)
            break;
        // With 400 ms left it sleeps 20 ms at a time, so a cancel is noticed soon; with 18 ms left
        // it sleeps 3.
        const qint64 left = second - now;
        if (left > sleep_lead_ms)
            QThread::msleep(
                static_cast<unsigned long>(std::min<qint64>(left - sleep_lead_ms, sleep_step_ms)));
        else if (left > 1)
            QThread::usleep(nap_us);
    }
    // Built only after the wait, since re-aiming may have changed the second.
    const SetFrameResult frame = set_frame_for_second(second, clock_mode_index, interval_minutes);
    result.named_second_ms = second;
    result.frame = frame.frame;
    result.problem = frame.ok() ? exchange_write(handle, frame.frame) : frame.problem;
    result.sent = result.problem.isEmpty();
    return result;
}
