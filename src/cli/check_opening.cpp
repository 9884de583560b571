// The opening that check and keep share: the port, the PC clock, the
// check's history row and the port opened.
#include "check_run.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

// What the check keeps of its -t for its own exchange after waiting for the port.
constexpr int kept_for_the_check_ms = 4000;

// Whether the port is held by another check of ours (a monitoring engine's
// and a timer's check of the same box meet now and then): that one ends
// within moments, and is waited for. A holder gone by the time it is looked
// for (it has just let the port go) is waited for too.
bool held_by_another_check(const PortHandle &failed, const QString &name,
                           const QString &settings_path) {
    if (diagnose_open_failure(failed, name, settings_path).state != PortState::Busy)
        return false;
    const QStringList holders = device_holders(failed.device());
    return holders.isEmpty() ||
           std::any_of(holders.begin(), holders.end(), [](const QString &holder) {
               return holder.startsWith(QLatin1String("sorvanectl "));
           });
}

// Opens the port; one held by another check is tried again until only the
// part of -t the check needs for itself is left, or the check is stopped.
PortHandle open_waiting_for_checks(CliContext &cx, const CheckReport &r, const CheckOptions &o) {
    const QDeadlineTimer give_up(std::max(0, o.timeout_s * 1000 - kept_for_the_check_ms));
    for (;;) {
        PortHandle handle = cx.open_port(r.name, r.device);
        if (handle.is_valid() || give_up.hasExpired() || (o.stop && *o.stop) ||
            !held_by_another_check(handle, r.name, cx.settings_path))
            return handle;
        cx.notes.clear(); // said again, if it is still held at the end
        QThread::msleep(50);
    }
}

} // namespace

std::optional<CheckOpening> open_for_check(CliContext &cx, CheckReport &r, const CheckOptions &o) {
    if (!cx.resolve_port(r.name, r.device))
        return std::nullopt;
    r.clock = cx.env.clock_state();
    CheckOpening opening;
    opening.row = cx.new_row(history_kind::check, r.name, r.device);
    opening.handle = open_waiting_for_checks(cx, r, o);
    if (!opening.handle.is_valid()) {
        judge_open_failure(cx, r, o, opening.handle);
        note_not_opened(opening.row, r.problems.join(QStringLiteral("; ")));
    } else {
        r.latency_timer_ms = opening.handle.latency_timer_ms();
        r.low_latency = opening.handle.low_latency();
    }
    return opening;
}
