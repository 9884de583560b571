/*
 * Reads the typed UTC time and date fields strictly and returns either a value or a sentence
 * saying what is wrong. Both parsers go the same way: has_layout compares the text with a layout
 * character by character, piece_of then cuts out the numbers, and range_problem checks each
 * against its limits. The date parser takes its layout from the date order code and finally asks
 * QDate whether the day exists.
 */
#include "typed_fields.h"

#include "language/text_context.h"

namespace {
constexpr char time_layout[] = "hh:mm:ss";

// The text has the layout's length, an ASCII digit where the layout has a
// letter and the layout's own character everywhere else.
bool has_layout(const QString &text, const QString &layout) {
    // Equal lengths come first, since the loop uses one index for both texts.
    if (text.size() != layout.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar want = layout[i];
        const QChar got = text[i];
        const bool digit = got.unicode() >= u'0' && got.unicode() <= u'9';
        if (want.isLetter() ? !digit : got != want)
            return false;
    }
    return true;
}

// The number at the first place of a run of letter in the layout, and the
// text of that run.
struct Piece {
    int value = 0;
    QString text;
};
Piece piece_of(const QString &text, const QString &layout, QChar letter) {
    // Counting the letter gives the run's length because each letter stands in one unbroken run.
    // In "dd/mm/yyyy" the y starts at 6 and counts 4, so "21/12/2026" yields "2026".
    const qsizetype from = layout.indexOf(letter);
    const qsizetype length = layout.count(letter);
    // The callers have already passed the text through has_layout, so these are digits and toInt
    // cannot fail.
    const QString digits = text.mid(from, length);
    return {digits.toInt(), digits};
}

// sentence names the piece and its field and takes the range and the text.
QString range_problem(const char *sentence, const Piece &got, int low, int high) {
    // Both limits belong to the range.
    if (got.value >= low && got.value <= high)
        return QString();
    return ClockText::tr(sentence)
        .arg(low, 2, 10, QLatin1Char('0'))
        .arg(high, 2, 10, QLatin1Char('0'))
        .arg(got.text);
}

// An example of the layout, as the user would type it: "01/01/2026".
QString example(QString layout) {
    // The long year must be replaced before the short one, or "yyyy" would turn into "2626".
    layout.replace(QStringLiteral("yyyy"), QStringLiteral("2026"));
    layout.replace(QStringLiteral("yy"), QStringLiteral("26"));
    layout.replace(QStringLiteral("mm"), QStringLiteral("01"));
    layout.replace(QStringLiteral("dd"), QStringLiteral("01"));
    return layout;
}
} // namespace

TypedTime parse_time_field(const QString &text) {
    const QString layout = QLatin1String(time_layout);
    if (!has_layout(text, layout))
        return {
            QTime(),
            ClockText::tr("The time field must read exactly like hh:mm:ss, not \"%1\".").arg(text)};
    const Piece hour = piece_of(text, layout, u'h');
    const Piece minute = piece_of(text, layout, u'm');
    const Piece second = piece_of(text, layout, u's');
    // All three checks run, but only the first problem is reported, in the order hour, minute,
    // second.
    for (const QString &problem :
         {range_problem(QT_TRANSLATE_NOOP("Clock", "The hour in the time field must be two digits "
                                                   "from %1 to %2, not \"%3\"."),
                        hour, 0, 23),
          range_problem(QT_TRANSLATE_NOOP("Clock", "The minute in the time field must be two "
                                                   "digits from %1 to %2, not \"%3\"."),
                        minute, 0, 59),
          range_problem(QT_TRANSLATE_NOOP("Clock", "The second in the time field must be two "
                                                   "digits from %1 to %2, not \"%3\"."),
                        second, 0, 59)})
        if (!problem.isEmpty())
            return {QTime(), problem};
    return {QTime(hour.value, minute.value, second.value), QString()};
}

QString date_field_layout(uint8_t date_mode) {
    static const char *const layouts[] = {"dd/mm/yyyy", "mm/dd/yyyy", "yyyy/mm/dd",
                                          "dd/mm/yy",   "mm/dd/yy",   "yy/mm/dd"};
    // Code 0, an order not recognised, ends here too, and the empty layout makes parse_date_field
    // refuse any date.
    if (date_mode < 1 || date_mode > 6)
        return QString();
    return QLatin1String(layouts[date_mode - 1]);
}

TypedDate parse_date_field(const QString &text, uint8_t date_mode) {
    const QString layout = date_field_layout(date_mode);
    if (layout.isEmpty())
        return {QDate(), ClockText::tr("The date order of this system is not known, so no date "
                                       "can be sent.")};
    // One arg call fills all three places at once, so a "%1" typed by the user is shown as typed
    // and not replaced.
    if (!has_layout(text, layout))
        return {QDate(), ClockText::tr("The date field must read exactly like %1 (%2), not \"%3\".")
                             .arg(layout, example(layout), text)};
    const Piece day = piece_of(text, layout, u'd');
    const Piece month = piece_of(text, layout, u'm');
    const Piece year = piece_of(text, layout, u'y');
    // The month is reported before the day whatever the layout's order: "32/13/2026" names the
    // month. The day is only held to 31 here.
    for (const QString &problem :
         {range_problem(QT_TRANSLATE_NOOP("Clock", "The month in the date field must be two "
                                                   "digits from %1 to %2, not \"%3\"."),
                        month, 1, 12),
          range_problem(QT_TRANSLATE_NOOP("Clock", "The day in the date field must be two digits "
                                                   "from %1 to %2, not \"%3\"."),
                        day, 1, 31)})
        if (!problem.isEmpty())
            return {QDate(), problem};
    const bool four_digits = year.text.size() == 4;
    // Only a four-digit year can miss the range, as two digits always land in 2000 to 2099.
    if (four_digits && (year.value < 2000 || year.value > 2099))
        return {QDate(), ClockText::tr("The year in the date field must be 2000 to 2099, not "
                                       "\"%1\"; type the date like %2.")
                             .arg(year.text, example(layout))};
    // A two-digit 26 becomes 2026.
    const QDate date(four_digits ? year.value : 2000 + year.value, month.value, day.value);
    // Catches days that passed the limit of 31 but are missing from their month, such as 31 April
    // or 29 February 2027.
    if (!date.isValid())
        return {QDate(),
                ClockText::tr("The date field holds no real date: \"%1\"; type it like %2.")
                    .arg(text, example(layout))};
    return {date, QString()};
}
