/*
 * Turns two unlike answers about the system clock, the kernel's numbers and the printed lines of
 * w32tm, into one KernelClockReading with its errors in microseconds. It runs no program and makes
 * no clock call: the callers pass in what they got. A failure returns early with a reason and
 * leaves readable false and unsync_flag true, so an unread clock does not pass for a synchronised
 * one.
 */
#include "clock_reading.h"

#include "language/text_context.h"

#include <QRegularExpression>
#include <QStringList>
#include <cstring>
#include <optional>

namespace {
// STA_UNSYNC of Linux's <sys/timex.h>; its value is fixed by the kernel's ABI.
constexpr int64_t status_unsynchronised = 0x0040;

// The value after the first colon of a line, trimmed.
QString value_of(const QString &line) {
    const qsizetype colon = line.indexOf(u':');
    return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
}

// The leading whole number of a value ("3(not synchronized)": 3).
std::optional<int> leading_number(const QString &value) {
    static const QRegularExpression number(QStringLiteral("^(\\d+)"));
    const auto match = number.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

// Seconds as w32tm writes them ("0.0312500s", "0,0312500s" in some languages).
std::optional<int64_t> seconds_in_us(const QString &value) {
    static const QRegularExpression seconds(QStringLiteral("^(\\d+)(?:[.,](\\d+))?s"));
    const auto match = seconds.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    // Padding and then cutting gives exactly six digits, which are microseconds: "0.0312500s" has
    // the fraction 0312500, cut to 031250, so 31250; "5s" has none and gives 5000000. A seventh
    // digit is dropped, not rounded.
    const QString fraction = (match.captured(2) + QStringLiteral("000000")).left(6);
    return match.captured(1).toLongLong() * 1'000'000 + fraction.toLongLong();
}
} // namespace

KernelClockReading decode_kernel_clock(const KernelTimex &tx) {
    KernelClockReading reading;
    if (tx.result == -1) {
        reading.reason = QStringLiteral("ntp_adjtime: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(tx.error_number)));
        return reading;
    }
    reading.readable = true;
    reading.unsync_flag = (tx.status & status_unsynchronised) != 0;
    reading.max_error_us = tx.maxerror;
    reading.est_error_us = tx.esterror;
    return reading;
}

KernelClockReading decode_time_service_status(const QString &output, int exit_code) {
    KernelClockReading reading;
    QStringList lines;
    for (const QString &line : output.split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    // Five lines are needed because the last value read is lines[4]. Blank lines were left out
    // above, so they do not shift the places. On failure whatever was printed becomes the reason,
    // joined into one line.
    if (exit_code != 0 || lines.size() < 5) {
        const QString said = lines.isEmpty() ? QString() : lines.join(u' ');
        reading.reason = said.isEmpty() ? ClockText::tr("the Windows time service did not answer")
                                        : ClockText::tr("the Windows time service: %1").arg(said);
        return reading;
    }
    const std::optional<int> leap = leading_number(value_of(lines[0]));
    const std::optional<int> stratum = leading_number(value_of(lines[1]));
    const std::optional<int64_t> delay = seconds_in_us(value_of(lines[3]));
    const std::optional<int64_t> dispersion = seconds_in_us(value_of(lines[4]));
    // One value that does not parse rejects the whole reading, so a changed layout gives a reason
    // and not half-filled figures.
    if (!leap || !stratum || !delay || !dispersion) {
        reading.reason = ClockText::tr("the Windows time service's status could not be read");
        return reading;
    }
    reading.readable = true;
    reading.unsync_flag = *leap == 3 || *stratum < 1 || *stratum > 15;
    // With a delay of 31250 and a dispersion of 7000000 the maximum error is 7000000 + 15625 =
    // 7015625 microseconds.
    reading.max_error_us = *dispersion + *delay / 2;
    reading.est_error_us = *dispersion;
    return reading;
}
