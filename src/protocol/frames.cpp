/*
 * Turns the raw bytes of the box's replies into display text, numbers and a UTC time, and judges
 * whether a parameter reply is usable. Positions count from 1, so position p is rx[p - 1]. The
 * text functions show whatever bytes they are given, while box_utc_us and param_reply_problem
 * check the digits themselves. Callers therefore need a validity check before relying on the
 * interval or mode.
 */
#include "frames.h"

#include "clock/interval_text.h"
#include "language/text_context.h"

#include <QDateTime>

namespace {
QString chars(const RxBuffer &rx, int first_position, int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar::fromLatin1(static_cast<char>(rx[first_position - 1 + i]));
    return text;
}
} // namespace

bool reply_is_framed(const RxBuffer &rx, int length) {
    return rx[0] == reply_start && rx[length - 1] == reply_end;
}

// For the digits 240309, mode 1 gives 09/03/2024, mode 3 gives 2024/03/09 and mode 6 gives
// 24/03/09. The century is fixed text, not part of the reply.
std::optional<QString> box_date_text(const RxBuffer &rx, uint8_t date_mode) {
    const QString year = chars(rx, 2, 2);
    const QString month = chars(rx, 4, 2);
    const QString day = chars(rx, 6, 2);
    const QString slash = QStringLiteral("/");
    switch (date_mode) {
    case 1:
        return day + slash + month + QStringLiteral("/20") + year;
    case 2:
        return month + slash + day + QStringLiteral("/20") + year;
    case 3:
        return QStringLiteral("20") + year + slash + month + slash + day;
    case 4:
        return day + slash + month + slash + year;
    case 5:
        return month + slash + day + slash + year;
    case 6:
        return year + slash + month + slash + day;
    default:
        return std::nullopt;
    }
}

QString box_time_text(const RxBuffer &rx) {
    return chars(rx, 8, 2) + u':' + chars(rx, 10, 2) + u':' + chars(rx, 12, 2);
}

QString clock_mode_text(const RxBuffer &rx) {
    return rx[1] == '1' ? ProtocolText::tr("Clock Mode : GPS Mode ")
                        : ProtocolText::tr("Clock Mode : Date Time Mode");
}

// Positions 3 to 6 are read as decimal digits, most significant first: "0060" gives 60. Masking
// accepts non-digits too, so ':' (0x3A) counts as 10; even four nibbles of 15 make 16665, which
// fits the return type.
uint16_t box_interval(const RxBuffer &rx) {
    unsigned value = 0;
    for (int position = 3; position <= 6; ++position)
        value = value * 10 + (rx[position - 1] & 0x0Fu);
    return static_cast<uint16_t>(value);
}

QString sync_interval_text(const RxBuffer &rx) {
    return ProtocolText::tr("Sync Interval : %1").arg(interval_text(box_interval(rx)));
}

std::optional<int64_t> box_utc_us(const RxBuffer &rx) {
    int values[6] = {};
    for (int piece = 0; piece < 6; ++piece) {
        // Pair n sits at indexes 1 + 2n and 2 + 2n, just past the start byte: the seconds, n = 5,
        // are at 11 and 12.
        const uint8_t high = rx[1 + 2 * piece], low = rx[2 + 2 * piece];
        if (high < '0' || high > '9' || low < '0' || low > '9')
            return std::nullopt;
        values[piece] = (high - '0') * 10 + (low - '0');
    }
    const QDate date(2000 + values[0], values[1], values[2]);
    const QTime time(values[3], values[4], values[5]);
    // Digits alone do not make a date: 30 February or second 60 is turned away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() * 1000;
}

QString box_mode_name(const RxBuffer &rx) {
    return rx[1] == '1' ? QStringLiteral("gps") : QStringLiteral("datetime");
}

bool param_reply_is_valid(const RxBuffer &rx) {
    return param_reply_problem(rx).isEmpty();
}

// The order matters: the digits are checked before box_interval, whose mask would let other
// characters pass as numbers. The range check then catches well-formed values such as "0000" or
// "1441".
QString param_reply_problem(const RxBuffer &rx) {
    if (!reply_is_framed(rx, param_reply_length))
        return ProtocolText::tr("not framed by STX and ETX");
    if (rx[1] != '1' && rx[1] != '2')
        return ProtocolText::tr("clock mode neither 1 nor 2");
    for (int position = 3; position <= 6; ++position)
        if (rx[position - 1] < '0' || rx[position - 1] > '9')
            return ProtocolText::tr("interval not four digits");
    const int interval = box_interval(rx);
    if (interval < shortest_interval || interval > longest_interval)
        return ProtocolText::tr("interval %1 outside %2 to %3 minutes")
            .arg(interval)
            .arg(shortest_interval)
            .arg(longest_interval);
    return QString();
}
