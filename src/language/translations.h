#pragma once

#include <QLocale>

// Puts the program's own translation for the locale's language in force, and
// Qt's in the same language (dialog buttons, the command line parser's
// errors, the serial port's reasons). A language without a translation of
// the program's stays English, Qt's texts too, silently.
void install_translations(const QLocale &locale = QLocale());
// Takes them out again: every text reads as written.
void remove_translations();
// English as written and the C locale's digits, whatever the system's
// language: for what scripts and monitoring read.
void use_plain_english();
