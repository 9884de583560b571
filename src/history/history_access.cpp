#include "history_access.h"

#include "language/text_context.h"
#include "language/translations.h"
#include "platform/file_safety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// The nearest folder above the path that exists: where a new file would go.
QString nearest_existing(const QString &path) {
    QFileInfo at(QFileInfo(path).absolutePath());
    while (!at.exists() && !at.isRoot())
        at = QFileInfo(at.absolutePath());
    return at.absoluteFilePath();
}

// Why a new file cannot be made in the folder at path; empty when it can.
QString new_file_problem(const QString &path) {
    if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
        return QString();
    const int error = errno;
    if (error == EROFS)
        return HistoryText::tr("it does not exist and the file system is read-only");
    //: %1 is a folder, %2 the system's reason (Permission denied)
    return HistoryText::tr("it does not exist and %1 cannot be written: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

const QString history_off_prefix = QStringLiteral("history off: ");

} // namespace

QString history_access_problem(const QString &path) {
    const QFileInfo file(path);
    if (file.isDir())
        //: The history file's path names a folder
        return HistoryText::tr("it is a folder");
    if (file.exists() && !file.isFile())
        return HistoryText::tr("it is not a regular file");
    if (file.exists()) {
        if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
            //: %1 is the system's reason (Permission denied)
            return HistoryText::tr("it cannot be read: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    // A new file: its folder must exist or be made, and take files.
    const QString folder = nearest_existing(path);
    if (!QFileInfo(folder).isDir())
        return HistoryText::tr("%1 is a file, not a folder").arg(folder);
    if (on_read_only_file_system(folder))
        return HistoryText::tr("it does not exist and the file system of %1 is read-only")
            .arg(folder);
    return new_file_problem(folder);
}

bool history_writable_here(const QString &path) {
    const QFileInfo file(path);
    const QByteArray folder = QFile::encodeName(file.absolutePath());
    if (::access(folder.constData(), W_OK) != 0)
        return false;
    return !file.exists() || ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

QString history_problem_reason(const QString &shown_problem, const QString &path) {
    // Taken apart in the English it was made in, the reason given back in
    // the language in force.
    const QString problem = english_text(shown_problem);
    if (problem.startsWith(history_off_prefix))
        return shown_text(problem.mid(history_off_prefix.size()));
    // The file system's own words, where it has any, say it best.
    if (const QString access = path.isEmpty() ? QString() : history_access_problem(path);
        !access.isEmpty())
        return access;
    const QString named = QStringLiteral("history %1 ").arg(path);
    if (path.isEmpty() || !problem.startsWith(named))
        return shown_problem;
    // What was not done ("not opened", "not written") comes before the why.
    const qsizetype why = problem.indexOf(QStringLiteral(": "), named.size());
    return why < 0 ? shown_problem : shown_text(problem.mid(why + 2));
}

bool history_disk_full(const QString &path) {
    return file_system_full(nearest_existing(path + QStringLiteral("/x")));
}
