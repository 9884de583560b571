/*
 * Writes microsecond UTC instants as local time and names the zone abbreviations in force over a
 * span, starting with the one at its beginning.
 */
#include "local_time_text.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace {
QDateTime local_of(int64_t utc_us) {
    return QDateTime::fromMSecsSinceEpoch(utc_us / 1000, Qt::LocalTime);
}
} // namespace

QString local_time_with_zone(int64_t utc_us) {
    const QDateTime local = local_of(utc_us);
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + local.timeZoneAbbreviation();
}

QString local_zone_name(int64_t from_us, int64_t to_us) {
    QStringList names{local_of(from_us).timeZoneAbbreviation()};
    // Every change of the zone within the span, daylight saving time above all.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(from_us / 1000, Qt::UTC);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(to_us / 1000, Qt::UTC);
    // Without transitions the name at the start holds for the whole span.
    if (zone.isValid() && zone.hasTransitions())
        for (const QTimeZone::OffsetData &change : zone.transitions(from, to))
            if (!names.contains(change.abbreviation))
                names << change.abbreviation;
    return names.join(u'/');
}
