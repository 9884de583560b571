// Replies, the setting frame, and the exchanges against the box simulator.
#include "box_simulator.h"
#include "protocol/box_exchange.h"
#include "protocol/box_offset.h"
#include "protocol/frames.h"
#include "protocol/set_frame.h"
#include "protocol/synced_write.h"
#include "support/box_frames.h"
#include "support/pty_pair.h"
#include "support/test_time.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

namespace {
// Builds the receive buffer as a port read would leave it: the given bytes first, the filler after
// them. Input longer than time_reply_length is cut there, and shorter input leaves filler in the
// rest, so an empty array stands for a reply that did not come.
RxBuffer buffer_of(const QByteArray &bytes) {
    RxBuffer rx;
    // The filler has to go in before the copy, since RxBuffer starts uninitialised here and a
    // short reply would otherwise be followed by indeterminate bytes.
    rx.fill(rx_filler);
    for (int i = 0; i < bytes.size() && i < time_reply_length; ++i)
        rx[i] = static_cast<uint8_t>(bytes[i]);
    return rx;
}
// A complete time reply of 15 bytes: the start mark, yymmddhhmmss, one more digit and the end
// mark. The start mark is a literal of its own because a hex escape takes in every hex digit after
// it: "\x02150525" would be read as one oversized escape.
const QByteArray reply_2015_05_25 = QByteArray("\x02") + "150525083005" + "1" + "\x03";
} // namespace

// Checks the reply texts, the setting frame, the offset bounds and the query pacing as plain
// calculations, and the exchanges over a link served by one simulator shared by the tests. init()
// puts back the behaviour, parameters, clock offset and frame list before each test and data row,
// but it sets neither the echo nor the unanswered query, so a test that turns one of those on has
// to turn it off again.
class ProtocolTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared after dir so that it is destroyed first: members go in reverse order, and the
    // simulator's link lies inside the temporary directory.
    BoxSimulator box;
    // Each test opens the link anew and owns the handle, so the port closes when the test returns.
    // The last argument is the read time-out in milliseconds; the time limits in the tests below
    // are reckoned from it.
    PortHandle open_box() { return open_device(dir.filePath("box"), 9600, 150); }

private slots:
    // Runs once, before the tests. If the simulator cannot start, QTest skips the remaining test
    // functions instead of letting each fail on its own.
    void initTestCase() { QVERIFY(box.start(dir.filePath("box").toStdString())); }
    void init() {
        // QTest calls init() before each data row too, so a row cannot inherit a Late or Silent
        // box from the one before it.
        box.set_behaviour(BoxSimulator::Behaviour::Normal);
        box.set_parameters('1', 60);
        box.set_clock_offset_us(0);
        box.clear_frames();
    }

    // The same reply is shown in the six layouts. Modes 0 and 7 lie just outside the range and
    // give no text at all; the empty string in their rows stands for that missing value.
    void box_date_by_date_mode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "25/05/2015";
        QTest::newRow("2") << 2 << "05/25/2015";
        QTest::newRow("3") << 3 << "2015/05/25";
        QTest::newRow("4") << 4 << "25/05/15";
        QTest::newRow("5") << 5 << "05/25/15";
        QTest::newRow("6") << 6 << "15/05/25";
        QTest::newRow("0 keeps the field") << 0 << "";
        QTest::newRow("7 keeps the field") << 7 << "";
    }
    void box_date_by_date_mode() {
        QFETCH(int, mode);
        QFETCH(QString, text);
        const auto date = box_date_text(buffer_of(reply_2015_05_25), static_cast<uint8_t>(mode));
        // A missing date is folded into an empty string so that one comparison serves both kinds
        // of row. QString counts a null string equal to an empty one.
        QCOMPARE(date.value_or(QString()), text);
        QCOMPARE(box_time_text(buffer_of(reply_2015_05_25)), QString("08:30:05"));
    }

    // A reply counts as framed when the start mark is at the first position and the end mark at
    // the last one for the length asked about. What lies between is not judged here; the digits
    // are checked when they are turned into a time.
    void framing_tests_only_the_marks() {
        QVERIFY(reply_is_framed(buffer_of(reply_2015_05_25), time_reply_length));
        QByteArray shifted = reply_2015_05_25;
        // The end mark one place early, with a digit in the last place: the mark is present in the
        // buffer, but not where a reply of 15 bytes must have it.
        shifted[13] = '\x03';
        shifted[14] = '9';
        QVERIFY(!reply_is_framed(buffer_of(shifted), time_reply_length));
        QVERIFY(!reply_is_framed(buffer_of(QByteArray()), time_reply_length));
        // The parameter reply is 8 bytes: a mark, five digits, one more digit and a mark. The
        // buffer is longer than that, so the length passed in decides where the end mark is looked
        // for.
        QVERIFY(reply_is_framed(buffer_of("\x02"
                                          "10090"
                                          "0"
                                          "\x03"),
                                param_reply_length));
    }

    // The first digit after the start mark selects the mode, and the next four are the interval in
    // minutes, split into hours and the remainder: 0090 gives 1 hour and 30 minutes. The expected
    // texts include the trailing blank of the GPS text and the double blank before the ampersand,
    // so tidying those strings breaks the rows.
    void parameter_reply_texts_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("interval");
        const QString gps = "Clock Mode : GPS Mode ", date_time = "Clock Mode : Date Time Mode";
        QTest::newRow("GPS 90") << QByteArray("\x02"
                                              "10090"
                                              "0"
                                              "\x03")
                                << gps << "Sync Interval : 1 Hours  & 30 Minutes";
        QTest::newRow("1440") << QByteArray("\x02"
                                            "21440"
                                            "0"
                                            "\x03")
                              << date_time << "Sync Interval : 24 Hours  & 0 Minutes";
        QTest::newRow("zeros") << QByteArray("\x02"
                                             "20000"
                                             "0"
                                             "\x03")
                               << date_time << "Sync Interval : 0 Hours  & 0 Minutes";
        // 9999 minutes are 166 * 60 = 9960 and 39 over, the largest interval four decimal digits
        // can give. The mode digit 0 shows that a digit other than 1 can also yield the date-time
        // text.
        QTest::newRow("nines") << QByteArray("\x02"
                                             "09999"
                                             "0"
                                             "\x03")
                               << date_time << "Sync Interval : 166 Hours  & 39 Minutes";
        // The bytes' low halves are 1, 10, 0 and 5, which makes 2005 minutes: 33 * 60 = 1980, and
        // 25 over. A byte that is no digit is therefore reckoned with, not refused, and a value of
        // ten carries into the thousands.
        QTest::newRow("low four bits only")
            << QByteArray("\x02"
                          "1\x31\x3A\x40\x45"
                          "0"
                          "\x03")
            << gps << "Sync Interval : 33 Hours  & 25 Minutes"; // 1000 + 10 * 100 + 0 + 5
    }
    void parameter_reply_texts() {
        QFETCH(QByteArray, reply);
        const RxBuffer rx = buffer_of(reply);
        QTEST(clock_mode_text(rx), "mode");
        QTEST(sync_interval_text(rx), "interval");
    }

    // The frame is Z, yymmdd, hhmmss, the mode digit, the interval padded to four digits, two hex
    // digits of check value, and Y: 21 characters. The date goes out year first whatever layout it
    // was typed in, which is why the first two rows, typed in different orders, expect the same
    // frame.
    void set_frames_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("clock");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("dd/mm/yyyy") << 1 << "07/09/2016"
                                    << "08:04:30" << 1 << 60 << QByteArray("Z1609070804302006068Y");
        QTest::newRow("yyyy/mm/dd") << 3 << "2016/09/07"
                                    << "08:04:30" << 1 << 60 << QByteArray("Z1609070804302006068Y");
        QTest::newRow("mm/dd/yy GPS 1440")
            << 5 << "09/07/16"
            << "08:04:30" << 0 << 1440 << QByteArray("Z160907080430114406CY");
        // An interval of one minute must be padded to 0001. Without the zeros the check value and
        // the closing Y would move forward and the frame would be short.
        QTest::newRow("interval 1")
            << 4 << "07/09/16"
            << "08:04:30" << 0 << 1 << QByteArray("Z16090708043010001") + "6CY";
        // With no mode selected (-1) the frame carries the digit 2, just as it does for index 1;
        // index 0 gives the digit 1.
        QTest::newRow("no mode selected")
            << 6 << "16/09/07"
            << "08:04:30" << -1 << 60 << QByteArray("Z1609070804302006068Y");
    }
    void set_frames() {
        QFETCH(int, mode);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(int, clock);
        QFETCH(int, interval);
        QFETCH(QByteArray, frame);
        const SetFrameResult result =
            build_set_frame({date, time, static_cast<uint8_t>(mode), clock, interval});
        QVERIFY2(result.ok(), qPrintable(result.problem));
        QCOMPARE(result.frame, frame);
        QCOMPARE(result.frame.size(), set_frame_length);
        // The check value is the XOR of the first 18 characters, Z included, and is recomputed
        // here from the finished frame. QByteArray::number gives lower case without leading zeros,
        // so a value such as 0x0c has to be raised and padded to 0C before it can be compared with
        // the two characters in the frame.
        QCOMPARE(QByteArray::number(xor_check(result.frame.left(18)), 16)
                     .toUpper()
                     .rightJustified(2, '0'),
                 result.frame.mid(18, 2));
    }

    // The lowest and highest values each field accepts, so that a range check off by one refuses a
    // row. The dates are typed day first and expected year first: 31/12/2099 becomes 991231.
    void set_frame_takes_every_boundary_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QByteArray>("pieces"); // positions 2 to 13
        QTest::newRow("day 01, hour 00") << "01/01/2016"
                                         << "00:00:00" << QByteArray("160101000000");
        QTest::newRow("day 31, month 12") << "31/12/2099"
                                          << "23:59:59" << QByteArray("991231235959");
        QTest::newRow("year 00") << "15/06/2000"
                                 << "12:00:59" << QByteArray("000615120059");
    }
    void set_frame_takes_every_boundary() {
        QFETCH(QString, date);
        QFETCH(QString, time);
        // The interval of 1 is itself the lowest one accepted, so this call sits on that boundary
        // as well.
        const SetFrameResult result = build_set_frame({date, time, 1, 0, 1});
        QVERIFY2(result.ok(), qPrintable(result.problem));
        QTEST(result.frame.mid(1, 12), "pieces");
    }

    // Each row breaks one rule and gives a fragment the message must contain. The fragments name
    // the field or the layout expected, so the message has to follow the selected mode: mode 6
    // must speak of yy/mm/dd where mode 1 speaks of dd/mm/yyyy.
    void set_frame_refusals_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("problem");
        QTest::newRow("order unknown") << 0 << "07/09/2016"
                                       << "08:04:30"
                                       << "date order";
        QTest::newRow("date too short") << 1 << "7/9/2016"
                                        << "08:04:30"
                                        << "date field must read exactly like dd/mm/yyyy";
        QTest::newRow("two-digit layout short") << 6 << "16/9/7"
                                                << "08:04:30"
                                                << "yy/mm/dd";
        QTest::newRow("time too short") << 1 << "07/09/2016"
                                        << "8:04:30"
                                        << "time field must read exactly like hh:mm:ss";
        // This text has the same ten characters in length as dd/mm/yyyy, so a length check alone
        // would let it through; the places of the separators give it away. The message must also
        // quote what was typed.
        QTest::newRow("ISO text under dd/mm") << 1 << "2016-09-07"
                                              << "08:04:30"
                                              << "dd/mm/yyyy (01/01/2026), not \"2016-09-07\"";
        QTest::newRow("month 13") << 1 << "07/13/2016"
                                  << "08:04:30"
                                  << "month";
        QTest::newRow("month 00") << 1 << "07/00/2016"
                                  << "08:04:30"
                                  << "month";
        // Mode 2 puts the month first, so 32 is the day here. Read in the order of mode 1 the same
        // text would be refused for its month.
        QTest::newRow("day 32") << 2 << "09/32/2016"
                                << "08:04:30"
                                << "day";
        QTest::newRow("day 00") << 2 << "09/00/2016"
                                << "08:04:30"
                                << "day";
        QTest::newRow("year letters") << 4 << "07/09/1x"
                                      << "08:04:30"
                                      << "dd/mm/yy";
        QTest::newRow("hour 24") << 1 << "07/09/2016"
                                 << "24:00:00"
                                 << "hour";
        QTest::newRow("minute 60") << 1 << "07/09/2016"
                                   << "08:60:00"
                                   << "minute";
        QTest::newRow("second 60") << 1 << "07/09/2016"
                                   << "08:04:60"
                                   << "second";
        QTest::newRow("blank in hour") << 1 << "07/09/2016"
                                       << " 8:04:30"
                                       << "hh:mm:ss";
        // The second character is a digit to Unicode but not to ASCII. It is a single QChar, so
        // the length is right and a test such as QChar::isDigit would accept it, while the frame
        // must be made of ASCII digits.
        QTest::newRow("non-ASCII digit") << 1 << "07/09/2016"
                                         << "0٨:04:30"
                                         << "hh:mm:ss";
        // Day and month are each within their own range, so this date gets past the field checks
        // and is refused only by looking at the calendar as a whole.
        QTest::newRow("31 February") << 1 << "31/02/2026"
                                     << "08:04:30"
                                     << "no real date: \"31/02/2026\"; type it like 01/01/2026";
        QTest::newRow("29 February of a common year") << 2 << "02/29/2027"
                                                      << "08:04:30"
                                                      << "no real date";
        // The example in the message has to be written in the layout of the selected mode: year
        // first with two digits for mode 6, where mode 1 gets 01/01/2026.
        QTest::newRow("31 April, two-digit year") << 6 << "26/04/31"
                                                  << "08:04:30"
                                                  << "type it like 26/01/01";
        // The frame has room for two digits of the year. 1999 would go out as 99, exactly as 2099
        // does, so a year outside the century must be refused before it is shortened.
        QTest::newRow("year 1999") << 1 << "21/12/1999"
                                   << "08:04:30"
                                   << "year in the date field must be 2000 to 2099, not \"1999\"";
        // The other end of the same rule: shortened, 2100 would become 00 and be the same as 2000.
        QTest::newRow("year 2100, year first") << 3 << "2100/01/01"
                                               << "08:04:30"
                                               << "2000 to 2099, not \"2100\"";
        QTest::newRow("non-ASCII digit first") << 1 << "٠7/09/2016"
                                               << "08:04:30"
                                               << "dd/mm/yyyy";
        QTest::newRow("non-ASCII digit first in the time") << 1 << "07/09/2016"
                                                           << "٠8:04:30"
                                                           << "hh:mm:ss";
    }
    // Counterparts to the refused dates: the last real day of February in a leap year and of
    // April, and the first and last day of the century that two digits can name. A calendar check
    // that is too strict fails here.
    void set_frame_takes_real_dates_at_the_edges_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QByteArray>("sent"); // yymmdd
        QTest::newRow("29 February of a leap year") << 1 << "29/02/2028" << QByteArray("280229");
        QTest::newRow("1 January 2000") << 2 << "01/01/2000" << QByteArray("000101");
        QTest::newRow("31 December 2099") << 3 << "2099/12/31" << QByteArray("991231");
        QTest::newRow("30 April, two-digit year") << 4 << "30/04/26" << QByteArray("260430");
    }
    void set_frame_takes_real_dates_at_the_edges() {
        QFETCH(int, mode);
        QFETCH(QString, date);
        const SetFrameResult result =
            build_set_frame({date, "08:04:30", static_cast<uint8_t>(mode), 0, 60});
        QVERIFY2(result.ok(), qPrintable(result.problem));
        QTEST(result.frame.mid(1, 6), "sent");
    }

    // One minute to 1440, a full day, is accepted. Zero is refused when setting although a
    // parameter reply of zero minutes is still shown as text.
    void set_frame_refuses_an_interval_out_of_range_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("ok");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("1440") << 1440 << true;
        QTest::newRow("1441") << 1441 << false;
        QTest::newRow("negative") << -5 << false;
    }
    void set_frame_refuses_an_interval_out_of_range() {
        QFETCH(int, minutes);
        const SetFrameResult result = build_set_frame({"07/09/2016", "08:04:30", 1, 0, minutes});
        QTEST(result.ok(), "ok");
        // The frame is empty exactly when there is a problem, so a caller that looks at either one
        // comes to the same conclusion.
        QCOMPARE(result.frame.isEmpty(), !result.ok());
        if (!result.ok())
            QVERIFY2(result.problem.contains("interval"), qPrintable(result.problem));
    }

    // The digits must form a real date and time before an offset may be reckoned from them. They
    // are not masked to their low four bits as the parameter digits are, since a damaged reply
    // would then give a believable but wrong offset.
    void a_reply_naming_no_real_time_gives_no_offset_data() {
        QTest::addColumn<QByteArray>("digits"); // yymmddhhmmss
        QTest::addColumn<bool>("valid");
        QTest::newRow("a real second") << QByteArray("151225235959") << true;
        QTest::newRow("25:61:61") << QByteArray("151225256161") << false;
        QTest::newRow("hour 24") << QByteArray("151225240000") << false;
        QTest::newRow("31 February") << QByteArray("150231120000") << false;
        QTest::newRow("letter in the minute") << QByteArray("1512251a0000") << false;
    }
    void a_reply_naming_no_real_time_gives_no_offset() {
        QFETCH(QByteArray, digits);
        QFETCH(bool, valid);
        const std::optional<int64_t> at = box_utc_us(buffer_of("\x02" + digits + "1\x03"));
        QCOMPARE(at.has_value(), valid);
        // The reply's digits are taken as UTC, and the result is in microseconds, hence the factor
        // of 1000 on the millisecond value.
        if (valid)
            QCOMPARE(*at, utc_msecs(2015, 12, 25, 23, 59, 59) * 1000);
    }

    // Runs the rows of set_frame_refusals_data. The clock mode and interval passed are valid ones,
    // so a refusal can come only from the date order, date or time in the row.
    void set_frame_refusals() {
        QFETCH(int, mode);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, problem);
        const SetFrameResult result =
            build_set_frame({date, time, static_cast<uint8_t>(mode), 0, 60});
        QVERIFY(!result.ok());
        // A refused setting must leave nothing that could be sent by mistake.
        QVERIFY(result.frame.isEmpty());
        QVERIFY2(result.problem.contains(problem), qPrintable(result.problem));
    }

    void read_exchange_with_an_answering_box() {
        box.set_parameters('2', 90);
        // The box's clock at a time of day far from midnight, so the date is known.
        box.set_clock_offset_us(utc_msecs(2015, 5, 25, 8, 30, 5) * 1000 - utc_now_us());
        PortHandle handle = open_box();
        QVERIFY(handle.is_valid());
        // The exchange sends the time query first and the parameter query second, and fills the
        // four texts from the two replies. The 1 selects the dd/mm/yyyy layout for the date.
        const BoxReadResult result = exchange_read(handle, 1, rx_buf);
        QVERIFY(result.date_text && result.time_text && result.mode_text && result.interval_text);
        QCOMPARE(*result.mode_text, QString("Clock Mode : Date Time Mode"));
        QCOMPARE(*result.interval_text, QString("Sync Interval : 1 Hours  & 30 Minutes"));
        QCOMPARE(*result.date_text, QString("25/05/2015"));
        // The offset was reckoned before the port was opened, so the box's second may have moved
        // on once by the time the query reaches it.
        QVERIFY2(*result.time_text == "08:30:05" || *result.time_text == "08:30:06",
                 qPrintable(*result.time_text));
        QCOMPARE(box.count(BoxSimulator::Frame::TimeQuery), 1);
        QCOMPARE(box.count(BoxSimulator::Frame::ParamQuery), 1);
        const auto frames = box.frames();
        // The byte before Y is the XOR of the two letters after Z, sent raw: 0x53 ^ 0x41 = 0x12
        // for SA and 0x53 ^ 0x42 = 0x11 for SB. The setting frame differs in that it writes its
        // check value as two hex characters.
        QCOMPARE(QByteArray::fromStdString(frames[0].bytes), QByteArray("ZSA\x12Y"));
        QCOMPARE(QByteArray::fromStdString(frames[1].bytes), QByteArray("ZSB\x11Y"));
        // Measured by the simulator between the first bytes of the two queries, so it shows the
        // pause as the box sees it, whatever the calling side believes it waited.
        const int64_t gap_us = frames[1].first_byte_utc_us - frames[0].first_byte_utc_us;
        QVERIFY2(gap_us >= 195'000, qPrintable(QString::number(gap_us)));
    }

    void silent_box_changes_nothing_and_is_not_waited_for_byte_by_byte() {
        box.set_behaviour(BoxSimulator::Behaviour::Silent);
        PortHandle handle = open_box();
        QElapsedTimer timer;
        timer.start();
        const BoxReadResult result = exchange_read(handle, 1, rx_buf);
        QVERIFY(!result.date_text && !result.time_text && !result.mode_text &&
                !result.interval_text);
        // Two waits of 150 ms and the pauses of 300 ms; 23 waits would be 3.75 s.
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        // rx_buf is shared by the tests, so it may still hold an earlier reply. Finding filler
        // shows the exchange cleared it first; otherwise a silent box would seem to repeat its
        // last answer.
        for (int i = 0; i < param_reply_length; ++i)
            QCOMPARE(rx_buf[i], rx_filler);
    }

    void corrupt_replies_fail_their_tests() {
        box.set_behaviour(BoxSimulator::Behaviour::Corrupt);
        PortHandle handle = open_box();
        const BoxReadResult result = exchange_read(handle, 1, rx_buf);
        QVERIFY(!result.time_text && !result.mode_text);
    }

    void stale_input_does_not_shift_the_reply() {
        PortHandle handle = open_box();
        // The junk holds both marks in the wrong order. If it were left in the input, the start
        // mark in it could pass for the beginning of the reply and push the real one out of place.
        box.inject("\x03\x02junk");
        // qWait runs the event loop, so the junk can move from the driver into the port's own
        // buffer. The test of late bytes below sleeps without an event loop and covers the bytes
        // that stay in the driver.
        QTest::qWait(30);
        const BoxReadResult result = exchange_read(handle, 4, rx_buf);
        QVERIFY(result.time_text && result.mode_text);
        QCOMPARE(*result.mode_text, QString("Clock Mode : GPS Mode "));
    }

    void echo_of_the_query_is_passed_over() {
        box.set_echo(true);
        box.set_parameters('2', 1440);
        PortHandle handle = open_box();
        const BoxReadResult result = exchange_read(handle, 1, rx_buf);
        // A box that answers 100 ms after the echo: the reply is timed by its
        // own first byte, not the echo's.
        box.set_behaviour(BoxSimulator::Behaviour::Late, 100);
        RxBuffer rx{};
        const QueryTiming timing = query_box(handle, time_query, rx, time_reply_length);
        // Turned off before the checks, because a failing check returns from the function at once
        // and init() would not turn the echo off for the next test.
        box.set_echo(false);
        QVERIFY(result.time_text && result.date_text);
        QCOMPARE(result.interval_text.value_or(QString()),
                 QString("Sync Interval : 24 Hours  & 0 Minutes"));
        // The echo's bytes are not counted: a reply after an echo reports the same 15 bytes as one
        // without.
        QCOMPARE(timing.received, time_reply_length);
        QVERIFY2(
            timing.first_byte_us - timing.sent_us >= 100'000,
            qPrintable(
                QString("reply %1 µs after the query").arg(timing.first_byte_us - timing.sent_us)));
    }

    // The box's clock runs on from the second written; its reply names the
    // whole second it was in. A second the box could not have been in then
    // (even 0.5 s ahead) means the setting was not taken.
    void a_read_back_takes_only_the_seconds_the_box_could_be_in_data() {
        // Each row sets the reply's distance from the second it names. A reply at 950 ms naming
        // the next second is 50 ms early, and one at 1050 ms naming the written second is 50 ms
        // late: both are taken. At 500 ms the next second is half a second early, and at 300 ms
        // the second before is 300 ms over: both are refused.
        QTest::addColumn<int>("reply_after_ms");
        QTest::addColumn<int>("box_ahead_s");
        QTest::addColumn<bool>("taken");
        QTest::newRow("in the second written") << 300 << 0 << true;
        QTest::newRow("the next second, 50 ms early") << 950 << 1 << true;
        QTest::newRow("the second before, late in it") << 1050 << 0 << true;
        QTest::newRow("0.5 s ahead") << 500 << 1 << false;
        QTest::newRow("0.7 s ahead") << 300 << 1 << false;
        QTest::newRow("a second behind") << 300 << -1 << false;
        QTest::newRow("two seconds ahead") << 300 << 2 << false;
    }
    void a_read_back_takes_only_the_seconds_the_box_could_be_in() {
        QFETCH(int, reply_after_ms);
        QFETCH(int, box_ahead_s);
        QFETCH(bool, taken);
        const qint64 named_ms = utc_msecs(2026, 12, 21, 12, 0, 0);
        WrittenSetting written;
        // The frame is taken to have gone out exactly at the second it names, so reply_after_ms is
        // also the time the box's clock should have run since that second began.
        written.named_us = written.written_us = named_ms * 1000;
        written.mode_index = 0;
        written.interval = 60;
        BoxReplies replies;
        const QDateTime box_second =
            QDateTime::fromMSecsSinceEpoch(named_ms, Qt::UTC).addSecs(box_ahead_s);
        replies.time = buffer_of("\x02" + box_second.toString("yyMMddHHmmss").toLatin1() + "1\x03");
        replies.time_framed = true;
        replies.time_reply_us = written.written_us + reply_after_ms * 1000LL;
        // The mode digit 1 and the interval 0060 agree with mode_index 0 and interval 60 above, so
        // a difference reported here can concern only the time.
        replies.param = buffer_of(QByteArray("\x02"
                                             "10060"
                                             "0\x03"));
        replies.param_framed = true;
        const QStringList differences = readback_differences(written, replies);
        QVERIFY2(differences.isEmpty() == taken, qPrintable(differences.join("; ")));
        if (!taken)
            QVERIFY2(differences.front().startsWith("time "), qPrintable(differences.front()));
    }

    void a_reply_that_is_neither_echo_nor_reply_fails_its_test() {
        PortHandle handle = open_box();
        box.set_behaviour(BoxSimulator::Behaviour::Silent);
        // The first two bytes match the start of the query ZSA and the third does not. Code that
        // passes over an echo must notice the break and not wait for the rest of one.
        box.inject("ZSQ");
        RxBuffer rx{};
        QCOMPARE(receive_reply_to(handle, time_query, rx, time_reply_length), 0);
        QVERIFY(!reply_is_framed(rx, time_reply_length));
        // A proper reply on the same handle must then come through whole, which shows that the
        // failed attempt left nothing behind to shift it.
        box.inject(std::string("\x02") + "150525083005" + "1" + "\x03");
        QCOMPARE(receive_reply_to(handle, time_query, rx, time_reply_length), 15);
        QCOMPARE(box_time_text(rx), QString("08:30:05"));
    }

    void reply_cut_off_part_way_is_not_waited_for() {
        // A bare pty pair stands in for the simulator here, because the test must decide itself
        // which bytes arrive and when.
        PtyPair pty(dir.filePath("cut"));
        QVERIFY(pty.ok());
        PortHandle handle = open_device(pty.link(), 9600, 150);
        QVERIFY(handle.is_valid());
        pty.send(QByteArray("\x02") + "150525");
        QElapsedTimer timer;
        timer.start();
        RxBuffer rx{};
        // The rest of the reply comes 400 ms later: past one time-out, but
        // within the eight that waiting for every byte would take.
        std::thread rest([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            pty.send("083005\x31\x03");
        });
        const int received = receive_reply_to(handle, time_query, rx, time_reply_length);
        // Read before the join, since joining waits for the helper's 400 ms and would count them
        // in.
        const qint64 took = timer.elapsed();
        // The thread must be joined before the first check that can return: destroying a
        // std::thread that is still joinable ends the whole program.
        rest.join();
        // The start mark and six digits are 7 bytes. After them one time-out of 150 ms ends the
        // wait; the eight missing bytes waited for singly would take 8 * 150 = 1200 ms.
        QCOMPARE(received, 7);
        // The buffer was zeroed above, so filler in the tail shows that receive_reply_to prepares
        // the buffer itself and does not rely on its caller.
        for (int i = 7; i < time_reply_length; ++i)
            QCOMPARE(rx[i], rx_filler);
        QVERIFY2(took < 400, qPrintable(QString::number(took)));
    }

    void late_bytes_still_in_the_driver_are_flushed_before_a_query() {
        PortHandle handle = open_box();
        // A late reply sits in the driver: no event loop runs to pull it into
        // the port's own buffer before the next query goes out.
        box.inject(std::string("\x02") + "991231235959" + "0" + "\x03");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        RxBuffer rx{};
        query_box(handle, time_query, rx, time_reply_length);
        QVERIFY(reply_is_framed(rx, time_reply_length));
        // The injected reply is perfectly framed, so the framing test cannot tell it from the real
        // one; only its time, 23:59:59, gives it away if the flush was left out.
        QVERIFY2(box_time_text(rx) != "23:59:59", qPrintable(box_time_text(rx)));
    }

    // A reply still on its way when the port is opened (the late answer to an
    // exchange that has just ended) is thrown away, not taken for the first
    // query's, although the box's own reply comes later than it.
    void a_reply_on_its_way_when_the_port_opens_is_not_the_answer() {
        box.set_behaviour(BoxSimulator::Behaviour::Late, 100);
        PortHandle handle = open_box();
        // The old reply comes after 60 ms and the box's own 100 ms after the query. Code that
        // flushed just once on opening and queried at once would therefore meet the old one first
        // and find it well framed.
        std::thread stale([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            box.inject(std::string("\x02") + "991231235959" + "0" + "\x03");
        });
        RxBuffer rx{};
        const QueryTiming timing = query_box(handle, time_query, rx, time_reply_length);
        // Joined ahead of the checks, since a check that fails returns while the thread would
        // still be joinable.
        stale.join();
        box.set_behaviour(BoxSimulator::Behaviour::Normal);
        QCOMPARE(timing.received, time_reply_length);
        QVERIFY2(box_time_text(rx) != "23:59:59", qPrintable(box_time_text(rx)));
    }

    void late_reply_is_not_read_as_the_next_one() {
        // 250 ms is past the time-out of 150 ms, so the time query ends without an answer. The
        // second query goes out about 200 ms after the first, so the late time reply can arrive
        // while the parameter reply is awaited, and must not be read as one.
        box.set_behaviour(BoxSimulator::Behaviour::Late, 250);
        PortHandle handle = open_box();
        const BoxReadResult result = exchange_read(handle, 1, rx_buf);
        QVERIFY(!result.time_text);
        QVERIFY(!result.mode_text);
    }

    void parameter_texts_come_only_from_a_framed_parameter_reply() {
        box.set_parameters('2', 90);
        QTest::qWait(400);           // queries of earlier tests still on their way count too
        // The number counts queries from this call on. exchange_read asks for the time first, so 2
        // drops the parameter reply and 1, set afresh below, drops the time reply.
        box.set_unanswered_query(2); // the parameter query
        PortHandle handle = open_box();
        RxBuffer rx{};
        const BoxReadResult result = exchange_read(handle, 1, rx);
        QVERIFY(result.time_text && result.date_text);
        QVERIFY(!result.mode_text);
        QVERIFY(!result.interval_text);
        box.set_unanswered_query(1); // now the time query
        const BoxReadResult second = exchange_read(handle, 1, rx);
        QVERIFY(!second.time_text && !second.date_text);
        // The two halves stand on their own: a lost time reply does not cost the parameter texts,
        // nor the other way round.
        QCOMPARE(second.mode_text.value_or(""), QString("Clock Mode : Date Time Mode"));
        box.set_unanswered_query(0);
    }

    void the_write_holds_the_port_a_while_after_the_frame() {
        PortHandle handle = open_box();
        QElapsedTimer took;
        took.start();
        // An empty string is the report that nothing went wrong.
        QCOMPARE(exchange_write(handle, "Z1609070804302006068Y"), QString());
        QVERIFY2(took.elapsed() >= pause_before_close_ms,
                 qPrintable(QString::number(took.elapsed())));
    }

    void write_exchange_sends_the_frame_byte_for_byte() {
        const QByteArray frame = "Z1609070804302006068Y";
        PortHandle handle = open_box();
        exchange_write(handle, frame);
        // The simulator handles the frame in its own time, so the count is polled until it
        // arrives. The frame list may be looked at only after that, as back() on an empty list is
        // undefined.
        QTRY_COMPARE(box.count(BoxSimulator::Frame::Set), 1);
        QCOMPARE(QByteArray::fromStdString(box.frames().back().bytes), frame);
        QCOMPARE(box.interval(), 60);
        // init() set the mode to 1, so finding 2 shows the box took the setting.
        QCOMPARE(box.clock_mode(), '2');
    }

    // The write looks at the clock, aims at the next full second and sends if it looks again at
    // that second or a few milliseconds after. 500 aims at 1000; seen at 1004 it still goes out as
    // second 1, but seen at 1006 it is given up and second 2 is aimed at. Had it been sent late,
    // the box would run behind by the delay.
    void timed_write_aims_anew_when_its_second_has_passed_data() {
        QTest::addColumn<QList<qint64>>("readings"); // ms after midnight, one per look
        QTest::addColumn<QByteArray>("named");       // hhmmss of the frame
        QTest::newRow("on time") << QList<qint64>{500, 1000} << QByteArray("000001");
        QTest::newRow("a few ms late is still its second")
            << QList<qint64>{500, 1004} << QByteArray("000001");
        QTest::newRow("held past its second")
            << QList<qint64>{500, 1300, 2000} << QByteArray("000002");
        QTest::newRow("held for seconds") << QList<qint64>{500, 4700, 5000} << QByteArray("000005");
        QTest::newRow("6 ms late is the next second")
            << QList<qint64>{500, 1006, 2000} << QByteArray("000002");
        // The few milliseconds of grace apply to a second already aimed at. A first look at 1002
        // does not aim back at 1000 but forward to 2000.
        QTest::newRow("a second begun 2 ms ago is not aimed at")
            << QList<qint64>{1002, 1003, 2000} << QByteArray("000002");
    }
    void timed_write_aims_anew_when_its_second_has_passed() {
        QFETCH(QList<qint64>, readings);
        const qint64 midnight = utc_msecs(2030, 1, 1, 0, 0, 0);
        qsizetype look = 0;
        const UtcClock clock = [&] {
            // Each look takes the next reading, and looks beyond the end repeat the last one, so
            // the write may look more often than the row foresees without running off the list.
            return midnight + readings[std::min(look++, readings.size() - 1)];
        };
        PortHandle handle = open_box();
        const std::atomic<bool> cancel{false};
        const TimedWrite write = write_on_next_second(handle, clock, 1, 30, cancel);
        QVERIFY2(write.sent, qPrintable(write.problem));
        QTEST(write.frame.mid(7, 6), "named");
        QCOMPARE(write.frame.left(7), QByteArray("Z300101"));
        QFETCH(QByteArray, named);
        // The last two digits suffice because the rows stay within the first minute after
        // midnight.
        QCOMPARE(write.named_second_ms, midnight + 1000 * named.right(2).toInt());
        // One frame in all: a second that was given up must not have been sent before the next was
        // aimed at.
        QTRY_COMPARE(box.count(BoxSimulator::Frame::Set), 1);
        QCOMPARE(QByteArray::fromStdString(box.frames().back().bytes), write.frame);
    }

    void timed_write_aims_anew_when_the_clock_steps_back() {
        // The PC clock is set back 8 s while the write waits: the frame names
        // the second after the new time at once, not after 8 s of waiting.
        const qint64 noon = utc_msecs(2030, 1, 1, 12, 0, 0);
        // The first look aims at noon plus 1 s. The second finds 11:59:52.5, so the aim moves to
        // 11:59:53, which is noon minus 7000 ms, and the last reading reaches it.
        QList<qint64> readings{500, -7500, -7100, -7000};
        qsizetype look = 0;
        const UtcClock clock = [&] {
            return noon + readings[std::min(look++, readings.size() - 1)];
        };
        PortHandle handle = open_box();
        const std::atomic<bool> cancel{false};
        QElapsedTimer took;
        took.start();
        const TimedWrite write = write_on_next_second(handle, clock, 0, 60, cancel);
        QVERIFY2(write.sent, qPrintable(write.problem));
        QCOMPARE(write.frame.mid(1, 12), QByteArray("300101115953"));
        QCOMPARE(write.named_second_ms, noon - 7000);
        // Less than the 500 ms the first aim alone would have taken, so the write must look at the
        // clock again during its wait and not sleep through to the aimed second.
        QVERIFY2(took.elapsed() < 500, qPrintable(QString::number(took.elapsed())));
    }

    void a_device_that_went_away_is_named_and_traced_as_it_was() {
        // A simulator of its own, because it is stopped in mid-test and the shared one has to go
        // on serving the other tests.
        BoxSimulator gone;
        const QString link = dir.filePath("gone");
        QVERIFY(gone.start(link.toStdString()));
        PortHandle handle = open_device(link, 9600, 150);
        QVERIFY(handle.is_valid());
        QByteArray traced;
        handle.set_tracer([&](char, const QByteArray &bytes, int64_t) { traced += bytes; });
        gone.stop();
        const QString problem = exchange_write(handle, "Z1609070804302006068Y");
        QVERIFY2(problem.contains("went away") && !problem.contains("ioctl"), qPrintable(problem));
        // The frame has 21 bytes. The trace must hold what went out and not what was meant to, so
        // on a vanished device it stays shorter than the frame.
        QVERIFY2(traced.size() < 21, traced.constData());
    }

    // A box that said nothing did not refuse the setting: it is unconfirmed,
    // and a device that vanished says why.
    void a_read_back_tells_a_vanished_device_from_a_silent_box() {
        BoxSimulator vanishing;
        const QString link = dir.filePath("vanishing");
        QVERIFY(vanishing.start(link.toStdString()));
        vanishing.set_behaviour(BoxSimulator::Behaviour::Silent);
        PortHandle handle = open_device(link, 9600, 150);
        QVERIFY(handle.is_valid());
        WrittenSetting written;
        // The mode and interval are not set: with no reply in either half there is nothing to
        // compare them with.
        written.named_us = written.written_us = system_utc_usecs();
        const ReadBack silent = read_back(handle, written);
        QCOMPARE(silent.problem, QString("the box did not answer"));
        QVERIFY(silent.differences.isEmpty());
        vanishing.stop();
        // The same handle is used as before the stop, so the two problems differ only by what
        // became of the device.
        const ReadBack gone = read_back(handle, written);
        QVERIFY2(gone.problem.contains("went away"), qPrintable(gone.problem));
        QVERIFY(gone.differences.isEmpty());
    }

    // Only what the box answered can differ; a reply that did not come or
    // could not be used leaves the setting unconfirmed.
    void a_read_back_names_differences_only_among_the_answers_data() {
        // 0 leaves no query unanswered, 1 drops the time reply and 2 the parameter reply. In the
        // last row the box's mode really differs, but as the reply that would show it is lost, the
        // list must stay empty and the problem says why.
        QTest::addColumn<int>("unanswered");
        QTest::addColumn<char>("mode");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QStringList>("differences");
        QTest::newRow("all answered, all taken") << 0 << '1' << "" << QStringList();
        QTest::newRow("mode differs")
            << 0 << '2' << "" << QStringList{"mode datetime instead of gps"};
        QTest::newRow("time reply lost")
            << 1 << '1' << "no usable reply to the time query" << QStringList();
        QTest::newRow("parameter reply lost, the time right")
            << 2 << '2' << "no usable reply to the parameter query" << QStringList();
    }
    void a_read_back_names_differences_only_among_the_answers() {
        QFETCH(int, unanswered);
        QFETCH(char, mode);
        box.set_parameters(mode, 60);
        box.set_unanswered_query(unanswered);
        PortHandle handle = open_box();
        WrittenSetting written;
        // init() set the simulator's clock offset to zero, so a setting written now agrees with
        // the box's time and adds no difference of its own.
        written.named_us = written.written_us = system_utc_usecs();
        written.mode_index = 0;
        written.interval = 60;
        const ReadBack back = read_back(handle, written);
        QTEST(back.problem, "problem");
        QTEST(back.differences, "differences");
        box.set_unanswered_query(0);
    }

    void a_cancelled_timed_write_sends_nothing() {
        PortHandle handle = open_box();
        const std::atomic<bool> cancel{true};
        const TimedWrite write = write_on_next_second(handle, system_utc_msecs, 0, 1, cancel);
        QVERIFY(write.cancelled && !write.sent);
        // A frame sent in spite of the cancel needs time to show up. Polling for a count of zero
        // would succeed at once and prove nothing, hence the fixed wait.
        QTest::qWait(50);
        QCOMPARE(box.count(BoxSimulator::Frame::Set), 0);
    }

    void offset_bounds_narrow_with_each_reply() {
        OffsetBounds bounds;
        QVERIFY(!bounds.known());
        // Box second 100 s named by a reply to a query sent at 99.300 s and
        // answered at 99.302 s: the offset lies in [0.698 s, 1.700 s).
        bounds.add(99'300'000, 99'302'000, 100'000'000);
        // The low bound is the named second less the time of the answer, 100 - 99.302. The high
        // bound is the end of that second less the time of sending, 101 - 99.300, and does not
        // itself belong to the range.
        QCOMPARE(bounds.lo_us(), 698'000);
        QCOMPARE(bounds.hi_us(), 1'700'000);
        // Just before the box's next second: 100 s still, at 100.050 s.
        bounds.add(100'050'000, 100'051'000, 100'000'000);
        // This reply alone gives [-0.051 s, 0.950 s). Only its upper end is tighter than what was
        // known, so the bounds become [0.698 s, 0.950 s), with the middle at 0.824 s and 0.126 s
        // to either side.
        QCOMPARE(bounds.hi_us(), 950'000);
        QCOMPARE(bounds.middle_us(), 824'000);
        QCOMPARE(bounds.half_width_us(), 126'000);
        // A reply that fits none of it (the box was set meanwhile) starts afresh.
        bounds.add(200'000'000, 200'001'000, 150'000'000);
        // 150 - 200.001 s. The old bounds are dropped whole, since keeping either end would leave
        // a range with no offset in it.
        QCOMPARE(bounds.lo_us(), -50'001'000);
    }

    void bounds_that_only_touch_start_afresh() {
        OffsetBounds bounds;
        bounds.add(99'300'000, 99'302'000, 100'000'000); // [0.698 s, 1.700 s)
        // A reply whose bounds begin where these end shares no offset with them.
        bounds.add(98'300'000, 98'300'000, 100'000'000); // [1.700 s, 2.700 s)
        // The upper end does not belong to the range, so 1.700 s lies in the second range and not
        // in the first. Treating the touch as an overlap would leave bounds of zero width and
        // claim an exact offset.
        QCOMPARE(bounds.lo_us(), 1'700'000);
        QCOMPARE(bounds.hi_us(), 2'700'000);
        QVERIFY(bounds.half_width_us() > 0);
    }

    void the_stated_uncertainty_covers_both_bounds_data() {
        QTest::addColumn<int64_t>("width_us");
        QTest::newRow("even") << int64_t(4'000);
        QTest::newRow("odd") << int64_t(3'001);
        QTest::newRow("one") << int64_t(1);
    }
    void the_stated_uncertainty_covers_both_bounds() {
        QFETCH(int64_t, width_us);
        OffsetBounds bounds;
        // Queries sent and answered at once, at t = 0 naming 0 s, then at
        // t = width naming 1 s: the offset lies in [1 s - width, 1 s).
        bounds.add(0, 0, 0);
        // The first reply gives [0, 1 s) and this one [1 s - width, 2 s - width); what they share
        // is exactly width long.
        bounds.add(width_us, width_us, 1'000'000);
        QCOMPARE(bounds.hi_us() - bounds.lo_us(), width_us);
        // An odd width is the hard case. With 3001 and the middle rounded down to 1500 above the
        // low bound, the upper bound is 1501 away, so the half width must be rounded up for the
        // stated range to cover both ends.
        QVERIFY(bounds.middle_us() - bounds.half_width_us() <= bounds.lo_us());
        QVERIFY(bounds.middle_us() + bounds.half_width_us() >= bounds.hi_us());
    }

    void planned_probes_fall_strictly_inside_the_bounds_data() {
        QTest::addColumn<int64_t>("earliest_us");
        QTest::newRow("well before the change") << int64_t(98'000'000);
        QTest::newRow("a little before") << int64_t(98'900'000);
    }
    void planned_probes_fall_strictly_inside_the_bounds() {
        QFETCH(int64_t, earliest_us);
        OffsetBounds bounds;
        bounds.add(99'300'000, 99'302'000, 100'000'000); // offset in [0.698, 1.700) s
        ProbePlanner planner;
        int64_t earliest = earliest_us;
        // Three planned for the change, then more when no reply narrowed the
        // bounds: those aim at the middle of what is still reachable.
        for (int probe = 0; probe < 6; ++probe) {
            // No reply is added to the bounds in this loop, so the planner has to go on finding
            // useful moments with unchanged knowledge and only the earliest time moving.
            const int64_t at = planner.next_send_us(bounds, earliest);
            // The change of the box's second k, for an offset c, comes at k - c:
            // a probe at either end learns nothing the bounds do not say.
            const int64_t k = (at + bounds.hi_us()) / 1'000'000 * 1'000'000;
            QVERIFY2(at >= earliest, qPrintable(QString::number(at)));
            QVERIFY2(at > k - bounds.hi_us() && at < k - bounds.lo_us(),
                     qPrintable(QString("%1 for the change at %2").arg(at).arg(k)));
            if (probe >= 3) {
                // Offsets above k - earliest belong to changes that are over before a probe can go
                // out, so they cannot be aimed at any more and the middle is taken of the rest.
                const int64_t top = std::min(bounds.hi_us(), k - earliest);
                const int64_t middle = bounds.lo_us() + (top - bounds.lo_us()) / 2;
                QVERIFY2(std::llabs(k - at - middle) <= (top - bounds.lo_us()) / 4,
                         qPrintable(QString("probe %1 aims at %2, the middle of what is left "
                                            "is %3")
                                        .arg(probe + 1)
                                        .arg(k - at)
                                        .arg(middle)));
            }
            // Lets the next probe follow a microsecond later. The pacing of real queries is kept
            // by the rate limit and is left out here.
            earliest = at + 1;
        }
    }

    void queries_keep_to_four_a_second() {
        QueryRateLimit rate;
        // Four queries may go as fast as they are asked for. The fifth has to wait until more than
        // a second after the first.
        for (int64_t at : {0, 10'000, 20'000, 30'000}) {
            QCOMPARE(rate.earliest_us(at), at);
            rate.sent(at);
        }
        QVERIFY(rate.earliest_us(40'000) > 1'000'000);
        rate.sent(rate.earliest_us(40'000));
        // The limit slides: once the fifth is counted, the next is held by the query sent at 10
        // ms, so it must wait until past 1.010 s.
        QVERIFY(rate.earliest_us(1'020'000) > 1'010'000);
    }

    // Reads one after another on one open port, as a set's read-back and the
    // check after it are: the port keeps the pace over all of them.
    void queries_on_one_port_keep_to_four_a_second() {
        PortHandle handle = open_box();
        box.clear_frames();
        RxBuffer rx{};
        // Each read sends two queries, so three reads make six, enough to run into the limit of
        // four at least once.
        for (int i = 0; i < 3; ++i)
            QVERIFY(box_said(read_box(handle, rx)).time_reply == ReplyKind::Good);
        QCOMPARE(box.count(BoxSimulator::Frame::TimeQuery), 3);
        QCOMPARE(box.count(BoxSimulator::Frame::ParamQuery), 3);
        // Looks at the times the simulator saw the frames; an empty text means it found no five
        // within a second.
        const QString crowded = five_queries_in_a_second(box.frames());
        QVERIFY2(crowded.isEmpty(), qPrintable(crowded));
    }

    void planned_queries_fall_where_the_box_second_may_change() {
        OffsetBounds bounds;
        bounds.add(99'300'000, 99'302'000, 100'000'000); // offset in [0.698, 1.700) s
        ProbePlanner planner;
        const int64_t at = planner.next_send_us(bounds, 99'400'000);
        // For an offset c the box's second 101 s begins at 101 s - c: a query
        // aimed inside the bounds goes out between 99.3 s and 100.302 s.
        QVERIFY2(at >= 99'400'000 && at > 101'000'000 - bounds.hi_us() &&
                     at < 101'000'000 - bounds.lo_us(),
                 qPrintable(QString::number(at)));
    }

    void simulator_replaces_an_old_link_but_no_file() {
        const QString file = dir.filePath("precious");
        QFile precious(file);
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.write("keep");
        precious.close();
        BoxSimulator other;
        // The link's path may already be taken by a real file. start() must then refuse and leave
        // the file as it was, here with its four bytes.
        QVERIFY(!other.start(file.toStdString()));
        QCOMPARE(QFileInfo(file).size(), qint64(4));
        const QString stale = dir.filePath("stale-link");
        QVERIFY(QFile::link(file, stale));
        // A link left by an earlier run is replaced even though it points at something. The same
        // object is used again, so a refused start must not keep it from starting later.
        QVERIFY(other.start(stale.toStdString()));
        QVERIFY(open_device(stale, 9600, 100).is_valid());
    }

    void box_ignores_a_frame_with_a_wrong_check_value() {
        // An interval other than the 60 in the frame, so that a setting wrongly taken would show.
        box.set_parameters('1', 5);
        PortHandle handle = open_box();
        exchange_write(handle, "Z1609070804302006069Y");
        // The rejection is awaited first. Looking at the interval straight after the write could
        // find 5 merely because the frame had not been handled yet.
        QTRY_COMPARE(box.count(BoxSimulator::Frame::Rejected), 1);
        QCOMPARE(box.interval(), 5);
    }
};

// Sets up a QCoreApplication without a display. qWait and QTRY_COMPARE run its event loop.
QTEST_GUILESS_MAIN(ProtocolTest)
#include "test_protocol.moc"
