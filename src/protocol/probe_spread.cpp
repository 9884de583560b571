#include "probe_spread.h"

#include <algorithm>
#include <climits>

namespace {
constexpr int64_t second_us = 1'000'000;

// The probes that leave no part wider than part_us, each as late as that
// allows (a later probe leaves the next one more room under the rate rule);
// false when no such placement exists.
bool place(int64_t a, int64_t b, const std::vector<int64_t> &slots, int64_t exchange_us,
           int64_t part_us, std::vector<int64_t> &at) {
    at.clear();
    int64_t prev = a;
    for (size_t j = 0; j < slots.size(); ++j) {
        if (b - prev <= part_us)
            return true;
        const int64_t soonest = std::max(slots[j], j == 0 ? prev + 1 : prev + exchange_us);
        const int64_t p = prev + part_us;
        if (p < soonest)
            return false;
        at.push_back(p);
        prev = p;
    }
    return b - prev <= part_us;
}
} // namespace

std::vector<int64_t> rate_slots(const std::vector<int64_t> &sent, const RateRule &rule, int n) {
    std::vector<int64_t> slots;
    const int size = int(sent.size());
    for (int j = 0; j < n; ++j) {
        const int older = size - rule.max_queries + j;
        slots.push_back(older < 0      ? INT64_MIN / 2
                        : older < size ? sent[size_t(older)] + rule.span_us
                                       : INT64_MAX / 2); // would hang on a query not yet planned
    }
    return slots;
}

ProbeSpread spread_probes(int64_t a, int64_t b, const std::vector<int64_t> &slots,
                          int64_t exchange_us) {
    ProbeSpread best{b - a, {}};
    if (b <= a + 1)
        return best;
    // Each part only shrinks as the allowed width grows: bisect for the least.
    int64_t lo = 1, hi = b - a;
    std::vector<int64_t> at;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (place(a, b, slots, exchange_us, mid, at))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo < b - a && place(a, b, slots, exchange_us, lo, at)) {
        best.part_us = lo;
        best.at = at;
    }
    return best;
}

namespace {
// What a sweep that ends with the window [lo, hi) leaves the next change:
// nothing when the window is narrow enough and the confirming pair fits
// there, else the widest part the next change's probes can leave.
int64_t next_change_cost(int64_t lo, int64_t hi, const std::vector<int64_t> &sent,
                         const SweepRules &rules) {
    if (hi - lo <= rules.target_us) {
        const int64_t first = rate_slots(sent, rules.rate, 1).front();
        return first <= lo + second_us - rules.confirm_lead_us ? 0 : rules.target_us;
    }
    return spread_probes(lo + second_us, hi + second_us, rate_slots(sent, rules.rate, rules.most),
                         rules.exchange_us)
        .part_us;
}
} // namespace

ProbeSpread plan_sweep(int64_t a, int64_t b, int64_t soonest_us, const std::vector<int64_t> &sent,
                       const SweepRules &rules) {
    std::vector<int64_t> slots = rate_slots(sent, rules.rate, rules.most);
    for (int64_t &slot : slots)
        slot = std::max(slot, soonest_us);
    ProbeSpread chosen{b - a, {}};
    double chosen_cost = 0;
    int64_t last_count = -1;
    for (int m = 1; m <= rules.most; ++m) {
        const ProbeSpread spread = spread_probes(
            a, b, std::vector<int64_t>(slots.begin(), slots.begin() + m), rules.exchange_us);
        if (spread.at.empty() || int64_t(spread.at.size()) == last_count)
            continue; // no probe fits, or no more than with fewer
        last_count = int64_t(spread.at.size());
        // Each way the sweep may end, weighted by its share of the window.
        double cost = 0;
        std::vector<int64_t> after = sent;
        int64_t from = a;
        for (size_t i = 0; i <= spread.at.size(); ++i) {
            const int64_t to = i < spread.at.size() ? spread.at[i] : b;
            if (i < spread.at.size())
                after.push_back(spread.at[i] + rules.reply_us);
            cost += double(to - from) / double(b - a) *
                    double(next_change_cost(from, to, after, rules));
            from = to;
        }
        if (chosen.at.empty() || cost < chosen_cost) {
            chosen = spread;
            chosen_cost = cost;
        }
    }
    return chosen;
}
