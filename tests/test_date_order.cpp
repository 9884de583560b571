// Date order detection from the system's short date text and pattern.
#include "clock/date_order.h"
#include "clock/typed_fields.h"

#include <QDate>
#include <QLocale>
#include <QTest>

// Checks how a date order is worked out from a short date text and its pattern, and how the time
// and date fields are written and read back under that order. An order is a code from 1 to 6, with
// 0 for none; the table in labels_and_date_field_data shows which layout belongs to which code.
// Detection is tested in steps: splitting the text into three runs of digits, matching the runs
// alone, then runs and pattern together, first on fixed texts and then on Qt's own locales. The
// typed fields are tested last, with accepted input giving a value and refused input giving a
// message and a null value.
class DateOrderTest : public QObject {
    Q_OBJECT
private slots:
    void runs_of_digits() {
        const DateRuns iso = scan_date_runs("2015-06-11");
        QCOMPARE(iso.run1, QString("2015"));
        QCOMPARE(iso.run2, QString("06"));
        QCOMPARE(iso.run3, QString("11"));
        // A month name leaves the second and third runs empty, although "15" stands at the end:
        // the scan does not search ahead for the next digit.
        const DateRuns names = scan_date_runs("11-Jun-15");
        QCOMPARE(names.run1, QString("11"));
        QVERIFY(names.run2.isEmpty() && names.run3.isEmpty());
        // One character parts two runs. After "11" the dot is passed, the space gives an empty
        // second run, and "06" becomes the third, so the year is not reached.
        const DateRuns spaced = scan_date_runs("11. 06. 2015");
        QCOMPARE(spaced.run2, QString());
        QCOMPARE(spaced.run3, QString("06"));
        QVERIFY(scan_date_runs("").run1.isEmpty());
    }

    // Each row gives the text, the pattern, the date that the text stands for and the expected
    // code. Most rows use 11 June 2015, whose day, month and two-digit year all differ, so the
    // place of each number is plain.
    void detection_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("code");
        const QDate june11(2015, 6, 11);
        QTest::newRow("yyyy-MM-dd") << "2015-06-11"
                                    << "yyyy-MM-dd" << june11 << 3;
        QTest::newRow("d.M.yyyy") << "11.6.2015"
                                  << "d.M.yyyy" << june11 << 1;
        // 6 is the month and 11 the day, followed by a two-digit year, hence code 5. Missing
        // leading zeros make no difference.
        QTest::newRow("M/d/yy") << "6/11/15"
                                << "M/d/yy" << june11 << 5;
        QTest::newRow("dd/MM/yyyy") << "11/06/2015"
                                    << "dd/MM/yyyy" << june11 << 1;
        QTest::newRow("MM/dd/yyyy") << "06/11/2015"
                                    << "MM/dd/yyyy" << june11 << 2;
        QTest::newRow("dd.MM.yy") << "11.06.15"
                                  << "dd.MM.yy" << june11 << 4;
        QTest::newRow("yy/MM/dd") << "15/06/11"
                                  << "yy/MM/dd" << june11 << 6;
        // Day equal to month: the runs fit two orders, the pattern picks.
        QTest::newRow("6 June month first") << "6/6/15"
                                            << "M/d/yy" << QDate(2015, 6, 6) << 5;
        QTest::newRow("6 June day first") << "06/06/2015"
                                          << "dd/MM/yyyy" << QDate(2015, 6, 6) << 1;
        // Here the day equals the two-digit year, so the runs fit both dd/mm/yy and yy/mm/dd. This
        // row and the next share one text and differ in the pattern alone.
        QTest::newRow("15/06/15 year first") << "15/06/15"
                                             << "yy/MM/dd" << QDate(2015, 6, 15) << 6;
        QTest::newRow("15/06/15 day first") << "15/06/15"
                                            << "dd/MM/yy" << QDate(2015, 6, 15) << 4;
        // Runs that are no numbers: the pattern tells the order, no error.
        QTest::newRow("month names") << "11-Jun-15"
                                     << "dd-MMM-yy" << june11 << 4;
        QTest::newRow("two-character separator") << "11. 06. 2015"
                                                 << "dd. MM. yyyy" << june11 << 1;
        QTest::newRow("C locale") << "11 Jun 2015"
                                  << "d MMM yyyy" << june11 << 1;
        QTest::newRow("Korean") << "15. 6. 11."
                                << "yy. M. d." << june11 << 6;
        // These digits are not ASCII, so the order has to come from the pattern.
        QTest::newRow("Arabic digits") << "١١‏/٦‏/٢٠١٥"
                                       << "d‏/M‏/yyyy" << june11 << 1;
        // Year, day, month is none of the six orders, and neither runs nor pattern may be bent to
        // the nearest one.
        QTest::newRow("unknown order") << "2015 11 06"
                                       << "yyyy d MM" << june11 << 0;
        QTest::newRow("no numbers, no pattern") << "June"
                                                << "MMMM" << june11 << 0;
        // The runs alone must tell the order where the pattern cannot.
        QTest::newRow("four-digit year first, no pattern") << "2015-06-11"
                                                           << "" << june11 << 3;
        QTest::newRow("four-digit year last, no pattern") << "11/06/2015"
                                                          << "" << june11 << 1;
        // With 11 June as the date, 06 can only be the month and 11 the day, so this is code 5 and
        // not 4.
        QTest::newRow("two-digit year, no pattern") << "06/11/15"
                                                    << "" << june11 << 5;
        // Runs that fit no order (the date changed between the two readings)
        // leave the pattern's order standing.
        QTest::newRow("runs of another day") << "12/06/2015"
                                             << "dd/MM/yyyy" << june11 << 1;
        QTest::newRow("runs of another day, two-digit year") << "06/12/15"
                                                             << "MM/dd/yy" << june11 << 5;
    }
    void detection() {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QDate, date);
        // QTEST needs the value to have the column's type, hence the cast to int.
        QTEST(int(detect_date_mode(text, pattern, date.day(), date.month(), date.year())), "code");
    }

    void runs_alone_report_unreadable_text() {
        // The first run matches the day, then an empty run is met where the month should be: that
        // is reported as -1, not as 0.
        QCOMPARE(date_mode_from_runs(scan_date_runs("11-Jun-15"), 11, 6, 2015), -1);
        QCOMPARE(date_mode_from_runs(scan_date_runs("6/11/15"), 11, 6, 2015), 5);
        // Day and month are both 6, so codes 4 and 5 fit; with no earlier code given, the result
        // is 4.
        QCOMPARE(date_mode_from_runs(scan_date_runs("6/6/15"), 6, 6, 2015), 4);
        // A mismatch before the empty run raises nothing.
        QCOMPARE(date_mode_from_runs(scan_date_runs("12-Jun-15"), 11, 6, 2015), 0);
        // A year of four digits first, or last, is recognised as such.
        QCOMPARE(date_mode_from_runs(scan_date_runs("2015/06/11"), 11, 6, 2015), 3);
        QCOMPARE(date_mode_from_runs(scan_date_runs("06/11/2015"), 11, 6, 2015), 2);
        // A code once found stands: later orders only pick among those that fit.
        QCOMPARE(date_mode_from_runs(scan_date_runs("06/06/2015"), 6, 6, 2015, 2), 2);
        // The earlier code 3 wants the year first, which these runs do not fit, so it is dropped
        // and the result is 1. The 2 in the line above does fit and stays.
        QCOMPARE(date_mode_from_runs(scan_date_runs("06/06/2015"), 6, 6, 2015, 3), 1);
    }

    // The expected codes rest on the short date formats in Qt's locale data. If a Qt release
    // changes a locale's format, its row here has to follow.
    void real_locales_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("code");
        QTest::newRow("en_GB") << "en_GB" << 1;
        QTest::newRow("en_US") << "en_US" << 5;
        QTest::newRow("de_DE") << "de_DE" << 4;
        QTest::newRow("fi_FI") << "fi_FI" << 1;
        QTest::newRow("ja_JP") << "ja_JP" << 3;
        QTest::newRow("zh_CN") << "zh_CN" << 3;
        // The C locale writes month names, so its order is found through the pattern.
        QTest::newRow("C") << "C" << 1;
    }
    void real_locales() {
        QFETCH(QString, locale);
        const QLocale system(locale);
        // The second date has a day above 12, which cannot be taken for a month. The third has day
        // and month equal, so the runs cannot tell them apart: "3/3/26" in en_US must still give
        // 5, by its pattern.
        for (const QDate &date : {QDate(2015, 6, 11), QDate(2026, 12, 20), QDate(2026, 3, 3)}) {
            const QString text = system.toString(date, QLocale::ShortFormat);
            QTEST(int(detect_date_mode(text, system.dateFormat(QLocale::ShortFormat), date.day(),
                                       date.month(), date.year())),
                  "code");
        }
    }

    void labels_and_date_field_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        QTest::newRow("1") << 1 << "Date:dd/mm/yyyy"
                           << "11/06/2015";
        QTest::newRow("2") << 2 << "Date:mm/dd/yyyy"
                           << "06/11/2015";
        QTest::newRow("3") << 3 << "Date:yyyy/mm/dd"
                           << "2015/06/11";
        QTest::newRow("4") << 4 << "Date:dd/mm/yy"
                           << "11/06/15";
        QTest::newRow("5") << 5 << "Date:mm/dd/yy"
                           << "06/11/15";
        QTest::newRow("6") << 6 << "Date:yy/mm/dd"
                           << "15/06/11";
        // With no known order there is neither a label nor a date text, rather than a guess at
        // one.
        QTest::newRow("0") << 0 << ""
                           << "";
    }
    void labels_and_date_field() {
        QFETCH(int, code);
        QTEST(date_mode_label(static_cast<uint8_t>(code)), "label");
        QTEST(date_field_text(static_cast<uint8_t>(code), 11, 6, 2015), "field");
    }

    void date_field_pads_pieces() {
        QCOMPARE(date_field_text(1, 5, 6, 2015), QString("05/06/2015"));
        // Two-digit layouts keep the last two digits of the year whatever the century: 2105 gives
        // "05", with its zero kept.
        QCOMPARE(date_field_text(4, 5, 6, 2105), QString("05/06/05"));
        QCOMPARE(date_field_text(6, 1, 1, 2000), QString("00/01/01"));
    }

    // What is typed is what is sent: the fields are read exactly as they are
    // laid out, and anything else is refused naming the field.
    void typed_time_field_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        // An empty problem means that the text must be accepted. Otherwise this is a part of the
        // message that must appear.
        QTest::addColumn<QString>("problem");
        const QString shape = "The time field must read exactly like hh:mm:ss, not \"%1\".";
        QTest::newRow("a time") << "08:04:30" << QTime(8, 4, 30) << "";
        // Midnight is a valid time and must not be confused with the null QTime that refused texts
        // give.
        QTest::newRow("midnight") << "00:00:00" << QTime(0, 0) << "";
        QTest::newRow("the last second") << "23:59:59" << QTime(23, 59, 59) << "";
        // Near misses in shape: another length, stray blanks, other separators, letters. The last
        // two are an Arabic-Indic digit, which a Unicode-aware digit test would let through, and a
        // trailing line feed, which a pattern ending in "$" can overlook.
        for (const char *bad :
             {"21/12/1999", "08:04:30 ", " 08:04:30", "08:04:301", "08:04:3", "8:04:30", "08.04.30",
              "08:04", "", "08:04:30:00", "ab:cd:ef", "0\u0668:04:30", "08:04:30\n"})
            QTest::newRow(qPrintable("refused: " + QString::fromUtf8(bad)))
                << QString::fromUtf8(bad) << QTime() << shape.arg(QString::fromUtf8(bad));
        // The shape is right from here on and a number is out of range, so the message names the
        // piece instead of the layout.
        QTest::newRow("hour 24") << "24:00:00" << QTime()
                                 << "The hour in the time field must be two digits from 00 to 23, "
                                    "not \"24\".";
        QTest::newRow("minute 60") << "08:60:00" << QTime() << "minute in the time field";
        QTest::newRow("second 60") << "08:04:60" << QTime() << "second in the time field";
    }
    void typed_time_field() {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        const TypedTime typed = parse_time_field(text);
        // The two cases need separate tests because contains() is true for an empty string: an
        // unexpected problem would otherwise go unnoticed.
        QVERIFY2(problem.isEmpty() ? typed.problem.isEmpty() : typed.problem.contains(problem),
                 qPrintable(typed.problem));
        // For refused texts the column holds a null QTime, so this also checks that no half-read
        // time is handed back.
        QTEST(typed.time, "time");
    }

    void typed_date_field_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("problem");
        // Day and month are both below 13, so a reader that swaps them still gets a real date, 9
        // July, and the comparison shows it.
        const QDate sept7(2016, 9, 7);
        QTest::newRow("1 dd/mm/yyyy") << 1 << "07/09/2016" << sept7 << "";
        QTest::newRow("2 mm/dd/yyyy") << 2 << "09/07/2016" << sept7 << "";
        QTest::newRow("3 yyyy/mm/dd") << 3 << "2016/09/07" << sept7 << "";
        QTest::newRow("4 dd/mm/yy") << 4 << "07/09/16" << sept7 << "";
        QTest::newRow("5 mm/dd/yy") << 5 << "09/07/16" << sept7 << "";
        QTest::newRow("6 yy/mm/dd") << 6 << "16/09/07" << sept7 << "";
        // 2028 is a leap year, so this day exists and must be accepted.
        QTest::newRow("29 February 2028") << 1 << "29/02/2028" << QDate(2028, 2, 29) << "";
        QTest::newRow("two-digit 00 is 2000") << 4 << "01/01/00" << QDate(2000, 1, 1) << "";
        // Each text is wrong for the mode beside it, though it may be right for another:
        // "21/12/26" is refused under 1 but has the shape of 4. The last entry begins with an
        // Arabic-Indic zero.
        const struct {
            int mode;
            const char *text;
        } shapes[] = {{1, "21/12/20261"},
                      {1, "21/12/2026 "},
                      {1, " 21/12/2026"},
                      {1, "21-12-2026"},
                      {1, "21.12.2026"},
                      {1, "2016-09-07"},
                      {1, "7/9/2016"},
                      {1, "21/12/26"},
                      {4, "21/12/2026"},
                      {3, "16/09/07"},
                      {6, "2016/09/07"},
                      {5, "09/07/16x"},
                      {1, ""},
                      {2, "\u0660"
                          "9/07/2016"}};
        for (const auto &shape : shapes) {
            const QString text = QString::fromUtf8(shape.text);
            // Mode and text together name the row, so a failure shows which pair was at fault.
            QTest::newRow(
                qPrintable(QStringLiteral("refused under %1: %2").arg(shape.mode).arg(text)))
                << shape.mode << text << QDate()
                << QStringLiteral("The date field must read exactly like %1 (")
                       .arg(date_field_layout(uint8_t(shape.mode)));
        }
        // Under mode 1 the middle piece is the month, so 13 is out of range. It must not be read
        // as a day by switching to month first.
        QTest::newRow("month 13") << 1 << "07/13/2016" << QDate()
                                  << "The month in the date field must be two digits from 01 to "
                                     "12, not \"13\".";
        QTest::newRow("day 00") << 2 << "09/00/2016" << QDate() << "day in the date field";
        // Day 31 and month 2 are each within range; the date fails only when the pieces are put
        // together, so the message quotes the whole text.
        QTest::newRow("31 February")
            << 1 << "31/02/2026" << QDate() << "The date field holds no real date: \"31/02/2026\"";
        // 1999 and the 2100 below lie just outside the two ends of the accepted years.
        QTest::newRow("year 1999") << 1 << "21/12/1999" << QDate()
                                   << "The year in the date field must be 2000 to 2099, not "
                                      "\"1999\"";
        QTest::newRow("year 2100") << 3 << "2100/01/01" << QDate() << "2000 to 2099";
        // The text would be good under mode 1 or 2, but with mode 0 there is no way to tell 7
        // September from 9 July, so it is refused.
        QTest::newRow("order unknown") << 0 << "07/09/2016" << QDate() << "date order";
    }
    void typed_date_field() {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, problem);
        const TypedDate typed = parse_date_field(text, uint8_t(mode));
        QVERIFY2(problem.isEmpty() ? typed.problem.isEmpty() : typed.problem.contains(problem),
                 qPrintable(typed.problem));
        // Refused texts must give a null date, even where the pieces could be read as numbers.
        QTEST(typed.date, "date");
    }
};

// Nothing here opens a window, so this main makes no GUI application and the test runs without a
// display.
QTEST_GUILESS_MAIN(DateOrderTest)
#include "test_date_order.moc"
