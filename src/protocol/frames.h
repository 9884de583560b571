#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// Frames the PC sends start with 'Z' and end with 'Y'; the box's replies are
// framed by STX and ETX.
constexpr uint8_t frame_start = 0x5A; // 'Z'
constexpr uint8_t frame_end = 0x59;   // 'Y'
constexpr uint8_t reply_start = 0x02;
constexpr uint8_t reply_end = 0x03;
constexpr uint8_t rx_filler = 0x30; // '0', stands where a byte did not come

constexpr std::array<uint8_t, 5> time_query{0x5A, 0x53, 0x41, 0x12, 0x59};  // "ZSA" 0x12 "Y"
constexpr std::array<uint8_t, 5> param_query{0x5A, 0x53, 0x42, 0x11, 0x59}; // "ZSB" 0x11 "Y"

constexpr int time_reply_length = 15;
constexpr int param_reply_length = 8;

// Receive buffer; index 0 is position 1 of a reply.
using RxBuffer = std::array<uint8_t, time_reply_length>;

// A reply of the given length in the buffer starts with STX and ends with ETX.
bool reply_is_framed(const RxBuffer &rx, int length);

// The box's date from a time reply, laid out for date_mode 1..6; nothing for
// any other code. The characters are shown as received.
std::optional<QString> box_date_text(const RxBuffer &rx, uint8_t date_mode);

// The box's time from a time reply as hh:mm:ss.
QString box_time_text(const RxBuffer &rx);

// "Clock Mode : GPS Mode " for '1' in position 2, else the date/time text.
QString clock_mode_text(const RxBuffer &rx);

// The interval of a parameter reply: the low four bits of positions 3..6.
uint16_t box_interval(const RxBuffer &rx);

// The UTC microsecond of the whole second a time reply names (20yy), or
// nothing when its date and time are no valid digits.
std::optional<int64_t> box_utc_us(const RxBuffer &rx);

// "gps" for '1' in position 2 of a parameter reply, else "datetime".
QString box_mode_name(const RxBuffer &rx);

// The intervals a box can hold, in minutes.
constexpr int shortest_interval = 1, longest_interval = 1440;

// A framed parameter reply whose mode is a known digit ('1' or '2') and whose
// interval is four decimal digits from 1 to 1440; anything else is a broken
// reply.
bool param_reply_is_valid(const RxBuffer &rx);
// Why a parameter reply is broken ("interval 0 outside 1 to 1440 minutes"),
// or an empty text for a usable one.
QString param_reply_problem(const RxBuffer &rx);

// What came back for a query: nothing, a reply that cannot be used, or one that can.
enum class ReplyKind { None, Broken, Good };

// "Sync Interval : " and the interval text of the reply's interval.
QString sync_interval_text(const RxBuffer &rx);
