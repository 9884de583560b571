#include "box_offset.h"

#include "clock/utc_clock.h"
#include "language/text_context.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <utility>
#include <vector>

namespace {
constexpr int64_t second_us = 1'000'000;
// Past this a send is taken as late for its aim; planning starts over.
constexpr int64_t reach_us = 500;
// Queries at one change of the box's second at most: four a second are
// allowed; how many a change takes the sweep plan weighs against what the
// next change needs.
constexpr int probes_per_change = 4;
// Kept after the search for the confirming pair at the next change.
constexpr int64_t confirm_reserve_us = 1'200'000;

int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Sleeps until at_us, in short steps while a cancel flag may end it; false
// when it was cancelled.
bool sleep_until_us(int64_t at_us, const std::atomic<bool> *cancel = nullptr) {
    constexpr int64_t step_us = 20'000;
    for (;;) {
        if (cancel && *cancel)
            return false;
        const int64_t wait = at_us - system_utc_usecs();
        if (wait <= 0)
            return true;
        std::this_thread::sleep_for(
            std::chrono::microseconds(cancel ? std::min(wait, step_us) : wait));
    }
}
} // namespace

bool OffsetBounds::add(int64_t sent_us, int64_t reply_us, int64_t box_second_us) {
    const int64_t lo = box_second_us - reply_us;
    const int64_t hi = box_second_us + second_us - sent_us;
    reads_.push_back({sent_us, reply_us, box_second_us});
    if (!known_) {
        lo_ = lo;
        hi_ = hi;
        known_ = true;
        return true;
    }
    // Replies that contradict each other (a box that jumped) start afresh.
    if (lo >= hi_ || hi <= lo_) {
        lo_ = lo;
        hi_ = hi;
        ++contradictions_;
        return false;
    }
    lo_ = std::max(lo_, lo);
    hi_ = std::min(hi_, hi);
    return true;
}

namespace {
// How far into a window of width_us the first of up to n queries goes, each
// at least exchange_us after the one before, so that the widest part left
// is smallest; n becomes the number worth sending.
int64_t first_probe_into(int64_t width_us, int64_t exchange_us, int &n) {
    int64_t best_first = width_us / 2, best_part = width_us - best_first;
    int best_n = 1;
    for (int k = 2; k <= n; ++k) {
        const int64_t even = width_us / (k + 1);
        const int64_t first = even >= exchange_us ? even : (width_us - (k - 1) * exchange_us) / 2;
        if (first <= 0)
            break;
        const int64_t part = std::max(first, std::min(exchange_us, width_us));
        if (part < best_part) {
            best_part = part;
            best_first = first;
            best_n = k;
        }
    }
    n = best_n;
    return best_first;
}
} // namespace

int64_t ProbePlanner::next_send_us(int64_t lo_us, int64_t hi_us, int64_t earliest_us) {
    // The box's second changes when t + offset is whole: for an offset c that
    // happens at k - c. The earliest change k still reachable for some c in
    // [lo, hi) is the one where k - lo lies ahead of the earliest clock read.
    const int64_t read_from = earliest_us + lag_;
    const int64_t k = (floor_div(read_from + lo_us + reach_us, second_us) + 1) * second_us;
    if (k != change_) {
        change_ = k;
        done_ = 0;
    }
    // The moments the change may come at, as far as they can still be reached.
    const int64_t from = std::max(k - hi_us, read_from);
    const int64_t to = k - lo_us;
    if (swept_) {
        const int64_t at = planned_send_us(from, to, earliest_us);
        if (at != INT64_MIN) {
            ++done_;
            return at;
        }
        // No probe can split this change's window: on to the next change.
        const int64_t next = k + second_us;
        change_ = next;
        done_ = 0;
        const int64_t later = planned_send_us(next - hi_us, next - lo_us, earliest_us);
        if (later != INT64_MIN) {
            ++done_;
            return later;
        }
    }
    int n = std::max(1, per_change_ - done_);
    const int64_t first = first_probe_into(to - from, exchange_, n);
    ++done_;
    return std::max(earliest_us, from + first - lag_);
}

// The first probe of the sweep planned for the change moments [from, to),
// in send times; INT64_MIN when no probe can split that window.
int64_t ProbePlanner::planned_send_us(int64_t from, int64_t to, int64_t earliest_us) {
    SweepRules rules = rules_;
    rules.most = std::min(rules.most, std::max(1, per_change_ - done_));
    rules.exchange_us = exchange_;
    const ProbeSpread spread = plan_sweep(from - lag_, to - lag_, earliest_us, sent_, rules);
    return spread.at.empty() ? INT64_MIN : std::max(earliest_us, spread.at.front());
}

namespace {

// What the watch learns from one time query.
void watch_reply(ReplyWatch &watch, const QueryTiming &timing,
                 const std::optional<int64_t> &usable_second) {
    if (usable_second)
        watch.answered(timing.sent_us, timing.first_byte_us, *usable_second);
    else if (timing.received > 0)
        watch.broken();
    else
        watch.unanswered();
}

// A usable time reply: how its exchange went and the second it named.
struct TimeReply {
    QueryTiming timing;
    int64_t box_second_us = 0;
    int64_t done_us = 0; // when the exchange ended
};

// What one attempt has learnt: the bounds, from every reply's read window,
// and how long the exchanges take on this line.
class Search {
public:
    explicit Search(LineTiming line) : line_(line) {}
    const OffsetBounds &bounds() const { return bounds_; }
    const LineTiming &line() const { return line_; }

    // Whether the next query's drain is to be timed, for the line to be decided.
    bool wants_drain() const { return line_.drain_decides; }

    void add(const TimeReply &reply) {
        replies_.push_back(reply);
        if (line_.drain_decides && reply.timing.drained_us != 0) {
            drains_.push_back(reply.timing.drained_us - reply.timing.started_us);
            const LineTiming decided = line_timing_from_drains(drains_);
            if (!decided.drain_decides)
                return judge_again(decided);
        }
        const ReadWindow window = clock_read_window(reply.timing, line_);
        if (line_.has_wire() && window.empty())
            return judge_again(LineTiming{}); // sooner than the wire allows: no wire time
        bounds_.add(window.earliest_us, window.latest_us, reply.box_second_us);
        const int64_t started = reply.timing.started_us;
        lag_sum_ += (window.earliest_us + window.latest_us) / 2 - started;
        latest_after_send_ = std::max(latest_after_send_, window.latest_us - started);
        latest_after_send_sum_ += window.latest_us - started;
        earliest_after_send_ = std::min(earliest_after_send_, window.earliest_us - started);
        exchange_us_ = std::max(exchange_us_, reply.done_us - started);
        shortest_exchange_ = std::min(shortest_exchange_, reply.done_us - started);
        narrowest_ = std::min(narrowest_, window.latest_us - window.earliest_us);
        window_sum_ += window.latest_us - window.earliest_us;
        windows_.push_back(window.latest_us - window.earliest_us);
    }
    // What a reply tells on the whole: its read window, as wide as they come
    // on average (a holding adapter widens each by its hold).
    int64_t mean_window_us() const {
        return replies_.empty() ? 0 : window_sum_ / int64_t(replies_.size());
    }
    int64_t lag_us() const {
        return replies_.empty() ? 5 * line_.byte_us : lag_sum_ / int64_t(replies_.size());
    }
    // Until the next query can go, with room for a late wake-up.
    int64_t exchange_us() const { return exchange_us_ + 1'000; }
    // The quickest exchange so far: how soon after a query the next can go
    // on this line when the PC is not held up.
    int64_t shortest_exchange_us() const { return replies_.empty() ? 0 : shortest_exchange_; }
    const TimeReply &last_reply() const { return replies_.back(); }
    void widen_to(int64_t lo_us, int64_t hi_us) { bounds_.widen_to(lo_us, hi_us); }
    // How far a confirming query may read from the edge it confirms, besides
    // its margin and what the line forces: further, a step of the box's clock
    // by that much would go unseen. Twice the narrowest read window so far,
    // and no less than half a millisecond; where an adapter's hold or a slow
    // clock read widens the windows from reply to reply, no less than twice
    // their median either (the median, so that a few replies a busy PC took
    // late do not widen it).
    int64_t confirm_window_us() const {
        if (windows_.empty())
            return reach_us;
        std::vector<int64_t> w = windows_;
        std::nth_element(w.begin(), w.begin() + ptrdiff_t(w.size() / 2), w.end());
        return std::max({reach_us, 2 * narrowest_, 2 * w[w.size() / 2]});
    }
    int64_t latest_after_send_us() const { return latest_after_send_; }
    int64_t mean_latest_after_send_us() const {
        return replies_.empty() ? 0 : latest_after_send_sum_ / int64_t(replies_.size());
    }
    int64_t earliest_after_send_us() const { return replies_.empty() ? 0 : earliest_after_send_; }
    // What one reply can tell at best: half its read window, the narrowest so far.
    int64_t floor_us() const { return replies_.empty() ? 0 : narrowest_ / 2 + 250; }
    // A half-width this line's replies allow: two of the narrowest read
    // windows. With wire time a window is mostly the box's clock read and an
    // adapter's hold, which vary from reply to reply, so that the narrowest
    // is a lucky one: where it is wider than the aim, the half-width allowed
    // is that window and the aim.
    int64_t line_allows_us(int64_t aim_us) const {
        if (replies_.empty())
            return 0;
        return narrowest_ + (line_.has_wire() ? std::min(narrowest_, aim_us) : narrowest_);
    }

private:
    // Every reply so far judged again on a line now known better.
    void judge_again(LineTiming line) {
        std::vector<TimeReply> all;
        all.swap(replies_);
        *this = Search(line);
        for (const TimeReply &r : all)
            add(r);
    }

    LineTiming line_;
    std::vector<int64_t> drains_;  // the drain times seen while they decide the line
    std::vector<int64_t> windows_; // each reply's read window
    OffsetBounds bounds_;
    std::vector<TimeReply> replies_;
    int64_t lag_sum_ = 0, latest_after_send_ = 0, latest_after_send_sum_ = 0, exchange_us_ = 0,
            window_sum_ = 0;
    int64_t earliest_after_send_ = INT64_MAX, narrowest_ = INT64_MAX;
    int64_t shortest_exchange_ = INT64_MAX;
};

// One time query; false when its reply gave nothing to go on.
bool take_sample(PortHandle &handle, Search &search, OffsetMeasurement &m,
                 int64_t *second_us_named = nullptr) {
    RxBuffer rx{};
    TimeReply reply;
    reply.timing = query_box(handle, time_query, rx, time_reply_length, search.wants_drain());
    reply.done_us = system_utc_usecs();
    ++m.queries;
    m.late_replies += reply.timing.input_before ? 1 : 0;
    const std::optional<int64_t> box_second = box_utc_us(rx);
    const bool usable =
        reply_is_framed(rx, time_reply_length) && box_second && reply.timing.first_byte_us != 0;
    watch_reply(m.watch, reply.timing, usable ? box_second : std::nullopt);
    if (!usable) {
        m.broken_replies += reply.timing.received > 0 ? 1 : 0;
        return false;
    }
    ++m.replies;
    reply.box_second_us = *box_second;
    if (second_us_named)
        *second_us_named = *box_second;
    search.add(reply);
    return true;
}

// The parameter query, once more when its reply did not come or could not
// be used and the rate rule lets it go by latest_us (from the start): a
// check with a narrow offset but no parameter reply is worse than one that
// ends a moment later. A box that gave no usable time reply is not asked
// again: it is silent or broken, and more queries only keep the line busy.
void read_parameters(PortHandle &handle, QueryRateLimit &rate, OffsetMeasurement &m,
                     const std::atomic<bool> *cancel, int64_t start, int64_t latest_us) {
    for (int attempt = 0; attempt < 2 && !m.parameters_read; ++attempt) {
        const int64_t at = rate.earliest_us(system_utc_usecs());
        if (attempt > 0 && (m.replies == 0 || at - start > latest_us))
            return;
        if (!sleep_until_us(at, cancel))
            return;
        const QueryTiming timing = query_box(handle, param_query, m.parameters, param_reply_length);
        m.late_replies += timing.input_before ? 1 : 0;
        m.parameters_read = param_reply_is_valid(m.parameters);
        m.parameters_reply = reply_kind(timing.received, m.parameters_read);
    }
}

// How far inside the bounds a confirming query's read may fall, on the
// side before the change and the side after it: where the bounds are wider
// than the search aimed for, the pair also narrows them, at the cost of
// some pairs that then fall on one side of the change and confirm nothing.
// When one exchange does not fit between two queries inside, the side
// before the change narrows alone. Where no narrowing is wanted the pair
// reads as close outside the bounds as it can, since a step of the box's
// clock that leaves its offset outside them by less than that goes
// unnoticed: the query after the change right at the bounds' edge (a late
// wake-up only moves it further out), the one before it margin_us outside
// (a late wake-up moves it towards the change, and past it the reply
// narrows the bounds to a sliver at their edge instead of testing it).
struct ConfirmInsets {
    int64_t before_us, after_us;
};
ConfirmInsets confirm_outside(int64_t margin_us) {
    return {-margin_us, 0};
}
ConfirmInsets confirm_insets(const Search &search, int64_t target_width_us, int64_t margin_us) {
    const int64_t width = search.bounds().hi_us() - search.bounds().lo_us();
    const int64_t need = width - target_width_us;
    if (need <= 0)
        return confirm_outside(margin_us);
    // A reply narrows its side by what its read lies inside, less its read window.
    const int64_t window = search.latest_after_send_us() - search.earliest_after_send_us();
    if (search.exchange_us() * 2 >= width)
        return {std::min(need + window, width / 4), 0};
    const int64_t each = std::min(need / 2 + window, width / 4);
    return {each, each};
}

// Two queries around a later change of the box's second than any query so
// far. Placed outside the bounds, the one before the change must show the
// old second whenever within its exchange the box reads its clock, the one
// after it the new: anything else contradicts the bounds. Placed inside,
// they confirm only when they show the old second and then the new; when
// they show one second they have narrowed the bounds, and a pair outside
// at the next change confirms those. Each query confirms its edge only as
// far as it read near it: one whose read window is wider than the line's
// replies allow (a busy PC took its reply late), or the one after the
// change sent later than the line allows (a busy PC woke it late), leaves
// a step of the box's clock by that much unseen, and the pair confirms
// nothing. On a line without wire time the query after the change can go
// one quickest exchange after the one before it; with wire time once that
// one's reply is in. False when the deadline or a cancel left the pair
// unsent.
bool confirm_once(PortHandle &handle, QueryRateLimit &rate, Search &search, OffsetMeasurement &m,
                  const OffsetLimits &limits, int64_t start, const ConfirmInsets &inset) {
    const int64_t lo = search.bounds().lo_us(), hi = search.bounds().hi_us();
    // Aimed by the usual reply: one slow reply before (a busy PC) would put
    // the query before the change further out than it confirms; a read that
    // falls inside the bounds instead still confirms them, and narrows them.
    const int64_t ahead = search.mean_latest_after_send_us() - inset.before_us;
    const int64_t earliest = rate.earliest_us(system_utc_usecs());
    const int64_t change = (floor_div(earliest + hi + ahead, second_us) + 1) * second_us;
    const int64_t before = change - hi - ahead;
    const int64_t after = change - lo - inset.after_us - search.earliest_after_send_us();
    if (after - start > limits.deadline_us)
        return false;
    int usable = 0;
    int64_t second[2] = {0, 0};
    ReadWindow read[2];
    int64_t started[2] = {0, 0};
    int64_t next_from = 0; // when the query after the change could go at the soonest
    const int64_t aims[2] = {before, after};
    for (int i = 0; i < 2; ++i) {
        if (!sleep_until_us(std::max(aims[i], rate.earliest_us(system_utc_usecs())), limits.cancel))
            return false;
        if (!take_sample(handle, search, m, &second[i]))
            continue;
        ++usable;
        const TimeReply &r = search.last_reply();
        read[i] = clock_read_window(r.timing, search.line());
        started[i] = r.timing.started_us;
        if (i == 0)
            next_from = search.line().has_wire()
                            ? r.done_us
                            : r.timing.started_us + search.shortest_exchange_us();
    }
    m.confirmed = usable == 2 && search.bounds().consistent() && second[0] == change - second_us &&
                  second[1] == change;
    if (!m.confirmed) {
        // Woken so late that it read after the change: a busy PC.
        m.confirm_late = m.confirm_late || (second[0] == change && started[0] - before > reach_us);
        return true;
    }
    // The pair shows the box's offset, as it is now, between the change less
    // the latest read after it and the change less the earliest read before
    // it. Past the bounds by up to the pair's reach (its margin, a read
    // window as the line gives them, and what the line forces on the query
    // after the change) a step of the box's clock goes unseen; where a busy
    // PC took the pair further out, the bounds are widened by that much.
    const int64_t window = search.confirm_window_us();
    const int64_t forced_late = std::max(after, rate.earliest_us(next_from)) - after;
    const int64_t reach_behind = inset.after_us + window + forced_late + reach_us;
    const int64_t reach_ahead = limits.confirm_margin_us + window;
    search.widen_to(change - read[1].latest_us + reach_behind,
                    change - read[0].earliest_us - reach_ahead);
    return true;
}

// The pair goes inside the bounds only where a pair outside at the change
// after it would still be done by the time the check aims to finish. A
// pair that confirmed nothing (inside, woken too late, or a reply lost) is
// followed by one outside at the next change, again as far as the deadline
// allows: an offset no pair confirmed is not one to go by.
void confirm(PortHandle &handle, QueryRateLimit &rate, Search &search, OffsetMeasurement &m,
             const OffsetLimits &limits, int64_t start, int64_t target_width_us) {
    const int64_t margin = limits.confirm_margin_us;
    const int64_t second_pair_done =
        rate.earliest_us(system_utc_usecs()) + 2 * second_us + 2 * search.exchange_us();
    ConfirmInsets inset = second_pair_done - start <= limits.finish_us
                              ? confirm_insets(search, target_width_us, margin)
                              : confirm_outside(margin);
    for (;;) {
        const int replies = m.replies;
        if (!confirm_once(handle, rate, search, m, limits, start, inset) || m.confirmed ||
            !search.bounds().consistent() || m.replies == replies)
            return; // sent nothing, confirmed, moved, or the box has gone quiet
        inset = confirm_outside(margin);
    }
}

// The soonest send, no earlier than earliest_us, that comes lead_us before
// a whole second of UTC.
int64_t soonest_send_us(int64_t earliest_us, int64_t lead_us) {
    return (floor_div(earliest_us + lead_us - 1, second_us) + 1) * second_us - lead_us;
}

// Where the queries aim: within the bounds, and within the prediction (a
// little wider, so that queries can land on either side of its edges) for
// as long as the replies leave it standing. A prediction that the bounds
// leave no room in is contradicted; one narrowed to less than a reply can
// tell while the bounds are still wide has told what it can. Either way it
// is dropped, and the search goes on from the bounds alone.
struct Aim {
    std::optional<std::pair<int64_t, int64_t>> guide;
    bool edge_tried = false, straddled = false;
    // What the straddling probe was aimed to end the search at, until its
    // reply is in.
    int64_t promised_us = 0;

    // The first query after the one that opens the search goes just before
    // the earliest change the prediction allows, wholly before it whenever
    // the box reads its clock: it must show the old second, or the box is
    // ahead of the prediction. (Behind it, replies that show the old second
    // come with the narrow edge of their read window and run against the
    // prediction's far end quickly.)
    // Where the prediction is too narrow for a probe inside it to follow
    // this one at the same change, this one goes before the earliest read
    // inside it instead, by room for two exchanges (behind an adapter that
    // holds replies one may take longer than any seen yet), so that the
    // change also splits the prediction.
    std::optional<int64_t> edge_send_us(const Search &search, int64_t earliest_us, int64_t lo,
                                        int64_t hi) {
        if (!guide || edge_tried || !search.bounds().known())
            return std::nullopt;
        edge_tried = true;
        const int64_t top = guide->second + std::max<int64_t>(500, search.floor_us());
        const int64_t before_top = top + search.latest_after_send_us() + 1'000;
        const int64_t middle = lo + (hi - lo) / 2;
        const bool middle_follows = search.exchange_us() + search.lag_us() <= before_top - middle;
        const int64_t lead =
            middle_follows ? before_top
                           : std::max(before_top, hi + search.lag_us() + 2 * search.exchange_us());
        return soonest_send_us(earliest_us, lead);
    }

    // On a wire only one probe fits around a change once the window is a
    // few milliseconds wide. Where the replies have given one edge of the
    // prediction's range [lo, hi) and not the other, the next probe reads
    // as far from that edge as still ends the search (width_us) when its
    // reply falls on the other side of the change, or just outside the
    // range, where the prediction says it must. The truth mostly lies near
    // the prediction's middle, where the first probe split it, so its reply
    // mostly ends the search; halving from there would end it a change
    // later at best. One such probe at most: where its reply leaves the
    // search unended, halving goes on from there.
    std::optional<int64_t> straddle_send_us(const Search &search, int64_t lo, int64_t hi,
                                            int64_t width_us, int64_t earliest_us) {
        const OffsetBounds &b = search.bounds();
        // Where replies' read windows are on average wider than half the
        // width (an adapter's hold, a slow clock read), no edge can be aimed
        // that closely.
        if (!guide || straddled || !search.line().has_wire() || !b.known() ||
            2 * search.mean_window_us() > width_us)
            return std::nullopt;
        const bool lo_known = b.lo_us() == lo, hi_known = b.hi_us() == hi;
        // Over three times wider, such a probe would mostly move the edge
        // by that width alone: halving the range goes faster.
        if (lo_known == hi_known || hi - lo > 3 * width_us)
            return std::nullopt;
        straddled = true;
        // A reply before the change gives the upper edge k - earliest read,
        // one after it the lower edge k - latest read, which a late wake-up
        // moves out. Outside the range the probe reads a read window beyond
        // it, for where its read falls.
        const int64_t beyond = search.mean_window_us();
        const int64_t edge = lo_known ? std::min(lo + width_us, hi + beyond)
                                      : std::max(hi - width_us + reach_us, lo - beyond);
        const int64_t read_after_send =
            lo_known ? search.earliest_after_send_us() : search.latest_after_send_us();
        return soonest_send_us(earliest_us, edge + read_after_send);
    }

    bool range(const Search &search, OffsetMeasurement &m, int64_t &lo, int64_t &hi) {
        const OffsetBounds &b = search.bounds();
        if (guide) {
            const int64_t wider = std::max<int64_t>(500, search.floor_us());
            lo = guide->first - wider;
            hi = guide->second + wider;
            if (b.known()) {
                lo = std::max(lo, b.lo_us());
                hi = std::min(hi, b.hi_us());
            }
            const int64_t resolution = std::max<int64_t>(500, search.mean_window_us() / 2 + 250);
            const bool spent = b.known() && (hi - lo + 1) / 2 <= resolution;
            if (lo < hi && !spent)
                return true;
            m.prediction_contradicted =
                b.middle_us() < guide->first || b.middle_us() >= guide->second;
            guide.reset();
        }
        lo = b.lo_us();
        hi = b.hi_us();
        return b.known();
    }
};

// What the sweep at each change may spend and aims for: a window that, with
// a reply's read window around it, is within the half-width that ends the
// search; and the confirming pair's first query at the change after.
SweepRules sweep_rules(const Search &search, const QueryRateLimit &rate, int64_t enough_us,
                       const OffsetLimits &limits) {
    SweepRules rules;
    rules.rate = rate.rule();
    rules.most = probes_per_change;
    rules.reply_us = search.exchange_us();
    rules.target_us = std::max<int64_t>(0, 2 * enough_us - search.mean_window_us());
    rules.confirm_lead_us = std::max<int64_t>(0, search.latest_after_send_us() - search.lag_us()) +
                            limits.confirm_margin_us;
    return rules;
}
} // namespace

OffsetMeasurement measure_offset(PortHandle &handle, const OffsetLimits &limits) {
    OffsetMeasurement m;
    m.watch = limits.watch;
    // The port's own pace: it holds across attempts and whatever went before.
    QueryRateLimit &rate = handle.query_rate();
    ProbePlanner planner(probes_per_change);
    Search search(limits.line);
    Aim aim;
    if (limits.prediction)
        aim.guide = std::pair{limits.prediction->offset_us - limits.prediction->uncertainty_us,
                              limits.prediction->offset_us + limits.prediction->uncertainty_us + 1};
    m.warm = aim.guide.has_value();
    const int64_t start = system_utc_usecs();
    int64_t budget = limits.budget_us;
    int64_t stop_us = 0; // the half-width that ends the search
    for (;;) {
        const OffsetBounds &bounds = search.bounds();
        const int64_t enough = std::max(limits.enough_us, search.line_allows_us(limits.enough_us));
        // A straddling probe ends the search where its reply falls as aimed,
        // though that reply, narrower than any before, has narrowed what the
        // line allows since.
        stop_us = std::max(enough, std::exchange(aim.promised_us, 0));
        // Without wire time a little wider than enough will do: the confirming
        // pair narrows it from both sides.
        const int64_t slack = search.line().has_wire() ? 0 : enough / 4;
        if (bounds.known() && bounds.half_width_us() <= stop_us + slack)
            break;
        const bool guided = aim.guide.has_value();
        int64_t lo = 0, hi = 0;
        const bool aimed = aim.range(search, m, lo, hi);
        if (guided && !aim.guide) {
            // Searched from scratch: what the prediction took is given back,
            // as far as a confirming change still fits.
            planner = ProbePlanner(probes_per_change);
            budget = std::min(limits.deadline_us - confirm_reserve_us,
                              budget + (system_utc_usecs() - start));
        }
        planner.set_exchange(search.lag_us(), search.exchange_us());
        planner.set_sweep(rate.recent(), sweep_rules(search, rate, enough, limits));
        const int64_t earliest = rate.earliest_us(system_utc_usecs());
        const std::optional<int64_t> edge =
            aimed ? aim.edge_send_us(search, earliest, lo, hi) : std::nullopt;
        // Its aim leaves room for the target to shrink with a reply narrower
        // than any before.
        const std::optional<int64_t> straddle =
            aimed && !edge ? aim.straddle_send_us(search, lo, hi, 2 * enough - reach_us, earliest)
                           : std::nullopt;
        if (straddle)
            aim.promised_us = enough;
        // The first query goes at once: its reply opens the bounds and shows
        // how long an exchange takes on this line.
        const bool opened = search.bounds().known();
        const int64_t at = edge              ? *edge
                           : straddle        ? *straddle
                           : aimed && opened ? planner.next_send_us(lo, hi, earliest)
                                             : earliest;
        if (at - start > budget || at - start > limits.deadline_us)
            break;
        if (!sleep_until_us(at, limits.cancel))
            break;
        take_sample(handle, search, m);
        if (!search.bounds().known() && m.queries >= 3)
            break; // three queries without a usable reply: the box does not answer
    }
    if (search.bounds().known() && limits.confirm)
        confirm(handle, rate, search, m, limits, start, 2 * stop_us);
    // The parameters last, where they cost no change of the box's second.
    read_parameters(handle, rate, m, limits.cancel, start,
                    limits.deadline_us + limits.parameter_retry_us);
    const OffsetBounds &bounds = search.bounds();
    m.wire_time = search.line().has_wire();
    m.measured = bounds.known();
    m.consistent = bounds.consistent();
    m.reads = bounds.reads();
    m.offset_us = bounds.middle_us();
    m.uncertainty_us = bounds.half_width_us();
    return m;
}

namespace {
constexpr int64_t parameter_reserve_us = 700'000; // the parameter query and the close
// A second parameter query may begin this long after the sending deadline:
// its reply's wait and the close still fit in the reserve.
constexpr int64_t parameter_retry_us = 400'000;
constexpr int64_t shortest_attempt_us = 2'500'000;
} // namespace

namespace {
// A first attempt whose replies disagreed, followed by a second: where
// every reply of both agrees with one steady rate, the box drifts fast (a
// step would leave the reads on either side of it apart by more than such
// a rate makes of the time between). The offset is then the one at the last
// reply for the rates that fit, from the last attempt's replies, with a
// rate of none among them where those agreed on their own.
bool take_steady_rate(OffsetMeasurement &m, std::vector<ClockRead> earlier) {
    if (earlier.empty() || m.reads.empty())
        return false;
    const int64_t at_us = m.reads.back().latest_us;
    earlier.insert(earlier.end(), m.reads.begin(), m.reads.end());
    const SteadyFit both = fit_steady_rate(earlier, at_us);
    if (!both.found)
        return false;
    const double lowest = m.consistent ? std::min(0.0, both.lowest_ppm) : both.lowest_ppm;
    const double highest = m.consistent ? std::max(0.0, both.highest_ppm) : both.highest_ppm;
    const SteadyFit last = fit_steady_rate(m.reads, at_us, lowest, highest);
    if (!last.found)
        return false;
    m.steady_rate = both;
    m.offset_us = last.lo_us + (last.hi_us - last.lo_us) / 2;
    m.uncertainty_us = (last.hi_us - last.lo_us + 1) / 2;
    return true;
}
} // namespace

ClockCheck check_box_clock(PortHandle &handle, int timeout_s, const std::atomic<bool> *cancel,
                           const CheckAids &aids) {
    return check_box_clock_within(handle, int64_t(timeout_s) * 1'000'000, cancel, aids);
}

ClockCheck check_box_clock_within(PortHandle &handle, int64_t budget_us,
                                  const std::atomic<bool> *cancel, const CheckAids &aids) {
    const LineTiming line = aids.line ? *aids.line : line_timing_of_device(handle.device());
    const int64_t start = system_utc_usecs();
    const int64_t deadline = budget_us - parameter_reserve_us;
    ClockCheck check;
    std::vector<ClockRead> reads; // the first attempt's, once a second one follows
    for (;;) {
        OffsetLimits limits;
        const int64_t left = deadline - (system_utc_usecs() - start);
        limits.deadline_us = left;
        limits.parameter_retry_us = parameter_retry_us;
        limits.budget_us = std::min(limits.budget_us, left - confirm_reserve_us);
        limits.finish_us = left;
        limits.cancel = cancel;
        limits.watch = check.last.watch;
        limits.line = line;
        // A prediction guides the first attempt only: a second one follows a
        // clock that moved.
        if (check.attempts == 0)
            limits.prediction = aids.prediction;
        check.last = measure_offset(handle, limits);
        if (cancel && *cancel) {
            check.cancelled = true;
            return check;
        }
        if (++check.attempts == 1) {
            check.warm = check.last.warm;
            check.prediction_contradicted = check.last.prediction_contradicted;
        }
        check.late_replies += check.last.late_replies;
        check.wait_ms = handle.timeout_ms();
        check.queries += check.last.queries;
        check.replies += check.last.replies;
        check.clock_still = check.last.watch.clock_stands_still();
        check.stopped_answering = check.last.watch.stopped_answering() && check.replies > 0;
        const bool time_for_another =
            deadline - (system_utc_usecs() - start) >= shortest_attempt_us && check.attempts < 2;
        const bool another_tells_nothing = check.clock_still || check.stopped_answering;
        if (check.last.consistent || !check.last.measured || !time_for_another ||
            another_tells_nothing) {
            const bool steady =
                check.attempts > 1 && check.last.measured && take_steady_rate(check.last, reads);
            check.moved = !check.last.consistent && check.last.measured && !steady;
            // Replies of two attempts on one steady rate confirm each other.
            check.unconfirmed =
                check.last.consistent && check.last.measured && !check.last.confirmed && !steady;
            return check;
        }
        reads = check.last.reads;
    }
}

QString clock_check_fault(const ClockCheck &check) {
    if (check.clock_still)
        return ProtocolText::tr("the box's clock stands still");
    if (check.stopped_answering)
        return ProtocolText::tr("stopped answering during the check (%1 of %2 answered)")
            .arg(check.replies)
            .arg(check.queries);
    if (check.unconfirmed)
        return check.last.confirm_late
                   ? ProtocolText::tr("offset too uncertain: not confirmed at a later second of "
                                      "the box's clock (the PC was too busy to send on time)")
                   : ProtocolText::tr("offset too uncertain: not confirmed at a later second of "
                                      "the box's clock");
    return QString();
}

QString late_replies_text(const ClockCheck &check) {
    if (check.late_replies == 0)
        return QString();
    return ProtocolText::tr("the box answers late: %n of its replies came after the %1 ms a query "
                            "waits for one, and were not taken",
                            nullptr, check.late_replies)
        .arg(check.wait_ms);
}
