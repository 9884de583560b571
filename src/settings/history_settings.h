#pragma once

#include <QString>
#include <optional>

class IniFile;

// How many days the history keeps its rows as they are before folding old
// checks by the hour: [History] KeepRawDays in the settings file, or
// sorvanectl's --keep-raw-days. At least eight, so that a drift line, which
// spans a week, never loses a raw row; at most ten years.
namespace history_settings {

constexpr int min_keep_raw_days = 8;
constexpr int max_keep_raw_days = 3650;

// Why text is no such number of days (what it must be, and what was
// given); empty when it is one, with days set.
QString keep_raw_days_problem(const QString &text, int &days);

// The span the settings file gives, or a problem naming the entry.
struct KeepRawDays {
    std::optional<int> days; // none in the file: the history's own span
    QString problem;
};
KeepRawDays keep_raw_days(const IniFile &ini);

} // namespace history_settings
