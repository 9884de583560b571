/*
 * Reads the raw-row span from the parsed settings and checks its range, handing back either a day
 * count, a problem text, or neither when the entry is absent.
 */
#include "history_settings.h"

#include "ini_file.h"
#include "language/text_context.h"

#include <algorithm>

namespace history_settings {

namespace {
const QString section = QStringLiteral("History");
const QString key = QStringLiteral("KeepRawDays");
} // namespace

// Blanks around the number are allowed: " 30 " sets 30. For "7", "8.5" or an empty text, days
// keeps its old value.
QString keep_raw_days_problem(const QString &text, int &days) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (ok && value >= min_keep_raw_days && value <= max_keep_raw_days) {
        days = value;
        return QString();
    }
    return SettingsText::tr("must be a whole number of days from %1 to %2, not \"%3\"")
        .arg(min_keep_raw_days)
        .arg(max_keep_raw_days)
        .arg(text);
}

KeepRawDays keep_raw_days(const IniFile &ini) {
    KeepRawDays found;
    const QMap<QString, QString> entries = ini.entries(section);
    // QMap's own lookup minds case, so "keeprawdays" needs this search; entries() has already
    // dropped later duplicates.
    const auto entry = std::find_if(entries.keyBegin(), entries.keyEnd(), [](const QString &k) {
        return k.compare(key, Qt::CaseInsensitive) == 0;
    });
    if (entry == entries.keyEnd())
        return found;
    int days = 0;
    const QString problem = keep_raw_days_problem(entries.value(*entry), days);
    if (problem.isEmpty())
        found.days = days;
    else
        found.problem = QStringLiteral("[%1] %2 %3").arg(section, key, problem);
    return found;
}

} // namespace history_settings
