#include "box_offset.h"

#include "clock/utc_clock.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace {
constexpr int64_t second_us = 1'000'000;
// Past this a send is taken as late for its aim; planning starts over.
constexpr int64_t reach_us = 500;
// Kept beyond the full second between a query and the fourth after it, so that
// no clock's jitter can make five of them fall into one second.
constexpr int64_t rate_margin_us = 10'000;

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

int64_t ProbePlanner::next_send_us(const OffsetBounds &bounds, int64_t earliest_us) {
    if (!bounds.known())
        return earliest_us;
    // The box's second changes when t + offset is whole: for an offset c that
    // happens at k - c. The earliest change k still reachable for some c in
    // [lo, hi) is the one where k - lo lies ahead.
    const int64_t k =
        (floor_div(earliest_us + bounds.lo_us() + reach_us, second_us) + 1) * second_us;
    if (k != change_) {
        change_ = k;
        done_ = 0;
    }
    const int64_t top = std::min(bounds.hi_us(), k - earliest_us);
    const int left = std::max(1, per_change_ - done_);
    const int64_t c = top - (top - bounds.lo_us()) / (left + 1);
    ++done_;
    return std::max(earliest_us, k - c);
}

int64_t QueryRateLimit::earliest_us(int64_t now_us) const {
    if (static_cast<int>(sent_.size()) < max_)
        return now_us;
    return std::max(now_us, sent_[sent_.size() - max_] + second_us + rate_margin_us);
}

void QueryRateLimit::sent(int64_t at_us) {
    sent_.push_back(at_us);
    while (static_cast<int>(sent_.size()) > max_)
        sent_.pop_front();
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

// One time query; false when its reply gave nothing to go on.
bool take_sample(PortHandle &handle, QueryRateLimit &rate, OffsetBounds &bounds,
                 OffsetMeasurement &m) {
    RxBuffer rx{};
    const QueryTiming timing = query_box(handle, time_query, rx, time_reply_length);
    rate.sent(timing.started_us);
    ++m.queries;
    const std::optional<int64_t> box_second = box_utc_us(rx);
    const bool usable =
        reply_is_framed(rx, time_reply_length) && box_second && timing.first_byte_us != 0;
    watch_reply(m.watch, timing, usable ? box_second : std::nullopt);
    if (!usable) {
        m.broken_replies += timing.received > 0 ? 1 : 0;
        return false;
    }
    ++m.replies;
    bounds.add(timing.sent_us, timing.first_byte_us, *box_second);
    return true;
}

void read_parameters(PortHandle &handle, QueryRateLimit &rate, OffsetMeasurement &m) {
    rate.sent(system_utc_usecs());
    const int received = query_box(handle, param_query, m.parameters, param_reply_length).received;
    m.parameters_read = param_reply_is_valid(m.parameters);
    m.parameters_reply = reply_kind(received, m.parameters_read);
}

// Two queries around the next change of the box's second: the one just
// before it must still show the old second, the one just after the new.
void confirm(PortHandle &handle, QueryRateLimit &rate, OffsetBounds &bounds, OffsetMeasurement &m,
             const OffsetLimits &limits, int64_t start) {
    const int64_t lo = bounds.lo_us(), hi = bounds.hi_us();
    const int64_t earliest = rate.earliest_us(system_utc_usecs()) + limits.confirm_margin_us;
    const int64_t change = (floor_div(earliest + hi, second_us) + 1) * second_us;
    const int64_t before = change - hi - limits.confirm_margin_us;
    const int64_t after = change - lo + limits.confirm_margin_us;
    if (after - start > limits.deadline_us)
        return;
    int usable = 0;
    for (const int64_t at : {before, after}) {
        if (!sleep_until_us(std::max(at, rate.earliest_us(system_utc_usecs())), limits.cancel))
            return;
        usable += take_sample(handle, rate, bounds, m) ? 1 : 0;
    }
    m.confirmed = usable == 2 && bounds.consistent();
}
} // namespace

OffsetMeasurement measure_offset(PortHandle &handle, const OffsetLimits &limits) {
    OffsetMeasurement m;
    m.watch = limits.watch;
    QueryRateLimit rate;
    ProbePlanner planner;
    OffsetBounds bounds;
    const int64_t start = system_utc_usecs();
    // The parameters first, so that the time queries' budget ends the check.
    read_parameters(handle, rate, m);
    for (;;) {
        if (bounds.known() && bounds.half_width_us() <= limits.enough_us)
            break;
        const int64_t at = planner.next_send_us(bounds, rate.earliest_us(system_utc_usecs()));
        if (at - start > limits.budget_us || at - start > limits.deadline_us)
            break;
        if (!sleep_until_us(at, limits.cancel))
            break;
        take_sample(handle, rate, bounds, m);
        if (!bounds.known() && m.queries >= 3)
            break; // three queries without a usable reply: the box does not answer
    }
    if (bounds.known() && limits.confirm)
        confirm(handle, rate, bounds, m, limits, start);
    m.measured = bounds.known();
    m.consistent = bounds.consistent();
    m.offset_us = bounds.middle_us();
    m.uncertainty_us = bounds.half_width_us();
    return m;
}

namespace {
constexpr int64_t parameter_reserve_us = 700'000; // the parameter query and the close
constexpr int64_t shortest_attempt_us = 2'500'000;
} // namespace

ClockCheck check_box_clock(PortHandle &handle, int timeout_s, const std::atomic<bool> *cancel) {
    const int64_t start = system_utc_usecs();
    const int64_t deadline = int64_t(timeout_s) * 1'000'000 - parameter_reserve_us;
    ClockCheck check;
    for (;;) {
        OffsetLimits limits;
        const int64_t left = deadline - (system_utc_usecs() - start);
        limits.deadline_us = left;
        limits.budget_us = std::min(limits.budget_us, left - 1'200'000);
        limits.cancel = cancel;
        limits.watch = check.last.watch;
        check.last = measure_offset(handle, limits);
        if (cancel && *cancel) {
            check.cancelled = true;
            return check;
        }
        ++check.attempts;
        check.queries += check.last.queries;
        check.replies += check.last.replies;
        check.clock_still = check.last.watch.clock_stands_still();
        check.stopped_answering = check.last.watch.stopped_answering() && check.replies > 0;
        const bool time_for_another =
            deadline - (system_utc_usecs() - start) >= shortest_attempt_us && check.attempts < 2;
        const bool another_tells_nothing = check.clock_still || check.stopped_answering;
        if (check.last.consistent || !check.last.measured || !time_for_another ||
            another_tells_nothing) {
            check.moved = !check.last.consistent && check.last.measured;
            return check;
        }
    }
}

QString clock_check_fault(const ClockCheck &check) {
    if (check.clock_still)
        return QStringLiteral("the box's clock stands still");
    if (check.stopped_answering)
        return QStringLiteral("stopped answering during the check (%1 of %2 answered)")
            .arg(check.replies)
            .arg(check.queries);
    return QString();
}
