#pragma once

#include <QLocale>

// Puts the program's own translation and Qt's (dialog buttons, the command
// line parser's errors, the serial port's reasons) for the locale's language
// in force. A language without a translation stays English, silently.
void install_translations(const QLocale &locale = QLocale());
// Takes them out again: every text reads as written.
void remove_translations();
// English as written and the C locale's digits, whatever the system's
// language: for what scripts and monitoring read.
void use_plain_english();
