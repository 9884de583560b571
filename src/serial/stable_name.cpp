/*
 * Finds the by-id link that leads to a device and splits such a link's name into make, model and
 * serial. Both work on paths alone; the device is never opened.
 */
#include "stable_name.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString stable_device_name(const QString &device, const QString &by_id_dir) {
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return QString();
    const QDir dir(by_id_dir);
    // QDir::System is needed because links to device nodes are not regular files; sorting by name
    // makes the choice among several links repeatable.
    for (const QFileInfo &link : dir.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        if (link.absoluteFilePath() != QFileInfo(device).absoluteFilePath() &&
            link.canonicalFilePath() == target)
            return link.absoluteFilePath();
    }
    return QString();
}

AdapterName adapter_from_by_id(const QString &by_id_path) {
    QString name = QFileInfo(by_id_path).fileName();
    if (!name.startsWith(QLatin1String("usb-")))
        return {};
    name = name.mid(4);
    static const QRegularExpression tail(QStringLiteral("-if[0-9]+(-port[0-9]+)?$"));
    name.remove(tail);
    const QStringList parts = name.split(u'_', Qt::SkipEmptyParts);
    AdapterName adapter;
    if (parts.isEmpty())
        return adapter;
    adapter.make = parts.front();
    // Of five parts the first is the make, the last the serial, and the middle three form the
    // model.
    if (parts.size() >= 3) {
        adapter.serial = parts.back();
        adapter.model = parts.mid(1, parts.size() - 2).join(u' ');
    } else if (parts.size() == 2) {
        adapter.model = parts.back();
    }
    return adapter;
}
