/*
 * Runs w32tm, passes its output and exit code to decode_time_service_status(), and keeps the
 * answer for later calls. The kept answer is shared by all threads under one mutex, which stays
 * locked during the query, so a second caller waits for the first one's answer.
 */
#include "clock_reading.h"

#include "language/text_context.h"

#include <QDateTime>
#include <QMutex>
#include <QProcess>

namespace {
constexpr int answer_wait_ms = 3000;
constexpr int64_t kept_ms = 30'000;

KernelClockReading ask_time_service() {
    QProcess w32tm;
    w32tm.start(QStringLiteral("w32tm"), {QStringLiteral("/query"), QStringLiteral("/status")});
    if (!w32tm.waitForStarted(answer_wait_ms)) {
        KernelClockReading reading;
        reading.reason = ClockText::tr("w32tm did not start: %1").arg(w32tm.errorString());
        return reading;
    }
    if (!w32tm.waitForFinished(answer_wait_ms)) {
        // After the kill, the second wait lets the process end before its QProcess is destroyed.
        // The empty output with -1 decodes to "did not answer".
        w32tm.kill();
        w32tm.waitForFinished(answer_wait_ms);
        return decode_time_service_status(QString(), -1);
    }
    const int code = w32tm.exitStatus() == QProcess::NormalExit ? w32tm.exitCode() : -1;
    return decode_time_service_status(QString::fromLocal8Bit(w32tm.readAllStandardOutput()), code);
}
} // namespace

// The time service is asked at most every half minute: a window that shows
// the state every second does not start a program every second.
KernelClockReading read_kernel_clock() {
    static QMutex mutex;
    static KernelClockReading last;
    static int64_t asked_ms = -1;
    const QMutexLocker lock(&mutex);
    const int64_t now_ms = QDateTime::currentMSecsSinceEpoch();
    // Asks again when nothing was asked yet, after 30 seconds, or when the clock was set back,
    // which would otherwise keep an old answer too long. Failures are kept as long as successes.
    if (asked_ms < 0 || now_ms - asked_ms > kept_ms || now_ms < asked_ms) {
        last = ask_time_service();
        asked_ms = now_ms;
    }
    return last;
}
