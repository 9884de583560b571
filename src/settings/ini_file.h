#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

// An INI file edited in place: section and key names match without regard to
// case, blanks around keys and values are ignored, and a value in a pair of
// equal quotes (" or ') reads without them. Every line is kept as it was
// written (comments, blank lines, line ends, lines it does not understand);
// setting a value rewrites only that entry's line, or adds one.
class IniFile {
public:
    // Loads the file; an absent file gives no sections. Fails on a path that is
    // no regular file, a file that cannot be read, holds NUL bytes, or is
    // larger than max_file_size.
    bool load(const QString &path);
    // Takes the text of a file, as load does after reading it.
    bool parse(const QByteArray &data);
    const QString &error() const { return error_; }
    // Lines that did not parse cleanly, each with what it costs the reader.
    const QStringList &warnings() const { return warnings_; }

    QString value(const QString &section, const QString &key, const QString &fallback) const;
    void set_value(const QString &section, const QString &key, const QString &value);
    // Every key of a section with its value, keys as written in the file.
    QMap<QString, QString> entries(const QString &section) const;

    // The file's text as it would be saved.
    QByteArray text() const;

    // Writes everything to a temporary file and renames it over path, so a
    // failed write (a full disk among them) leaves the old file whole. The
    // new file keeps the old one's owner, group and mode. Refuses a read-only
    // file, anything but a regular file, and a text past max_file_size.
    bool save(const QString &path);

    static constexpr qint64 max_file_size = 1 << 20;

private:
    enum class Kind { Blank, Comment, Section, BrokenSection, Entry, Other };
    struct Line {
        QByteArray body; // without its line end
        QByteArray end;  // "\n", "\r\n", "\r" or nothing on the last line
        Kind kind = Kind::Other;
        QString section; // the section it belongs to (for a Section line, its own)
        QString key;
        QString value;        // as read, quotes removed
        bool readable = true; // false below a broken section line
    };

    static Line parse_line(const QByteArray &body);
    int find_entry(const QString &section, const QString &key) const;
    int insertion_point(const QString &section) const;
    QByteArray line_end() const;
    void warn_about_broken_sections();

    QByteArray bom_; // the UTF-8 byte order mark the file began with, if any
    std::vector<Line> lines_;
    QString error_;
    QStringList warnings_;
};
