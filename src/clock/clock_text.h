#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// How the system writes a time of day: its separator and whether hours below
// 10 get a leading zero. Always the 24-hour clock.
struct TimeStyle {
    QChar separator = u':';
    bool hour_leading_zero = false;
};

// Read off the locale's short time pattern (e.g. "h:mm AP", "HH.mm").
TimeStyle time_style(const QLocale &locale);

// Hour, minutes and seconds joined by the style's separator.
QString long_time_text(const QTime &time, const TimeStyle &style);

// The same with the hour always in two digits, as the time field wants it.
QString utc_time_field_text(const QTime &time, const TimeStyle &style);

// A figure with its sign always written, rounded to decimals: "+12", "-0.8".
// A figure that rounds to zero is "+0".
QString signed_number(double value, int decimals = 0);
// The same in the locale's digits for a text a person reads: "+0,8" in German.
// No group separators, so a figure reads the same in every English locale.
QString signed_number(double value, int decimals, const QLocale &locale);

// Everything one clock tick shows, for one instant of the PC clock.
struct TickTexts {
    QDateTime utc;      // the PC clock's UTC at the instant
    QString utc_time;   // for the UTC time field
    QString local_date; // short date text of the local date
    QString local_time; // long time text of the local time
};
TickTexts tick_texts(qint64 utc_msecs, const QLocale &locale);

// Milliseconds from the instant until just after the next whole second, so a
// timer armed with it fires on the second.
int msecs_to_next_second(qint64 utc_msecs);

// How far past the second a re-armed tick aims, to land after the boundary.
constexpr int tick_margin_ms = 2;
