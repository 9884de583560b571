#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// The stretches of time the History window offers, the last week first chosen.
struct HistorySpanChoice {
    QString name;
    int64_t length_us = 0; // 0: everything on record
};

const std::vector<HistorySpanChoice> &history_span_choices();
constexpr int default_history_span = 1; // "Last 7 days"

// Where a span that ends now begins.
int64_t history_span_start(const HistorySpanChoice &span, int64_t now_us);
