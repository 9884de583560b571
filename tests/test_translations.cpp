// The translations are complete by Qt's own tools: lupdate over the sources
// finds no text the German file lacks and none it holds in vain, lrelease
// finishes every message; each translation keeps its source's arguments; and
// the translator is chosen from the locale, with English for a language
// that has none.
#include "language/text_context.h"
#include "language/translations.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <set>

namespace {
struct ToolRun {
    int code = -1;
    QString out;
};

ToolRun run_tool(const QString &tool, const QStringList &args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, args);
    ToolRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.code = process.exitCode();
    run.out = QString::fromUtf8(process.readAll());
    return run;
}

// lupdate's "Found 305 source text(s) (2 new and 303 already existing)".
int new_texts(const QString &report) {
    const auto m = QRegularExpression(QStringLiteral("\\((\\d+) new and \\d+ already existing\\)"))
                       .match(report);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// lrelease's "(305 finished and 0 unfinished)", and any untranslated text
// it ignored: what is not finished.
int unfinished(const QString &report) {
    const auto m = QRegularExpression(QStringLiteral("\\((\\d+) finished and (\\d+) unfinished\\)"))
                       .match(report);
    if (!m.hasMatch())
        return -1;
    const auto ignored =
        QRegularExpression(QStringLiteral("Ignored (\\d+) untranslated source text")).match(report);
    return m.captured(2).toInt() + (ignored.hasMatch() ? ignored.captured(1).toInt() : 0);
}

// The messages whose type says they are not done: unfinished, vanished
// (obsolete) or obsolete.
QStringList not_done(const QString &ts_path) {
    QFile file(ts_path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read %1").arg(ts_path)};
    QXmlStreamReader xml(&file);
    QString source;
    QStringList found;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation") &&
                 !xml.attributes().value(QLatin1String("type")).isEmpty())
            found << QStringLiteral("%1: %2").arg(
                xml.attributes().value(QLatin1String("type")).toString(), source);
    }
    return found;
}

QString copy_of_ts(const QTemporaryDir &dir, const QString &name) {
    const QString copy = dir.filePath(name);
    QFile::remove(copy);
    return QFile::copy(QStringLiteral(SORVANE_TS_FILE), copy) ? copy : QString();
}

// The arguments a text takes: %1 to %99, and %n where it counts.
std::multiset<QString> arguments_of(const QString &text) {
    std::multiset<QString> args;
    for (auto it = QRegularExpression(QStringLiteral("%L?(\\d{1,2}|n)")).globalMatch(text);
         it.hasNext();)
        args.insert(it.next().captured(1));
    return args;
}
} // namespace

class TranslationsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void lupdate_finds_nothing_missing_or_left_over() {
        const QString copy = copy_of_ts(dir_, QStringLiteral("updated_de.ts"));
        QVERIFY(!copy.isEmpty());
        const ToolRun run =
            run_tool(QStringLiteral(LUPDATE_PATH),
                     {QStringLiteral("@" SORVANE_SOURCES_LIST), QStringLiteral("-I"),
                      QStringLiteral(SORVANE_SOURCE_DIR), QStringLiteral("-ts"), copy,
                      QStringLiteral("-locations"), QStringLiteral("none")});
        QVERIFY2(run.code == 0, qPrintable(run.out));
        QVERIFY2(new_texts(run.out) == 0, qPrintable(run.out));
        const QStringList left = not_done(copy);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
        // The file is as lupdate leaves it: nothing else changes on an update.
        QFile updated(copy), committed(QStringLiteral(SORVANE_TS_FILE));
        QVERIFY(updated.open(QIODevice::ReadOnly) && committed.open(QIODevice::ReadOnly));
        QVERIFY(updated.readAll() == committed.readAll());
    }

    void lrelease_finishes_every_message() {
        const ToolRun run = run_tool(
            QStringLiteral(LRELEASE_PATH),
            {QStringLiteral(SORVANE_TS_FILE), QStringLiteral("-qm"), dir_.filePath("de.qm")});
        QVERIFY2(run.code == 0, qPrintable(run.out));
        QVERIFY2(unfinished(run.out) == 0, qPrintable(run.out));
        const QStringList left = not_done(QStringLiteral(SORVANE_TS_FILE));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    // The reports are read right: a message taken back from the German file
    // shows as new to lupdate and as unfinished to lrelease.
    void a_missing_translation_is_found() {
        const QString copy = copy_of_ts(dir_, QStringLiteral("damaged_de.ts"));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QString text = QString::fromUtf8(file.readAll());
        const qsizetype at = text.indexOf(QStringLiteral("<message>"));
        const qsizetype end = text.indexOf(QStringLiteral("</message>"), at) + 10;
        QVERIFY(at > 0 && end > at);
        const QString message = text.mid(at, end - at);
        text.remove(at, end - at);
        text.replace(QStringLiteral("<name>History</name>"),
                     QStringLiteral("<name>History</name>\n    <message>\n"
                                    "        <source>No such text</source>\n"
                                    "        <translation>Kein solcher Text</translation>\n"
                                    "    </message>"));
        file.resize(0);
        file.write(text.toUtf8());
        file.close();
        const ToolRun update =
            run_tool(QStringLiteral(LUPDATE_PATH),
                     {QStringLiteral("@" SORVANE_SOURCES_LIST), QStringLiteral("-I"),
                      QStringLiteral(SORVANE_SOURCE_DIR), QStringLiteral("-ts"), copy,
                      QStringLiteral("-locations"), QStringLiteral("none")});
        QVERIFY2(new_texts(update.out) == 1, qPrintable(update.out));
        const QStringList left = not_done(copy);
        QCOMPARE(left.size(), 2);
        QVERIFY2(left.join(u' ').contains(QStringLiteral("vanished: No such text")),
                 qPrintable(left.join(u'\n')));
        const ToolRun release = run_tool(QStringLiteral(LRELEASE_PATH),
                                         {copy, QStringLiteral("-qm"), dir_.filePath("x.qm")});
        QVERIFY2(unfinished(release.out) >= 1, qPrintable(release.out + message));
    }

    // Each translation takes the arguments its source takes, each form of a
    // plural too; German has two forms.
    void every_translation_keeps_its_arguments() {
        QFile file(QStringLiteral(SORVANE_TS_FILE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString source;
        bool numerus = false;
        int forms = 0;
        QStringList wrong;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("message") && numerus &&
                forms != 2)
                wrong << QStringLiteral("%1 forms: %2").arg(forms).arg(source);
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("message")) {
                numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
                forms = 0;
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if ((xml.name() == QLatin1String("translation") && !numerus) ||
                       xml.name() == QLatin1String("numerusform")) {
                ++forms;
                const QString translation = xml.readElementText();
                auto wanted = arguments_of(source);
                if (numerus) // a form for one may say the number in words
                    wanted.erase(QStringLiteral("n"));
                auto given = arguments_of(translation);
                given.erase(QStringLiteral("n"));
                if (!numerus && arguments_of(source).count(QStringLiteral("n")) !=
                                    arguments_of(translation).count(QStringLiteral("n")))
                    wrong << source;
                if (given != wanted)
                    wrong << QStringLiteral("%1 -> %2").arg(source, translation);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    // The program's texts and Qt's own follow the locale's language; one
    // without a translation is English, and nothing warns about it.
    void the_locale_chooses_the_language_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("qt_text");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                                << "kein Befehl angegeben"
                                << "Abbrechen";
        QTest::newRow("Austrian German")
            << QLocale(QLocale::German, QLocale::Austria) << "kein Befehl angegeben"
            << "Abbrechen";
        QTest::newRow("Swiss German")
            << QLocale(QLocale::German, QLocale::Switzerland) << "kein Befehl angegeben"
            << "Abbrechen";
        QTest::newRow("US English")
            << QLocale(QLocale::English, QLocale::UnitedStates) << "no command given"
            << "Cancel";
        QTest::newRow("C") << QLocale::c() << "no command given"
                           << "Cancel";
        // Qt has Italian, the program has not: all of it English.
        QTest::newRow("Italian") << QLocale(QLocale::Italian, QLocale::Italy) << "no command given"
                                 << "Cancel";
        QTest::newRow("Welsh") << QLocale(QLocale::Welsh, QLocale::UnitedKingdom)
                               << "no command given"
                               << "Cancel";
    }
    void the_locale_chooses_the_language() {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(QString, qt_text);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        install_translations(locale);
        QCOMPARE(CliText::tr("no command given"), text);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), qt_text);
        remove_translations();
        QCOMPARE(CliText::tr("no command given"), QStringLiteral("no command given"));
    }

    // A text made in German is kept in English, arguments, texts within it and
    // lists of them too, and shown in German again; what is no text of the
    // program's stays as it is.
    void texts_turn_between_german_and_english_data() {
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        QTest::newRow("plain") << "keine Antwort der Box"
                               << "no reply from the box";
        QTest::newRow("a text within a text")
            << "der Rahmen erreichte die Box nicht: das Gerät nahm keine Bytes mehr an"
            << "the frame did not reach the box: the device took no more bytes";
        QTest::newRow("a list within a text")
            << "die Box hat die Einstellung nicht übernommen: Modus gps statt datetime, "
               "Intervall 5 statt 60"
            << "the box did not take the setting: mode gps instead of datetime, "
               "interval 5 instead of 60";
        QTest::newRow("an argument said twice")
            << "/dev/ttyUSB0 gehört der Gruppe dialout. ops ist in dieser Gruppe, aber diese "
               "Anmeldesitzung begann, bevor ops beitrat: ab- und wieder anmelden."
            << "/dev/ttyUSB0 belongs to the group dialout. ops is in that group, but this login "
               "session started before ops joined it: log out and in again.";
        QTest::newRow("a list of reasons")
            << "keine Antwort auf die Zeitabfrage, fehlerhafte Antwort auf die Parameterabfrage"
            << "no reply to the time query, broken reply to the parameter query";
    }
    void texts_turn_between_german_and_english() {
        QFETCH(QString, german);
        QFETCH(QString, english);
        install_translations(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(english_text(german), english);
        QCOMPARE(shown_text(english), german);
        QCOMPARE(english_text(english), english); // English already
        QCOMPARE(english_text(QStringLiteral("Permission denied")),
                 QStringLiteral("Permission denied"));
        remove_translations();
        QCOMPARE(english_text(german), german);
        QCOMPARE(shown_text(english), english);
    }

    // What scripts read: English as written and the C locale's digits.
    void plain_english_for_scripts() {
        install_translations(QLocale(QLocale::German, QLocale::Germany));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        use_plain_english();
        QCOMPARE(CliText::tr("no command given"), QStringLiteral("no command given"));
        QCOMPARE(QLocale().toString(0.5), QStringLiteral("0.5"));
    }
};

QTEST_GUILESS_MAIN(TranslationsTest)

#include "test_translations.moc"
