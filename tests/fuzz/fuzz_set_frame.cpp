// The set-frame builder on any fields: either a refusal with a reason and no
// frame, or 21 bytes framed by Z and Y, digits where the box reads digits, and
// the right check value, carrying exactly the date and time that were typed.
#include "clock/date_order.h"
#include "protocol/set_frame.h"

#include <cstdlib>

namespace {
void check(bool holds) {
    if (!holds)
        std::abort();
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 4),
                          static_cast<qsizetype>(size - 4));
    // The date field ends at the first '|', or halfway.
    const qsizetype bar = rest.indexOf('|');
    const qsizetype cut = bar >= 0 ? bar : rest.size() / 2;
    SetFrameFields fields;
    fields.date_mode = static_cast<uint8_t>(data[0] % 8);
    fields.clock_mode_index = static_cast<int8_t>(data[1]);
    fields.interval_minutes = (data[2] << 8 | data[3]) - 100;
    fields.date_field = QString::fromUtf8(rest.left(cut));
    fields.time_field = QString::fromUtf8(rest.mid(bar >= 0 ? cut + 1 : cut));
    const SetFrameResult result = build_set_frame(fields);
    if (!result.ok()) {
        check(result.frame.isEmpty());
        return 0;
    }
    const QByteArray &f = result.frame;
    check(f.size() == set_frame_length && f.front() == 'Z' && f.back() == 'Y');
    for (int i = 1; i <= 12; ++i)
        check(digit(f[i]));
    check(f[13] == '1' || f[13] == '2');
    for (int i = 14; i <= 17; ++i)
        check(digit(f[i]));
    check(f.mid(14, 4).toInt() >= 1 && f.mid(14, 4).toInt() <= 1440);
    const QByteArray hex = QByteArray::number(xor_check(f.left(18)), 16).toUpper();
    check(f.mid(18, 2) == hex.rightJustified(2, '0'));
    // What was typed is what was sent: the fields read back from the frame as typed.
    const QString time = QString::fromLatin1(f.mid(7, 2) + ':' + f.mid(9, 2) + ':' + f.mid(11, 2));
    check(time == fields.time_field);
    check(date_field_text(fields.date_mode, f.mid(5, 2).toInt(), f.mid(3, 2).toInt(),
                          2000 + f.mid(1, 2).toInt()) == fields.date_field);
    return 0;
}
