/*
 * Judges from the facts of one check whether the box may be set, and after a set whether it had
 * any effect. decide_keep first lets reply_problem rule out a bad check, then holds the offset
 * against the limit, and last asks about the PC clock and the history. The first reason met is the
 * one returned, so the order of the tests decides what the user reads.
 */
#include "keep_decision.h"

#include "clock/duration_text.h"

#include <cmath>

namespace {

KeepDecision refused(const QString &why) {
    return KeepDecision{KeepDecision::Refused, QStringLiteral("not set: ") + why, std::nullopt};
}

// The reasons that lie in the port and the box's replies, before any figure
// can be trusted; empty when there is none.
QString reply_problem(const KeepFacts &f) {
    // Comes before port_opened, because a held port may also count as not opened and this reason
    // says more.
    if (f.port_held)
        return QStringLiteral("the port is held by another program");
    if (!f.port_opened)
        return f.open_failure.isEmpty()
                   ? QStringLiteral("the port did not open")
                   : QStringLiteral("the port did not open: ") + f.open_failure;
    if (f.broken_reply)
        return QStringLiteral("a reply from the box was broken");
    // Late replies count only when the check lacks something; a check that is otherwise complete
    // goes on. This must precede the plainer reasons below, which would hide the cause.
    if (!f.answers_late.isEmpty() && (!f.measured || f.stopped_answering || !f.parameters_read))
        return f.answers_late;
    if (!f.measured)
        return QStringLiteral("the box did not answer the check");
    if (f.stopped_answering)
        return QStringLiteral("the box stopped answering during the check");
    if (f.still)
        return QStringLiteral("the box's clock stood still during the check");
    if (f.moved)
        return QStringLiteral("the box's clock moved during the check");
    if (f.unconfirmed)
        return QStringLiteral("the box's offset was not confirmed during the check");
    if (!f.parameters_read)
        return QStringLiteral("the box's mode and interval are not known");
    return QString();
}

} // namespace

QString max_offset_text(int64_t max_offset_us) {
    return QString::number(double(max_offset_us) / 1e6, 'g', 6) + QStringLiteral(" s");
}

KeepDecision decide_keep(const KeepFacts &f) {
    if (const QString problem = reply_problem(f); !problem.isEmpty())
        return refused(problem);
    const double limit = double(f.max_offset_us);
    // The smallest and largest size the offset can have. With a limit of 500,000, an offset of
    // -700,000 ±100,000 spans 600,000 to 800,000 and lies wholly beyond; ±250,000 spans 450,000 to
    // 950,000 and cannot be judged.
    const double least = std::fabs(f.offset_us) - f.uncertainty_us;
    const double most = std::fabs(f.offset_us) + f.uncertainty_us;
    if (most <= limit)
        return KeepDecision{KeepDecision::Within,
                            QStringLiteral("box within ±") + max_offset_text(f.max_offset_us),
                            std::nullopt};
    // Written as a negation so that a NaN offset or uncertainty, for which both comparisons are
    // false, is refused and never leads to a set.
    if (!(least > limit))
        return refused(QStringLiteral("uncertainty too wide to judge against ±") +
                       max_offset_text(f.max_offset_us));
    // Asked only now that a set is due: a box within the limit is left alone whatever the state of
    // the PC clock.
    if (!f.pc_synchronised && !f.allow_unsynced)
        return refused(QStringLiteral("the PC clock is not synchronised (--allow-unsynced sets "
                                      "the box from it as it is)"));
    // An interval of 0 turns off this test and the next two, so a set then needs no history.
    if (f.min_interval_us > 0 && f.history_moved_aside)
        return refused(QStringLiteral("the history was damaged and moved aside, so the box's "
                                      "last set is not known"));
    if (f.min_interval_us > 0 && !f.history_known)
        return refused(QStringLiteral("the history cannot be read, so the box's last setting "
                                      "is not known"));
    // With an interval of one hour and a set 20 minutes ago, the box is held and allowed_from_us
    // lies 40 minutes ahead. Exactly one hour is enough, and a box with no set on record passes.
    if (f.min_interval_us > 0 && f.last_set_us && f.now_us - *f.last_set_us < f.min_interval_us) {
        KeepDecision held = refused(
            QStringLiteral("the box was set %1 ago, less than --min-interval %2")
                .arg(duration_text(f.now_us - *f.last_set_us), duration_text(f.min_interval_us)));
        held.allowed_from_us = *f.last_set_us + f.min_interval_us;
        return held;
    }
    return KeepDecision{KeepDecision::Set, QString(), std::nullopt};
}

bool set_not_taken(const OffsetSample &before, const OffsetSample &after, int64_t max_offset_us) {
    constexpr double drift_allowed = 500e-6;
    const bool still_beyond = std::llabs(after.offset_us) - after.uncertainty_us > max_offset_us;
    const double since_us = std::fabs(double(after.utc_us - before.utc_us));
    // Say the offset goes from 2,000,000 to 1,990,000 in 10 s, each ±10,000: the change of 10,000
    // is within 20,000 plus 5,000 for drift, so the box did not move. A fall to 600,000 is a move,
    // even though it is still beyond a limit of 500,000.
    const bool unmoved =
        double(std::llabs(after.offset_us - before.offset_us)) <=
        double(before.uncertainty_us + after.uncertainty_us) + drift_allowed * since_us;
    return still_beyond && unmoved;
}
