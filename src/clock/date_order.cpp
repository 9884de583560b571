/*
 * Finds out in which order a system writes day, month and year, and lays out dates and labels for
 * that order. detect_date_mode splits a sample date text into runs of digits and compares them
 * with the known day, month and year; where that decides nothing, it takes the order of the
 * letters in the format's pattern. The resulting code, 1 to 6, selects the label and the layout of
 * the date field.
 */
#include "date_order.h"

#include "language/text_context.h"

#include <array>

// Starts as not recognised. The functions below take or return a code and leave this variable
// alone.
uint8_t date_mode = 0;

namespace {

enum Part { Day, Month, Year };

// Indexed by code - 1: what run 1, 2 and 3 hold.
constexpr std::array<std::array<Part, 3>, 6> orders{{
    {Day, Month, Year},
    {Month, Day, Year},
    {Year, Month, Day},
    {Day, Month, Year},
    {Month, Day, Year},
    {Year, Month, Day},
}};

bool is_ascii_digit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Collects a run of digits from position pos on; leaves pos on the character after it.
QString take_run(const QString &text, int &pos) {
    QString run;
    while (pos < text.size() && is_ascii_digit(text[pos]))
        run += text[pos++];
    return run;
}

enum class Test { Pass, Fail, Unreadable };

// Compares run by run and stops at the first that differs, so an empty run counts as unreadable
// only when the runs before it matched. Leading zeros do not matter: "05" equals 5.
Test run_test(const DateRuns &runs, const std::array<int, 3> &expected) {
    const std::array<const QString *, 3> texts{&runs.run1, &runs.run2, &runs.run3};
    for (int i = 0; i < 3; ++i) {
        if (texts[i]->isEmpty())
            return Test::Unreadable;
        if (texts[i]->toInt() != expected[i])
            return Test::Fail;
    }
    return Test::Pass;
}

QString two_digits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

DateRuns scan_date_runs(const QString &date_text) {
    DateRuns runs;
    int pos = 0;
    runs.run1 = take_run(date_text, pos);
    // Steps over exactly one separator. In "21. 12. 2026" the space after the dot leaves run 2
    // empty. Stepping past the end is harmless, since take_run checks the position first.
    ++pos;
    runs.run2 = take_run(date_text, pos);
    ++pos;
    runs.run3 = take_run(date_text, pos);
    return runs;
}

int date_mode_from_runs(const DateRuns &runs, int day, int month, int year, int preferred) {
    // A run longer than two digits can only be the year, which limits the tests to codes 1 to 3.
    // "21/12/26" is tested against codes 4 to 6, with 26 as the year.
    const bool four_digit_year = runs.run1.size() > 2 || runs.run3.size() > 2;
    const int first_code = four_digit_year ? 1 : 4;
    const int year_value = four_digit_year ? year : year % 100;
    int found = 0;
    for (int code = first_code; code < first_code + 3; ++code) {
        std::array<int, 3> expected{};
        for (int i = 0; i < 3; ++i) {
            const Part part = orders[code - 1][i];
            expected[i] = part == Day ? day : part == Month ? month : year_value;
        }
        const Test test = run_test(runs, expected);
        if (test == Test::Unreadable && found == 0)
            return -1;
        if (test != Test::Pass)
            continue;
        if (found == 0)
            found = code;
        // For 5 May 2026, "05/05/2026" passes codes 1 and 2: preferred 2 gives 2, while a
        // preferred code that does not pass leaves the first match, 1.
        if (code == preferred)
            return code;
    }
    return found;
}

uint8_t date_mode_from_pattern(const QString &pattern) {
    // The search is case-sensitive: a capital M is the month, a small m would be minutes.
    const qsizetype d = pattern.indexOf(u'd');
    const qsizetype m = pattern.indexOf(u'M');
    const qsizetype y = pattern.indexOf(u'y');
    if (d < 0 || m < 0 || y < 0)
        return 0;
    // Exactly two y mean a short year: "dd-MMM-yy" gives 1 + 3 = 4.
    const bool four_digit_year = pattern.count(u'y') != 2;
    const int offset = four_digit_year ? 0 : 3;
    if (d < m && m < y)
        return static_cast<uint8_t>(1 + offset);
    if (m < d && d < y)
        return static_cast<uint8_t>(2 + offset);
    if (y < m && m < d)
        return static_cast<uint8_t>(3 + offset);
    return 0;
}

uint8_t detect_date_mode(const QString &date_text, const QString &pattern, int day, int month,
                         int year) {
    const uint8_t from_pattern = date_mode_from_pattern(pattern);
    const int from_runs =
        date_mode_from_runs(scan_date_runs(date_text), day, month, year, from_pattern);
    // Both 0 (no match) and -1 (unreadable run) fall back to the pattern.
    return from_runs > 0 ? static_cast<uint8_t>(from_runs) : from_pattern;
}

QString date_mode_label(uint8_t code) {
    static const std::array<const char *, 6> labels{QT_TRANSLATE_NOOP("Clock", "Date:dd/mm/yyyy"),
                                                    QT_TRANSLATE_NOOP("Clock", "Date:mm/dd/yyyy"),
                                                    QT_TRANSLATE_NOOP("Clock", "Date:yyyy/mm/dd"),
                                                    QT_TRANSLATE_NOOP("Clock", "Date:dd/mm/yy"),
                                                    QT_TRANSLATE_NOOP("Clock", "Date:mm/dd/yy"),
                                                    QT_TRANSLATE_NOOP("Clock", "Date:yy/mm/dd")};
    // The table holds only the marked source texts; the translation is looked up at each call.
    return code >= 1 && code <= 6 ? ClockText::tr(labels[code - 1]) : QString();
}

QString date_field_text(uint8_t code, int day, int month, int year) {
    if (code < 1 || code > 6)
        return QString();
    const QString year_piece = code <= 3 ? QString::number(year) : two_digits(year % 100);
    const QString d = two_digits(day), m = two_digits(month);
    const QChar s = u'/';
    switch (code) {
    case 1:
    case 4:
        return d + s + m + s + year_piece;
    case 2:
    case 5:
        return m + s + d + s + year_piece;
    // Codes 3 and 6, as the check at the top has turned away everything else.
    default:
        return year_piece + s + m + s + d;
    }
}
