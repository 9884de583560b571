#include "history_access.h"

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

QString writable_problem(const QString &path) {
    if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
        return QString();
    const int error = errno;
    if (error == EROFS)
        return QStringLiteral("the file system is read-only");
    return QStringLiteral("%1 cannot be written: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

const QString history_off_prefix = QStringLiteral("history off: ");

} // namespace

QString history_access_problem(const QString &path) {
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("it is a folder");
    if (file.exists() && !file.isFile())
        return QStringLiteral("it is not a regular file");
    if (file.exists()) {
        if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
            return QStringLiteral("it cannot be read: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    // A new file: its folder must exist or be made, and take files.
    const QString folder = nearest_existing(path);
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("%1 is a file, not a folder").arg(folder);
    if (on_read_only_file_system(folder))
        return QStringLiteral("it does not exist and the file system of %1 is read-only")
            .arg(folder);
    const QString problem = writable_problem(folder);
    return problem.isEmpty() ? QString() : QStringLiteral("it does not exist and ") + problem;
}

bool history_writable_here(const QString &path) {
    const QFileInfo file(path);
    const QByteArray folder = QFile::encodeName(file.absolutePath());
    if (::access(folder.constData(), W_OK) != 0)
        return false;
    return !file.exists() || ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

QString history_problem_reason(const QString &problem, const QString &path) {
    if (problem.startsWith(history_off_prefix))
        return problem.mid(history_off_prefix.size());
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

bool history_disk_full(const QString &path) {
    return file_system_full(nearest_existing(path + QStringLiteral("/x")));
}
