#include "box_exchange.h"

#include <QThread>

RxBuffer rx_buf{};

void send_bytes(PortHandle &handle, const uint8_t *bytes, int count) {
    for (int i = 0; i < count; ++i)
        write_byte(handle, bytes[i]);
}

int receive_reply(PortHandle &handle, RxBuffer &rx, int length, int from) {
    int received = from;
    for (int i = from; i < length; ++i) {
        rx[i] = rx_filler;
        if (received == i)
            received += read_byte(handle, rx[i]);
    }
    return received - from;
}

int receive_reply_to(PortHandle &handle, const std::array<uint8_t, 5> &query, RxBuffer &rx,
                     int length) {
    rx.fill(rx_filler);
    uint8_t first = rx_filler;
    if (read_byte(handle, first) == 0)
        return 0;
    if (first == query[0]) {
        size_t echoed = 1;
        uint8_t byte = 0;
        while (echoed < query.size() && read_byte(handle, byte) == 1 && byte == query[echoed])
            ++echoed;
        if (echoed < query.size() || read_byte(handle, first) == 0)
            return 0;
    }
    rx[0] = first;
    return 1 + receive_reply(handle, rx, length, 1);
}

static void query(PortHandle &handle, const std::array<uint8_t, 5> &frame, RxBuffer &rx,
                  int length) {
    discard_input(handle);
    send_bytes(handle, frame.data(), static_cast<int>(frame.size()));
    receive_reply_to(handle, frame, rx, length);
}

BoxReadResult exchange_read(PortHandle &handle, uint8_t date_mode, RxBuffer &rx) {
    BoxReadResult result;
    query(handle, time_query, rx, time_reply_length);
    if (reply_is_framed(rx, time_reply_length)) {
        result.date_text = box_date_text(rx, date_mode);
        result.time_text = box_time_text(rx);
    }
    QThread::msleep(pause_after_time_reply_ms);
    query(handle, param_query, rx, param_reply_length);
    if (reply_is_framed(rx, param_reply_length)) {
        result.mode_text = clock_mode_text(rx);
        result.interval_text = sync_interval_text(rx);
    }
    QThread::msleep(pause_before_close_ms);
    return result;
}

void exchange_write(PortHandle &handle, const QByteArray &frame) {
    send_bytes(handle, reinterpret_cast<const uint8_t *>(frame.constData()),
               static_cast<int>(frame.size()));
    QThread::msleep(pause_before_close_ms);
}
