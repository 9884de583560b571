#include "query_rate_limit.h"

#include <algorithm>

namespace {
constexpr int64_t second_us = 1'000'000;
// Kept beyond the full second between the latest moment a query can have
// reached the box and the fourth query after it, for a box's clock that runs
// fast and counts in coarse steps.
constexpr int64_t rate_margin_us = 2'000;
} // namespace

QueryRateLimit::QueryRateLimit(int max_per_second)
    : max_(max_per_second), rule_{max_per_second, second_us + rate_margin_us} {}

int64_t QueryRateLimit::earliest_us(int64_t now_us) const {
    if (static_cast<int>(sent_.size()) < max_)
        return now_us;
    return std::max(now_us, sent_[sent_.size() - max_] + rule_.span_us);
}

void QueryRateLimit::sent(int64_t at_us) {
    sent_.push_back(at_us);
    while (static_cast<int>(sent_.size()) > max_)
        sent_.pop_front();
}
