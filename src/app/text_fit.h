// Fitting the window's texts into the room their controls have, measured
// with the font each control draws in.
#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QFontMetrics;

// The width a combo box needs so that each of `names` shows whole in its
// closed display, as its style lays that out: at least its present width.
int combo_width_for(const QComboBox &box, const QStringList &names);

// The room the style gives a closed combo box's text, `text` chosen.
int combo_text_room(const QComboBox &box, const QString &text);

// A status line cut to `room` pixels: whole when it fits. Else each of its
// statements (joined by " · ") is cut, the widest first, after as many of its
// leading parts as fit (a part ends at "; ", ", " or ": ", or before " ("),
// or else of its leading words, and ends with "…", never shorter than its
// first part or first four words, a closing verdict of a word or two
// ("…: confirmed") kept at its end; where they cannot all fit so, the last
// ones give way to one "…". No word is ever cut in two.
QString fit_status_line(const QString &line, const QFontMetrics &metrics, int room);
