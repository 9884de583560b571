#pragma once

#include <QDateTime>
#include <QThread>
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

// Returns just after the system clock has passed a whole second, so that
// what waits for the next second waits most of one.
inline void wait_until_early_in_a_second() {
    const qint64 now_ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 to_next_ms = 1000 - now_ms % 1000;
    QThread::msleep(static_cast<unsigned long>(to_next_ms + 20));
}
