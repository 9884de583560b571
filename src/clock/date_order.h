#pragma once

#include <QString>
#include <cstdint>

// Order of day, month and year in the system's short date format:
// 1 dd/mm/yyyy, 2 mm/dd/yyyy, 3 yyyy/mm/dd, 4 dd/mm/yy, 5 mm/dd/yy, 6 yy/mm/dd,
// 0 not recognised.
extern uint8_t date_mode;

// The three runs of digits of a date text: each run begins where the previous
// one ended plus one character.
struct DateRuns {
    QString run1, run2, run3;
};
DateRuns scan_date_runs(const QString &date_text);

// The code whose test the runs pass for the date d.m.y, tests tried in code
// order; 0 when none passes; -1 when a test reached a run that is no number.
// Where the runs pass more than one test (day equal to month), preferred wins
// if it is among them.
int date_mode_from_runs(const DateRuns &runs, int day, int month, int year, int preferred = 0);

// The code that the order of d, M and y in a date pattern (e.g. "dd-MMM-yy")
// gives, or 0.
uint8_t date_mode_from_pattern(const QString &pattern);

// The date order from the date text of d.m.y in the system format and that
// format's pattern: the runs first, the pattern where the runs cannot tell.
uint8_t detect_date_mode(const QString &date_text, const QString &pattern, int day, int month,
                         int year);

// "Date:dd/mm/yyyy" and so on; empty for 0.
QString date_mode_label(uint8_t code);

// A date laid out for the code with "/" between two-digit day and month and a
// four- or two-digit year; empty for 0.
QString date_field_text(uint8_t code, int day, int month, int year);
