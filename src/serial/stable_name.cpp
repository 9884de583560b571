#include "stable_name.h"

#include <QDir>
#include <QFileInfo>

QString stable_device_name(const QString &device, const QString &by_id_dir) {
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return QString();
    const QDir dir(by_id_dir);
    for (const QFileInfo &link : dir.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        if (link.absoluteFilePath() != QFileInfo(device).absoluteFilePath() &&
            link.canonicalFilePath() == target)
            return link.absoluteFilePath();
    }
    return QString();
}
