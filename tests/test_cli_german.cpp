// sorvanectl run as a program under a German locale and under English: the
// text for a person is German (usage, help, errors, the port list, the read,
// the history's table), the language follows LANGUAGE, LC_ALL, LC_MESSAGES
// and LANG as the system gives them, and what machines read is byte for
// byte the same in both: JSON, the check's status line with its perfdata,
// and its textfile for node_exporter. A language without a translation is
// English, without a warning.
#include "box_simulator.h"
#include "history/history_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Behaviour = BoxSimulator::Behaviour;

namespace {
struct Run {
    int code = -1;
    QString out, err;
};

const QStringList english_locale{"LANG=C.UTF-8"};
const QStringList german_locale{"LANG=de_DE.UTF-8"};

// Every number made one mark: two checks of a box never measure alike.
QString numbers_marked(QString text) {
    return text.replace(QRegularExpression(QStringLiteral("[-+]?\\d+(\\.\\d+)?(e[-+]?\\d+)?")),
                        QStringLiteral("#"));
}

// A JSON value with every number made 0, in its texts one mark: its keys,
// codes and words stay.
QJsonValue numbers_zeroed(const QJsonValue &v) {
    if (v.isDouble())
        return 0;
    if (v.isString())
        return numbers_marked(v.toString());
    if (v.isArray()) {
        QJsonArray a;
        for (const QJsonValue &e : v.toArray())
            a.append(numbers_zeroed(e));
        return a;
    }
    if (v.isObject()) {
        QJsonObject o;
        const QJsonObject in = v.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            o[it.key()] = numbers_zeroed(it.value());
        return o;
    }
    return v;
}

QByteArray zeroed_json(const QString &text) {
    return QJsonDocument(numbers_zeroed(QJsonDocument::fromJson(text.toUtf8()).object()).toObject())
        .toJson(QJsonDocument::Compact);
}

// A file in the history's place that SQLite does not take for a database.
bool write_no_database(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'x')) == 4096;
}

// A history of a box's checks cut short, as a failing disk leaves it.
bool write_cut_history(const QString &path) {
    {
        HistoryStore store(path);
        std::vector<HistoryRow> rows(400);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].utc_us = int64_t(1798761600 + 60 * i) * 1000000;
            rows[i].program = QStringLiteral("sorvanectl");
            rows[i].port = QStringLiteral("COM3");
            rows[i].device = rows[i].identity = QStringLiteral("/dev/ttyUSB0");
            rows[i].kind = QStringLiteral("check");
            rows[i].outcome = QStringLiteral("answered");
            rows[i].offset_us = 1000;
            rows[i].uncertainty_us = 2000;
        }
        if (!store.append_all(rows))
            return false;
    }
    QFile file(path);
    return file.size() > 16384 && file.resize(16384);
}
} // namespace

class CliGermanTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BoxSimulator> box;

    QString link() const { return dir->filePath("box"); }
    QString settings() const { return dir->filePath("sorvane-setup.ini"); }
    QString history() const { return dir->filePath("history.sqlite"); }

    // sorvanectl with only the given locale variables, over the test's files.
    Run run(const QStringList &locale, const QStringList &args, const QString &history_file = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC"})
            env.remove(QString::fromLatin1(name));
        for (const QString &setting : locale)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SORVANECTL_PATH),
                      QStringList{"--settings", settings(), "--history",
                                  history_file.isEmpty() ? history() : history_file} +
                          args);
        Run r;
        if (!process.waitForFinished(30000))
            return r;
        r.code = process.exitCode();
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        box = std::make_unique<BoxSimulator>();
        QVERIFY(box->start(link().toStdString()));
        box->set_parameters('1', 60);
        // Every COM name mapped: none reaches this machine's own serial ports.
        QString text = QStringLiteral("[Comport]\n1=COM3\n\n[Devices]\n");
        for (int n = 1; n <= 20; ++n)
            text += QStringLiteral("COM%1=%2\n")
                        .arg(n)
                        .arg(n == 3 ? link() : dir->filePath(QStringLiteral("absent%1").arg(n)));
        QFile file(settings());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    void a_person_reads_german_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err"); // what stderr holds; empty: nothing
        QTest::newRow("usage") << QStringList{"--help"} << 0 << "Aufruf: sorvanectl [--port NAME]"
                               << "";
        QTest::newRow("a command's help") << QStringList{"help", "read"} << 0
                                          << "Aufruf: sorvanectl [--port NAME] [--json] [--trace] "
                                             "read\nLiest Datum, Zeit, Uhrmodus und Intervall der "
                                             "Box.\n"
                                          << "";
        QTest::newRow("check's help") << QStringList{"check", "--help"} << 0
                                      << "Aufruf: sorvanectl [--port NAME] [--json] [--trace] check"
                                      << "";
        QTest::newRow("unknown command")
            << QStringList{"frobnicate"} << 64 << ""
            << "sorvanectl: unbekannter Befehl „frobnicate“\nSiehe 'sorvanectl --help'.\n";
        // Qt's own texts come through Qt's own translation.
        QTest::newRow("unknown option") << QStringList{"read", "--bogus"} << 64 << ""
                                        << "sorvanectl: read: Unbekannte Option 'bogus'.\n"
                                           "Siehe 'sorvanectl --help'.\n";
        QTest::newRow("read") << QStringList{"read"} << 0 << "Datum     "
                              << "";
        QTest::newRow("ports") << QStringList{"ports"} << 0 << "COM1 "
                               << "";
        QTest::newRow("a box that does not answer")
            << QStringList{"--port", "COM4", "read"} << 2 << ""
            << "existiert nicht: Der Adapter ist vielleicht abgezogen";
    }
    void a_person_reads_german() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run r = run(german_locale, args);
        QCOMPARE(r.code, code);
        QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(out), qPrintable(r.out));
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), qPrintable(r.err));
        if (QTest::currentDataTag() == QLatin1String("read")) {
            QVERIFY2(r.out.contains(QRegularExpression(
                         "^Datum     \\d{4}-\\d\\d-\\d\\d\nZeit      \\d\\d:\\d\\d:\\d\\d\n"
                         "Modus     gps\nIntervall 60\n$")),
                     qPrintable(r.out));
        }
        if (QTest::currentDataTag() == QLatin1String("ports")) {
            QVERIFY2(r.out.contains(QRegularExpression("COM3 +\\S+ +frei\n")), qPrintable(r.out));
            QVERIFY2(r.out.contains(QRegularExpression("COM4 +\\S+ +kein Gerät\n")),
                     qPrintable(r.out));
        }
    }

    void the_history_table_is_german_its_values_as_stored() {
        QCOMPARE(run(english_locale, {"read"}).code, 0);
        const Run german = run(german_locale, {"history"});
        const Run english = run(english_locale, {"history"});
        QCOMPARE(german.code, 0);
        QVERIFY2(german.out.startsWith("Zeit (UTC)"), qPrintable(german.out));
        QVERIFY2(english.out.startsWith("time (UTC)"), qPrintable(english.out));
        // The row itself reads as the file holds it, in both; the columns are
        // as wide as the headings.
        QCOMPARE(german.out.section(u'\n', 1).simplified(),
                 english.out.section(u'\n', 1).simplified());
        QCOMPARE(run(german_locale, {"--json", "history"}).out,
                 run(english_locale, {"--json", "history"}).out);
    }

    // The history keeps its texts in English, whoever wrote them in German:
    // every language reads the same file.
    void the_history_keeps_english_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("read") << QStringList{"read"}
                              << "die Box beantwortete die Zeitabfrage nicht";
        QTest::newRow("write") << QStringList{"write", "--allow-unsynced"}
                               << "nichts wurde geschrieben: die Box beantwortete die "
                                  "Parameterabfrage nicht";
    }
    void the_history_keeps_english() {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        box->set_behaviour(Behaviour::Silent);
        const QString german_history = dir->filePath("de.sqlite");
        const QString english_history = dir->filePath("en.sqlite");
        const Run german = run(german_locale, args, german_history);
        QCOMPARE(run(english_locale, args, english_history).code, german.code);
        QVERIFY2(german.err.contains(said), qPrintable(german.err));
        const auto reason_in = [&](const QString &history_file) {
            const Run listed = run(english_locale, {"--json", "history"}, history_file);
            const QJsonArray rows =
                QJsonDocument::fromJson(listed.out.toUtf8()).object()["rows"].toArray();
            return rows.isEmpty() ? QString() : rows.last().toObject()["reason"].toString();
        };
        const QString kept = reason_in(german_history);
        QVERIFY(!kept.isEmpty());
        QCOMPARE(kept, reason_in(english_history));
        QVERIFY2(!kept.contains(QStringLiteral("Antwort")) &&
                     !kept.contains(QStringLiteral("Box ")),
                 qPrintable(kept));
    }

    // A history sorvanectl cannot use is said to a person in German, its
    // reason too; with --json it is English, the same bytes in every
    // language but for the time in the moved file's name. "@" stands for the
    // history file.
    void a_history_not_usable_is_said_in_german_data() {
        QTest::addColumn<bool>("damaged"); // else no database at all
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("german"); // what standard error begins with
        QTest::addColumn<QString>("english");
        QTest::newRow("no database, listed")
            << false << QStringList{"history"}
            << "sorvanectl: Verlauf @ nicht geöffnet: keine Datenbank, unverändert belassen\n"
            << "sorvanectl: history @ not opened: not a database, left as it is\n";
        QTest::newRow("no database, read")
            << false << QStringList{"read"}
            << "sorvanectl: Warnung: Verlauf @ war keine Datenbank: nach @.broken-"
            << "sorvanectl: warning: history @ was not a database: moved to @.broken-";
        QTest::newRow("damaged, listed")
            << true << QStringList{"history"}
            << "sorvanectl: Verlauf @ nicht geöffnet: die Datei ist beschädigt ("
            << "sorvanectl: history @ not opened: the file is damaged (";
        QTest::newRow("damaged, read")
            << true << QStringList{"read"}
            << "sorvanectl: Warnung: Verlauf @ war beschädigt: nach @.broken-"
            << "sorvanectl: warning: history @ was damaged: moved to @.broken-";
    }
    void a_history_not_usable_is_said_in_german() {
        QFETCH(bool, damaged);
        QFETCH(QStringList, args);
        QFETCH(QString, german);
        QFETCH(QString, english);
        const QString file = dir->filePath("unusable.sqlite");
        const auto run_on_it = [&](const QStringList &locale, const QStringList &given) {
            for (const QString &old : QDir(dir->path()).entryList({"unusable.sqlite*"}))
                QFile::remove(dir->filePath(old));
            if (!(damaged ? write_cut_history(file) : write_no_database(file)))
                return Run{};
            return run(locale, given, file);
        };
        german.replace(u'@', file);
        english.replace(u'@', file);
        const Run de = run_on_it(german_locale, args);
        QVERIFY2(de.err.startsWith(german), qPrintable(de.err));
        QVERIFY2(run_on_it(english_locale, args).err.startsWith(english), "English as before");
        const Run de_json = run_on_it(german_locale, QStringList{"--json"} + args);
        const Run en_json = run_on_it(english_locale, QStringList{"--json"} + args);
        QCOMPARE(de_json.code, de.code);
        QVERIFY2(!en_json.out.isEmpty(), qPrintable(en_json.err));
        QCOMPARE(numbers_marked(de_json.out), numbers_marked(en_json.out));
        QCOMPARE(numbers_marked(de_json.err), numbers_marked(en_json.err));
        // What JSON or its warning says of the history is the English text.
        QVERIFY2((de_json.out + de_json.err)
                     .contains(english.mid(english.indexOf("history ")).trimmed()),
                 qPrintable(de_json.out + de_json.err));
    }

    // The language as the system gives it: LANGUAGE first, then LC_ALL,
    // LC_MESSAGES and LANG; Austrian German is German; an unknown language is
    // English without a word about it.
    void the_language_follows_the_locale_data() {
        QTest::addColumn<QStringList>("locale");
        QTest::addColumn<bool>("german");
        QTest::newRow("LANG") << QStringList{"LANG=de_DE.UTF-8"} << true;
        QTest::newRow("Austria") << QStringList{"LANG=de_AT.UTF-8"} << true;
        QTest::newRow("Switzerland") << QStringList{"LANG=de_CH.UTF-8"} << true;
        QTest::newRow("LC_ALL over LANG")
            << QStringList{"LANG=en_US.UTF-8", "LC_ALL=de_DE.UTF-8"} << true;
        QTest::newRow("LC_MESSAGES")
            << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=de_DE.UTF-8"} << true;
        QTest::newRow("LANGUAGE") << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=de"} << true;
        QTest::newRow("LANGUAGE list") << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=fr:de"} << true;
        QTest::newRow("English") << QStringList{"LANG=en_US.UTF-8"} << false;
        QTest::newRow("C") << QStringList{"LANG=C"} << false;
        QTest::newRow("French") << QStringList{"LANG=fr_FR.UTF-8"} << false;
        QTest::newRow("Japanese") << QStringList{"LANG=ja_JP.UTF-8"} << false;
    }
    void the_language_follows_the_locale() {
        QFETCH(QStringList, locale);
        QFETCH(bool, german);
        const Run r = run(locale, {"frobnicate"});
        QCOMPARE(r.code, 64);
        QCOMPARE(r.err, german ? QString("sorvanectl: unbekannter Befehl „frobnicate“\n"
                                         "Siehe 'sorvanectl --help'.\n")
                               : QString("sorvanectl: unknown command \"frobnicate\"\n"
                                         "Try 'sorvanectl --help'.\n"));
    }

    // JSON is for scripts: the same bytes in every language, its error texts
    // included.
    // The faults of the options and of the settings file, as a person reads
    // them, in German; check answers as a plugin, in English whatever the
    // locale. "@" stands for the test's folder; an empty ini keeps the
    // test's settings file.
    void option_and_settings_faults_are_german_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("no settings file")
            << "" << QStringList{"--settings", "@/none.ini", "read"} << 2
            << "sorvanectl: die Einstellungsdatei @/none.ini existiert nicht\n";
        QTest::newRow("a port name with a control character")
            << "[Comport]\n1=CO\x01M3\n"
            << QStringList{"read"} << 2
            << "sorvanectl: die Einstellungsdatei @/sorvane-setup.ini speichert als "
               "Schnittstelle etwas, das kein Schnittstellenname ist: „CO\\u0001M3“ enthält "
               "ein Steuerzeichen\n";
        QTest::newRow("a device path with a control character")
            << "[Comport]\n1=COM3\n[Devices]\nCOM3=/dev/x\x01y\n"
            << QStringList{"read"} << 2
            << "sorvanectl: die Einstellungsdatei @/sorvane-setup.ini ordnet COM3 einen "
               "Gerätepfad zu, der kein Pfad ist: „/dev/x\\u0001y“ enthält ein Steuerzeichen\n";
        QTest::newRow("a broken line")
            << "[Comport]\nbroken line\n"
            << QStringList{"read"} << 64
            << "sorvanectl: Warnung: die Einstellungsdatei hat Zeilen, die sich nicht verwenden "
               "lassen: @/sorvane-setup.ini Zeile 2 „broken line“";
        QTest::newRow("--port twice")
            << "" << QStringList{"--port", "COM3", "--port", "COM4", "read"} << 64
            << "sorvanectl: read nimmt eine Schnittstelle, aber --port ist 2-mal angegeben "
               "(COM3, COM4): eine nennen, oder check bzw. keep verwenden, die jede angegebene "
               "Schnittstelle bearbeiten\n";
        QTest::newRow("a day that does not exist")
            << "" << QStringList{"write", "--at", "2027-02-29 12:00:00"} << 64
            << "sorvanectl: write: --at nennt einen Tag, den es nicht gibt: „2027-02-29 "
               "12:00:00“\n";
        QTest::newRow("a folder for --history")
            << "" << QStringList{"--history", "@", "read"} << 64
            << "sorvanectl: --history @: Das ist ein Ordner, keine Datei\n";
        QTest::newRow("check")
            << "[Comport]\n1=CO\x01M3\n"
            << QStringList{"check"} << 3
            << "SORVANE UNKNOWN - the settings file @/sorvane-setup.ini saves a port that is no "
               "port name: \"CO\\u0001M3\" holds a control character";
    }
    void option_and_settings_faults_are_german() {
        QFETCH(QString, ini);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, said);
        if (!ini.isEmpty()) {
            QFile file(settings());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(ini.toUtf8());
        }
        args.replaceInStrings(QStringLiteral("@"), dir->path());
        said.replace(u'@', dir->path());
        const Run german = run(german_locale, args);
        QCOMPARE(german.code, code);
        QVERIFY2((german.err + german.out).contains(said), qPrintable(german.err + german.out));
        const Run english = run(english_locale, args);
        QCOMPARE(english.code, code);
        if (args.contains(QStringLiteral("check")))
            QCOMPARE(german.out, english.out);
    }

    void json_is_the_same_in_every_language_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("ports") << QStringList{"--json", "ports"};
        QTest::newRow("no device") << QStringList{"--json", "--port", "COM4", "read"};
        QTest::newRow("bad --port") << QStringList{"--json", "--port", "a b", "read"};
        QTest::newRow("--port twice")
            << QStringList{"--json", "--port", "COM3", "--port", "COM4", "read"};
        QTest::newRow("no settings file")
            << QStringList{"--json", "--settings", "/nonexistent/sorvane.ini", "read"};
        QTest::newRow("bad option") << QStringList{"read", "--json", "--interval", "x"};
        QTest::newRow("write refused")
            << QStringList{"--json", "write", "--no-verify", "--mode", "gps"};
    }
    void json_is_the_same_in_every_language() {
        QFETCH(QStringList, args);
        const Run english = run(english_locale, args);
        const Run german = run(german_locale, args);
        QVERIFY(!english.out.isEmpty());
        QCOMPARE(german.code, english.code);
        QCOMPARE(german.out, english.out);
        QCOMPARE(german.err, english.err);
    }

    // The check answers as a monitoring plugin: its status line, perfdata and
    // textfile, and its JSON, read the same in every language; only what it
    // measured differs between two checks.
    void check_and_its_textfile_are_the_same_in_every_language_data() {
        QTest::addColumn<int>("behaviour");
        QTest::newRow("answering") << int(Behaviour::Normal);
        QTest::newRow("silent") << int(Behaviour::Silent);
    }
    void check_and_its_textfile_are_the_same_in_every_language() {
        QFETCH(int, behaviour);
        box->set_behaviour(Behaviour(behaviour));
        const QString english_dir = dir->filePath("en"), german_dir = dir->filePath("de");
        QVERIFY(QDir().mkpath(english_dir) && QDir().mkpath(german_dir));
        const QStringList check{"check", "--allow-unsynced", "-t", "5", "--textfile"};
        // Each language with a history of its own, so both checks find the same.
        const QString english_history = dir->filePath("en.sqlite");
        const QString german_history = dir->filePath("de.sqlite");
        const Run english = run(english_locale, check + QStringList{english_dir}, english_history);
        const Run german = run(german_locale, check + QStringList{german_dir}, german_history);
        QCOMPARE(german.code, english.code);
        QVERIFY2(english.out.contains(" | "), qPrintable(english.out));
        QCOMPARE(numbers_marked(german.out), numbers_marked(english.out));
        QCOMPARE(german.out.section(u'|', 1).count(u'='), english.out.section(u'|', 1).count(u'='));
        QCOMPARE(german.err, english.err);
        QFile en(english_dir + "/sorvane-COM3.prom"), de(german_dir + "/sorvane-COM3.prom");
        QVERIFY(en.open(QIODevice::ReadOnly) && de.open(QIODevice::ReadOnly));
        const QStringList en_lines = QString::fromUtf8(en.readAll()).split(u'\n');
        const QStringList de_lines = QString::fromUtf8(de.readAll()).split(u'\n');
        QCOMPARE(de_lines.size(), en_lines.size());
        for (qsizetype i = 0; i < en_lines.size(); ++i) {
            // HELP, TYPE, names and labels byte for byte; values as measured.
            if (en_lines[i].startsWith(u'#'))
                QCOMPARE(de_lines[i], en_lines[i]);
            else
                QCOMPARE(de_lines[i].section(u' ', 0, -2), en_lines[i].section(u' ', 0, -2));
        }
        const Run english_json =
            run(english_locale, {"--json", "check", "--allow-unsynced"}, english_history);
        const Run german_json =
            run(german_locale, {"--json", "check", "--allow-unsynced"}, german_history);
        // The one difference the test makes: each language's own history file.
        const QString german_text =
            QString(german_json.out).replace(german_history, english_history);
        QCOMPARE(zeroed_json(german_text), zeroed_json(english_json.out));
        if (Behaviour(behaviour) == Behaviour::Silent) // nothing measured: the status alike
            QCOMPARE(german_text.section(u',', 0, 2), english_json.out.section(u',', 0, 2));
    }
};

QTEST_GUILESS_MAIN(CliGermanTest)

#include "test_cli_german.moc"
