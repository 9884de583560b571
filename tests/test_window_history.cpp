// The window's Check and History: the offset measured while the window keeps
// answering, every exchange in the history, and the picture of a box's clock.
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "history_window.h"
#include "support/stall_probe.h"
#include "support/window_fixture.h"

#include <QChart>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {
constexpr int64_t minute_us = 60'000'000;
using Kind = BoxSimulator::Frame::Kind;

QString first_line(const TForm1 &form) {
    return form.StatusLine->accessibleDescription().section('\n', 0, 0);
}

std::vector<HistoryRow> rows_in(const QString &path) {
    HistoryStore store(path);
    return store.rows();
}
} // namespace

class WindowHistoryTest : public QObject {
    Q_OBJECT

    struct Setup {
        WindowFixture fx;
        BoxSimulator *box = nullptr;
        std::unique_ptr<TForm1> form;
        explicit Setup(int64_t offset_us = 0) {
            box = &fx.add_box("COM1");
            box->set_clock_offset_us(offset_us);
            fx.write_settings("COM1");
        }
        void open() { form = fx.make_window(); }
    };

private slots:
    // The figure in the status line holds the box's true offset within the
    // uncertainty it states; the window never stops answering meanwhile, Read
    // and Scan wait, and a Read pressed during it runs after.
    void check_measures_the_offset_while_the_window_answers() {
        Setup s(137'000);
        s.open();
        QSignalSpy finished(s.form.get(), &TForm1::check_finished);
        QSignalSpy recorded(s.form.get(), &TForm1::check_recorded);
        QSignalSpy read(s.form.get(), &TForm1::read_finished);
        StallProbe stall;
        s.form->BitBtnCheck->click();
        QVERIFY(!s.form->BitBtn4->isEnabled() && !s.form->BitBtn6->isEnabled());
        QVERIFY(!s.form->BitBtnCheck->isEnabled());
        QTest::qWait(300);
        s.form->BitBtn4Click(); // as a Repeat tick or a click would
        QCOMPARE(read.size(), 0);
        QVERIFY(finished.wait(12000));
        stall.stop();
        // A window that blocked on the box would stand still for seconds.
        QVERIFY2(stall.longest_ms() < 250, qPrintable(QString::number(stall.longest_ms())));
        QVERIFY(recorded.wait(5000) || !recorded.isEmpty());
        const QString status = first_line(*s.form);
        const QRegularExpressionMatch m =
            QRegularExpression(
                "^Box clock ([+-]\\d+) ms ±(\\d+) ms from UTC \\(PC clock ±12 ms\\), "
                "drift not enough checks yet \\(1 of 3 checks, 0 of 10 min\\)$")
                .match(status);
        QVERIFY2(m.hasMatch(), qPrintable(status));
        QVERIFY2(std::abs(m.captured(1).toInt() - 137) <= m.captured(2).toInt() + 1,
                 qPrintable(status));
        QVERIFY(read.wait(5000) || !read.isEmpty()); // the Read pressed during it, after it
        s.form->recorder()->flush();
        const std::vector<HistoryRow> rows = rows_in(s.fx.history_path);
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].kind, QString("check"));
        QCOMPARE(rows[0].program, QString("sorvane-setup"));
        QCOMPARE(rows[0].port, QString("COM1"));
        QVERIFY(std::llabs(*rows[0].offset_us - 137'000) <= *rows[0].uncertainty_us);
        QCOMPARE(rows[0].box_mode, QString("gps"));
        QCOMPARE(rows[1].kind, QString("read"));
    }

    // A box whose clock stands still, or that stops answering part-way, is
    // said so, and its row carries no offset for the drift line.
    void a_check_tells_a_still_clock_and_a_dying_box_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("still") << "still"
                               << "the box's clock stands still";
        QTest::newRow("dying") << "dying"
                               << "stopped answering during the check (5 of ";
    }
    void a_check_tells_a_still_clock_and_a_dying_box() {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        Setup s;
        if (kind == "still")
            s.box->set_clock_still(true);
        else
            s.box->set_silent_after(6);
        s.open();
        QSignalSpy finished(s.form.get(), &TForm1::check_finished);
        s.form->BitBtnCheck->click();
        QVERIFY(finished.wait(15000));
        const QString status = first_line(*s.form);
        QVERIFY2(status.startsWith("Check of COM1 at ") && status.contains(says),
                 qPrintable(status));
        s.form->recorder()->flush();
        const std::vector<HistoryRow> rows = rows_in(s.fx.history_path);
        QCOMPARE(rows.size(), size_t(1));
        QVERIFY(!rows[0].offset_us);
        QVERIFY2(rows[0].reason.contains(says), qPrintable(rows[0].reason));
    }

    // A long status keeps every line in sight: each is cut to the label's
    // width, and the whole text stays for the tooltip and screen readers.
    void every_status_line_stays_in_sight() {
        Setup s;
        s.fx.clock_state.sync = PcClockState::Sync::NotSynchronised;
        s.fx.clock_state.max_error_us = 16'000'000;
        s.open();
        QSignalSpy recorded(s.form.get(), &TForm1::check_recorded);
        s.form->BitBtnCheck->click();
        QVERIFY(recorded.wait(15000));
        QStringList first_lines;
        for (const bool help_shown : {false, true}) {
            if (help_shown)
                s.form->BitBtn1Click();
            const QString whole = s.form->StatusLine->accessibleDescription();
            QVERIFY2(whole.contains("drift not enough checks yet (1 of 3 checks, 0 of 10 min)"),
                     qPrintable(whole));
            QCOMPARE(s.form->StatusLine->toolTip(), whole);
            const QStringList shown = s.form->StatusLine->text().split('\n');
            QCOMPARE(shown.size(), 3);
            const QFontMetrics metrics(s.form->StatusLine->font());
            for (const QString &line : shown)
                QVERIFY2(metrics.horizontalAdvance(line) <=
                             s.form->StatusLine->contentsRect().width(),
                         qPrintable(line));
            QVERIFY(shown[0].startsWith("Box clock "));
            first_lines << shown[0];
        }
        // Folded, the line is cut; with the help shown it has room for more.
        QVERIFY2(first_lines[0].endsWith(QChar(0x2026)), qPrintable(first_lines[0]));
        QVERIFY(first_lines[1].size() > first_lines[0].size());
    }

    // Closing the window during a Check ends it at once: no frozen window.
    void closing_during_a_check_does_not_wait_for_it() {
        Setup s;
        s.open();
        s.form->BitBtnCheck->click();
        QTest::qWait(400);
        const int queries = s.box->count(Kind::TimeQuery);
        QVERIFY(queries >= 1);
        QElapsedTimer closing;
        closing.start();
        s.form.reset();
        QVERIFY2(closing.elapsed() < 500, qPrintable(QString::number(closing.elapsed())));
        QTest::qWait(300);
        QVERIFY(s.box->count(Kind::TimeQuery) <= queries + 1);
    }

    void every_exchange_of_the_window_is_a_row() {
        Setup s;
        s.fx.write_settings("COM1", "COM2=" + s.fx.dir.filePath("absent") + "\n");
        s.open();
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        QVERIFY(WindowFixture::write_and_wait(*s.form));
        s.box->set_behaviour(BoxSimulator::Behaviour::Silent);
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        s.form->ComboBox8->addItem("COM2");
        s.form->ComboBox8->setCurrentIndex(s.form->ComboBox8->count() - 1);
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        s.form->recorder()->flush();
        const std::vector<HistoryRow> rows = rows_in(s.fx.history_path);
        QCOMPARE(rows.size(), size_t(4));
        QCOMPARE(rows[0].outcome, QString("answered"));
        QCOMPARE(rows[0].box_interval, std::optional<int>(60));
        QCOMPARE(rows[1].kind, QString("write"));
        QVERIFY2(rows[1].written.endsWith(" UTC, gps, 1 min"), qPrintable(rows[1].written));
        QCOMPARE(rows[1].confirmed, std::optional<bool>(true));
        QCOMPARE(rows[2].outcome, QString("no reply"));
        QCOMPARE(rows[3].outcome, QString("did not open"));
        QCOMPARE(rows[3].port, QString("COM2"));
        for (const HistoryRow &r : rows) {
            QCOMPARE(r.pc_clock, QString("synchronised"));
            QVERIFY(r.utc_us > 0);
        }
    }

    // A history that cannot be written is said once; the Read is as ever.
    void a_history_that_fails_is_said_once_and_the_read_goes_on() {
        Setup s;
        QFile blocker(s.fx.dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        s.fx.history_path = s.fx.dir.filePath("blocker/history.sqlite");
        s.open();
        QSignalSpy failed(s.form->recorder(), &HistoryRecorder::failed);
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        QVERIFY2(!failed.isEmpty() || failed.wait(3000), qPrintable(first_line(*s.form)));
        QTRY_VERIFY2(first_line(*s.form).startsWith("history " + s.fx.history_path + " not opened"),
                     qPrintable(first_line(*s.form)));
        QVERIFY(!s.form->Edit3->text().isEmpty());
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        s.form->recorder()->flush();
        QTest::qWait(50);
        QVERIFY2(first_line(*s.form).startsWith("Read COM1 at "), qPrintable(first_line(*s.form)));
    }

    // The picture of a box that gained 400 ppm, was written, and stepped.
    void the_history_window_draws_checks_writes_the_drift_and_steps() {
        Setup s;
        const QString box = s.fx.box_link("COM1");
        {
            HistoryStore store(s.fx.history_path);
            const int64_t start =
                int64_t(QDateTime::currentMSecsSinceEpoch()) * 1000 - 60 * minute_us;
            HistoryRow write;
            write.utc_us = start;
            write.kind = "write";
            write.outcome = "answered";
            write.identity = box;
            write.written = "2026-12-21 04:00:00 UTC, gps, 60 min";
            QVERIFY(store.append(write));
            for (int i = 1; i <= 6; ++i) {
                HistoryRow check = write;
                check.kind = "check";
                check.written.clear();
                check.utc_us = start + i * 3 * minute_us;
                check.offset_us = int64_t(400e-6 * double(i * 3 * minute_us));
                check.uncertainty_us = 2000;
                if (i == 6) {
                    *check.offset_us += 300'000;
                    check.step_us = 300'000;
                }
                QVERIFY(store.append(check));
            }
        }
        s.open();
        QSignalSpy shown(s.form.get(), &TForm1::history_shown);
        s.form->BitBtnHistory->click();
        QVERIFY(shown.wait(3000));
        HistoryWindow *w = s.form->history_window();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->table()->rowCount(), 7);
        QCOMPARE(w->table()->item(6, 9)->text(), QString("+300 ms"));
        QStringList named;
        for (QAbstractSeries *series : w->chart()->series())
            if (!series->name().isEmpty())
                named << series->name();
        named.sort();
        QCOMPARE(named, QStringList({"checks, with their uncertainty", "steps", "writes"}));
        // The line begins at the step: one check on it, no drift yet.
        QVERIFY2(w->summary()->text().startsWith("Drift: not enough checks yet (1 of 3"),
                 qPrintable(w->summary()->text()));
    }
};

QTEST_MAIN(WindowHistoryTest)
#include "test_window_history.moc"
