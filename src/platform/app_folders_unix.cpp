#include "app_folders.h"

#include "language/text_context.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {
// Why a variable names no folder to use, or an empty text. The history's
// texts: it is the history that is off for it.
QString unusable(const char *name, const QString &value, bool must_exist) {
    if (value.isEmpty())
        //: %1 is an environment variable (HOME)
        return HistoryText::tr("%1 is not set").arg(QLatin1String(name));
    if (!QDir::isAbsolutePath(value))
        //: %1 is an environment variable (HOME), %2 its value
        return HistoryText::tr("%1 (%2) is not an absolute path").arg(QLatin1String(name), value);
    if (must_exist && !QFileInfo(value).isDir())
        //: %1 is an environment variable (HOME), %2 its value
        return HistoryText::tr("%1 (%2) is not a folder").arg(QLatin1String(name), value);
    return QString();
}
} // namespace

bool is_shared_program_folder(const QString &dir) {
    const QString clean = QDir::cleanPath(dir);
    const QStringList system{QStringLiteral(SORVANE_INSTALL_BINDIR), QStringLiteral("/usr/bin"),
                             QStringLiteral("/usr/local/bin"), QStringLiteral("/bin")};
    return system.contains(clean);
}

QString user_settings_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sorvane-setup");
}

StateFolder user_state_folder() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString state_problem = unusable("XDG_STATE_HOME", state, false);
    if (state_problem.isEmpty())
        return {state, QString()};
    // Not QDir::homePath(): without HOME it gives the root folder.
    const QString home = qEnvironmentVariable("HOME");
    const QString home_problem = unusable("HOME", home, true);
    if (home_problem.isEmpty())
        return {QDir(home).filePath(QStringLiteral(".local/state")), QString()};
    //: Two reasons why there is no folder for the history, one after the other
    return {QString(), HistoryText::tr("%1, and %2").arg(state_problem, home_problem)};
}
