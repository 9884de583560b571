#pragma once

#include <QLocale>

// Puts the program's own translation for the locale's language in force, and
// Qt's in the same language (dialog buttons, the command line parser's
// errors). A language without a translation of
// the program's stays English, Qt's texts too, silently.
void install_translations(const QLocale &locale = QLocale());
// Takes them out again: every text reads as written.
void remove_translations();
// English as written and the C locale's digits, whatever the system's
// language: for what scripts and monitoring read.
void use_plain_english();

// The locale whose figures a text for a person uses: the system's while its
// language's translation is in force, else the C locale's, as the English
// texts are written ("+0,8 ppm" in German, "+0.8 ppm" in English).
QLocale shown_locale();

// A text made in the language in force, in the English it was made from,
// arguments and all, as files that every language reads keep it; and back.
// A text that is no translation of the program's stays as it is.
QString english_text(const QString &shown);
QString shown_text(const QString &english);
