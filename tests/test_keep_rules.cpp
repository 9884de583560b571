// The rules by which keep sets a box or refuses, when the next set is due
// from a drift, and the set counters keep leaves for node_exporter; all
// without a box.
#include "check_textfile.h"
#include "clock/duration_text.h"
#include "timekeeping/keep_decision.h"
#include "timekeeping/next_set.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// A fixed instant in microseconds, so that no case depends on when the tests run. The metrics test
// uses the same instant in seconds, 1'800'000'000.
constexpr int64_t now = 1'800'000'000'000'000LL;
constexpr int64_t minute = 60'000'000;

// A check that gives every reason to set: synchronised, 900 ms ±3 ms off, last
// set two hours ago.
KeepFacts settable() {
    // Fields not named here keep the defaults of KeepFacts, and the rows count on them: the
    // expected texts show a limit of ±0.5 s and a least interval of 1 h.
    KeepFacts f;
    f.measured = true;
    f.parameters_read = true;
    f.pc_synchronised = true;
    f.offset_us = 900'000;
    f.uncertainty_us = 3'000;
    f.now_us = now;
    f.last_set_us = now - 120 * minute;
    return f;
}

// Gives the value of the first sample line that has this name and a label block, or NaN when there
// is none, so a caller can tell an absent metric from one that is 0. MultilineOption makes ^ and $
// match at each line. The name goes into the pattern unescaped, so it must hold no regular
// expression characters.
double metric(const QString &text, const QString &name) {
    const auto match =
        QRegularExpression("^" + name + "\\{[^}]*\\} (\\S+)$", QRegularExpression::MultilineOption)
            .match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}
} // namespace

class KeepRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Each change is a list of edits, parted by a comma and a blank, that decide_keep applies to
    // settable(). The reason is compared whole and is empty when the verdict is Set.
    void decide_keep_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("reason");
        const int set = KeepDecision::Set, within = KeepDecision::Within,
                  refused = KeepDecision::Refused;
        QTest::newRow("far off: set") << "" << set << "";
        QTest::newRow("behind: set") << "behind" << set << "";
        QTest::newRow("never set before: set") << "never set" << set << "";
        // The interval counts as passed once it is reached: 60 min ago against 60 min sets, while
        // the row with 59 min refuses.
        QTest::newRow("set exactly --min-interval ago: set") << "set 60 min ago" << set << "";
        // An unreadable history refuses only where an interval has to be judged from it; with an
        // interval of 0 the last set does not matter.
        QTest::newRow("--min-interval 0 needs no history")
            << "no history, no interval" << set << "";
        QTest::newRow("unsynchronised, allowed: set") << "unsynced, allowed" << set << "";
        QTest::newRow("within") << "near" << within << "box within ±0.5 s";
        // 497 ms and 3 ms of uncertainty make 500 ms at most, which still counts as within.
        QTest::newRow("reaching exactly the limit: within")
            << "at the limit" << within << "box within ±0.5 s";
        QTest::newRow("within --max-offset 1.25") << "limit 1.25" << within << "box within ±1.25 s";
        // 499 ms ±3 ms may be anything from 496 to 502 ms, so the box can be called neither within
        // nor beyond 500 ms.
        QTest::newRow("straddling the limit")
            << "straddling" << refused << "not set: uncertainty too wide to judge against ±0.5 s";
        // 503 ms less 3 ms is exactly 500 ms. A set needs the least possible offset to be beyond
        // the limit, not just at it.
        QTest::newRow("least exactly at the limit")
            << "least at the limit" << refused
            << "not set: uncertainty too wide to judge against ±0.5 s";
        QTest::newRow("unsynchronised")
            << "unsynced" << refused
            << "not set: the PC clock is not synchronised (--allow-unsynced sets the box from it "
               "as it is)";
        QTest::newRow("moved") << "moved" << refused
                               << "not set: the box's clock moved during the check";
        QTest::newRow("offset not confirmed")
            << "unconfirmed" << refused
            << "not set: the box's offset was not confirmed during the check";
        QTest::newRow("still") << "still" << refused
                               << "not set: the box's clock stood still during the check";
        QTest::newRow("broken reply")
            << "broken" << refused << "not set: a reply from the box was broken";
        QTest::newRow("no answer")
            << "silent" << refused << "not set: the box did not answer the check";
        QTest::newRow("stopped answering")
            << "stopped" << refused << "not set: the box stopped answering during the check";
        QTest::newRow("no parameters")
            << "no parameters" << refused << "not set: the box's mode and interval are not known";
        QTest::newRow("set 59 min ago")
            << "set 59 min ago" << refused
            << "not set: the box was set 59 min ago, less than --min-interval 1 h 0 min";
        QTest::newRow("history unreadable")
            << "no history" << refused
            << "not set: the history cannot be read, so the box's last setting is not known";
        QTest::newRow("port held")
            << "held" << refused << "not set: the port is held by another program";
        QTest::newRow("port did not open")
            << "not opened" << refused << "not set: the port did not open: permission denied";
        // Which reason comes first when several hold: the port, then the
        // replies, then the figures.
        QTest::newRow("held beats everything")
            << "held, unsynced" << refused << "not set: the port is held by another program";
        QTest::newRow("a broken reply beats a moved clock")
            << "broken, moved" << refused << "not set: a reply from the box was broken";
        // At 120 ms ±3 ms there is nothing to set, so whether the PC clock could be the source is
        // not reported.
        QTest::newRow("within beats unsynchronised")
            << "near, unsynced" << within << "box within ±0.5 s";
        QTest::newRow("unsynchronised beats too soon")
            << "unsynced, set 59 min ago" << refused
            << "not set: the PC clock is not synchronised (--allow-unsynced sets the box from it "
               "as it is)";
    }
    void decide_keep() {
        QFETCH(QString, change);
        KeepFacts f = settable();
        // Skipping empty parts lets the row with no change through with the facts as they are; an
        // empty part would otherwise run into the QFAIL for unknown changes.
        const QStringList changes = change.split(", ", Qt::SkipEmptyParts);
        for (const QString &c : changes) {
            if (c == "behind")
                f.offset_us = -900'000;
            else if (c == "never set")
                f.last_set_us.reset();
            else if (c == "set 60 min ago")
                f.last_set_us = now - 60 * minute;
            else if (c == "set 59 min ago")
                f.last_set_us = now - 59 * minute;
            else if (c == "no history")
                f.history_known = false;
            else if (c == "no interval")
                f.min_interval_us = 0;
            else if (c == "unsynced")
                f.pc_synchronised = false;
            else if (c == "allowed")
                f.allow_unsynced = true;
            else if (c == "near")
                f.offset_us = 120'000;
            else if (c == "at the limit")
                f.offset_us = 497'000;
            else if (c == "limit 1.25")
                f.max_offset_us = 1'250'000;
            else if (c == "straddling")
                f.offset_us = 499'000;
            else if (c == "least at the limit")
                f.offset_us = 503'000;
            else if (c == "moved")
                f.moved = true;
            else if (c == "unconfirmed")
                f.unconfirmed = true;
            else if (c == "still")
                f.still = true;
            else if (c == "broken")
                f.broken_reply = true;
            else if (c == "stopped")
                f.stopped_answering = true;
            else if (c == "silent")
                f.measured = false;
            else if (c == "no parameters")
                f.parameters_read = false;
            else if (c == "held") {
                // A held port is also one that did not open and gave no measurement, so all three
                // facts change together. The expected reason shows that the holder is named before
                // the other two.
                f.port_held = true;
                f.port_opened = f.measured = false;
            } else if (c == "not opened") {
                f.port_opened = f.measured = false;
                f.open_failure = "permission denied";
            } else
                QFAIL(qPrintable("unknown change " + c));
        }
        // The leading colons are needed: this slot has the same name and would hide the function
        // under test.
        const KeepDecision decision = ::decide_keep(f);
        QTEST(int(decision.verdict), "verdict");
        QTEST(decision.reason, "reason");
        // set() has to agree with the verdict in every row, whichever of the two a caller asks.
        QCOMPARE(decision.set(), decision.verdict == KeepDecision::Set);
    }

    void next_set_due_data() {
        QTest::addColumn<double>("offset_ms");
        QTest::addColumn<double>("drift_ppm");
        QTest::addColumn<double>("uncertainty_ppm");
        QTest::addColumn<double>("due_in_s"); // -1: none
        QTest::addColumn<QString>("missing");
        // 400 ms to go at 400 µs a second.
        QTest::newRow("gaining") << 100.0 << 400.0 << 10.0 << 1000.0 << "";
        // Losing: towards -0.5 s, 600 ms to go.
        QTest::newRow("losing") << 100.0 << -400.0 << 10.0 << 1500.0 << "";
        // The limit that counts is the one the drift moves towards: from -300 ms up to +500 ms is
        // 800'000 µs, at 1 µs a second 800'000 s.
        QTest::newRow("gaining from behind") << -300.0 << 1.0 << 0.1 << 800'000.0 << "";
        QTest::newRow("already beyond") << 700.0 << 400.0 << 10.0 << 0.0 << "";
        // Exactly at the limit is due now, even though this drift would carry the box back towards
        // zero.
        QTest::newRow("already beyond, behind") << -500.0 << 1.0 << 0.1 << 0.0 << "";
        // A drift of 0.05 ppm with an uncertainty of 0.1 ppm may have either sign, so no direction
        // and no date can be given.
        QTest::newRow("drift may be zero")
            << 100.0 << 0.05 << 0.1 << -1.0 << "drift too small to tell";
        QTest::newRow("no drift at all")
            << 100.0 << 0.0 << 0.0 << -1.0 << "drift too small to tell";
        // Here the drift is well above its uncertainty, but 500'000 µs at 0.0001 µs a second takes
        // 5'000'000'000 s, about 158 years.
        QTest::newRow("more than a century")
            << 0.0 << 1e-4 << 1e-6 << -1.0 << "drift too small to tell";
    }
    void next_set_due() {
        QFETCH(double, offset_ms);
        QFETCH(double, drift_ppm);
        QFETCH(double, uncertainty_ppm);
        QFETCH(double, due_in_s);
        // The offset goes in as microseconds, so the rows' milliseconds are multiplied by 1000;
        // the limit is 0.5 s throughout.
        const NextSet next =
            ::next_set_due(offset_ms * 1000, now, drift_ppm, uncertainty_ppm, 500'000);
        QTEST(next.missing, "missing");
        QCOMPARE(next.due_us.has_value(), due_in_s >= 0);
        if (next.due_us)
            QCOMPARE(double(*next.due_us - now) / 1e6, due_in_s);
    }

    void next_set_from_a_line() {
        // The empty optional is spelled out with its type to choose the overload that takes a
        // drift line.
        QCOMPARE(::next_set_due(std::optional<DriftLine>{}, now, 500'000).missing,
                 QString("drift not known yet"));
        DriftLine line;
        line.samples = 3;
        line.reference_us = now - 10 * minute;
        // The line is 10 min old: 100'000 - 240'000 gives -140'000 µs at its reference. The
        // function has to carry it forward to now before it divides the remaining 400'000 µs by
        // 400; starting from the old offset would give 1600 s instead of 1000 s.
        line.offset_at_reference_us = 100'000 - 400.0 * 600; // +100 ms now at +400 ppm
        line.drift_ppm = 400;
        line.drift_uncertainty_ppm = 5;
        const NextSet next = ::next_set_due(line, now, 500'000);
        QVERIFY(next.due_us);
        QCOMPARE(*next.due_us - now, int64_t(1000) * 1'000'000);
    }

    void texts_data() {
        QTest::addColumn<qint64>("in_us");
        QTest::addColumn<QString>("text");
        // Two units at most are shown and the rest is cut off, not rounded: the 59 min are dropped
        // and 4 h stays 4 h.
        QTest::newRow("days") << qint64(3 * 86400 + 4 * 3600 + 59 * 60) * 1'000'000
                              << "next set due in about 3 d 4 h";
        QTest::newRow("hours") << qint64(2 * 3600 + 5 * 60) * 1'000'000
                               << "next set due in about 2 h 5 min";
        QTest::newRow("minutes") << qint64(16 * 60 + 40) * 1'000'000
                                 << "next set due in about 16 min";
        // Anything under one minute reads as now, as does a time already past.
        QTest::newRow("under a minute") << qint64(59) * 1'000'000 << "next set due now";
        QTest::newRow("past") << qint64(-5) * 1'000'000 << "next set due now";
    }
    void texts() {
        QFETCH(qint64, in_us);
        QTEST(next_set_text(now + in_us, now), "text");
    }

    // The count of sets goes on from the file before, one more for a set; the
    // last set and the next one are the history's and the drift's.
    void set_metrics_carry_on() {
        CheckMetrics m;
        m.port = "COM5";
        m.device = "/dev/ttyUSB0";
        // With no text from before, the counter starts at 0, but the two times are left out: a 0
        // there would be read as a moment in 1970.
        const QString none = metrics_text(m, QString());
        QCOMPARE(metric(none, "sorvane_sets_total"), 0.0);
        QVERIFY(std::isnan(metric(none, "sorvane_last_set_timestamp_seconds")));
        QVERIFY(std::isnan(metric(none, "sorvane_next_set_timestamp_seconds")));
        QVERIFY(none.contains("# TYPE sorvane_sets_total counter\n"));
        m.set_now = true;
        m.last_set_s = 1'800'000'000.5;
        m.next_set_s = 1'800'090'000.0;
        const QString first = metrics_text(m, none);
        QCOMPARE(metric(first, "sorvane_sets_total"), 1.0);
        QCOMPARE(metric(first, "sorvane_last_set_timestamp_seconds"), 1'800'000'000.5);
        QCOMPARE(metric(first, "sorvane_next_set_timestamp_seconds"), 1'800'090'000.0);
        // The same facts with set_now still true count as another set, on top of the 1 read back
        // from the text of the first.
        const QString second = metrics_text(m, first);
        QCOMPARE(metric(second, "sorvane_sets_total"), 2.0);
        // A check that sets nothing, without a history, keeps both.
        CheckMetrics plain;
        plain.port = "COM5";
        plain.device = "/dev/ttyUSB0";
        const QString third = metrics_text(plain, second);
        QCOMPARE(metric(third, "sorvane_sets_total"), 2.0);
        QCOMPARE(metric(third, "sorvane_last_set_timestamp_seconds"), 1'800'000'000.5);
        // The time of the last set is carried over from the old text, but the next one is not:
        // without a new value it disappears.
        QVERIFY(std::isnan(metric(third, "sorvane_next_set_timestamp_seconds")));
    }

    void durations_data() {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-1) << "0 s";
        QTest::newRow("seconds") << qint64(40'000'000) << "40 s";
        QTest::newRow("one hour") << qint64(3'600'000'000) << "1 h 0 min";
        // 86'399 s is 23 h 59 min 59 s; cutting off the seconds keeps it from turning into a day
        // too early.
        QTest::newRow("a day less a second") << qint64(86'399'000'000) << "23 h 59 min";
        QTest::newRow("a day") << qint64(86'400'000'000) << "1 d 0 h";
    }
    void durations() {
        QFETCH(qint64, us);
        QTEST(duration_text(us), "text");
    }

    // A set that read back right was not taken only when the box is as far
    // off after it as before, and still beyond the limit.
    void a_set_not_taken_data() {
        QTest::addColumn<double>("before_ms");
        QTest::addColumn<double>("after_ms");
        QTest::addColumn<double>("after_uncertainty_ms");
        QTest::addColumn<double>("limit_s");
        QTest::addColumn<bool>("not_taken");
        QTest::newRow("taken") << 900.0 << 1.0 << 2.0 << 0.5 << false;
        QTest::newRow("ignored") << 700.0 << 699.0 << 4.0 << 0.5 << true;
        QTest::newRow("ignored, behind") << -700.0 << -702.0 << 3.0 << 0.5 << true;
        // 400 ppm over 6 s is 2.4 ms, less than the 3 ms uncertainty, so this much movement does
        // not pass for a set that worked.
        QTest::newRow("ignored while drifting 400 ppm for 6 s")
            << 700.0 << 702.4 << 3.0 << 0.5 << true;
        // 8 ms is far beyond a limit of 0.5 ms, but the box moved by 292 ms, so it did take the
        // set.
        QTest::newRow("taken, beyond a tight limit") << 300.0 << 8.0 << 2.0 << 0.0005 << false;
        // It moved by only 3 ms, yet 499 ms is inside the limit of 500 ms, and that alone rules
        // out the verdict.
        QTest::newRow("unmoved but within the limit now") << 502.0 << 499.0 << 4.0 << 0.5 << false;
        QTest::newRow("moved half way: taken, if badly") << 900.0 << 450.0 << 3.0 << 0.2 << false;
    }
    void a_set_not_taken() {
        QFETCH(double, before_ms);
        QFETCH(double, after_ms);
        QFETCH(double, after_uncertainty_ms);
        QFETCH(double, limit_s);
        // The sample before is fixed at ±3 ms and the one after follows 6 s later, the span the
        // drifting row is worked out for. Rounding keeps a product such as 702.4 times 1000 from
        // losing a microsecond to truncation.
        const OffsetSample before{now, std::llround(before_ms * 1000), 3000};
        const OffsetSample after{now + 6'000'000, std::llround(after_ms * 1000),
                                 std::llround(after_uncertainty_ms * 1000)};
        QTEST(set_not_taken(before, after, std::llround(limit_s * 1e6)), "not_taken");
    }
};

// Nothing here needs a window, so the tests run on a core application without a display.
QTEST_GUILESS_MAIN(KeepRulesTest)
#include "test_keep_rules.moc"
