#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <ctime>

// Milliseconds since 1970 of a UTC date and time.
inline qint64 utc_msecs(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

// Puts the process in a time zone for as long as it lives.
class ZoneGuard {
public:
    explicit ZoneGuard(const QByteArray &zone)
        : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneGuard(const ZoneGuard &) = delete;
    ZoneGuard &operator=(const ZoneGuard &) = delete;

private:
    QByteArray old_;
    bool had_;
};
