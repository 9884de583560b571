#pragma once

#include "serial/query_rate_limit.h"

#include <cstdint>
#include <vector>

// Where the probes at one change of the box's second go. The change comes
// at some moment of a window; a probe sent before it shows the old second,
// one sent after it the new, so the probes sweep the window from early to
// late and the sweep ends at the first that shows the new second. All times
// here are send times (UTC microseconds): the window [a, b) holds the send
// times for which the box's read would fall on the change.

// The earliest send time of each of the next n queries after those sent
// (oldest first; each the latest moment the box can have received it),
// under the rule.
std::vector<int64_t> rate_slots(const std::vector<int64_t> &sent, const RateRule &rule, int n);

// Up to slots.size() probes in [a, b), the j-th no earlier than slots[j] and
// each at least exchange_us after the one before, placed so that the widest
// part of the window they leave (part_us) is least. No probe (at empty, the
// part the whole window) when none can split it.
struct ProbeSpread {
    int64_t part_us = 0;
    std::vector<int64_t> at;
};
ProbeSpread spread_probes(int64_t a, int64_t b, const std::vector<int64_t> &slots,
                          int64_t exchange_us);

// What the sweep at one change may spend, and what the next change needs.
struct SweepRules {
    RateRule rate;
    int most = 4;                // probes at one change
    int64_t exchange_us = 0;     // from one send to the next at the soonest
    int64_t reply_us = 0;        // from a send until the box has the query at the latest
    int64_t target_us = 0;       // a window this narrow ends the search
    int64_t confirm_lead_us = 0; // how far before the next change's window the
                                 // confirming pair's first query goes
};

// The probes for a change in [a, b), after the queries sent: as many as
// leave the next change the smallest window on average. Every probe spent
// now takes a slot the next change may need, so fewer can be better: when
// the window then left is narrow enough the next change only has to fit
// the confirming pair, otherwise it should split what is left finely.
// No probe goes before soonest_us.
ProbeSpread plan_sweep(int64_t a, int64_t b, int64_t soonest_us, const std::vector<int64_t> &sent,
                       const SweepRules &rules);
