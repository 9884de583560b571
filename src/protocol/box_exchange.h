#pragma once

#include "frames.h"
#include "serial/serial_port.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

// The receive buffer of the Read.
extern RxBuffer rx_buf;

constexpr int pause_after_time_reply_ms = 200;
constexpr int pause_before_close_ms = 100;

// What the box said, as plain values: its UTC second, mode and interval
// where their replies were usable, and what came back for each query.
struct BoxSaid {
    std::optional<int64_t> utc_us;
    QString mode; // gps or datetime; empty for none
    std::optional<int> interval;
    ReplyKind time_reply = ReplyKind::None, param_reply = ReplyKind::None;
};

// What a Read found; a field is empty when its reply failed its framing test.
struct BoxReadResult {
    BoxSaid said;
    std::optional<QString> date_text; // also empty for date_mode 0
    std::optional<QString> time_text;
    std::optional<QString> mode_text;
    std::optional<QString> interval_text;
    ReplyKind time_reply = ReplyKind::None, param_reply = ReplyKind::None;
    bool good() const { return time_reply == ReplyKind::Good && param_reply == ReplyKind::Good; }
};

// What came back, from the bytes received and whether they make a usable reply.
inline ReplyKind reply_kind(int received, bool usable) {
    return received == 0 ? ReplyKind::None : usable ? ReplyKind::Good : ReplyKind::Broken;
}

// Sends the bytes one write at a time, first byte first; false when the
// device failed on one of them. last_byte_us, when given, receives the UTC
// microsecond just before the last byte was handed over.
bool send_bytes(PortHandle &handle, const QByteArray &bytes, int64_t *last_byte_us = nullptr);

// Reads a reply of length bytes into rx, from index from on (0 is position 1).
// Each position holds the filler '0' until its byte comes; once a byte has not
// come within the time-out the rest is not waited for. Returns the number of
// bytes received. arrival_us, when given, receives for each position the UTC
// microsecond its byte was taken.
int receive_reply(PortHandle &handle, RxBuffer &rx, int length, int from = 0,
                  int64_t *arrival_us = nullptr);

// The reply to a query that has just been sent, read as receive_reply does.
// A half-duplex RS-485 adapter hands the query back before the reply; that
// echo (it starts with 'Z', a reply with STX) is passed over. first_byte_us,
// when given, receives the UTC microsecond at which the reply's first byte
// was taken; arrival_us each byte's, as receive_reply gives them.
int receive_reply_to(PortHandle &handle, const std::array<uint8_t, 5> &query, RxBuffer &rx,
                     int length, int64_t *first_byte_us = nullptr, int64_t *arrival_us = nullptr);

// One query: it waits until the port's pace allows another (no more than
// four in any second, whatever sent the ones before on this port), input left
// on the port is discarded, so a late byte cannot spoil the reply, then the
// query goes out and its reply is read into rx. The first query on a port just
// opened waits, throwing away what comes, until the line has been quiet for
// one byte time-out: a late reply to an exchange that ended a moment ago is
// not the answer to this one.
struct QueryTiming {
    int64_t started_us = 0;    // just before the first byte was handed over
    int64_t sent_us = 0;       // just before the last byte was handed over
    int64_t first_byte_us = 0; // when the reply's first byte was taken; 0 for none
    int received = 0;          // bytes of the reply that came
    bool input_before = false; // bytes were waiting before it went out: a late reply
    int64_t drained_us = 0;    // when the kernel had sent the query, where timed; else 0
    // When each byte of the reply was taken, in the order they came.
    std::array<int64_t, time_reply_length> arrival_us{};
};
// With time_drain, the query's drain is timed (drain_output) before its reply is read.
QueryTiming query_box(PortHandle &handle, const std::array<uint8_t, 5> &query, RxBuffer &rx,
                      int length, bool time_drain = false);

// Both queries and their replies, with the pause between them and the one
// before the port is closed. rx ends as the parameter reply leaves it over
// the time reply; each reply is also kept whole.
struct BoxReplies {
    bool time_framed = false, param_framed = false;
    RxBuffer time{}, param{};
    int64_t time_reply_us = 0;                 // when the time reply's first byte came; 0 for none
    int time_received = 0, param_received = 0; // bytes of each reply that came
    // A reply came after the wait for it had ended (a box that answers late):
    // taken for no answer, never for the next query's.
    bool late = false;
};
BoxReplies read_box(PortHandle &handle, RxBuffer &rx);
BoxSaid box_said(const BoxReplies &replies);

// A clock mode's name as sorvanectl and the history give it: gps (index 0)
// or datetime.
QString mode_name(int index);

// Both replies as the window shows them, the date laid out for date_mode.
BoxReadResult read_result(const BoxReplies &replies, uint8_t date_mode);

// The Read: both replies as the window shows them.
BoxReadResult exchange_read(PortHandle &handle, uint8_t date_mode, RxBuffer &rx);

// Sends a setting frame and waits before the port may be closed. Returns the
// device's reason when the frame did not get out, or an empty text.
QString exchange_write(PortHandle &handle, const QByteArray &frame);

// What a read-back found against what was written: the box's second, read at
// read_us, must lie within a second of the one written plus the time since
// written_us; mode and interval must be those sent. The differences, each
// named, among what the box answered; a reply that did not come or could not
// be used is no difference (see read_back).
struct WrittenSetting {
    int64_t named_us = 0;   // the UTC second the frame named
    int64_t written_us = 0; // when the frame's first byte went out
    int mode_index = 0;     // 0 GPS, 1 date/time
    int interval = 1;
};
QStringList readback_differences(const WrittenSetting &written, const BoxReplies &replies);

// Reads the box back after a write. The box did not take the setting only
// when it answered with something else (differences). When it did not answer
// ("the box did not answer", or the device's reason when it went away) or a
// reply could not be used, problem says so instead: the setting is then
// unconfirmed, not refused.
struct ReadBack {
    QStringList differences;
    QString problem;
    BoxSaid said;
    BoxReplies replies; // for the window to show as a Read does
};
ReadBack read_back(PortHandle &handle, const WrittenSetting &written);

// The UTC second a setting frame names ("Z" yymmddhhmmss ...), in microseconds.
std::optional<int64_t> frame_named_utc_us(const QByteArray &frame);
