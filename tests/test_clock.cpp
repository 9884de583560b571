// Clock texts, true UTC in zones with and without daylight saving, the
// interval text, and the timer's alignment on the second.
#include "clock/clock_text.h"
#include "clock/interval_text.h"
#include "clock/pc_clock_state.h"
#include "support/test_time.h"

#include <QTest>
#include <cerrno>
#include <sys/timex.h>

// Most tests here are pairs: a _data function fills a table, and the function of the same name
// runs once per row, fetching its inputs with QFETCH and comparing with the expected column
// through QTEST. Apart from the last test, which asks the running kernel, the inputs are fixed
// values, so the results do not depend on the time of the run or on the machine's clock.
class ClockTest : public QObject {
    Q_OBJECT
private slots:
    // Two times are enough to tell a style: 9:04:05 shows whether the hour is padded and which
    // separator is used, and 18:04:05 shows that the hour runs to 24 even where the locale has a
    // 12-hour pattern.
    void time_style_of_locales_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("nine");
        QTest::addColumn<QString>("eighteen");
        QTest::newRow("en_US (12-hour pattern)") << "en_US"
                                                 << "9:04:05"
                                                 << "18:04:05";
        QTest::newRow("en_GB") << "en_GB"
                               << "09:04:05"
                               << "18:04:05";
        QTest::newRow("de_DE") << "de_DE"
                               << "09:04:05"
                               << "18:04:05";
        // The separator comes from the locale too; here it is a dot.
        QTest::newRow("fi_FI") << "fi_FI"
                               << "9.04.05"
                               << "18.04.05";
        QTest::newRow("ja_JP") << "ja_JP"
                               << "9:04:05"
                               << "18:04:05";
        QTest::newRow("zh_CN") << "zh_CN"
                               << "09:04:05"
                               << "18:04:05";
        // In this locale the AM/PM marker stands before the hour, so the hour is not the first
        // thing in the pattern. No marker may be left in the text.
        QTest::newRow("ko_KR (AP first)") << "ko_KR"
                                          << "9:04:05"
                                          << "18:04:05";
    }
    void time_style_of_locales() {
        QFETCH(QString, locale);
        // The style is derived once from the locale and then used for both times, so it must not
        // depend on the time shown.
        const TimeStyle style = time_style(QLocale(locale));
        QTEST(long_time_text(QTime(9, 4, 5), style), "nine");
        QTEST(long_time_text(QTime(18, 4, 5), style), "eighteen");
    }

    // The same three times are listed for both values of the flag with the same expected texts:
    // padding from the locale must have no effect on the UTC field.
    void utc_field_hour_always_two_digits_data() {
        QTest::addColumn<bool>("zero");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        for (bool zero : {false, true}) {
            const char *tag = zero ? "zero-padded locale" : "unpadded locale";
            // addRow() formats its tag like printf, which gives the six rows distinct names built
            // from the loop's tag.
            QTest::addRow("%s 00", tag) << zero << QTime(0, 0, 7) << "00:00:07";
            QTest::addRow("%s 09", tag) << zero << QTime(9, 59, 59) << "09:59:59";
            QTest::addRow("%s 18", tag) << zero << QTime(18, 30, 0) << "18:30:00";
        }
    }
    void utc_field_hour_always_two_digits() {
        QFETCH(bool, zero);
        QFETCH(QTime, time);
        // The style is built directly, without a locale, so that only the padding differs between
        // the two groups of rows.
        QTEST(utc_time_field_text(time, TimeStyle{u':', zero}), "text");
    }

    // The UTC shown is the PC clock's: local time minus the offset in force.
    void true_utc_in_every_zone_and_season_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("instant");
        QTest::addColumn<QString>("local_time");
        // Both instants are 12:00:05 UTC and differ only in the season, so a change in the local
        // time between two rows of one zone comes from daylight saving alone.
        const qint64 january = utc_msecs(2026, 1, 15, 12, 0, 5);
        const qint64 july = utc_msecs(2026, 7, 15, 12, 0, 5);
        QTest::newRow("Berlin winter") << QByteArray("Europe/Berlin") << january << "13:00:05";
        QTest::newRow("Berlin summer") << QByteArray("Europe/Berlin") << july << "14:00:05";
        QTest::newRow("New York winter") << QByteArray("America/New_York") << january << "07:00:05";
        QTest::newRow("New York summer") << QByteArray("America/New_York") << july << "08:00:05";
        // Offsets that are not whole hours: 5:30 here, 5:45 for Kathmandu, and 3:30 or 2:30 behind
        // UTC for St Johns. An offset cut to hours would give wrong minutes.
        QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << july << "17:30:05";
        QTest::newRow("Kathmandu") << QByteArray("Asia/Kathmandu") << january << "17:45:05";
        QTest::newRow("St Johns winter") << QByteArray("America/St_Johns") << january << "08:30:05";
        QTest::newRow("St Johns summer") << QByteArray("America/St_Johns") << july << "09:30:05";
        QTest::newRow("UTC") << QByteArray("UTC") << july << "12:00:05";
    }
    void true_utc_in_every_zone_and_season() {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, instant);
        // The zone has to be in force before tick_texts() works out the local time, and stay so
        // until it returns.
        ZoneGuard guard(zone);
        const TickTexts texts = tick_texts(instant, QLocale("en_GB"));
        // The same text is expected in each row, since the zone must not affect the UTC shown.
        QCOMPARE(texts.utc_time, QString("12:00:05"));
        QCOMPARE(texts.utc.toMSecsSinceEpoch(), instant);
        QTEST(texts.local_time, "local_time");
    }

    void utc_date_differs_from_the_local_date_across_midnight() {
        ZoneGuard guard("Asia/Shanghai");
        // Local 07:00 on 21 December is 23:00 UTC on the 20th.
        const TickTexts texts = tick_texts(utc_msecs(2026, 12, 20, 23, 0, 0), QLocale("en_GB"));
        // Each date must come from its own side of the instant. Pairing the UTC time with the
        // local date would be a whole day off here.
        QCOMPARE(texts.utc.date(), QDate(2026, 12, 20));
        QCOMPARE(texts.local_date, QString("21/12/2026"));
        QCOMPARE(texts.local_time, QString("07:00:00"));
        QCOMPARE(texts.utc_time, QString("23:00:00"));
    }

    // The wait runs to the next whole second plus tick_margin_ms, so the timer fires just after
    // the second has changed and not just before it.
    void next_second_data() {
        QTest::addColumn<qint64>("instant");
        QTest::addColumn<int>("wait");
        // On the second itself the wait is a full second, not zero, otherwise the timer would fire
        // again for the second already shown.
        QTest::newRow("on the second")
            << utc_msecs(2026, 1, 1, 0, 0, 0, 0) << 1000 + tick_margin_ms;
        QTest::newRow("just after") << utc_msecs(2026, 1, 1, 0, 0, 0, 3) << 997 + tick_margin_ms;
        QTest::newRow("just before") << utc_msecs(2026, 1, 1, 0, 0, 0, 999) << 1 + tick_margin_ms;
        // In C++ the remainder of a negative number is negative: -250 % 1000 is -250, and
        // subtracting that from 1000 would give 1250. The right wait is 250, which leads from -250
        // to 0.
        QTest::newRow("before 1970") << qint64(-250) << 250 + tick_margin_ms;
    }
    void next_second() {
        QFETCH(qint64, instant);
        QFETCH(int, wait);
        QCOMPARE(msecs_to_next_second(instant), wait);
        // The rule behind the table: whatever the start, the timer lands tick_margin_ms past a
        // whole second. For 3 ms that is 3 + 997 = 1000, plus the margin.
        QCOMPARE((instant + msecs_to_next_second(instant)) % 1000, qint64(tick_margin_ms));
    }

    // The texts are compared exactly, including the two spaces before the ampersand and the plural
    // after 1. 90 minutes split into 1 hour and 30 minutes, and 1440 stay 24 hours instead of
    // becoming a day.
    void interval_texts_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "0 Hours  & 1 Minutes";
        QTest::newRow("59") << 59 << "0 Hours  & 59 Minutes";
        QTest::newRow("60") << 60 << "1 Hours  & 0 Minutes";
        QTest::newRow("90") << 90 << "1 Hours  & 30 Minutes";
        QTest::newRow("1440") << 1440 << "24 Hours  & 0 Minutes";
    }
    void interval_texts() {
        QFETCH(int, minutes);
        QTEST(interval_text(minutes), "text");
    }

    // The clock counts as synchronised only if the state could be read, the flag is clear and the
    // maximum error is below 16 s. Either the flag or the error is enough to deny it.
    void pc_clock_state_from_the_kernel_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("unsync");
        QTest::addColumn<qint64>("max_error_us");
        QTest::addColumn<QString>("text");
        QTest::newRow("synchronised")
            << true << false << qint64(12'000) << "PC clock synchronised, maximum error 12 ms";
        QTest::newRow("flag set") << true << true << qint64(12'000)
                                  << "PC clock not synchronised to a time server (maximum error "
                                     "12 ms)";
        QTest::newRow("flag clear, error 16 s") << true << false << qint64(16'000'000)
                                                << "PC clock not synchronised to a time server "
                                                   "(maximum error 16 s)";
        // One microsecond below the limit still counts as synchronised, although the rounded text
        // says 16 s in both cases. The decision is made on the microseconds, not on the text.
        QTest::newRow("just below 16 s")
            << true << false << qint64(15'999'999) << "PC clock synchronised, maximum error 16 s";
        QTest::newRow("not readable")
            << false << false << qint64(0) << "PC clock state unknown (no such call)";
    }
    void pc_clock_state_from_the_kernel() {
        QFETCH(bool, readable);
        QFETCH(bool, unsync);
        QFETCH(qint64, max_error_us);
        KernelClockReading reading;
        reading.readable = readable;
        // Set for all rows, but it appears in the description only when the reading is not
        // readable.
        reading.reason = "no such call";
        reading.unsync_flag = unsync;
        reading.max_error_us = max_error_us;
        const PcClockState state = pc_clock_state(reading);
        QCOMPARE(state.known(), readable);
        QCOMPARE(state.synchronised(), readable && !unsync && max_error_us < 16'000'000);
        QTEST(state.description(), "text");
    }

    // The kernel's own answers, as ntp_adjtime() returns them.
    void kernel_answers_are_decoded_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<qint64>("maxerror");
        QTest::addColumn<qint64>("esterror");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("max_error_us");
        // STA_NANO changes the unit of some fields of the kernel's answer, but maxerror and
        // esterror stay in microseconds: 12,000 is 12 ms with the flag set.
        QTest::newRow("chrony with rtcsync")
            << TIME_OK << qint64(STA_PLL | STA_NANO) << qint64(12'000) << qint64(3'000)
            << "PC clock synchronised, maximum error 12 ms" << qint64(12'000);
        QTest::newRow("no daemon, as on build machines")
            << TIME_ERROR << qint64(STA_UNSYNC) << qint64(16'000'000) << qint64(16'000'000)
            << "PC clock not synchronised to a time server (maximum error 16 s)"
            << qint64(16'000'000);
        // The flag outweighs an error as small as 500 us. The text rounds that half millisecond up
        // to 1 ms, while the state keeps the 500.
        QTest::newRow("flag set, small error")
            << TIME_ERROR << qint64(STA_UNSYNC | STA_PLL) << qint64(500) << qint64(100)
            << "PC clock not synchronised to a time server "
               "(maximum error 1 ms)"
            << qint64(500);
        // The call returns a clock state other than TIME_OK here, and that is no failure: only -1
        // means the call was refused.
        QTest::newRow("leap second announced")
            << TIME_INS << qint64(STA_PLL | STA_INS) << qint64(40'000) << qint64(7'000)
            << "PC clock synchronised, maximum error 40 ms" << qint64(40'000);
        QTest::newRow("call refused") << -1 << qint64(0) << qint64(0) << qint64(0)
                                      << "PC clock state unknown (ntp_adjtime: "
                                         "Operation not permitted)"
                                      << qint64(0);
    }
    // The table's values go through both stages, decode_kernel_clock() and then pc_clock_state(),
    // so the final text and the numbers show that nothing is lost or rescaled on the way.
    void kernel_answers_are_decoded() {
        QFETCH(int, result);
        QFETCH(qint64, maxerror);
        QFETCH(qint64, esterror);
        KernelTimex tx;
        tx.result = result;
        // The error number has a meaning only when the call returned -1; its system text ends up
        // in the description.
        tx.error_number = result == -1 ? EPERM : 0;
        QFETCH(qint64, status);
        tx.status = status;
        tx.maxerror = maxerror;
        tx.esterror = esterror;
        const PcClockState state = pc_clock_state(decode_kernel_clock(tx));
        QTEST(state.description(), "text");
        QFETCH(qint64, max_error_us);
        QCOMPARE(qint64(state.max_error_us), max_error_us);
        // A refused call gives no estimate, so the estimated error is compared only for real
        // answers.
        if (result != -1)
            QCOMPARE(qint64(state.est_error_us), esterror);
    }

    // Milliseconds are rounded to whole numbers, with halves going up, and the unit is chosen
    // after rounding: 999,400 us is 999 ms, but 999,500 us would round to 1000 ms and is therefore
    // told as 1 s. Seconds show a decimal only when it is needed.
    void error_bounds_read_as_people_say_them_data() {
        QTest::addColumn<qint64>("error_us");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 ms";
        QTest::newRow("12.4 ms") << qint64(12'400) << "12 ms";
        QTest::newRow("12.5 ms rounds up") << qint64(12'500) << "13 ms";
        QTest::newRow("999.4 ms") << qint64(999'400) << "999 ms";
        QTest::newRow("999.5 ms is a second") << qint64(999'500) << "1 s";
        QTest::newRow("exactly 1 s") << qint64(1'000'000) << "1 s";
        QTest::newRow("1.5 s") << qint64(1'500'000) << "1.5 s";
        QTest::newRow("16 s") << qint64(16'000'000) << "16 s";
    }
    void error_bounds_read_as_people_say_them() {
        QFETCH(qint64, error_us);
        QTEST(error_text(error_us), "text");
    }

    // The one test that asks the real kernel. Whether the clock is synchronised differs from
    // machine to machine, so it requires only that the call works and the error bound is not
    // negative.
    void this_machines_clock_state_can_be_read() {
        const KernelClockReading reading = read_kernel_clock();
        QVERIFY2(reading.readable, qPrintable(reading.reason));
        QVERIFY(reading.max_error_us >= 0);
    }
};

QTEST_GUILESS_MAIN(ClockTest)
#include "test_clock.moc"
