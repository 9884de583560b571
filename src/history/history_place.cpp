/*
 * Places the history file below the user's state folder, without creating it; if that folder has
 * no path, the result is an empty path and a translated problem.
 */
#include "history_place.h"

#include "history_store.h"
#include "language/text_context.h"
#include "platform/app_folders.h"

#include <QDir>

HistoryPlace default_history_place() {
    const StateFolder state = user_state_folder();
    if (state.path.isEmpty())
        //: No history is kept; %1 is why (HOME is not set)
        return {QString(), HistoryText::tr("history off: %1").arg(state.problem)};
    return {QDir(state.path).filePath(QStringLiteral("sorvane-setup/history.sqlite")), QString()};
}

QString default_history_path() {
    return default_history_place().path;
}
