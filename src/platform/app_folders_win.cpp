/*
 * Finds this program's folders from environment variables first. A program folder counts as shared
 * when it is one of the Program Files folders or lies below one. State goes to LOCALAPPDATA when
 * that is an absolute path, else to Qt's generic data location; the problem text is filled in when
 * both fail.
 */
#include "app_folders.h"

#include "language/text_context.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace {
// Whether dir is folder or lies within it, as Windows compares names.
bool within(const QString &dir, const QString &folder) {
    // An unset variable arrives here as an empty text. Without this check the prefix below would
    // be a bare "/", which a network path such as //server/share starts with.
    if (folder.isEmpty())
        return false;
    const QString d = QDir::cleanPath(QDir::fromNativeSeparators(dir));
    const QString f = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // The added slash keeps "C:/Program Files Extra" from counting as within "C:/Program Files".
    return d.compare(f, Qt::CaseInsensitive) == 0 || d.startsWith(f + u'/', Qt::CaseInsensitive);
}
} // namespace

bool is_shared_program_folder(const QString &dir) {
    // In a 32-bit process ProgramFiles names the x86 folder, and ProgramW6432 still names the
    // 64-bit one.
    for (const char *name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"})
        if (within(dir, qEnvironmentVariable(name)))
            return true;
    return false;
}

QString user_settings_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sorvane-setup");
}

StateFolder user_state_folder() {
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty() && QDir::isAbsolutePath(local))
        return {QDir::fromNativeSeparators(local), QString()};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        return {data, QString()};
    return {QString(), HistoryText::tr("%1 is not set").arg(QStringLiteral("LOCALAPPDATA"))};
}
