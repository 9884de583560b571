#pragma once

#include <QMap>
#include <QString>
#include <memory>

struct IniData;

// An INI file: section and key names match without regard to case, blanks
// around keys and values are ignored, and a value in a pair of equal quotes
// (" or ') reads without them. Saving writes "key=value" and keeps every other
// section, key and comment.
class IniFile {
public:
    IniFile();
    ~IniFile();

    // Loads the file; an absent file gives no sections. Fails on a file that
    // cannot be read, holds NUL bytes, or is larger than max_file_size.
    bool load(const QString &path);
    const QString &error() const { return error_; }

    QString value(const QString &section, const QString &key, const QString &fallback) const;
    void set_value(const QString &section, const QString &key, const QString &value);
    // Every key of a section with its value, keys as written in the file.
    QMap<QString, QString> entries(const QString &section) const;

    // Writes everything to a temporary file and renames it over path, so a
    // failed write leaves the old file whole. Refuses a read-only file.
    bool save(const QString &path);

    static constexpr qint64 max_file_size = 1 << 20;

private:
    std::unique_ptr<IniData> data_;
    QByteArray trailing_comments_;
    QString error_;
};
