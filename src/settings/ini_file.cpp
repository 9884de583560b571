#include "ini_file.h"

#include "language/text_context.h"
#include "platform/file_safety.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString unquoted(QString value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// A value as it goes into the file: quoted where the blanks around it, or
// quotes of its own, would otherwise be lost on reading.
QByteArray stored_form(const QString &value) {
    const bool needs_quotes = value != value.trimmed() || unquoted(value) != value;
    const QByteArray bytes = value.toUtf8();
    return needs_quotes ? '"' + bytes + '"' : bytes;
}

const QByteArray utf8_bom("\xEF\xBB\xBF");

bool same_name(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool read_only(const QFileInfo &info) {
    // The permission bits, not only access(): root may write anywhere, but a
    // file that nobody may write is meant to stay as it is.
    const auto write_bits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.exists() && (!info.isWritable() || !(info.permissions() & write_bits));
}

} // namespace

IniFile::Line IniFile::parse_line(const QByteArray &body) {
    Line line;
    line.body = body;
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty()) {
        line.kind = Kind::Blank;
    } else if (trimmed.startsWith(';') || trimmed.startsWith('#')) {
        line.kind = Kind::Comment;
    } else if (trimmed.startsWith('[')) {
        const bool closed = trimmed.endsWith(']');
        line.kind = closed ? Kind::Section : Kind::BrokenSection;
        if (closed)
            line.section = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2)).trimmed();
    } else if (const qsizetype eq = trimmed.indexOf('='); eq >= 0) {
        line.kind = Kind::Entry;
        line.key = QString::fromUtf8(trimmed.left(eq)).trimmed();
        line.value = unquoted(QString::fromUtf8(trimmed.mid(eq + 1)).trimmed());
    }
    return line;
}

bool IniFile::load(const QString &path) {
    bom_.clear();
    lines_.clear();
    error_.clear();
    warnings_.clear();
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (!info.isFile()) {
        error_ = SettingsText::tr("is not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = SettingsText::tr("cannot be read: %1").arg(file.errorString());
        return false;
    }
    // One byte past the limit tells a file that is too large, whatever it claims.
    const QByteArray data = file.read(max_file_size + 1);
    if (data.size() > max_file_size) {
        error_ = SettingsText::tr("is larger than %1 bytes").arg(max_file_size);
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        error_ = SettingsText::tr("cannot be read: %1").arg(file.errorString());
        return false;
    }
    return parse(data);
}

bool IniFile::parse(const QByteArray &data) {
    lines_.clear();
    error_.clear();
    warnings_.clear();
    if (data.contains('\0')) {
        error_ = SettingsText::tr("is not a text file");
        return false;
    }
    // Editors on Windows start UTF-8 files with a byte order mark: read
    // through it, and keep it for the save.
    bom_ = data.startsWith(utf8_bom) ? utf8_bom : QByteArray();
    QString section;
    bool readable = true;
    qsizetype start = bom_.size();
    while (start < data.size()) {
        qsizetype stop = start;
        while (stop < data.size() && data[stop] != '\n' && data[stop] != '\r')
            ++stop;
        qsizetype next = stop;
        if (next < data.size())
            next +=
                (data[next] == '\r' && next + 1 < data.size() && data[next + 1] == '\n') ? 2 : 1;
        Line line = parse_line(data.mid(start, stop - start));
        line.end = data.mid(stop, next - stop);
        if (line.kind == Kind::Section || line.kind == Kind::BrokenSection) {
            readable = line.kind == Kind::Section;
            section = line.section;
        }
        line.section = section;
        line.readable = readable;
        lines_.push_back(std::move(line));
        start = next;
    }
    warn_about_broken_sections();
    return true;
}

void IniFile::warn_about_broken_sections() {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line &line = lines_[i];
        const QString number = QString::number(i + 1);
        if (line.kind == Kind::Other) {
            warnings_ << SettingsText::tr("line %1 \"%2\" is no entry (key=value) and is not used")
                             .arg(number, QString::fromUtf8(line.body.trimmed()));
            continue;
        }
        if (line.kind != Kind::BrokenSection)
            continue;
        QStringList hidden;
        for (size_t j = i + 1; j < lines_.size() && !lines_[j].readable; ++j)
            if (lines_[j].kind == Kind::Entry)
                hidden << lines_[j].key;
        const QString body = QString::fromUtf8(line.body.trimmed());
        warnings_
            << (hidden.isEmpty()
                    ? SettingsText::tr("line %1 \"%2\" has no closing \"]\"").arg(number, body)
                    : SettingsText::tr("line %1 \"%2\" has no closing \"]\", so the entries "
                                       "below it (%3) are not used")
                          .arg(number, body, hidden.join(QStringLiteral(", "))));
    }
}

int IniFile::find_entry(const QString &section, const QString &key) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line &line = lines_[i];
        if (line.kind == Kind::Entry && line.readable && same_name(line.section, section) &&
            same_name(line.key, key))
            return static_cast<int>(i);
    }
    return -1;
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const {
    const int index = find_entry(section, key);
    return index >= 0 ? lines_[index].value : fallback;
}

QMap<QString, QString> IniFile::entries(const QString &section) const {
    // Keys match without regard to case: of "COM1" and "com1" the first
    // counts, as it does for value().
    QMap<QString, QString> result;
    QStringList seen;
    for (const Line &line : lines_)
        if (line.kind == Kind::Entry && line.readable && same_name(line.section, section) &&
            !seen.contains(line.key, Qt::CaseInsensitive)) {
            seen << line.key;
            result.insert(line.key, line.value);
        }
    return result;
}

QByteArray IniFile::line_end() const {
    for (const Line &line : lines_)
        if (!line.end.isEmpty())
            return line.end;
    return "\n";
}

// Just after the section's last entry (or its header), or -1 without the section.
int IniFile::insertion_point(const QString &section) const {
    int point = -1;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line &line = lines_[i];
        if (line.kind == Kind::Section && point < 0 && same_name(line.section, section))
            point = static_cast<int>(i) + 1;
        else if (point >= 0 && line.kind == Kind::Entry && line.readable &&
                 same_name(line.section, section))
            point = static_cast<int>(i) + 1;
        else if (point >= 0 && (line.kind == Kind::Section || line.kind == Kind::BrokenSection))
            break;
    }
    return point;
}

void IniFile::set_value(const QString &section, const QString &key, const QString &value) {
    const int index = find_entry(section, key);
    if (index >= 0) {
        Line &line = lines_[index];
        if (line.value == value)
            return; // what the user wrote stays, quotes and blanks included
        qsizetype start = line.body.indexOf('=') + 1;
        while (start < line.body.size() && (line.body[start] == ' ' || line.body[start] == '\t'))
            ++start;
        line.body = line.body.left(start) + stored_form(value);
        line.value = value;
        return;
    }
    const QByteArray end = line_end();
    Line entry = parse_line(key.toUtf8() + '=' + stored_form(value));
    entry.section = section;
    entry.end = end;
    int point = insertion_point(section);
    if (point < 0) {
        // One blank line between sections.
        if (!lines_.empty() && lines_.back().end.isEmpty())
            lines_.back().end = end;
        if (!lines_.empty() && lines_.back().kind != Kind::Blank) {
            Line blank = parse_line(QByteArray());
            blank.end = end;
            lines_.push_back(blank);
        }
        Line header = parse_line('[' + section.toUtf8() + ']');
        header.end = end;
        lines_.push_back(header);
        point = static_cast<int>(lines_.size());
    } else if (lines_[point - 1].end.isEmpty()) {
        lines_[point - 1].end = end;
    }
    lines_.insert(lines_.begin() + point, entry);
}

QByteArray IniFile::text() const {
    QByteArray text = bom_;
    for (const Line &line : lines_)
        text += line.body + line.end;
    return text;
}

namespace {
// Something other than a regular file stands at path (a device, a fifo, a
// folder, or a link to one): it is never replaced.
bool not_a_regular_file(const QString &path) {
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
}
} // namespace

bool IniFile::save(const QString &path) {
    error_.clear();
    if (not_a_regular_file(path)) {
        error_ = SettingsText::tr("is not a regular file");
        return false;
    }
    if (read_only(QFileInfo(path))) {
        error_ = SettingsText::tr("is read-only");
        return false;
    }
    const QByteArray data = text();
    // A saved file must be one that the next start reads.
    if (data.size() > max_file_size) {
        error_ = SettingsText::tr("would grow larger than %1 bytes").arg(max_file_size);
        return false;
    }
    // The new file gets the owner, group and mode of the one it replaces, so
    // a save by root does not take the file from its owner.
    const FileOwnership old = ownership_of(path);
    // Unbuffered, so that a write the disk cannot take fails here and the old
    // file is never replaced by a short one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(data) != data.size() || file.error() != QFileDevice::NoError) {
        error_ = SettingsText::tr("cannot be written: %1").arg(file.errorString());
        file.cancelWriting();
        return false;
    }
    if (old.known)
        keep_ownership(file, old);
    // Looked at again just before the rename: what is replaced is a file.
    if (not_a_regular_file(path)) {
        error_ = SettingsText::tr("is not a regular file");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error_ = SettingsText::tr("cannot be written: %1").arg(file.errorString());
        return false;
    }
    return true;
}
