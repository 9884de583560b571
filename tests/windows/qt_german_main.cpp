// Run from a folder laid out as the Windows package is (copied into the
// unpacked zip): puts the German translations in force as a German system
// would and writes to the report file what Qt's own texts then read.
// Exits 0 when Qt's dialog button "Cancel" reads "Abbrechen".
#include "language/translations.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: wine-qt-german REPORT\n");
        return 2;
    }
    install_translations(QLocale(QLocale::German, QLocale::Germany));
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    QFile report(args[0]);
    if (!report.open(QIODevice::WriteOnly))
        return 2;
    report.write(QStringLiteral("Cancel: %1\nfrom: %2\n")
                     .arg(cancel, QCoreApplication::applicationDirPath())
                     .toUtf8());
    return cancel == QLatin1String("Abbrechen") ? 0 : 1;
}
