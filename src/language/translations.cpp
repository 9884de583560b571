#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <vector>

namespace {
std::vector<std::unique_ptr<QTranslator>> &installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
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
    // Qt's own texts in the same language, so a window never mixes two.
    const QLocale language(own->language());
    const QString qt_folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    add(language, QStringLiteral("qtbase"), qt_folder);
    add(language, QStringLiteral("qtserialport"), qt_folder);
}

void remove_translations() {
    for (const auto &translator : installed())
        QCoreApplication::removeTranslator(translator.get());
    installed().clear();
}

void use_plain_english() {
    remove_translations();
    QLocale::setDefault(QLocale::c());
}
