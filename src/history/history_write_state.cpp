/*
 * Keeps the state of a run of failed history writes and puts it into words: the first failure
 * fixes the start time, each later one replaces the problem and reason, and a success resets it
 * all, so the text function has only this state to read.
 */
#include "history_write_state.h"

#include "history_access.h"
#include "language/text_context.h"
#include "language/translations.h"

#include <QDateTime>

namespace {
const QString off_prefix = QStringLiteral("history off: ");
} // namespace

bool HistoryWriteState::failed(const QString &problem, const QString &path, int64_t now_us) {
    const QString reason = history_problem_reason(problem, path);
    // Worked out before the fields are overwritten; a repeat with the same reason is no change,
    // even when the full problem text differs.
    const bool changed = !since_us_ || reason != reason_;
    if (!since_us_)
        since_us_ = now_us;
    problem_ = problem;
    reason_ = reason;
    return changed;
}

bool HistoryWriteState::written() {
    if (!since_us_)
        return false;
    *this = HistoryWriteState{};
    return true;
}

QString history_write_text(const HistoryWriteState &state, int64_t now_us) {
    if (!state.failing())
        return QString();
    // The prefix is English, so the problem is compared in its English form.
    if (english_text(state.problem()).startsWith(off_prefix))
        return HistoryText::tr("History off: %1").arg(state.reason());
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(*state.failing_since_us() / 1000);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(now_us / 1000);
    const QString at =
        since.toString(since.date() == now.date() ? QStringLiteral("HH:mm:ss")
                                                  : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return HistoryText::tr("History not written since %1: %2").arg(at, state.reason());
}
