// The window and the History window under LANG=de_DE.UTF-8, as the program
// starts them: no English word is left in any visible control, message or
// screen reader text, Qt's own dialog buttons are German, dates and figures
// read the German way, and every control's text, German or English, is whole
// at the designed size (with the help folded and unfolded). Run once at scale 1 and
// once at QT_SCALE_FACTOR=2.
//
// English words are the words of the program's own English texts (from the
// translation file) that the German translations never use, and the words
// that no German sentence has; proper names and codes are in both, so they
// pass.
#include "clock/clock_text.h"
#include "history/history_rows.h"
#include "history/history_store.h"
#include "history_view/history_window.h"
#include "language/translations.h"
#include "support/window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QValueAxis>
#include <QXmlStreamReader>
#include <set>

namespace {
const QRegularExpression word_pattern(QStringLiteral("[A-Za-zÄÖÜäöüß]+"));

std::set<QString> words_of(QString text) {
    // Paths and file names are the system's, not the program's words.
    text.replace(QRegularExpression(QStringLiteral("\\S*[/\\\\]\\S*")), QStringLiteral(" "));
    text.remove(QRegularExpression(QStringLiteral("&(?=\\w)"))); // mnemonics
    std::set<QString> words;
    for (auto it = word_pattern.globalMatch(text); it.hasNext();)
        words.insert(it.next().captured().toLower());
    return words;
}

// The program's English and German vocabularies, from the translation file.
struct Vocabulary {
    std::set<QString> english, german;
};

Vocabulary read_vocabulary() {
    QFile file(QStringLiteral(SORVANE_TS_FILE));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", SORVANE_TS_FILE);
    Vocabulary v;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        const bool source = xml.name() == QLatin1String("source");
        if (!source && xml.name() != QLatin1String("translation") &&
            xml.name() != QLatin1String("numerusform"))
            continue;
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        for (const QString &w : words_of(text))
            (source ? v.english : v.german).insert(w);
    }
    // Words any English sentence brings, also one that was never translated.
    for (const char *w :
         {"the",  "and",   "of",    "to",    "is",   "are",    "not",   "from",  "with",
          "for",  "this",  "that",  "its",   "has",  "have",   "been",  "yet",   "your",
          "you",  "which", "there", "when",  "than", "please", "error", "could", "cannot",
          "open", "read",  "write", "check", "help", "clock",  "time",  "date"})
        v.english.insert(QString::fromLatin1(w));
    std::set<QString> only_english;
    for (const QString &w : v.english)
        if (!v.german.count(w))
            only_english.insert(w);
    v.english = only_english;
    return v;
}

// Every text a person sees or hears in a window: captions, fields, lists,
// tooltips, accessible names and descriptions, table headers and cells, the
// chart's title, legend and axes.
QStringList shown_texts(QWidget *window) {
    QStringList texts{window->windowTitle()};
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets << window;
    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(window) && w != window)
            continue;
        texts << w->toolTip() << w->accessibleName() << w->accessibleDescription();
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << button->text();
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            texts << box->title();
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            texts << edit->text();
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
            texts << memo->toPlainText();
        if (auto *table = qobject_cast<QTableView *>(w)) {
            QAbstractItemModel *m = table->model();
            for (int c = 0; c < m->columnCount(); ++c)
                texts << m->headerData(c, Qt::Horizontal).toString()
                      << m->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    texts << m->index(r, c).data().toString();
        }
    }
    return texts;
}

QStringList chart_texts(QChart *chart) {
    QStringList texts{chart->title()};
    for (QLegendMarker *marker : chart->legend()->markers())
        texts << marker->label();
    for (QAbstractAxis *axis : chart->axes())
        texts << axis->titleText();
    return texts;
}

// "word (in: text)" for each English word found.
QStringList english_words(const Vocabulary &v, const QStringList &texts) {
    QStringList found;
    for (const QString &text : texts)
        for (const QString &w : words_of(text))
            if (v.english.count(w))
                found << QStringLiteral("%1 (in: %2)").arg(w, text.left(120));
    found.removeDuplicates();
    return found;
}

// Controls whose text does not fit: wider than the control, reaching out of
// its parent, or into a visible sibling.
QStringList clipped_controls(QWidget *window) {
    QStringList clipped;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->objectName().isEmpty() ||
            w->objectName().startsWith(QLatin1String("qt_")) || w->visibleRegion().isEmpty() ||
            w->objectName() == QLatin1String("StatusLine")) // cut with "…" on purpose
            continue;
        QSize needed;
        auto *label = qobject_cast<QLabel *>(w);
        if (label && !label->wordWrap() && !label->text().isEmpty())
            needed = label->sizeHint();
        else if (auto *push = qobject_cast<QPushButton *>(w))     // its text and icon, not the
            needed = QSize(push->fontMetrics().horizontalAdvance( // style's least width
                               QString(push->text()).remove(QRegularExpression("&(?=\\w)"))) +
                               (push->icon().isNull() ? 0 : push->iconSize().width() + 4) + 12,
                           0);
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            needed = button->sizeHint();
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            needed = QSize(box->fontMetrics().horizontalAdvance(box->title()) + 16, 0);
        if (!needed.isValid())
            continue;
        const QRect room(w->pos(), QSize(std::max(w->width(), needed.width()), w->height()));
        QString why;
        if (needed.width() > w->width())
            why = QStringLiteral("needs %1 px, has %2").arg(needed.width()).arg(w->width());
        else if (!w->parentWidget()->rect().contains(room))
            why = QStringLiteral("reaches out of %1").arg(w->parentWidget()->objectName());
        for (QObject *o : w->parentWidget()->children()) {
            auto *sibling = qobject_cast<QWidget *>(o);
            if (why.isEmpty() && label && sibling && sibling != w && sibling->isVisibleTo(window) &&
                !qobject_cast<QGroupBox *>(sibling) &&
                !sibling->objectName().startsWith(QLatin1String("qt_")) &&
                sibling->geometry().intersects(room))
                why = QStringLiteral("runs into %1").arg(sibling->objectName());
        }
        if (!why.isEmpty())
            clipped << QStringLiteral("%1 \"%2\": %3")
                           .arg(w->objectName(), w->property("text").toString(), why);
    }
    return clipped;
}
} // namespace

class WindowGermanTest : public QObject {
    Q_OBJECT
    Vocabulary vocabulary_ = read_vocabulary();

    struct Setup {
        WindowFixture fx;
        std::unique_ptr<TForm1> form;
        Setup() {
            fx.locale = QLocale(); // the system's, German here
            fx.add_box(QStringLiteral("COM1")).set_parameters('1', 60);
            fx.write_settings(QStringLiteral("COM1"));
            form = fx.make_window();
            form->show();
        }
    };

private slots:
    void initTestCase() {
        QCOMPARE(QLocale().language(), QLocale::German);
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    // The detection itself: the English window is full of English words.
    void the_english_window_shows_english_words() {
        remove_translations();
        Setup s;
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        const QStringList found = english_words(vocabulary_, shown_texts(s.form.get()));
        install_translations();
        QVERIFY2(found.size() > 20, qPrintable(found.join(u'\n')));
    }

    void no_english_word_is_left_in_the_window() {
        Setup s;
        QStringList texts;
        texts << shown_texts(s.form.get());
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        texts << shown_texts(s.form.get());
        s.form->BitBtn1->click(); // the help, unfolded
        texts << shown_texts(s.form.get());
        QSignalSpy checked(s.form.get(), &TForm1::check_recorded);
        s.form->BitBtnCheck->click();
        QVERIFY(checked.wait(15000));
        texts << shown_texts(s.form.get());
        // A Write of an unsynchronised PC clock asks first; one of a time
        // typed wrong is refused with a message.
        s.fx.clock_state.sync = PcClockState::Sync::NotSynchronised;
        s.fx.answer = false;
        QVERIFY(WindowFixture::write_and_wait(*s.form));
        QCOMPARE(s.fx.questions.size(), 1);
        texts << s.fx.questions;
        s.form->RadioButton14->setChecked(true);
        s.form->Edit1->setText(QStringLiteral("25:00:00"));
        QVERIFY(WindowFixture::write_and_wait(*s.form));
        QVERIFY(!s.fx.messages.isEmpty());
        QVERIFY2(s.fx.messages.last().contains(QStringLiteral("Die Stunde im Zeitfeld")),
                 qPrintable(s.fx.messages.last()));
        // A port without its device: the message and its details.
        s.form->ComboBox8->setCurrentIndex(-1);
        s.form->BitBtn4Click();
        s.fx.write_settings(QStringLiteral("COM1"));
        QVERIFY(!s.fx.messages.isEmpty());
        texts << s.fx.messages << s.fx.details;
        const QStringList found = english_words(vocabulary_, texts);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        QVERIFY(s.form->Memo1->toPlainText().startsWith(QStringLiteral("Sorvane Ver 1.0\n")));
        QVERIFY(s.form->Memo1->toPlainText().contains(QStringLiteral("Schnittstelle")));
    }

    void no_english_word_is_left_in_the_history_window() {
        Setup s;
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        for (int i = 0; i < 3; ++i) {
            QSignalSpy checked(s.form.get(), &TForm1::check_recorded);
            s.form->BitBtnCheck->click();
            QVERIFY(checked.wait(15000));
        }
        QSignalSpy shown(s.form.get(), &TForm1::history_shown);
        s.form->BitBtnHistory->click();
        QVERIFY(shown.wait(5000));
        HistoryWindow *w = s.form->history_window();
        QTest::qWait(100);
        QStringList texts = shown_texts(w) + chart_texts(w->chart());
        const QStringList found = english_words(vocabulary_, texts);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        QCOMPARE(w->model()->headerData(HistoryTableModel::Offset, Qt::Horizontal).toString(),
                 QStringLiteral("Versatz"));
        // Stored words are shown in German; the file keeps its own.
        QCOMPARE(w->model()->index(0, HistoryTableModel::Kind).data().toString(),
                 QStringLiteral("Prüfen"));
    }

    // What the window said in German the history keeps in English, for every
    // language to read; the History window shows it in German again.
    void the_history_keeps_english_and_shows_german() {
        Setup s;
        s.fx.add_box(QStringLiteral("COM2")).set_behaviour(BoxSimulator::Behaviour::Silent);
        s.fx.write_settings(QStringLiteral("COM2"));
        s.form = s.fx.make_window();
        s.form->show();
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        QVERIFY2(s.form->StatusLine->accessibleDescription().startsWith("Keine Antwort der Box"),
                 qPrintable(s.form->StatusLine->accessibleDescription()));
        QTRY_VERIFY(!HistoryStore(s.fx.history_path).rows().empty()); // the recorder's thread
        QSignalSpy shown(s.form.get(), &TForm1::history_shown);
        s.form->BitBtnHistory->click();
        QVERIFY(shown.wait(5000));
        HistoryWindow *w = s.form->history_window();
        QVERIFY(w->model()->rowCount() > 0);
        QCOMPARE(w->model()->row(0).reason,
                 QStringLiteral("no reply to the time query, no reply to the parameter query"));
        QCOMPARE(w->model()->index(0, HistoryTableModel::Why).data().toString(),
                 QStringLiteral("keine Antwort auf die Zeitabfrage, keine Antwort auf die "
                                "Parameterabfrage"));
    }

    // A history the window cannot keep is said in German, its reason too, in
    // the status line's first line and, while the writes fail, on its last:
    // no history for want of a home, a folder in the file's place, a file
    // that is no database (moved aside). "@" stands for the history's path.
    void a_history_not_kept_is_said_in_german_data() {
        QTest::addColumn<QString>("history"); // "": none; "folder"; "no database"
        QTest::addColumn<QString>("first");   // how the first line begins
        QTest::addColumn<QString>("last");    // what the last line holds; "": fine
        QTest::newRow("off") << ""
                             << "Verlauf abgeschaltet: XDG_STATE_HOME ist nicht gesetzt, und "
                                "HOME ist nicht gesetzt"
                             << "Verlauf aus: XDG_STATE_HOME ist nicht gesetzt, und HOME ist "
                                "nicht gesetzt · ";
        QTest::newRow("a folder") << "folder"
                                  << "Verlauf @ nicht geöffnet: "
                                  << ": an ihrer Stelle ist ein Ordner · ";
        QTest::newRow("no database") << "no database"
                                     << "Verlauf @ war keine Datenbank: nach @.broken-"
                                     << "";
    }
    void a_history_not_kept_is_said_in_german() {
        QFETCH(QString, history);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const QByteArray home = qgetenv("HOME"), state = qgetenv("XDG_STATE_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", home);
            qputenv("XDG_STATE_HOME", state);
        });
        WindowFixture fx;
        fx.locale = QLocale();
        fx.add_box(QStringLiteral("COM1")).set_parameters('1', 60);
        fx.write_settings(QStringLiteral("COM1"));
        if (history.isEmpty()) {
            qunsetenv("HOME");
            qunsetenv("XDG_STATE_HOME");
            fx.history_path.clear(); // the default place, which there is none of
        } else if (history == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(fx.history_path));
        } else {
            QFile file(fx.history_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        first.replace(u'@', fx.history_path);
        std::unique_ptr<TForm1> form = fx.make_window();
        form->show();
        QVERIFY(WindowFixture::read_and_wait(*form));
        const auto line = [&](int n) {
            return form->StatusLine->accessibleDescription().section(u'\n', n, n);
        };
        QTRY_VERIFY2(line(0).startsWith(first), qPrintable(line(0)));
        if (last.isEmpty())
            QVERIFY2(!line(2).startsWith(QStringLiteral("Verlauf")), qPrintable(line(2)));
        else
            QTRY_VERIFY2(line(2).contains(last), qPrintable(line(2)));
        // The program's words are German; what SQLite says of a folder it
        // cannot open is its own, as are the variables' names.
        QStringList ours{history == QLatin1String("folder") ? first : line(0), line(2)};
        ours.replaceInStrings(QRegularExpression(QStringLiteral("\\b[A-Z_]+\\b")), QString());
        const QStringList found = english_words(vocabulary_, ours);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    // The German help has the English one's content row for row: as many rows,
    // each indented alike, the same numbered parts, pins and signal names.
    void the_help_text_is_the_english_one_row_for_row() {
        remove_translations();
        QStringList english;
        {
            Setup s;
            english = s.form->Memo1->toPlainText().split(u'\n');
        }
        install_translations();
        Setup s;
        const QStringList german = s.form->Memo1->toPlainText().split(u'\n');
        QCOMPARE(german.size(), english.size());
        const QRegularExpression indent(QStringLiteral("^ *"));
        const QRegularExpression kept(QStringLiteral("^\\s*(\\d\\.|- Pin \\d|RJ12|\\*\\*)"));
        for (qsizetype i = 0; i < english.size(); ++i) {
            QCOMPARE(indent.match(german[i]).capturedLength(),
                     indent.match(english[i]).capturedLength());
            const auto m = kept.match(english[i]);
            if (m.hasMatch())
                QVERIFY2(german[i].contains(m.captured(1)), qPrintable(german[i]));
            for (const char *name : {"GPS", "NMEA", "RS485", "Pellion", "D+", "D-", "GND", "+5V"})
                QCOMPARE(german[i].count(QLatin1String(name)),
                         english[i].count(QLatin1String(name)));
        }
    }

    // Dates in the German order, figures with the decimal comma.
    void dates_and_figures_read_the_german_way() {
        Setup s;
        QTRY_VERIFY(
            s.form->Label2->text().contains(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d\\d")));
        QCOMPARE(s.form->Label1->text(), QStringLiteral("Datum:tt/mm/jj"));
        QVERIFY(s.form->Edit4->text().contains(QRegularExpression("^\\d\\d/\\d\\d/\\d\\d$")));
        QCOMPARE(signed_number(-0.8, 1, shown_locale()), QStringLiteral("-0,8"));
        HistoryRow row;
        row.offset_us = 1234;
        row.uncertainty_us = 2000;
        QCOMPARE(HistoryTableModel::cell_text(row, HistoryTableModel::Offset),
                 QStringLiteral("+1,2 ±2,0 ms"));
        // What the history keeps, and sorvanectl prints, has the dot.
        QCOMPARE(offset_and_uncertainty_text(row), QStringLiteral("+1.2 ±2.0 ms"));
        QSignalSpy checked(s.form.get(), &TForm1::check_recorded);
        s.form->BitBtnCheck->click();
        QVERIFY(checked.wait(15000));
        const QString status = s.form->StatusLine->accessibleDescription();
        QVERIFY2(status.contains(QRegularExpression("Box-Uhr [+-]\\d+ ms ±\\d+(,\\d+)? ms zu UTC")),
                 qPrintable(status));
    }

    // Qt's own translation gives the dialogs their German buttons.
    void dialog_buttons_are_german() {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Sorvane V1.0"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
    }

    void every_caption_is_whole_at_the_designed_size_data() {
        QTest::addColumn<bool>("german");
        QTest::newRow("English") << false;
        QTest::newRow("German") << true;
    }
    void every_caption_is_whole_at_the_designed_size() {
        QFETCH(bool, german);
        if (!german)
            remove_translations();
        const auto back = qScopeGuard([] { install_translations(); });
        Setup s;
        QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        QCOMPARE(s.form->size(), QSize(430, 480));
        QStringList clipped = clipped_controls(s.form.get());
        s.form->BitBtn1->click();
        QCOMPARE(s.form->size(), QSize(860, 480));
        clipped << clipped_controls(s.form.get());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
    }
};

int main(int argc, char **argv) {
    // The program's locale as a German desktop gives it.
    qputenv("LANG", "de_DE.UTF-8");
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LC_TIME", "LC_NUMERIC"})
        qunsetenv(name);
    QApplication app(argc, argv);
    install_translations();
    WindowGermanTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_german.moc"
