#include "history_write_state.h"

#include "history_access.h"

#include <QDateTime>

namespace {
const QString off_prefix = QStringLiteral("history off: ");
} // namespace

bool HistoryWriteState::failed(const QString &problem, const QString &path, int64_t now_us) {
    const QString reason = history_problem_reason(problem, path);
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

QString history_problem_reason(const QString &problem, const QString &path) {
    if (problem.startsWith(off_prefix))
        return problem.mid(off_prefix.size());
    // The file system's own words, where it has any, say it best.
    if (const QString access = path.isEmpty() ? QString() : history_access_problem(path);
        !access.isEmpty())
        return access;
    const QString named = QStringLiteral("history %1 ").arg(path);
    if (path.isEmpty() || !problem.startsWith(named))
        return problem;
    // What was not done ("not opened", "not written") comes before the why.
    const qsizetype why = problem.indexOf(QStringLiteral(": "), named.size());
    return why < 0 ? problem : problem.mid(why + 2);
}

QString history_write_text(const HistoryWriteState &state, int64_t now_us) {
    if (!state.failing())
        return QString();
    if (state.problem().startsWith(off_prefix))
        return QStringLiteral("History off: ") + state.reason();
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(*state.failing_since_us() / 1000);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(now_us / 1000);
    const QString at =
        since.toString(since.date() == now.date() ? QStringLiteral("HH:mm:ss")
                                                  : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringLiteral("History not written since %1: %2").arg(at, state.reason());
}
