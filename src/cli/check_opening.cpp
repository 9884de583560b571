// The opening that check and keep share: the port, the PC clock, the
// check's history row and the port opened.
#include "check_run.h"

std::optional<CheckOpening> open_for_check(CliContext &cx, CheckReport &r, const CheckOptions &o) {
    if (!cx.resolve_port(r.name, r.device))
        return std::nullopt;
    r.clock = cx.env.clock_state();
    CheckOpening opening;
    opening.row = cx.new_row(history_kind::check, r.name, r.device);
    opening.handle = cx.open_port(r.name, r.device);
    if (!opening.handle.is_valid()) {
        judge_open_failure(cx, r, o, opening.handle);
        note_not_opened(opening.row, r.problems.join(QStringLiteral("; ")));
    } else {
        r.latency_timer_ms = opening.handle.latency_timer_ms();
        r.low_latency = opening.handle.low_latency();
    }
    return opening;
}
