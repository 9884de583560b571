#pragma once

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <vector>

// Overwrites one leaf page of a table with 0xff bytes, as a failing disk
// would: the leaf at the given fraction of the table's leaves in key order
// (0.5: the middle). Gives the page's number; 0 when the file's pages could
// not be listed (SQLite without its dbstat table) or the page not written.
// The file must not be open in another connection.
inline int damage_leaf_page(const QString &path, const QString &table, double at) {
    int page = 0, page_size = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            if (q.exec("PRAGMA page_size") && q.next())
                page_size = q.value(0).toInt();
            q.prepare("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' "
                      "ORDER BY path");
            q.addBindValue(table);
            std::vector<int> leaves;
            if (q.exec())
                while (q.next())
                    leaves.push_back(q.value(0).toInt());
            if (!leaves.empty())
                page = leaves[size_t(double(leaves.size() - 1) * at)];
            db.close();
        }
    }
    QSqlDatabase::removeDatabase("damage");
    QFile file(path);
    if (page == 0 || page_size == 0 || !file.open(QIODevice::ReadWrite) ||
        !file.seek(qint64(page - 1) * page_size) ||
        file.write(QByteArray(page_size, '\xff')) != page_size)
        return 0;
    return page;
}
