#include "box_exchange.h"

#include "clock/utc_clock.h"
#include "language/text_context.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <thread>

RxBuffer rx_buf{};

namespace {
// After a reply that did not come within its wait, the line must be quiet
// this long before the next query goes: a reply up to this late past the
// wait is thrown away, never taken for the next query's.
constexpr int late_reply_quiet_ms = 400;
} // namespace

bool send_bytes(PortHandle &handle, const QByteArray &bytes, int64_t *last_byte_us) {
    const int64_t first_us = system_utc_usecs();
    // Doubles as the count of bytes that went out: a break leaves it at the index of the failed
    // byte, so both the trace and the result follow from it.
    qsizetype sent = 0;
    for (; sent < bytes.size(); ++sent) {
        // Stamped before the write, so the time cannot be later than the moment the box got the
        // whole query; OffsetBounds relies on that as its lower end.
        if (last_byte_us && sent == bytes.size() - 1)
            *last_byte_us = system_utc_usecs();
        if (!write_byte(handle, static_cast<uint8_t>(bytes[sent])))
            break;
    }
    // The trace shows what went out, not what was meant to.
    handle.trace('>', bytes.left(sent), first_us);
    return sent == bytes.size();
}

int receive_reply(PortHandle &handle, RxBuffer &rx, int length, int from, int64_t *arrival_us) {
    int received = from;
    for (int i = from; i < length; ++i) {
        rx[i] = rx_filler;
        if (received == i) {
            received += read_byte(handle, rx[i]);
            if (arrival_us && received > i)
                arrival_us[i] = system_utc_usecs();
        }
    }
    return received - from;
}

namespace {
QByteArray received_bytes(const RxBuffer &rx, int count) {
    return QByteArray(reinterpret_cast<const char *>(rx.data()), count);
}

// Passes over an exact echo of the query; false when the line went quiet in it.
bool skip_echo(PortHandle &handle, const std::array<uint8_t, 5> &query, uint8_t &first,
               int64_t &first_us) {
    QByteArray echo(1, static_cast<char>(first));
    uint8_t byte = 0;
    // A byte that differs from the query ends the loop too, and the size test below then gives
    // false just as a time-out does.
    while (echo.size() < static_cast<qsizetype>(query.size()) && read_byte(handle, byte) == 1 &&
           byte == query[echo.size()])
        echo += static_cast<char>(byte);
    handle.trace('<', echo, first_us);
    if (echo.size() < static_cast<qsizetype>(query.size()) || read_byte(handle, first) == 0)
        return false;
    // Taken again because the caller's stamp belongs to the echo, while the offset measurement
    // needs the arrival of the reply itself.
    first_us = system_utc_usecs();
    return true;
}
} // namespace

int receive_reply_to(PortHandle &handle, const std::array<uint8_t, 5> &query, RxBuffer &rx,
                     int length, int64_t *first_byte_us, int64_t *arrival_us) {
    std::fill(rx.begin(), rx.begin() + length, rx_filler);
    uint8_t first = rx_filler;
    if (read_byte(handle, first) == 0)
        return 0;
    int64_t first_us = system_utc_usecs();
    if (first == query[0] && !skip_echo(handle, query, first, first_us))
        return 0;
    rx[0] = first;
    if (arrival_us)
        arrival_us[0] = first_us;
    const int count = 1 + receive_reply(handle, rx, length, 1, arrival_us);
    handle.trace('<', received_bytes(rx, count), first_us);
    if (first_byte_us)
        *first_byte_us = first_us;
    return count;
}

QueryTiming query_box(PortHandle &handle, const std::array<uint8_t, 5> &query, RxBuffer &rx,
                      int length, bool time_drain) {
    QueryTiming timing;
    // Bytes that come before this query goes out answer an earlier one:
    // after a reply that did not come in time, for as long as a box that
    // answers late may still be answering.
    if (!handle.input_settled())
        timing.input_before =
            settle_input(handle, handle.late_input_expected()
                                     ? std::max(late_reply_quiet_ms, handle.timeout_ms())
                                     : handle.timeout_ms());
    // Whatever sent the queries before this one on this port, the box gets
    // no more than it takes in any second.
    QueryRateLimit &rate = handle.query_rate();
    for (int64_t now = system_utc_usecs(); rate.earliest_us(now) > now; now = system_utc_usecs())
        std::this_thread::sleep_for(std::chrono::microseconds(rate.earliest_us(now) - now));
    timing.input_before = input_waiting(handle) || timing.input_before;
    discard_input(handle);
    timing.started_us = system_utc_usecs();
    send_bytes(handle,
               QByteArray(reinterpret_cast<const char *>(query.data()),
                          static_cast<qsizetype>(query.size())),
               &timing.sent_us);
    if (time_drain && drain_output(handle))
        timing.drained_us = system_utc_usecs();
    timing.received = receive_reply_to(handle, query, rx, length, &timing.first_byte_us,
                                       timing.arrival_us.data());
    // The box had the query before its reply began; without a reply, before
    // the wait for one ended.
    rate.sent(timing.first_byte_us != 0 ? timing.first_byte_us : system_utc_usecs());
    // A reply that did not come whole within its wait may still be on its way.
    if (timing.received < length)
        handle.expect_late_input();
    return timing;
}

BoxReplies read_box(PortHandle &handle, RxBuffer &rx) {
    BoxReplies replies;
    const QueryTiming time = query_box(handle, time_query, rx, time_reply_length);
    replies.time_reply_us = time.first_byte_us;
    replies.time_received = time.received;
    replies.time = rx;
    replies.time_framed = reply_is_framed(rx, time_reply_length);
    QThread::msleep(pause_after_time_reply_ms);
    const QueryTiming param = query_box(handle, param_query, rx, param_reply_length);
    replies.param_received = param.received;
    replies.param = rx;
    replies.param_framed = reply_is_framed(rx, param_reply_length);
    QThread::msleep(pause_before_close_ms);
    // The time reply came while the parameter query waited its turn, or
    // into its reply; or the parameter reply came once its wait was over.
    const bool param_usable = replies.param_framed && param_reply_is_valid(replies.param);
    replies.late =
        (time.received == 0 && (param.input_before || (param.received > 0 && !param_usable))) ||
        (param.received == 0 && input_waiting(handle));
    return replies;
}

BoxSaid box_said(const BoxReplies &replies) {
    BoxSaid said;
    if (replies.time_framed)
        said.utc_us = box_utc_us(replies.time);
    if (replies.param_framed && param_reply_is_valid(replies.param)) {
        said.mode = box_mode_name(replies.param);
        said.interval = box_interval(replies.param);
    }
    // A framed reply whose digits give no UTC second counts as Broken, not Good.
    said.time_reply = reply_kind(replies.time_received, said.utc_us.has_value());
    said.param_reply = reply_kind(replies.param_received, param_reply_is_valid(replies.param));
    return said;
}

BoxReadResult read_result(const BoxReplies &replies, uint8_t date_mode) {
    BoxReadResult result;
    result.said = box_said(replies);
    if (replies.time_framed) {
        result.date_text = box_date_text(replies.time, date_mode);
        result.time_text = box_time_text(replies.time);
    }
    if (replies.param_framed && param_reply_is_valid(replies.param)) {
        result.mode_text = clock_mode_text(replies.param);
        result.interval_text = sync_interval_text(replies.param);
    }
    result.time_reply = reply_kind(replies.time_received,
                                   replies.time_framed && box_utc_us(replies.time).has_value());
    result.param_reply = reply_kind(replies.param_received, param_reply_is_valid(replies.param));
    return result;
}

BoxReadResult exchange_read(PortHandle &handle, uint8_t date_mode, RxBuffer &rx) {
    return read_result(read_box(handle, rx), date_mode);
}

QString exchange_write(PortHandle &handle, const QByteArray &frame) {
    if (!send_bytes(handle, frame)) {
        const QString reason = port_error(handle);
        return reason.isEmpty() ? ProtocolText::tr("the device took no more bytes") : reason;
    }
    QThread::msleep(pause_before_close_ms);
    return QString();
}

namespace {
constexpr int64_t one_second_us = 1'000'000;

QString utc_text(int64_t utc_us) {
    return QDateTime::fromMSecsSinceEpoch(utc_us / 1000, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

QString mode_name(int index) {
    return index == 0 ? QStringLiteral("gps") : QStringLiteral("datetime");
}

QStringList readback_differences(const WrittenSetting &written, const BoxReplies &replies) {
    QStringList differences;
    const std::optional<int64_t> box_second =
        replies.time_framed ? box_utc_us(replies.time) : std::nullopt;
    if (box_second && replies.time_reply_us != 0) {
        // The box's clock runs on from the named second; its reply names the
        // whole second it was in, read at most a second before its reply came.
        const int64_t expected = written.named_us + (replies.time_reply_us - written.written_us);
        if (*box_second > expected + one_second_us / 10 ||
            *box_second < expected - one_second_us - one_second_us / 10)
            differences << ProtocolText::tr("time %1 instead of %2")
                               .arg(utc_text(*box_second), utc_text(expected));
    }
    if (!replies.param_framed || !param_reply_is_valid(replies.param))
        return differences;
    const QString mode = box_mode_name(replies.param);
    if (mode != mode_name(written.mode_index))
        differences
            << ProtocolText::tr("mode %1 instead of %2").arg(mode, mode_name(written.mode_index));
    const int interval = box_interval(replies.param);
    if (interval != written.interval)
        differences
            << ProtocolText::tr("interval %1 instead of %2").arg(interval).arg(written.interval);
    return differences;
}

namespace {
// Why a read-back that found no difference still confirms nothing: the
// replies that did not come or could not be used.
QString unconfirmed_reason(const BoxReplies &replies, const BoxSaid &said) {
    const bool no_time = !said.utc_us || replies.time_reply_us == 0;
    const bool no_parameters = said.mode.isEmpty();
    if (no_time && no_parameters)
        return ProtocolText::tr("no usable reply to the time and parameter queries");
    if (no_time)
        return ProtocolText::tr("no usable reply to the time query");
    if (no_parameters)
        return ProtocolText::tr("no usable reply to the parameter query");
    return QString();
}
} // namespace

ReadBack read_back(PortHandle &handle, const WrittenSetting &written) {
    RxBuffer rx{};
    ReadBack back;
    back.replies = read_box(handle, rx);
    back.said = box_said(back.replies);
    if (back.replies.time_received == 0 && back.replies.param_received == 0) {
        // A device that went away says so; a line that is still there but
        // silent is a box that did not answer.
        back.problem = port_error(handle);
        if (back.problem.isEmpty())
            back.problem = ProtocolText::tr("the box did not answer");
        return back;
    }
    back.differences = readback_differences(written, back.replies);
    if (back.differences.isEmpty())
        back.problem = unconfirmed_reason(back.replies, back.said);
    return back;
}

std::optional<int64_t> frame_named_utc_us(const QByteArray &frame) {
    if (frame.size() < 13)
        return std::nullopt;
    RxBuffer rx{};
    // Moves the twelve digits at indexes 1 to 12 to the same places in a receive buffer, so that
    // box_utc_us can decode the frame as it does a time reply; the leading letter is not copied.
    for (int i = 1; i < 13; ++i)
        rx[static_cast<size_t>(i)] = static_cast<uint8_t>(frame[i]);
    return box_utc_us(rx);
}
