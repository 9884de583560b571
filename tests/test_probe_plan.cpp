// Where the probes at each change of the box's second go: the least widest
// part of the window under the rate rule and the exchange time, and a
// search over several changes that keeps to four queries a second.
#include "protocol/probe_spread.h"

#include <QTest>
#include <algorithm>
#include <climits>

namespace {
constexpr int64_t free_slot = INT64_MIN / 2;

// The widest part a placement leaves of [a, b), or -1 when it breaks a rule.
int64_t widest_part(int64_t a, int64_t b, const std::vector<int64_t> &earliest, int64_t exchange_us,
                    const std::vector<int64_t> &at) {
    int64_t prev = a, widest = 0;
    for (size_t j = 0; j < at.size(); ++j) {
        if (at[j] <= prev || at[j] >= b || at[j] < earliest[j] ||
            (j > 0 && at[j] - prev < exchange_us))
            return -1;
        widest = std::max(widest, at[j] - prev);
        prev = at[j];
    }
    return std::max(widest, b - prev);
}
} // namespace

class ProbePlanTest : public QObject {
    Q_OBJECT

private slots:
    void spread_data() {
        QTest::addColumn<int64_t>("width_us");
        QTest::addColumn<std::vector<int64_t>>("earliest"); // rate slots, from the window's start
        QTest::addColumn<int64_t>("exchange_us");
        QTest::addColumn<int64_t>("part_us");
        const std::vector<int64_t> free4(4, free_slot);
        QTest::newRow("four probes: fifths")
            << int64_t(1'000'000) << free4 << int64_t(1'000) << int64_t(200'000);
        QTest::newRow("the fourth held back past the window: quarters")
            << int64_t(1'000'000)
            << std::vector<int64_t>{free_slot, free_slot, free_slot, 1'010'000} << int64_t(1'000)
            << int64_t(250'000);
        QTest::newRow("the first held back: the rest split what is left")
            << int64_t(100'000) << std::vector<int64_t>{40'000, free_slot} << int64_t(1'000)
            << int64_t(40'000);
        // A wire's exchange takes 22 ms: two probes one exchange apart in 40 ms
        // leave more than one probe in the middle does.
        QTest::newRow("a wire's window of two exchanges: halves")
            << int64_t(40'000) << free4 << int64_t(22'000) << int64_t(20'000);
        QTest::newRow("a wire's window of four exchanges")
            << int64_t(100'000) << free4 << int64_t(22'000) << int64_t(22'000);
        QTest::newRow("no slot in the window: no probe")
            << int64_t(10'000) << std::vector<int64_t>{20'000} << int64_t(1'000) << int64_t(10'000);
    }
    void spread() {
        QFETCH(int64_t, width_us);
        QFETCH(std::vector<int64_t>, earliest);
        QFETCH(int64_t, exchange_us);
        const int64_t a = 5'000'000'000, b = a + width_us;
        for (int64_t &slot : earliest)
            slot = slot == free_slot ? slot : a + slot;
        const ProbeSpread s = spread_probes(a, b, earliest, exchange_us);
        QTEST(s.part_us, "part_us");
        QCOMPARE(widest_part(a, b, earliest, exchange_us, s.at), s.part_us);
        if (s.part_us == width_us)
            QVERIFY(s.at.empty());
    }

    void slots_keep_to_the_rule() {
        const RateRule rule{4, 1'002'000};
        QCOMPARE(rate_slots({}, rule, 2), (std::vector<int64_t>{free_slot, free_slot}));
        const std::vector<int64_t> sent{100, 200, 300};
        QCOMPARE(rate_slots(sent, rule, 3),
                 (std::vector<int64_t>{free_slot, 1'002'100, 1'002'200}));
        const std::vector<int64_t> five{100, 200, 300, 400, 500};
        QCOMPARE(rate_slots(five, rule, 4),
                 (std::vector<int64_t>{1'002'200, 1'002'300, 1'002'400, 1'002'500}));
    }

    // A search from a one-second window, one change of the box's second after
    // another, the box answering at once: every change's sweep stops at the
    // first probe past the change. After the first change and three more the
    // window is down to what three probes a change allow (a quarter each),
    // and no five queries ever fall within the rule's span.
    void a_search_keeps_to_the_rule_and_quarters_each_change_data() {
        QTest::addColumn<int64_t>("change_us"); // the box's change, into the first second
        for (int64_t at : {3'000, 180'000, 251'000, 499'000, 620'000, 749'000, 999'000})
            QTest::addRow("change %lld ms in", static_cast<long long>(at / 1000)) << at;
    }
    void a_search_keeps_to_the_rule_and_quarters_each_change() {
        QFETCH(int64_t, change_us);
        SweepRules rules;
        rules.rate = RateRule{4, 1'002'000};
        rules.exchange_us = 1'300;
        rules.reply_us = 300;
        rules.target_us = 3'800;
        rules.confirm_lead_us = 3'500;
        const int64_t start = 10'000'000;
        std::vector<int64_t> sent{start + 300}; // the query that opened the window
        int64_t a = start, b = start + 1'000'000;
        for (int change = 0; change < 4; ++change) {
            const int64_t truth = start + change * 1'000'000 + change_us;
            for (;;) {
                const ProbeSpread s =
                    plan_sweep(a, b, sent.back() + rules.exchange_us, sent, rules);
                if (s.at.empty())
                    break;
                const int64_t p = s.at.front();
                QVERIFY(p > a && p < b);
                sent.push_back(p + rules.reply_us);
                if (p >= truth) {
                    b = p;
                    break;
                }
                a = p;
            }
            a += 1'000'000;
            b += 1'000'000;
        }
        QVERIFY2(b - a <= 1'000'000 / 256 + 1,
                 qPrintable(QString("window %1 us after four changes").arg(b - a)));
        for (size_t i = 4; i < sent.size(); ++i)
            QVERIFY2(sent[i] - rules.reply_us - sent[i - 4] >= rules.rate.span_us,
                     qPrintable(QString("queries %1 to %2").arg(i - 3).arg(i + 1)));
    }
};

QTEST_GUILESS_MAIN(ProbePlanTest)
#include "test_probe_plan.moc"
