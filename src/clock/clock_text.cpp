/*
 * Turns instants of the PC clock and signed figures into text that follows a locale's habits.
 * time_style reads the separator and the hour width from the short time pattern, and tick_texts
 * applies that one style to both the UTC and the local time, which come from the same instant.
 * msecs_to_next_second gives the wait until the next tick.
 */
#include "clock_text.h"

#include <cmath>

namespace {
QString two_digits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

TimeStyle time_style(const QLocale &locale) {
    const QString pattern = locale.timeFormat(QLocale::ShortFormat);
    TimeStyle style;
    int pos = 0;
    while (pos < pattern.size() && pattern[pos] != u'h' && pattern[pos] != u'H')
        ++pos;
    int hour_letters = 0;
    while (pos < pattern.size() && (pattern[pos] == u'h' || pattern[pos] == u'H')) {
        ++hour_letters;
        ++pos;
    }
    // "HH.mm" has two hour letters, so nine o'clock is written "09"; "h:mm AP" has one, so it is
    // "9".
    style.hour_leading_zero = hour_letters >= 2;
    // An "m" or a quote after the hours is no separator; the default ":" then stays.
    if (pos < pattern.size() && pattern[pos] != u'm' && pattern[pos] != u'\'')
        style.separator = pattern[pos];
    return style;
}

QString long_time_text(const QTime &time, const TimeStyle &style) {
    const QString hour =
        style.hour_leading_zero ? two_digits(time.hour()) : QString::number(time.hour());
    return hour + style.separator + two_digits(time.minute()) + style.separator +
           two_digits(time.second());
}

QString utc_time_field_text(const QTime &time, const TimeStyle &style) {
    return two_digits(time.hour()) + style.separator + two_digits(time.minute()) + style.separator +
           two_digits(time.second());
}

TickTexts tick_texts(qint64 utc_msecs, const QLocale &locale) {
    const TimeStyle style = time_style(locale);
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(utc_msecs, Qt::UTC);
    const QDateTime local = utc.toLocalTime();
    TickTexts texts;
    texts.utc = utc;
    texts.utc_time = utc_time_field_text(utc.time(), style);
    texts.local_date = locale.toString(local.date(), QLocale::ShortFormat);
    texts.local_time = long_time_text(local.time(), style);
    return texts;
}

int msecs_to_next_second(qint64 utc_msecs) {
    // The second modulo keeps the remainder within 0 to 999 before 1970 too: -250 gives 750, so
    // the wait is 252 ms.
    const int into_second = static_cast<int>(((utc_msecs % 1000) + 1000) % 1000);
    return 1000 - into_second + tick_margin_ms;
}

QString signed_number(double value, int decimals) {
    return signed_number(value, decimals, QLocale::c());
}

QString signed_number(double value, int decimals, const QLocale &locale) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale + 0.0; // no "-0"
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString text = plain.toString(rounded, 'f', decimals);
    // The sign follows the rounded figure: -0.04 at one decimal has become zero and gets the plus
    // sign.
    return rounded >= 0 ? locale.positiveSign() + text : text;
}
