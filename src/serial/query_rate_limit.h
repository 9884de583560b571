#pragma once

#include <cstdint>
#include <deque>
#include <vector>

// At most max_queries queries in any span_us.
struct RateRule {
    int max_queries = 4;
    int64_t span_us = 1'010'000;
};

// No more than max_per_second queries in any second at the box: a query
// goes no sooner than a second after the latest moment the box can have
// received the fourth before it (that query's reply began, or the wait for
// one ended), so that no delay on the way can crowd five into a second.
class QueryRateLimit {
public:
    explicit QueryRateLimit(int max_per_second = 4);
    int64_t earliest_us(int64_t now_us) const;
    // A query the box had received by at_us.
    void sent(int64_t at_us);
    const RateRule &rule() const { return rule_; }
    // The queries sent within the last few, oldest first.
    std::vector<int64_t> recent() const { return {sent_.begin(), sent_.end()}; }

private:
    int max_;
    RateRule rule_;
    std::deque<int64_t> sent_;
};
