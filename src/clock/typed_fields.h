#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <cstdint>

// What the user typed into the UTC date and time fields, read exactly as the
// fields show it: what is typed is what is sent, or it is refused with a
// reason that names the field.
struct TypedTime {
    QTime time; // valid when problem is empty
    QString problem;
};
struct TypedDate {
    QDate date; // valid when problem is empty
    QString problem;
};

// Exactly hh:mm:ss: ASCII digits, ":" between, nothing before or after, the
// hour 00-23 and the minute and second 00-59.
TypedTime parse_time_field(const QString &text);

// "dd/mm/yyyy", "mm/dd/yyyy", "yyyy/mm/dd", "dd/mm/yy", "mm/dd/yy" or
// "yy/mm/dd" for date_mode 1 to 6; empty for any other code.
QString date_field_layout(uint8_t date_mode);

// Exactly the layout of date_mode: ASCII digits, "/" between, nothing before
// or after; a date that exists, a four-digit year from 2000 to 2099 (the box
// keeps two digits and reads them as 20yy), a two-digit year as 20yy.
TypedDate parse_date_field(const QString &text, uint8_t date_mode);
