#include "history_span.h"

namespace {
constexpr int64_t day_us = 86'400'000'000LL;
}

const std::vector<HistorySpanChoice> &history_span_choices() {
    static const std::vector<HistorySpanChoice> choices{
        {QStringLiteral("Last day"), day_us},
        {QStringLiteral("Last 7 days"), 7 * day_us},
        {QStringLiteral("Last 30 days"), 30 * day_us},
        {QStringLiteral("Last 90 days"), 90 * day_us},
        {QStringLiteral("Last year"), 365 * day_us},
        {QStringLiteral("Everything"), 0},
    };
    return choices;
}

int64_t history_span_start(const HistorySpanChoice &span, int64_t now_us) {
    return span.length_us == 0 ? 0 : now_us - span.length_us;
}
