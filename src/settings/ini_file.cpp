#define SI_IMPLEMENTATION
#include "ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <SimpleIni.h>

namespace {

QString unquoted(QString value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

bool is_comment_or_blank(const QByteArray &line) {
    const QByteArray trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#');
}

// The comment lines after the file's last section or key, which the parser
// would otherwise drop.
QByteArray trailing_comment_block(const QByteArray &data) {
    const QList<QByteArray> lines = data.split('\n');
    qsizetype first = lines.size();
    while (first > 0 && is_comment_or_blank(lines[first - 1]))
        --first;
    QByteArray block;
    for (qsizetype i = first; i < lines.size(); ++i) {
        if (!lines[i].trimmed().isEmpty())
            block += lines[i].trimmed() + '\n';
    }
    return block;
}

bool read_only(const QFileInfo &info) {
    // The permission bits, not only access(): root may write anywhere, but a
    // file that nobody may write is meant to stay as it is.
    const auto write_bits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.exists() && (!info.isWritable() || !(info.permissions() & write_bits));
}

std::string utf8(const QString &text) {
    return text.toUtf8().toStdString();
}

bool is_section(const QByteArray &line) {
    return line.trimmed().startsWith('[');
}
bool is_comment(const QByteArray &line) {
    const QByteArray trimmed = line.trimmed();
    return trimmed.startsWith(';') || trimmed.startsWith('#');
}

// The parser's output with one blank line before each section (or before the
// comment that leads up to it), and none elsewhere.
QByteArray tidy_blank_lines(const std::string &text) {
    const QList<QByteArray> lines = QByteArray::fromStdString(text).split('\n');
    QByteArray tidy;
    QByteArray previous;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (!line.trimmed().isEmpty()) {
            tidy += line + '\n';
            previous = line;
            continue;
        }
        qsizetype next = i + 1;
        while (next < lines.size() && (lines[next].trimmed().isEmpty() || is_comment(lines[next])))
            ++next;
        const bool before_section = next < lines.size() && is_section(lines[next]);
        if (before_section && !previous.isEmpty() && !is_comment(previous) &&
            !tidy.endsWith("\n\n"))
            tidy += '\n';
    }
    return tidy;
}

} // namespace

struct IniData {
    CSimpleIniA ini;
};

IniFile::IniFile() : data_(std::make_unique<IniData>()) {
    data_->ini.SetSpaces(false);
}

IniFile::~IniFile() = default;

bool IniFile::load(const QString &path) {
    data_->ini.Reset();
    trailing_comments_.clear();
    error_.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot be read: %1").arg(file.errorString());
        return false;
    }
    if (file.size() > max_file_size) {
        error_ = QStringLiteral("is larger than %1 bytes").arg(max_file_size);
        return false;
    }
    const QByteArray data = file.readAll();
    if (data.contains('\0')) {
        error_ = QStringLiteral("is not a text file");
        return false;
    }
    if (data_->ini.LoadData(data.constData(), static_cast<size_t>(data.size())) < 0) {
        error_ = QStringLiteral("cannot be parsed");
        return false;
    }
    trailing_comments_ = trailing_comment_block(data);
    return true;
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const {
    const char *stored = data_->ini.GetValue(utf8(section).c_str(), utf8(key).c_str(), nullptr);
    return stored ? unquoted(QString::fromUtf8(stored)) : fallback;
}

void IniFile::set_value(const QString &section, const QString &key, const QString &value) {
    data_->ini.SetValue(utf8(section).c_str(), utf8(key).c_str(), utf8(value).c_str());
}

QMap<QString, QString> IniFile::entries(const QString &section) const {
    QMap<QString, QString> result;
    CSimpleIniA::TNamesDepend keys;
    data_->ini.GetAllKeys(utf8(section).c_str(), keys);
    for (const auto &key : keys)
        result.insert(QString::fromUtf8(key.pItem),
                      value(section, QString::fromUtf8(key.pItem), {}));
    return result;
}

bool IniFile::save(const QString &path) {
    error_.clear();
    if (read_only(QFileInfo(path))) {
        error_ = QStringLiteral("is read-only");
        return false;
    }
    std::string saved;
    data_->ini.Save(saved);
    QByteArray text = tidy_blank_lines(saved);
    if (!trailing_comments_.isEmpty())
        text += "\n" + trailing_comments_;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error_ = QStringLiteral("cannot be written: %1").arg(file.errorString());
        return false;
    }
    return true;
}
