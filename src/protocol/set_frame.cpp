/*
 * Turns the typed fields into the bytes of a setting frame. The interval, date and time are
 * checked in that order, and the first that fails returns its problem and field with the frame
 * left empty. Only then are the digits joined and closed with a check from xor_check.
 */
#include "set_frame.h"

#include "clock/typed_fields.h"
#include "language/text_context.h"

namespace {
using Field = SetFrameResult::Field;

QByteArray two_digits(int value) {
    // Keeps the last two digits and pads with a zero: 2025 gives 25, 7 gives 07.
    return QByteArray::number(value % 100).rightJustified(2, '0');
}
} // namespace

uint8_t xor_check(const QByteArray &bytes) {
    uint8_t check = 0;
    for (char byte : bytes)
        check ^= static_cast<uint8_t>(byte);
    return check;
}

SetFrameResult build_set_frame(const SetFrameFields &f) {
    SetFrameResult result;
    const auto refuse = [&result](const QString &problem, Field field) {
        result.problem = problem;
        result.field = field;
        return result;
    };
    if (f.interval_minutes < 1 || f.interval_minutes > 1440)
        return refuse(ProtocolText::tr("The interval must be 1 to 1440 minutes, not %1.")
                          .arg(f.interval_minutes),
                      Field::Interval);
    const TypedDate date = parse_date_field(f.date_field, f.date_mode);
    if (!date.problem.isEmpty())
        return refuse(date.problem, Field::Date);
    const TypedTime time = parse_time_field(f.time_field);
    if (!time.problem.isEmpty())
        return refuse(time.problem, Field::Time);
    QByteArray frame(1, static_cast<char>(0x5A));
    frame += two_digits(date.date.year());
    frame += two_digits(date.date.month());
    frame += two_digits(date.date.day());
    frame += two_digits(time.time.hour());
    frame += two_digits(time.time.minute());
    frame += two_digits(time.time.second());
    frame += f.clock_mode_index == 0 ? '1' : '2';
    // The range check above keeps this to four digits, so the frame length stays fixed: 60 gives
    // 0060.
    frame += QByteArray::number(f.interval_minutes).rightJustified(4, '0');
    static const char hex[] = "0123456789ABCDEF";
    // Taken here so that it covers the leading 0x5A through the interval, but not its own two
    // digits or the closing Y.
    const uint8_t check = xor_check(frame);
    frame += hex[check >> 4];
    frame += hex[check & 0x0F];
    frame += 'Y';
    result.frame = frame;
    return result;
}
