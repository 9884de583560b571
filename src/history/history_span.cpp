/*
 * Pairs each span's untranslated name with its length in microseconds, and turns a chosen span
 * into its starting moment.
 */
#include "history_span.h"

#include <QCoreApplication>

namespace {
constexpr int64_t day_us = 86'400'000'000LL;
}

// The names in English; a window shows them through History::tr.
const std::vector<HistorySpanChoice> &history_span_choices() {
    // default_history_span is an index into this list, so the seven days must stay second.
    static const std::vector<HistorySpanChoice> choices{
        {QLatin1String(QT_TRANSLATE_NOOP("History", "Last day")), day_us},
        {QLatin1String(QT_TRANSLATE_NOOP("History", "Last 7 days")), 7 * day_us},
        {QLatin1String(QT_TRANSLATE_NOOP("History", "Last 30 days")), 30 * day_us},
        {QLatin1String(QT_TRANSLATE_NOOP("History", "Last 90 days")), 90 * day_us},
        {QLatin1String(QT_TRANSLATE_NOOP("History", "Last year")), 365 * day_us},
        {QLatin1String(QT_TRANSLATE_NOOP("History", "Everything")), 0},
    };
    return choices;
}

int64_t history_span_start(const HistorySpanChoice &span, int64_t now_us) {
    // Length 0 would otherwise begin at now_us and cover nothing; a day at now_us 100'000'000'000
    // begins at 13'600'000'000.
    return span.length_us == 0 ? 0 : now_us - span.length_us;
}
