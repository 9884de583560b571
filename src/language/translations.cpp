#include "translations.h"

#include "text_catalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTranslator>
#include <memory>
#include <vector>

namespace {
QMutex catalogue_mutex;
std::shared_ptr<const TextCatalogue> catalogue; // of the language in force

std::shared_ptr<const TextCatalogue> current_catalogue() {
    QMutexLocker lock(&catalogue_mutex);
    return catalogue;
}

void use_catalogue(std::shared_ptr<const TextCatalogue> texts) {
    QMutexLocker lock(&catalogue_mutex);
    catalogue = std::move(texts);
}

std::vector<std::unique_ptr<QTranslator>> &installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

// Where Qt's own translations are looked for, the first first: beside the
// program, where a package that brings its own Qt puts them (the Windows
// one), then where Qt itself keeps them (Debian's, for the Linux programs).
QStringList qt_translation_folders() {
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    return folders << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

// QTranslator::load(locale, …) tries the locale's UI languages in turn
// (de_AT, then de), as LANGUAGE, LC_ALL, LC_MESSAGES and LANG give them.
const QTranslator *add(const QLocale &locale, const QString &name, const QString &folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, name, QStringLiteral("_"), folder) || translator->isEmpty())
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    installed().push_back(std::move(translator));
    return installed().back().get();
}
} // namespace

void install_translations(const QLocale &locale) {
    remove_translations();
    const QTranslator *own = add(locale, QStringLiteral("sorvane"), QStringLiteral(":/i18n"));
    if (!own)
        return;
    // The translation file beside the compiled one: its texts both ways.
    QString ts = own->filePath();
    ts.replace(QRegularExpression(QStringLiteral("\\.qm$")), QStringLiteral(".ts"));
    use_catalogue(TextCatalogue::from_ts(ts));
    // Qt's own texts in the same language, so a window never mixes two.
    // Not qtserialport's: the port's own reasons go into the history as the
    // system gave them, and stay English there.
    const QLocale language(own->language());
    for (const QString &folder : qt_translation_folders())
        if (add(language, QStringLiteral("qtbase"), folder))
            break;
}

void remove_translations() {
    for (const auto &translator : installed())
        QCoreApplication::removeTranslator(translator.get());
    installed().clear();
    use_catalogue(nullptr);
}

QLocale shown_locale() {
    return current_catalogue() ? QLocale() : QLocale::c();
}

QString english_text(const QString &shown) {
    const auto texts = current_catalogue();
    return texts ? texts->to_english(shown) : shown;
}

QString shown_text(const QString &english) {
    const auto texts = current_catalogue();
    return texts ? texts->from_english(english) : english;
}

void use_plain_english() {
    remove_translations();
    QLocale::setDefault(QLocale::c());
}
