// The window's Check and History: the offset measured while the window keeps
// answering, every exchange in the history, and the picture of a box's clock.
#include "history/history_rows.h"
#include "history/history_store.h"
#include "history_recorder.h"
#include "history_view/history_window.h"
#include "support/damaged_page.h"
#include "support/small_mount.h"
#include "support/stall_probe.h"
#include "support/window_fixture.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <sys/mount.h>

namespace {
// Being int64_t, it makes spans such as 6 * 1440 * minute_us, which is 518,400,000,000, come out
// in 64 bits; int would overflow.
constexpr int64_t minute_us = 60'000'000;
using Kind = BoxSimulator::Frame::Kind;

// Reads the accessible description and not text(), because text() is cut to the label's width and
// could lack the words a test looks for.
QString first_line(const TForm1 &form) {
    return form.StatusLine->accessibleDescription().section('\n', 0, 0);
}

// The status line's last line: the history's state and the last good read.
QString last_line(const TForm1 &form) {
    // Lines are counted from 0, so this is the third of three. With fewer lines section() gives an
    // empty string, and a test fails on its text.
    return form.StatusLine->accessibleDescription().section('\n', 2, 2);
}

// Opens a second store on the file the window's recorder writes to, so call recorder()->flush()
// first or the newest rows may still be missing. The tests index the result from the oldest row.
std::vector<HistoryRow> rows_in(const QString &path) {
    HistoryStore store(path);
    return store.rows();
}

// Milliseconds scaled up, so the last three digits are 0. Good enough for placing rows minutes
// apart.
int64_t now_us() {
    return int64_t(QDateTime::currentMSecsSinceEpoch()) * 1000;
}

// An answered check with an uncertainty of 2000 µs, or 2 ms. Tests make a read or a write of it by
// changing kind and resetting offset_us, so that the row no longer counts as a measured offset.
HistoryRow check_of(const QString &box, int64_t utc_us, int64_t offset_us) {
    HistoryRow check;
    check.utc_us = utc_us;
    check.program = "sorvanectl";
    check.port = "COM1";
    check.kind = "check";
    check.outcome = "answered";
    check.identity = check.device = box;
    check.offset_us = offset_us;
    check.uncertainty_us = 2000;
    return check;
}

// The label under the chart that lists what lies off it.
QLabel *off_the_chart(QWidget *window) {
    // Found by its accessible name, so renaming the label for screen readers breaks this lookup.
    // Callers must check for null.
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->accessibleName() == "Off the chart")
            return label;
    return nullptr;
}

// Null when the chart has no vertical axis, or when the first one is not a QValueAxis, so callers
// verify it before asking for its range.
QValueAxis *offset_axis(QChart *chart) {
    const QList<QAbstractAxis *> axes = chart->axes(Qt::Vertical);
    return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes.front());
}
} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. Each test builds its own Setup, so no history, box or window carries over
// from one to the next.
class WindowHistoryTest : public QObject {
    Q_OBJECT

    struct Setup {
        // Declared before form on purpose: members go in reverse order, so the window is destroyed
        // while the fixture and its simulated box still exist.
        WindowFixture fx;
        // Points at the box the fixture holds; not owned here.
        BoxSimulator *box = nullptr;
        std::unique_ptr<TForm1> form;
        // Leaves the window unopened, so a test can still change the clock state, the history path
        // or the box, or store rows, before open() makes the window from them.
        explicit Setup(int64_t offset_us = 0) {
            box = &fx.add_box("COM1");
            box->set_clock_offset_us(offset_us);
            fx.write_settings("COM1");
        }
        void open() { form = fx.make_window(); }
        // Opens the window and its History window, and waits until it shows.
        HistoryWindow *open_history() {
            // Opens the window only if the test has not, so rows stored beforehand are in the file
            // when the window first sees it.
            if (!form)
                open();
            // The spy has to exist before the click. Its wait() counts signals that arrive while
            // it waits, so history_shown is expected from the event loop and not from inside
            // click(). Null after 5 s without it; callers verify the pointer.
            QSignalSpy shown(form.get(), &TForm1::history_shown);
            form->BitBtnHistory->click();
            if (!shown.wait(5000))
                return nullptr;
            return form->history_window();
        }
        // Puts rows into the history file directly, past the window and its recorder. The store is
        // closed on return, so a window opened afterwards finds the rows in place.
        void store(const std::vector<HistoryRow> &rows) {
            HistoryStore history(fx.history_path);
            for (HistoryRow row : rows)
                QVERIFY(history.append(row));
        }
    };

private slots:
    void initTestCase() {
        // Local times then say a zone that is not UTC.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the TZ set above; local times are worked out from it from
        // here on.
        tzset();
    }

    // The figure in the status line holds the box's true offset within the
    // uncertainty it states; the window never stops answering meanwhile, Read
    // and Scan wait, and a Read pressed during it runs after.
    void check_measures_the_offset_while_the_window_answers() {
        // 137,000 µs, so the status line should say about +137 ms.
        Setup s(137'000);
        s.open();
        QSignalSpy finished(s.form.get(), &TForm1::check_finished);
        QSignalSpy recorded(s.form.get(), &TForm1::check_recorded);
        QSignalSpy read(s.form.get(), &TForm1::read_finished);
        // Started before the click, so that the start of the check is measured too.
        StallProbe stall;
        s.form->BitBtnCheck->click();
        // Asked straight after click(), with no event loop in between: the buttons have to be
        // disabled by the click itself, not by a later signal.
        QVERIFY(!s.form->BitBtn4->isEnabled() && !s.form->BitBtn6->isEnabled());
        QVERIFY(!s.form->BitBtnCheck->isEnabled());
        // Lets the check get under way, so that the Read below falls in the middle of it.
        QTest::qWait(300);
        // The slot is called directly because a click on a disabled button does nothing. The Read
        // has to be held back: no read_finished yet, and its row comes second in the history.
        s.form->BitBtn4Click(); // as a Repeat tick or a click would
        QCOMPARE(read.size(), 0);
        QVERIFY(finished.wait(12000));
        // Stopped here so that the figure covers the check alone and not the waits that follow.
        stall.stop();
        // A window that blocked on the box would stand still for seconds.
        QVERIFY2(stall.longest_ms() < 250, qPrintable(QString::number(stall.longest_ms())));
        // check_recorded may already have come during the wait for check_finished, and wait() sees
        // new signals only, so the count is asked as well.
        QVERIFY(recorded.wait(5000) || !recorded.isEmpty());
        const QString status = first_line(*s.form);
        // Group 1 is the offset and group 2 the uncertainty, both in whole milliseconds. One check
        // is on record, hence 1 of 3 checks and 0 of 10 min.
        const QRegularExpressionMatch m =
            QRegularExpression(
                "^Box clock ([+-]\\d+) ms ±(\\d+) ms from UTC \\(PC clock ±12 ms\\), "
                "drift not enough checks yet \\(1 of 3 checks, 0 of 10 min\\)$")
                .match(status);
        QVERIFY2(m.hasMatch(), qPrintable(status));
        // The extra 1 ms allows for rounding to whole milliseconds: "+140 ms ±2 ms" passes, as 3
        // <= 2 + 1, while "+141 ms ±2 ms" fails.
        QVERIFY2(std::abs(m.captured(1).toInt() - 137) <= m.captured(2).toInt() + 1,
                 qPrintable(status));
        QVERIFY(read.wait(5000) || !read.isEmpty()); // the Read pressed during it, after it
        s.form->recorder()->flush();
        const std::vector<HistoryRow> rows = rows_in(s.fx.history_path);
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].kind, QString("check"));
        QCOMPARE(rows[0].program, QString("sorvane-setup"));
        QCOMPARE(rows[0].port, QString("COM1"));
        // The row keeps microseconds, so here the true offset must lie within the stated
        // uncertainty with no allowance for rounding.
        QVERIFY(std::llabs(*rows[0].offset_us - 137'000) <= *rows[0].uncertainty_us);
        QCOMPARE(rows[0].box_mode, QString("gps"));
        QCOMPARE(rows[1].kind, QString("read"));
    }

    // A box whose clock stands still, or that stops answering part-way, is
    // said so, and its row carries no offset for the drift line.
    void a_check_tells_a_still_clock_and_a_dying_box_data() {
        // The words in "says" are looked for both in the status line and in the reason stored with
        // the row, so the two have to agree.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("still") << "still"
                               << "the box's clock stands still";
        // Cut off before the total, so the test does not depend on how many queries a full check
        // makes.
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
            s.box->set_silent_after(5); // five time replies (the parameters come last)
        s.open();
        QSignalSpy finished(s.form.get(), &TForm1::check_finished);
        s.form->BitBtnCheck->click();
        QVERIFY(finished.wait(15000));
        const QString status = first_line(*s.form);
        // A check that gave no offset begins with "Check of COM1 at " instead of "Box clock ", so
        // a failure cannot be taken for a measurement.
        QVERIFY2(status.startsWith("Check of COM1 at ") && status.contains(says),
                 qPrintable(status));
        s.form->recorder()->flush();
        const std::vector<HistoryRow> rows = rows_in(s.fx.history_path);
        QCOMPARE(rows.size(), size_t(1));
        // The optional must be empty, not 0: a zero would count as a box exactly on time and pull
        // the drift line towards it.
        QVERIFY(!rows[0].offset_us);
        QVERIFY2(rows[0].reason.contains(says), qPrintable(rows[0].reason));
    }

    // A box checked a moment ago is checked again from where that check left
    // it: fewer queries, the same answer within what both say.
    void a_second_check_begins_where_the_first_left_the_box() {
        // A box 321 ms behind, so the sign of the offset is tested as well.
        Setup s(-321'000);
        s.open();
        QSignalSpy recorded(s.form.get(), &TForm1::check_recorded);
        s.form->BitBtnCheck->click();
        QVERIFY(recorded.wait(15000));
        const int cold = s.box->count(BoxSimulator::Frame::TimeQuery);
        // Without this the second count would include the first check's queries and could not come
        // out smaller.
        s.box->clear_frames();
        s.form->BitBtnCheck->click();
        // wait() needs a new signal, so the one from the first check does not satisfy it.
        QVERIFY(recorded.wait(15000));
        const int warm = s.box->count(BoxSimulator::Frame::TimeQuery);
        QVERIFY2(warm < cold, qPrintable(QString("%1 then %2 queries").arg(cold).arg(warm)));
        s.form->recorder()->flush();
        const std::vector<HistoryRow> rows = rows_in(s.fx.history_path);
        QCOMPARE(rows.size(), size_t(2));
        // Both rows are held to the true offset: the shorter second check may not buy its speed
        // with a wrong answer.
        for (const HistoryRow &row : rows)
            QVERIFY2(std::abs(*row.offset_us + 321'000) <= *row.uncertainty_us,
                     qPrintable(QString::number(*row.offset_us)));
    }

    // A long status keeps every line in sight: each is cut to the label's
    // width, and the whole text stays for the tooltip and screen readers.
    void every_status_line_stays_in_sight() {
        Setup s;
        s.fx.clock_state.sync = PcClockState::Sync::NotSynchronised;
        // 16 s, in microseconds. Together with the unsynchronised state it makes the first line
        // too long for the folded window, which this test needs.
        s.fx.clock_state.max_error_us = 16'000'000;
        s.open();
        QSignalSpy recorded(s.form.get(), &TForm1::check_recorded);
        s.form->BitBtnCheck->click();
        QVERIFY(recorded.wait(15000));
        QStringList first_lines;
        // Folded first, then with the help shown; first_lines keeps that order for the comparison
        // at the end.
        for (const bool help_shown : {false, true}) {
            if (help_shown)
                s.form->BitBtn1Click();
            const QString whole = s.form->StatusLine->accessibleDescription();
            // These words stand at the end of the first line, the part that is cut in the label,
            // so finding them shows that the description holds the uncut text.
            QVERIFY2(whole.contains("drift not enough checks yet (1 of 3 checks, 0 of 10 min)"),
                     qPrintable(whole));
            QCOMPARE(s.form->StatusLine->toolTip(), whole);
            const QStringList shown = s.form->StatusLine->text().split('\n');
            QCOMPARE(shown.size(), 3);
            // Measured in the label's own font against contentsRect(), which leaves out frame and
            // margins, so the test follows whatever font and size the platform gives.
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
        // More characters fit once the help is shown, so the text must be cut anew for the new
        // width and not kept from the folded window.
        QVERIFY(first_lines[1].size() > first_lines[0].size());
    }

    // Closing the window during a Check ends it at once: no frozen window.
    void closing_during_a_check_does_not_wait_for_it() {
        Setup s;
        s.open();
        s.form->BitBtnCheck->click();
        // Long enough for the check to have begun. The query count below proves it did; otherwise
        // closing would interrupt nothing.
        QTest::qWait(400);
        const int queries = s.box->count(Kind::TimeQuery);
        QVERIFY(queries >= 1);
        QElapsedTimer closing;
        closing.start();
        // Destroys the window, and the time measured includes whatever its destructor waits for.
        s.form.reset();
        QVERIFY2(closing.elapsed() < 500, qPrintable(QString::number(closing.elapsed())));
        QTest::qWait(300);
        // One more query is allowed, as one may have been on its way when the window closed. A
        // check still running on its own would send more in these 300 ms.
        QVERIFY(s.box->count(Kind::TimeQuery) <= queries + 1);
    }

    // Four exchanges, one for each outcome: an answered read, a confirmed write, a read with no
    // reply and a read on a port that does not open. The failures must leave rows too.
    void every_exchange_of_the_window_is_a_row() {
        Setup s;
        // COM2 is mapped to a path in the fixture's folder where nothing exists, so opening it
        // fails, as opposed to opening and getting no reply.
        s.fx.write_settings("COM1", "COM2=" + s.fx.dir.filePath("absent") + "\n");
        s.open();
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        QVERIFY(WindowFixture::write_and_wait(*s.form));
        s.box->set_behaviour(BoxSimulator::Behaviour::Silent);
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        // addItem() appends, so count() - 1 is the new entry.
        s.form->ComboBox8->addItem("COM2");
        s.form->ComboBox8->setCurrentIndex(s.form->ComboBox8->count() - 1);
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        s.form->recorder()->flush();
        const std::vector<HistoryRow> rows = rows_in(s.fx.history_path);
        QCOMPARE(rows.size(), size_t(4));
        QCOMPARE(rows[0].outcome, QString("answered"));
        QCOMPARE(rows[0].box_interval, std::optional<int>(60));
        QCOMPARE(rows[1].kind, QString("write"));
        // The start of the text is the time written, which differs from run to run, so only its
        // end is compared.
        QVERIFY2(rows[1].written.endsWith(" UTC, gps, 1 min"), qPrintable(rows[1].written));
        QCOMPARE(rows[1].confirmed, std::optional<bool>(true));
        QCOMPARE(rows[2].outcome, QString("no reply"));
        QCOMPARE(rows[3].outcome, QString("did not open"));
        QCOMPARE(rows[3].port, QString("COM2"));
        // The failed exchanges are included: they too carry the time and the state of the PC
        // clock.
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
        // A path below a plain file cannot be created, not even by root, so this failure does not
        // depend on who runs the test.
        s.fx.history_path = s.fx.dir.filePath("blocker/history.sqlite");
        s.open();
        QSignalSpy failed(s.form->recorder(), &HistoryRecorder::failed);
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        // The signal may have come during the read above, so the count is asked before waiting.
        QVERIFY2(!failed.isEmpty() || failed.wait(3000), qPrintable(first_line(*s.form)));
        // Retried, because the message can reach the status line a little after the signal.
        QTRY_VERIFY2(first_line(*s.form).startsWith("history " + s.fx.history_path + " not opened"),
                     qPrintable(first_line(*s.form)));
        // The values read are on show although their row could not be stored.
        QVERIFY(!s.form->Edit3->text().isEmpty());
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        s.form->recorder()->flush();
        // flush() finishes the second row and the 50 ms let any queued signal reach the window. A
        // second message would then have replaced the Read's line, which is checked next.
        QTest::qWait(50);
        QVERIFY2(first_line(*s.form).startsWith("Read COM1 at "), qPrintable(first_line(*s.form)));
    }

    // A history that takes no rows stays said, with why, whatever the status
    // line says meanwhile, until a write goes in again.
    void a_history_that_cannot_be_written_stays_in_sight_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("a folder in its place") << "folder"
                                               << "it is a folder";
        QTest::newRow("a read-only file system") << "read-only"
                                                 << "the file system of ";
    }
    void a_history_that_cannot_be_written_stays_in_sight() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        Setup s;
        // A folder of its own, so that a file system mounted on it covers the history and not the
        // fixture's other files.
        const QString folder = s.fx.dir.filePath("state");
        QVERIFY(QDir().mkpath(folder));
        s.fx.history_path = folder + "/history.sqlite";
        std::unique_ptr<SmallMount> mount;
        if (kind == "folder") {
            // A folder where the database file should be, which SQLite cannot open as a file.
            QVERIFY(QDir().mkpath(s.fx.history_path));
        } else {
            // The file system is mounted writable and made read-only after that, so that it can be
            // made writable again later. Without the rights to mount, this data row is skipped,
            // not failed.
            mount = std::make_unique<SmallMount>(folder);
            if (!mount->mounted)
                QSKIP("mounting a file system needs root");
            QVERIFY(mount->set_read_only(true));
        }
        s.open();
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        s.form->recorder()->flush();
        // The time differs from run to run, so its form alone is checked.
        const QRegularExpression said("^History not written since \\d\\d:\\d\\d:\\d\\d: ");
        QTRY_VERIFY2(said.match(last_line(*s.form)).hasMatch(), qPrintable(last_line(*s.form)));
        QVERIFY2(last_line(*s.form).contains(why), qPrintable(last_line(*s.form)));
        QVERIFY2(last_line(*s.form).contains(" · last good read "), qPrintable(last_line(*s.form)));
        // What happens next is said on the first line; the history's state stays.
        QVERIFY(WindowFixture::write_and_wait(*s.form));
        // Two more exchanges that cannot be stored; the notice must outlast both while the first
        // line moves on.
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        s.form->recorder()->flush();
        QTest::qWait(50);
        QVERIFY2(first_line(*s.form).startsWith("Read COM1 at "), qPrintable(first_line(*s.form)));
        QVERIFY2(said.match(last_line(*s.form)).hasMatch(), qPrintable(last_line(*s.form)));
        // In sight too, where the line is cut to the label's width.
        const QString shown = s.form->StatusLine->text().section('\n', 2, 2);
        QVERIFY2(shown.startsWith("History not written since "), qPrintable(shown));
        // Takes the obstacle away while the window stays open. rmdir() removes an empty folder
        // only, so it also fails if anything was written inside.
        if (mount)
            QVERIFY(mount->set_read_only(false));
        else
            QVERIFY(QDir().rmdir(s.fx.history_path));
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        s.form->recorder()->flush();
        // The notice is gone as soon as a row goes in, and the last line is back to the last good
        // read alone.
        QTRY_VERIFY2(last_line(*s.form).startsWith("last good read "),
                     qPrintable(last_line(*s.form)));
        // Four exchanges were made, but the first three met the obstacle and were not kept for
        // later, so the file holds the last one alone.
        QCOMPARE(rows_in(s.fx.history_path).size(), size_t(1));
        // mount is declared after s and so would be destroyed first, with the window still holding
        // the file open; hence the explicit reset.
        s.form.reset(); // the file closes before the file system goes
    }

    // With neither HOME nor XDG_STATE_HOME the window has no history, says
    // so once, and reads on.
    void without_a_home_the_history_is_off() {
        const QByteArray home = qgetenv("HOME"), state = qgetenv("XDG_STATE_HOME");
        qunsetenv("HOME");
        qunsetenv("XDG_STATE_HOME");
        // A failed QVERIFY returns from the test at once, and the destructor puts the environment
        // back on that way out too. Declared before Setup, it runs after the window is gone.
        struct Restore {
            QByteArray home, state;
            ~Restore() {
                qputenv("HOME", home);
                qputenv("XDG_STATE_HOME", state);
            }
        } restore{home, state};
        Setup s;
        s.fx.history_path.clear(); // the default place
        s.open();
        QSignalSpy failed(s.form->recorder(), &HistoryRecorder::failed);
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        QVERIFY(!failed.isEmpty() || failed.wait(3000));
        // The first argument of the first signal is the message; it names both variables, so the
        // user knows what to set.
        QCOMPARE(failed.first().first().toString(),
                 QString("history off: XDG_STATE_HOME is not set, and HOME is not set"));
        QTRY_VERIFY2(first_line(*s.form).startsWith("history off: "),
                     qPrintable(first_line(*s.form)));
        QVERIFY(WindowFixture::read_and_wait(*s.form));
        s.form->recorder()->flush();
        QTest::qWait(50);
        // The second Read has the first line to itself, so the message was not repeated there.
        QVERIFY2(first_line(*s.form).startsWith("Read COM1 at "), qPrintable(first_line(*s.form)));
        // Off for as long as the window runs: it stays said.
        QVERIFY2(last_line(*s.form).startsWith("History off: XDG_STATE_HOME is not set, and HOME "
                                               "is not set · last good read "),
                 qPrintable(last_line(*s.form)));
    }

    // From the drift line through the checks on record, the status line after
    // a Check says when the box is due to be set: at +400 ppm from +100 ms,
    // the 400 ms left to 0.5 s take 1000 s.
    void a_check_says_when_the_next_set_is_due() {
        Setup s(100'000);
        {
            // The inner block closes the store before the window opens the same file.
            HistoryStore store(s.fx.history_path);
            const int64_t now = int64_t(QDateTime::currentMSecsSinceEpoch()) * 1000;
            // Stored oldest first. Three checks over 20 min, with the one made below as the
            // fourth, satisfy the 3 checks and 10 min a drift needs.
            for (int back : {30, 20, 10}) {
                HistoryRow check;
                check.utc_us = now - back * minute_us;
                check.kind = "check";
                check.outcome = "answered";
                // The same identity as the box on COM1, so that these rows count as earlier checks
                // of the box about to be checked.
                check.identity = s.fx.box_link("COM1");
                // Worked back from +100 ms now at 400 ppm: 10 min ago is 600 s * 400e-6 = 240 ms
                // less, so -140 ms; 20 min ago -380 ms; 30 min ago -620 ms.
                check.offset_us = 100'000 - int64_t(400e-6 * double(back * minute_us));
                check.uncertainty_us = 2000;
                QVERIFY(store.append(check));
            }
        }
        s.open();
        QSignalSpy recorded(s.form.get(), &TForm1::check_recorded);
        s.form->BitBtnCheck->click();
        QVERIFY(recorded.wait(15000));
        const QString status = first_line(*s.form);
        // 1000 s is 16 min 40 s. 15 is accepted as well, since the measured offset and the fitted
        // drift vary a little.
        QVERIFY2(
            QRegularExpression("^Box clock \\+\\d+ ms ±\\d+ ms from UTC \\(PC clock ±12 ms\\), "
                               "drift \\+\\d+\\.\\d ppm ±\\d+\\.\\d ppm, next set due in about "
                               "1[56] min$")
                .match(status)
                .hasMatch(),
            qPrintable(status));
    }

    // The picture of a box that gained 400 ppm, was written, and stepped.
    void the_history_window_draws_checks_writes_the_drift_and_steps() {
        Setup s;
        const QString box = s.fx.box_link("COM1");
        {
            HistoryStore store(s.fx.history_path);
            // An hour back, so that the last check, 18 min after the write, still lies in the
            // past.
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
                // Copied from the write for its identity and outcome; kind and written have to be
                // changed, or it would be drawn as another write.
                HistoryRow check = write;
                check.kind = "check";
                check.written.clear();
                check.utc_us = start + i * 3 * minute_us;
                // 3 min at 400 ppm add 72 ms, so the fifth check stands at 360 ms. The sixth would
                // be at 432 ms and with the step is at 732 ms.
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
        // One write and six checks.
        QCOMPARE(w->model()->rowCount(), 7);
        // Newest first: the step on top.
        QCOMPARE(w->model()->index(0, HistoryTableModel::Step).data().toString(),
                 QString("+300 ms"));
        QStringList named;
        for (QAbstractSeries *series : w->chart()->series())
            if (!series->name().isEmpty())
                named << series->name();
        // Sorted, so that the order in which the series were added does not matter. The comparison
        // is of the whole list, so a further named series would fail it.
        named.sort();
        QCOMPARE(named, QStringList({"checks, with their uncertainty", "steps", "writes"}));
        // The line begins at the step: one check on it, no drift yet.
        QVERIFY2(w->summary()->text().startsWith("Drift: not enough checks yet (1 of 3"),
                 qPrintable(w->summary()->text()));
    }

    // A history that cannot be opened says so and why, instead of an empty
    // chart that looks like a box without a past.
    void a_history_that_cannot_be_opened_says_why_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("why");
        QTest::newRow("a folder") << "folder"
                                  << "it is a folder";
        QTest::newRow("a read-only file system") << "read-only"
                                                 << "read-only";
    }
    void a_history_that_cannot_be_opened_says_why() {
        QFETCH(QString, where);
        QFETCH(QString, why);
        Setup s;
        const QString folder = s.fx.dir.filePath("state");
        QVERIFY(QDir().mkpath(folder));
        s.fx.history_path = folder + "/history.sqlite";
        // Stays empty unless a file system was mounted, and so also tells whether there is one to
        // unmount.
        QByteArray mounted;
        if (where == "folder") {
            QVERIFY(QDir().mkpath(s.fx.history_path));
        } else {
            mounted = QFile::encodeName(folder);
            // An empty file system, read-only from the start: there is no history file in it and
            // none can be created.
            if (::mount("tmpfs", mounted.constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
                QSKIP("mounting a file system needs root");
        }
        HistoryWindow *w = s.open_history();
        // Unmounted before the first QVERIFY after the mount, since a failing one would return and
        // leave the mount behind.
        if (!mounted.isEmpty())
            ::umount(mounted.constData());
        QVERIFY(w);
        const QString text = w->summary()->text();
        QVERIFY2(text.startsWith("The history " + s.fx.history_path + " cannot be opened: "),
                 qPrintable(text));
        QVERIFY2(text.contains(why), qPrintable(text));
        // "No write on record" is what a readable history without writes says; here it would pass
        // a failure off as an empty past.
        QVERIFY2(!text.contains("No write on record"), qPrintable(text));
        QVERIFY(!w->table()->isVisible());
        QVERIFY(!w->chart()->isVisible() || !w->findChild<QChartView *>()->isVisible());
    }

    // A history whose span cannot be read whole says so and why, and shows
    // none of it; the table says where it ends early.
    void a_history_not_read_whole_says_why_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("says");
        QTest::newRow("a damaged page among the checks")
            << "checks damaged"
            << " could not be read whole: the file is damaged";
        QTest::newRow("a column missing") << "column missing"
                                          << " cannot be opened: its table exchanges has no "
                                             "column box_mode.";
        QTest::newRow("a damaged page among older reads") << "reads damaged"
                                                          << "The table ends early: The history ";
    }
    void a_history_not_read_whole_says_why() {
        QFETCH(QString, fault);
        QFETCH(QString, says);
        Setup s;
        const QString box = s.fx.box_link("COM1");
        // 3000 rows 2 min apart cover about 4.2 days. Starting 6 days back, they lie in the past
        // and within the 7 days the window shows at first.
        const int64_t start = now_us() - 6 * 1440 * minute_us;
        std::vector<HistoryRow> rows;
        for (int i = 0; i < 3000; ++i) {
            HistoryRow row = check_of(box, start + i * 2 * minute_us, 1000);
            // The oldest 2800 rows become reads without an offset and the newest 200 stay checks.
            // Damage among the reads then leaves the checks readable, so the drift can still be
            // given.
            if (fault == "reads damaged" && i < 2800) {
                row.kind = "read";
                row.offset_us.reset();
            }
            rows.push_back(row);
        }
        s.store(rows);
        if (fault == "column missing") {
            {
                // A connection of its own name, apart from those of the store. db and the query
                // must be out of scope before removeDatabase(), or Qt warns that the connection is
                // still in use; hence the inner block.
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "alter");
                db.setDatabaseName(s.fx.history_path);
                QVERIFY(db.open());
                QVERIFY(QSqlQuery(db).exec("ALTER TABLE exchanges DROP COLUMN box_mode"));
                db.close();
            }
            QSqlDatabase::removeDatabase("alter");
        } else {
            // The position decides what is hit: 0.3 lies among the older reads, and 0.5 goes with
            // the case where the rows are all checks.
            QVERIFY(damage_leaf_page(s.fx.history_path, "exchanges",
                                     fault == "reads damaged" ? 0.3 : 0.5) > 0);
        }
        HistoryWindow *w = s.open_history();
        QVERIFY(w);
        if (fault == "reads damaged") {
            // The drift comes from the checks, which can be read, so at first nothing is amiss;
            // the damage shows when the table is scrolled down to it.
            QVERIFY2(w->summary()->text().startsWith("Drift"), qPrintable(w->summary()->text()));
            QVERIFY(w->table()->isVisible());
            // Scrolling to the bottom makes the table fetch further rows, so it takes several
            // rounds to reach the damage; at most 40 of 50 ms, or 2 s.
            for (int tries = 0; tries < 40 && !w->summary()->text().contains(says); ++tries) {
                w->table()->scrollToBottom();
                QTest::qWait(50);
            }
            // The rows beyond the damage are missing from the table, which is why the summary has
            // to say that it ends early.
            QVERIFY(w->table()->model()->rowCount() < int(rows.size()));
        } else {
            QVERIFY(!w->table()->isVisible());
        }
        const QString text = w->summary()->text();
        QVERIFY2(text.contains(says), qPrintable(text));
        // The lone " c" fits both "could not be read whole" and "cannot be opened", so one check
        // serves the three cases.
        QVERIFY2(text.contains("The history " + s.fx.history_path + " c"), qPrintable(text));
    }

    // Local times say so and name their zone; the box's own times say UTC.
    void every_time_says_which_clock_it_is() {
        Setup s;
        const QString box = s.fx.box_link("COM1");
        // Three hours ago, in microseconds.
        const int64_t written_at = now_us() - 3 * 3'600'000'000LL;
        HistoryRow write = check_of(box, written_at, 0);
        write.kind = "write";
        write.offset_us.reset();
        write.written = written_text(written_at, "gps", 60);
        HistoryRow read = check_of(box, written_at + 60'000'000, 0);
        read.kind = "read";
        read.offset_us.reset();
        // The box's own words, kept as text. They need not agree with the row's time, as this test
        // looks at headings and local times.
        read.box_date = "2026-12-21";
        read.box_time = "04:00:00";
        s.store({write, read});
        HistoryWindow *w = s.open_history();
        QVERIFY(w);
        const QAbstractItemModel *table = w->table()->model();
        QStringList headers;
        for (int c = 0; c < table->columnCount(); ++c)
            headers << table->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers.value(0), QString("Time (local)"));
        QVERIFY2(headers.contains("Box said (UTC)"), qPrintable(headers.join(", ")));
        // Built from local time, which initTestCase() set to a zone off UTC, so a window showing
        // UTC under a local heading fails here.
        const QString local =
            QDateTime::fromMSecsSinceEpoch(written_at / 1000).toString("yyyy-MM-dd HH:mm:ss") +
            " CET";
        QVERIFY2(w->summary()->text().contains("Last written " + local + "."),
                 qPrintable(w->summary()->text()));
        QStringList times;
        // Column 0 is the one headed "Time (local)".
        for (int r = 0; r < table->rowCount(); ++r)
            times << table->index(r, 0).data().toString();
        QVERIFY2(times.contains(local), qPrintable(times.join(", ")));
        const QList<QAbstractAxis *> time_axes = w->chart()->axes(Qt::Horizontal);
        QVERIFY(!time_axes.isEmpty());
        QCOMPARE(time_axes.front()->titleText(), QString("local time (CET)"));
    }

    void escape_closes_the_history_window() {
        Setup s;
        HistoryWindow *w = s.open_history();
        QVERIFY(w && w->isVisible());
        // Sent to the table and not to the window, since the table may have the focus and must not
        // swallow the key.
        QTest::keyClick(w->table(), Qt::Key_Escape);
        // w is used after the key, so closing has to hide the window and not delete it on the
        // spot.
        QVERIFY(!w->isVisible());
    }

    // One check 80,000 s off leaves the axis on the others; it is drawn at
    // the edge and listed.
    void a_far_off_check_is_drawn_at_the_edge_and_listed() {
        Setup s;
        const QString box = s.fx.box_link("COM1");
        const int64_t start = now_us() - 60 * minute_us;
        std::vector<HistoryRow> rows;
        // Offsets of 10, 11 and 12 ms in turn, 4 min apart.
        for (int i = 0; i < 12; ++i)
            rows.push_back(check_of(box, start + i * 4 * minute_us, 10'000 + (i % 3) * 1000));
        // Goes between the checks at 20 and 24 min, so the rows stay in order of time.
        // 80,000,000,000 µs are 80,000 s, or the 80000000.0 ms the label gives.
        rows.insert(rows.begin() + 6, check_of(box, start + 22 * minute_us, 80'000'000'000LL));
        s.store(rows);
        HistoryWindow *w = s.open_history();
        QVERIFY(w);
        QValueAxis *axis = offset_axis(w->chart());
        QVERIFY(axis);
        // The axis is in milliseconds: a range stretched to take in the far check would reach
        // 80,000,000.
        QVERIFY2(axis->min() > -50 && axis->max() < 50,
                 qPrintable(QString("%1 .. %2").arg(axis->min()).arg(axis->max())));
        QLabel *listed = off_the_chart(w);
        QVERIFY(listed && listed->isVisible());
        QVERIFY2(listed->text().startsWith("1 check lies off the chart, drawn at its edge: "
                                           "+80000000.0 ms at "),
                 qPrintable(listed->text()));
        int at_edge = 0;
        for (QAbstractSeries *series : w->chart()->series())
            if (series->name() == "off the chart (listed below)")
                for (const QPointF &p : static_cast<QScatterSeries *>(series)->points()) {
                    // Drawn within 5 ms below the top of the axis, not above it, where it would be
                    // out of sight.
                    QVERIFY(p.y() <= axis->max() && p.y() > axis->max() - 5);
                    ++at_edge;
                }
        // Exactly one, so none of the ordinary checks was taken for far off.
        QCOMPARE(at_edge, 1);
    }

    // The window reads the span it shows (the last 7 days unless another is
    // chosen), and the table a page at a time as it scrolls.
    void the_window_reads_the_span_it_shows() {
        Setup s;
        const QString box = s.fx.box_link("COM1");
        const int64_t now = now_us();
        // Ten days old, so outside the first span and inside the longer one, with an offset of 5
        // s.
        std::vector<HistoryRow> rows{check_of(box, now - 10 * 1440 * minute_us, 5'000'000)};
        // From 2400 min ago, which is 40 hours, up to 4 min ago: 600 checks within the last 7
        // days.
        for (int i = 0; i < 600; ++i)
            rows.push_back(check_of(box, now - (600 - i) * 4 * minute_us, 10'000));
        s.store(rows);
        HistoryWindow *w = s.open_history();
        QVERIFY(w);
        QAbstractItemModel *table = w->table()->model();
        QVERIFY2(table->rowCount() <= 200, qPrintable(QString::number(table->rowCount())));
        auto *time_axis = static_cast<QDateTimeAxis *>(w->chart()->axes(Qt::Horizontal).front());
        const int64_t week_ago = now - 7 * 1440 * minute_us;
        QVERIFY(time_axis->min().toMSecsSinceEpoch() * 1000 >= week_ago);
        // The picture counts the whole span at once, while the table holds 200 rows at most at
        // this point.
        QCOMPARE(w->picture().checks, 600);
        // Scrolled to its end, the table fetches the rest of the span.
        for (int tries = 0; tries < 20 && table->rowCount() < 600; ++tries) {
            w->table()->scrollToBottom();
            QTest::qWait(50);
        }
        QCOMPARE(table->rowCount(), 600);
        // A longer span reaches the old check.
        QSignalSpy shown(w, &HistoryWindow::span_shown);
        w->span_choice()->setCurrentText("Last 30 days");
        QVERIFY(shown.wait(5000));
        QCOMPARE(w->picture().checks, 601);
        // The new span comes with a new axis object. The old pointer is compared here but not
        // followed, and has to be fetched again before use.
        QVERIFY(time_axis != w->chart()->axes(Qt::Horizontal).front());
        time_axis = static_cast<QDateTimeAxis *>(w->chart()->axes(Qt::Horizontal).front());
        // rows[0] is the check ten days old; the axis must begin at or before it.
        QVERIFY(time_axis->min().toMSecsSinceEpoch() * 1000 <= rows[0].utc_us);
    }

    // A Check made while the History window is open is added to it; nothing
    // is read again.
    void a_check_is_added_to_the_open_history() {
        Setup s;
        const QString box = s.fx.box_link("COM1");
        const int64_t start = now_us() - 60 * minute_us;
        std::vector<HistoryRow> rows;
        // Offsets of 0, the same as the simulated box's, so the new check fits the line through
        // the five old ones.
        for (int i = 0; i < 5; ++i)
            rows.push_back(check_of(box, start + i * 5 * minute_us, 0));
        s.store(rows);
        HistoryWindow *w = s.open_history();
        QVERIFY(w);
        QCOMPARE(w->table()->model()->rowCount(), 5);
        // Made after the window has opened, so its count stays at 0 unless the history is read and
        // shown again.
        QSignalSpy shown(s.form.get(), &TForm1::history_shown);
        QSignalSpy recorded(s.form.get(), &TForm1::check_recorded);
        s.form->BitBtnCheck->click();
        QVERIFY(recorded.wait(15000));
        // Time for the row to reach the open window, and for a second reading, if there were one,
        // to be seen by the spy.
        QTest::qWait(200);
        QCOMPARE(w->table()->model()->rowCount(), 6);
        // Row 0 is the newest and column 4 the kind, so the new check has gone in at the top.
        QCOMPARE(w->table()->model()->index(0, 4).data().toString(), QString("check"));
        QCOMPARE(w->picture().checks, 6);
        QVERIFY2(w->summary()->text().startsWith("Drift since the last write: "),
                 qPrintable(w->summary()->text()));
        QCOMPARE(shown.size(), 0);
    }

    // A Write made while it is open is added too, and begins a new line.
    void a_write_is_added_to_the_open_history() {
        Setup s;
        const QString box = s.fx.box_link("COM1");
        const int64_t start = now_us() - 60 * minute_us;
        std::vector<HistoryRow> rows;
        // 1 ms more every 5 min, about 3.3 ppm: a drift line exists before the write, and the
        // write has to end it.
        for (int i = 0; i < 5; ++i)
            rows.push_back(check_of(box, start + i * 5 * minute_us, 1000 * i));
        s.store(rows);
        HistoryWindow *w = s.open_history();
        QVERIFY(w);
        QVERIFY2(w->summary()->text().contains("No write on record"),
                 qPrintable(w->summary()->text()));
        QSignalSpy shown(s.form.get(), &TForm1::history_shown);
        QVERIFY(WindowFixture::write_and_wait(*s.form));
        // Retried, because the row can reach the table after the write itself has finished.
        QTRY_COMPARE(w->table()->model()->rowCount(), 6);
        QCOMPARE(w->table()->model()->index(0, 4).data().toString(), QString("write"));
        QCOMPARE(w->picture().writes.size(), size_t(1));
        // The line starts anew at the write, and with no check after it there is nothing to draw
        // one through.
        QVERIFY(!w->picture().drift_line);
        QVERIFY2(w->summary()->text().contains(". Last written "),
                 qPrintable(w->summary()->text()));
        QCOMPARE(shown.size(), 0);
    }
};

// With Qt Widgets in use this creates a QApplication, which the windows need. The .moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(WindowHistoryTest)
#include "test_window_history.moc"
