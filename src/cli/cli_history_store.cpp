// The history as sorvanectl keeps it: one row for each exchange, and a
// history that cannot be written said once, never in the way of the box.
#include "cli_context.h"
#include "language/text_context.h"

HistoryStore *CliContext::history() {
    if (!history_store) {
        history_store = std::make_unique<HistoryStore>(
            history_path, HistoryStore::Access::ReadWrite, history_on_damage);
        if (!history_store->moved_aside().isEmpty()) {
            const QString moved = history_store->moved_aside_text();
            note_history_problem(moved);
            if (quiet)
                notes << moved; // a check's status line says it too
        }
        if (!history_store->is_open())
            note_history_problem(history_store->problem());
        else if (keep_raw_days)
            history_store->use_raw_days(*keep_raw_days);
        history_store->wait_until(history_deadline);
    }
    return history_store->is_open() ? history_store.get() : nullptr;
}

bool CliContext::history_moved_aside() const {
    return history_store && !history_store->moved_aside().isEmpty();
}

void CliContext::bound_history_waits(const QDeadlineTimer &deadline) {
    history_deadline = deadline;
    if (history_store)
        history_store->wait_until(deadline);
}

HistoryRow CliContext::new_row(const QString &kind, const QString &name, const QString &device) {
    return exchange_row(QStringLiteral("sorvanectl"), kind, name, device, env.clock_state(),
                        env.by_id_dir);
}

void CliContext::record(HistoryRow &row) {
    if (HistoryStore *store = history(); store && !store->append(row))
        note_history_problem(store->problem());
}

RecordedCheck CliContext::record_check_row(HistoryRow &row) {
    HistoryStore *store = history();
    if (!store)
        return RecordedCheck{};
    RecordedCheck recorded = record_check(*store, row);
    note_history_problem(recorded.problem);
    return recorded;
}

void CliContext::note_history_problem(const QString &problem) {
    if (problem.isEmpty() || !history_problem.isEmpty())
        return;
    history_problem = problem;
    if (quiet)
        return; // a check gives it in its JSON
    err << "sorvanectl: " << CliText::tr("warning: %1").arg(problem) << "\n";
    err.flush();
}
