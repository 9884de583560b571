#pragma once

#include <QString>

// Why a --port value cannot name a port: the empty string, a blank or a
// control character anywhere in it (as a stray newline from a script); an
// empty text for a name or path that may be used.
QString port_option_problem(const QString &value);

// Why --history FILE cannot be used: no name, or a folder that does not
// exist (it is never made for a file named on the command line).
QString history_option_problem(const QString &path);

// Why --settings FILE given on the command line cannot be used: no name
// (a usage error, in usage), a file that does not exist (a dangling link
// among them) or cannot be read. Empty when it can. Never a fallback to
// the default device table: that could talk to another device.
QString settings_option_problem(const QString &path, bool &usage);

// Why a port name or device path taken from the settings file cannot be
// used: a control character or blank in it, shown written out.
QString settings_value_problem(const QString &value);

// Why --keep-raw-days cannot be used: not a whole number of days within
// the history's bounds; empty, with days set, when it can.
QString keep_raw_days_option_problem(const QString &value, int &days);

// The text with its control characters and blanks written out ("COM1\n"),
// so that a message shows what was typed.
QString visible_text(const QString &text);
