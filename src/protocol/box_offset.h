#pragma once

#include "box_exchange.h"
#include "line_timing.h"
#include "offset_prediction.h"
#include "probe_spread.h"
#include "reply_watch.h"
#include "steady_rate.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// What the box's replies tell about its clock: the offset (box minus UTC)
// lies in [lo, hi). A reply naming second S, to a query sent at t_sent and
// answered at t_reply, was read by the box at some t in [t_sent, t_reply],
// when t + offset lay within [S, S + 1 s).
class OffsetBounds {
public:
    // False when the reply contradicts the bounds so far (the box's clock
    // moved): the bounds then start afresh from it.
    bool add(int64_t sent_us, int64_t reply_us, int64_t box_second_us);
    // Every reply's read, also those from before the bounds started afresh.
    const std::vector<ClockRead> &reads() const { return reads_; }
    bool known() const { return known_; }
    // True when every reply so far agreed with the others.
    bool consistent() const { return contradictions_ == 0; }
    int64_t lo_us() const { return lo_; }
    int64_t hi_us() const { return hi_; }
    int64_t middle_us() const { return lo_ + (hi_ - lo_) / 2; }
    int64_t half_width_us() const { return (hi_ - lo_ + 1) / 2; }
    // Takes in [lo, hi) too, where that reaches further.
    void widen_to(int64_t lo_us, int64_t hi_us) {
        lo_ = std::min(lo_, lo_us);
        hi_ = std::max(hi_, hi_us);
    }

private:
    bool known_ = false;
    int64_t lo_ = 0, hi_ = 0;
    int contradictions_ = 0;
    std::vector<ClockRead> reads_;
};

// When to send the next query so that the box's second changes during it.
// Within one change of the box's second the queries sweep from early to
// late; each splits what is left of the range the offset is believed in,
// and the sweep ends at the first reply that shows the new second. As many
// queries go to a change as its window and the time one exchange takes
// allow: where they cannot be spread evenly, one exchange apart.
class ProbePlanner {
public:
    explicit ProbePlanner(int probes_per_change = 3) : per_change_(probes_per_change) {}
    // What the exchanges take: from the send to the middle of the time in
    // which the box read its clock (lag), and from the send until the next
    // query can go (exchange).
    void set_exchange(int64_t lag_us, int64_t exchange_us) {
        lag_ = lag_us;
        exchange_ = exchange_us;
    }
    // The UTC microsecond to send at, no earlier than earliest_us, for an
    // offset believed in [lo, hi).
    int64_t next_send_us(int64_t lo_us, int64_t hi_us, int64_t earliest_us);
    int64_t next_send_us(const OffsetBounds &bounds, int64_t earliest_us) {
        return bounds.known() ? next_send_us(bounds.lo_us(), bounds.hi_us(), earliest_us)
                              : earliest_us;
    }
    // The queries sent so far (oldest first) and what a sweep may spend:
    // with these, each change's probes keep to the rate rule and leave the
    // next change its share, rather than being spread evenly.
    void set_sweep(std::vector<int64_t> sent, const SweepRules &rules) {
        sent_ = std::move(sent);
        rules_ = rules;
        swept_ = true;
    }

private:
    int64_t planned_send_us(int64_t from, int64_t to, int64_t earliest_us);
    int per_change_;
    bool swept_ = false;
    std::vector<int64_t> sent_;
    SweepRules rules_;
    int64_t lag_ = 0, exchange_ = 0;
    int64_t change_ = INT64_MIN; // the whole box second whose change is being swept
    int done_ = 0;               // queries sent in it
};

struct OffsetLimits {
    int64_t budget_us = 4'800'000; // for the time queries, from the start
    int64_t enough_us = 2'000;     // stop once the half-width is this small
    // After that, two queries around the next change of the box's second,
    // one just before it and one just after, confirm that the box's clock
    // has not moved meanwhile; they are sent only while the deadline allows.
    // The one after the change reads right at the bounds' edge, the one
    // before it this far outside, room for a late wake-up: a step of the
    // box's clock during the search that leaves its offset outside the
    // bounds by more than that and a read window shows as a contradiction.
    bool confirm = true;
    int64_t confirm_margin_us = 500;
    int64_t deadline_us = 6'000'000; // nothing is sent after this, from the start
    // The confirmation aims to be done by this, from the start: a pair that
    // narrows as it confirms, and so may need a second, only where that fits.
    int64_t finish_us = 6'000'000;
    // A parameter query without a usable reply is sent once more when the
    // rate rule lets it go by this long after the deadline.
    int64_t parameter_retry_us = 0;
    const std::atomic<bool> *cancel = nullptr; // when set, ends the measurement early
    ReplyWatch watch;                          // carried over from an earlier attempt
    LineTiming line;                           // the wire time the edges may count on
    // Where the box's history expects the offset: the first queries go
    // around the change it predicts, until a reply shows it wrong.
    std::optional<OffsetPrediction> prediction;
};

struct OffsetMeasurement {
    bool measured = false;
    int64_t offset_us = 0;      // box clock minus UTC
    int64_t uncertainty_us = 0; // the truth lies within offset ± this
    int queries = 0;            // time queries
    int replies = 0;            // usable time replies
    int broken_replies = 0;     // time replies that came but cannot be used
    // Replies that came only after their wait had ended (a box that answers
    // late): thrown away, never taken for the next query's.
    int late_replies = 0;
    // False when a reply disagreed with the others: the box's clock moved.
    bool consistent = true;
    std::vector<ClockRead> reads; // every usable reply's read
    // The replies of two attempts agreed only under this steady rate: the
    // box drifts fast (offset and uncertainty are then under that rate).
    std::optional<SteadyFit> steady_rate;
    bool confirmed = false;               // the two confirming queries agreed
    bool confirm_late = false;            // a pair woke too late to confirm anything
    bool wire_time = false;               // the edges counted on the line's wire time
    bool warm = false;                    // began from a prediction
    bool prediction_contradicted = false; // ... which the replies showed wrong
    ReplyKind parameters_reply = ReplyKind::None;
    bool parameters_read = false; // a valid parameter reply
    RxBuffer parameters{};        // the parameter reply, when read
    ReplyWatch watch;             // the time replies so far, this attempt's included
};

// Measures the box's offset from the PC's UTC with time queries placed
// around the changes of the box's second, confirms it at a later change,
// then reads the box's parameters.
OffsetMeasurement measure_offset(PortHandle &handle, const OffsetLimits &limits = {});

// A check of the box's clock: measures, and once more when the replies
// disagreed among themselves, all within timeout_s (the parameter query and
// the close included).
struct ClockCheck {
    OffsetMeasurement last; // the attempt that counts
    int attempts = 0;
    int queries = 0, replies = 0; // over every attempt
    bool moved = false;           // the box's clock moved during the last attempt too
    // The last attempt's replies agreed, but no pair at a later change of the
    // box's second confirmed them: its offset is not one to go by.
    bool unconfirmed = false;
    bool cancelled = false;         // ended early by the cancel flag
    bool clock_still = false;       // replies kept naming the same second
    bool stopped_answering = false; // its last time queries went unanswered
    int late_replies = 0;           // over every attempt
    int wait_ms = 0;                // what a query waits for its reply
    // The first attempt began from a prediction, and its replies showed it wrong.
    bool warm = false, prediction_contradicted = false;
};
// What a check may go by besides the replies: the line's wire time (none
// given: from the device) and a prediction from the box's history for the
// first attempt.
struct CheckAids {
    std::optional<LineTiming> line;
    std::optional<OffsetPrediction> prediction;
};
ClockCheck check_box_clock(PortHandle &handle, int timeout_s = 10,
                           const std::atomic<bool> *cancel = nullptr, const CheckAids &aids = {});
// The same within budget_us from now, for a caller that must end by a time
// of its own (and needs some of it after the check).
ClockCheck check_box_clock_within(PortHandle &handle, int64_t budget_us,
                                  const std::atomic<bool> *cancel = nullptr,
                                  const CheckAids &aids = {});

// What makes a check's offset worthless although replies came: "the box's
// clock stands still", "stopped answering during the check (5 of 17
// answered)", or an offset no confirming pair confirmed; empty when none.
QString clock_check_fault(const ClockCheck &check);

// "the box answers late: 3 of its replies came after the 150 ms a query
// waits for one, and were not taken"; empty when none came late.
QString late_replies_text(const ClockCheck &check);
