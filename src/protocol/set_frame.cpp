/*
 * Checks the date, time and interval of a Write and builds the setting frame from them.
 * build_set_frame first asks first_problem, and only when that finds nothing does it cut
 * two-character pieces out of the fields, so the cutting code needs no checks of its own. Both
 * steps use the same date_layouts entry to find year, month and day, and the frame carries them in
 * that order whatever the layout. The checks run from coarse to fine, each relying on the ones
 * before it.
 */
#include "set_frame.h"

#include <QDate>
#include <array>
#include <utility>

namespace {

struct DateLayout {
    const char *text;
    int length;
    // For a four-digit year this is the position of its last two digits, since the frame carries
    // only those: 9 in dd/mm/yyyy, where the year begins at 7.
    int year, month, day; // position (from 1) of each piece's first character
};

// Indexed by date_mode - 1.
constexpr std::array<DateLayout, 6> date_layouts{{
    {"dd/mm/yyyy", 10, 9, 4, 1},
    {"mm/dd/yyyy", 10, 9, 1, 4},
    {"yyyy/mm/dd", 10, 3, 6, 9},
    {"dd/mm/yy", 8, 7, 4, 1},
    {"mm/dd/yy", 8, 7, 1, 4},
    {"yy/mm/dd", 8, 1, 4, 7},
}};

struct Piece {
    const char *name;
    const char *field;
    int low, high;
};

// Empty when the two characters at position are decimal digits from low to high.
QString check_piece(const QString &text, int position, const Piece &piece) {
    // mid() gives fewer than two characters near the end of the text, so the size is tested before
    // two[0] and two[1] are read.
    const QString two = text.mid(position - 1, 2);
    // isDigit() also accepts digits of other scripts, which toLatin1() in two_chars could not
    // carry into the frame; the limit of 128 leaves only '0' to '9'.
    const bool digits = two.size() == 2 && two[0].isDigit() && two[1].isDigit() &&
                        two[0].unicode() < 128 && two[1].unicode() < 128;
    if (digits && two.toInt() >= piece.low && two.toInt() <= piece.high)
        return QString();
    // The typed text is put in last, so a "%1" within it is not taken for a placeholder.
    return QStringLiteral("The %1 in the %2 field must be two digits from %3 to %4, not \"%5\".")
        .arg(QLatin1String(piece.name), QLatin1String(piece.field))
        .arg(piece.low, 2, 10, QLatin1Char('0'))
        .arg(piece.high, 2, 10, QLatin1Char('0'))
        .arg(two);
}

constexpr Piece year_piece{"year", "date", 0, 99};
constexpr Piece month_piece{"month", "date", 1, 12};
constexpr Piece day_piece{"day", "date", 1, 31};
constexpr Piece hour_piece{"hour", "time", 0, 23};
constexpr Piece minute_piece{"minute", "time", 0, 59};
constexpr Piece second_piece{"second", "time", 0, 59};

using Field = SetFrameResult::Field;

struct Problem {
    QString text;
    Field field = Field::None;
};

// An example of the layout, as the user would type it: "01/01/2026".
QString example(const DateLayout &layout) {
    QString text = QLatin1String(layout.text);
    // The long form must go first: replacing "yy" first would turn "yyyy" into "2626".
    text.replace(QStringLiteral("yyyy"), QStringLiteral("2026"));
    text.replace(QStringLiteral("yy"), QStringLiteral("26"));
    text.replace(QStringLiteral("mm"), QStringLiteral("01"));
    text.replace(QStringLiteral("dd"), QStringLiteral("01"));
    return text;
}

// A date whose pieces are each in range can still not exist (31/02), and a
// four-digit year must lie where the box's two digits can say it.
QString date_problem(const SetFrameFields &f, const DateLayout &layout) {
    const QString shown = f.date_field.left(layout.length);
    // These conversions cannot fail, because check_piece has already accepted the same characters.
    const int yy = f.date_field.mid(layout.year - 1, 2).toInt();
    const int month = f.date_field.mid(layout.month - 1, 2).toInt();
    const int day = f.date_field.mid(layout.day - 1, 2).toInt();
    if (layout.length == 10) {
        // For dd/mm/yyyy, layout.year is 9, so this reads indexes 6 and 7, the "20" of
        // "01/01/2026". For yyyy/mm/dd it starts at index 0.
        const QString century = f.date_field.mid(layout.year - 3, 2);
        if (century != QLatin1String("20"))
            return QStringLiteral("The year in the date field must be 2000 to 2099, not \"%1\"; "
                                  "type the date like %2.")
                .arg(f.date_field.mid(layout.year - 3, 4), example(layout));
    }
    // Leap years count here: 29/02/28 passes, 29/02/26 does not.
    if (!QDate(2000 + yy, month, day).isValid())
        return QStringLiteral("The date field holds no real date: \"%1\"; type it like %2.")
            .arg(shown, example(layout));
    return QString();
}

// Returns the first problem found, or a Problem with empty text. The date order is tested before
// it indexes date_layouts, and the lengths before pieces are cut out of the fields.
Problem first_problem(const SetFrameFields &f) {
    if (f.date_mode < 1 || f.date_mode > 6)
        return {
            QStringLiteral("The date order of this system is not known, so no date can be sent."),
            Field::Date};
    const DateLayout &layout = date_layouts[f.date_mode - 1];
    // Only a minimum length is asked for; characters beyond the layout are ignored, both here and
    // in the frame.
    if (f.date_field.size() < layout.length)
        return {QStringLiteral("The date field must read like %1.").arg(QLatin1String(layout.text)),
                Field::Date};
    if (f.time_field.size() < 8)
        return {QStringLiteral("The time field must read like hh:mm:ss."), Field::Time};
    if (f.interval_minutes < 1 || f.interval_minutes > 1440)
        return {QStringLiteral("The interval must be 1 to 1440 minutes, not %1.")
                    .arg(f.interval_minutes),
                Field::Interval};
    // All six checks run, and the first entry with a text wins. The date is therefore reported
    // before the time, and the year before the month and day even where the day is typed first.
    const std::array<std::pair<QString, Field>, 6> problems{{
        {check_piece(f.date_field, layout.year, year_piece), Field::Date},
        {check_piece(f.date_field, layout.month, month_piece), Field::Date},
        {check_piece(f.date_field, layout.day, day_piece), Field::Date},
        {check_piece(f.time_field, 1, hour_piece), Field::Time},
        {check_piece(f.time_field, 4, minute_piece), Field::Time},
        {check_piece(f.time_field, 7, second_piece), Field::Time},
    }};
    for (const auto &[text, field] : problems)
        if (!text.isEmpty())
            return {text, field};
    // Must follow the piece checks, as it converts the pieces to numbers without testing them.
    if (const QString text = date_problem(f, layout); !text.isEmpty())
        return {text, Field::Date};
    return {};
}

QByteArray two_chars(const QString &text, int position) {
    return text.mid(position - 1, 2).toLatin1();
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
    const Problem problem = first_problem(f);
    result.problem = problem.text;
    result.field = problem.field;
    if (!result.ok())
        return result;
    const DateLayout &layout = date_layouts[f.date_mode - 1];
    // Start byte 1, date 6, time 6, mode 1, interval 4, check 2 and end byte 1 make the 21 bytes
    // of set_frame_length.
    QByteArray frame(1, static_cast<char>(0x5A));
    frame += two_chars(f.date_field, layout.year);
    frame += two_chars(f.date_field, layout.month);
    frame += two_chars(f.date_field, layout.day);
    frame += two_chars(f.time_field, 1);
    frame += two_chars(f.time_field, 4);
    frame += two_chars(f.time_field, 7);
    frame += f.clock_mode_index == 0 ? '1' : '2';
    // 60 becomes "0060". The limit of 1440 in first_problem keeps this at four characters, so the
    // frame length stays fixed.
    frame += QByteArray::number(f.interval_minutes).rightJustified(4, '0');
    static const char hex[] = "0123456789ABCDEF";
    // Taken before the check digits and the 'Y' are appended, so it covers the start byte through
    // the interval. For 01/01/2026 00:00:00, GPS and 60 minutes, "Z26010100000010060" gives 0x69,
    // sent as '6' and '9'.
    const uint8_t check = xor_check(frame);
    frame += hex[check >> 4];
    frame += hex[check & 0x0F];
    frame += 'Y';
    result.frame = frame;
    return result;
}
