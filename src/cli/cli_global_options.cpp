/*
 * Judges the values of the global options, and names taken from the settings file, before anything
 * uses them. A check returns a message that says what is wrong, or an empty string when the value
 * passes, so the caller tests only for emptiness. The port and settings-value checks quote a
 * refused value through visible_text, which keeps a stray newline from breaking the message in
 * two. No state is kept between calls; what else a caller needs comes back through the usage and
 * days references.
 */
#include "cli_global_options.h"

#include "language/text_context.h"
#include "settings/history_settings.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFileInfo>

QString visible_text(const QString &text) {
    QString shown;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            shown += QStringLiteral("\\n");
            break;
        case '\r':
            shown += QStringLiteral("\\r");
            break;
        case '\t':
            shown += QStringLiteral("\\t");
            break;
        // A typed backslash is doubled, so that a typed \n and a real newline look different in a
        // message.
        case '\\':
            shown += QStringLiteral("\\\\");
            break;
        default:
            if (c.isPrint() && (c == u' ' || !c.isSpace()))
                shown += c;
            else
                shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

QString port_option_problem(const QString &value) {
    if (value.isEmpty())
        return CliText::tr("--port must name a port (COM3) or a device path, not an empty text");
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            !c.isPrint())
            return CliText::tr("--port must name a port (COM3) or a device path, not \"%1\": it "
                               "holds a control character")
                .arg(visible_text(value));
        if (c.isSpace())
            return CliText::tr("--port must name a port (COM3) or a device path, not \"%1\": it "
                               "holds a blank")
                .arg(visible_text(value));
    }
    return QString();
}

QString settings_option_problem(const QString &path, bool &usage) {
    usage = path.isEmpty();
    if (usage)
        return CliText::tr("--settings must name a file, not an empty text");
    const QFileInfo file(path);
    const QString shown = QDir::toNativeSeparators(path);
    // exists() follows a link, so a dangling one would pass for a plain missing file; asking first
    // lets the message name the target.
    if (file.isSymLink() && !file.exists())
        return CliText::tr("the settings file %1 is a link to %2, which does not exist")
            .arg(shown, QDir::toNativeSeparators(file.symLinkTarget()));
    if (!file.exists())
        return CliText::tr("the settings file %1 does not exist").arg(shown);
    // The file is read here only for its error; the values are dropped.
    const StoredSettings stored = read_settings(path, QString());
    if (!stored.error.isEmpty())
        return CliText::tr("the settings file %1").arg(stored.error);
    return QString();
}

QString settings_value_problem(const QString &value) {
    // A plain space passes here, unlike in port_option_problem; a tab or a no-break space does
    // not.
    for (const QChar c : value)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            !c.isPrint() || (c.isSpace() && c != u' '))
            return CliText::tr("\"%1\" holds a control character").arg(visible_text(value));
    return QString();
}

QString history_option_problem(const QString &path) {
    if (path.isEmpty())
        return CliText::tr("--history must name a file, not an empty text");
    if (QFileInfo(path).isDir())
        return CliText::tr("--history %1: it is a folder, not a file")
            .arg(QDir::toNativeSeparators(path));
    // The file itself may be missing, only its folder must exist; a bare file name is looked for
    // in the current folder.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return CliText::tr("--history %1: the folder %2 does not exist")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder));
    return QString();
}

QString keep_raw_days_option_problem(const QString &value, int &days) {
    const QString problem = history_settings::keep_raw_days_problem(value, days);
    // The option's name is put in front only of a real problem, as an empty text means the value
    // can be used.
    return problem.isEmpty() ? problem : QStringLiteral("--keep-raw-days ") + problem;
}
