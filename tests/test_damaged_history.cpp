// A damaged history is never quietly replaced: what only reads it (a
// listing, the integrity check, the History window) leaves the file as it
// is and says it is damaged; what must write moves it aside, says so with
// the moved file's path, and takes nothing it held as known. A history on a
// full disk is still read.
#include "history/history_store.h"
#include "history_recorder.h"
#include "history_view/history_window.h"
#include "support/cli_run.h"
#include "support/small_mount.h"
#include "support/window_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {
// Times in this test are in microseconds, as in the history's rows, so a minute is 60 million.
constexpr int64_t minute_us = 60'000'000;
// The box runs 4.237 s off, far beyond the 0.1 s the last check allows, so a box that was set
// after all cannot pass for one left alone.
constexpr int64_t box_offset_us = 4'237'000;

int64_t now_us() {
    return int64_t(QDateTime::currentMSecsSinceEpoch()) * 1000;
}

// A file that cannot be opened reads as empty. The copy it is compared with holds 16384 bytes, so
// a missing file fails the comparison.
QByteArray file_bytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives bare names, not paths, of the files beside the history whose name is the history's plus
// ".broken-" and some ending. The caller joins the folder on again.
QStringList moved_files(const QString &path) {
    const QFileInfo info(path);
    return info.dir().entryList({info.fileName() + ".broken-*"}, QDir::Files);
}

QString first_line(const TForm1 &form) {
    return form.StatusLine->accessibleDescription().section('\n', 0, 0);
}
} // namespace

// Runs the commands and the window against a history that is cut short or sits on a full disk, and
// checks both the message and the file afterwards. The first test makes a sound history, cuts it,
// keeps its bytes, runs one reader or writer per data row and then compares the bytes in place or
// in the moved copy. The second test records three checks on a small mounted disk, fills that disk
// and lists the history again. Both work on a simulated box and the paths of a WindowFixture, and
// the program's globals are reset before each row.
class DamagedHistoryTest : public QObject {
    Q_OBJECT

    // A history of a box's checks and a write a few seconds ago, made by
    // the store, then cut short as a failing disk or a copy broken off
    // leaves it.
    static bool write_cut_history(const QString &path, const QString &box) {
        {
            // The store lives in this inner block so that its destructor has run before the file
            // is cut below.
            HistoryStore store(path);
            const int64_t now = now_us();
            std::vector<HistoryRow> rows;
            for (int i = 0; i < 400; ++i) {
                HistoryRow row;
                // Rows run from oldest to newest: i = 0 lies 400 minutes back, i = 399 one minute
                // back.
                row.utc_us = now - (400 - i) * minute_us;
                row.program = "sorvanectl";
                row.port = "COM1";
                // The rows carry the same link that the commands later pass as --port, so the lost
                // history was about the very box being read or set.
                row.device = row.identity = box;
                row.kind = "check";
                row.outcome = "answered";
                row.offset_us = 1000;
                row.uncertainty_us = 2000;
                rows.push_back(row);
            }
            // The write starts as a copy of the newest check, which keeps program, port and box.
            // Six seconds ago is later than that check's one minute, so the rows stay in time
            // order.
            HistoryRow write = rows.back();
            write.utc_us = now - 6'000'000;
            write.kind = "write";
            write.offset_us.reset();
            write.uncertainty_us.reset();
            write.written = "set";
            rows.push_back(write);
            if (!store.append_all(rows))
                return false;
        }
        QFile file(path);
        // Without the size test, resize would lengthen a smaller file instead of cutting it. A
        // file of 20000 bytes, say, loses its last 3616. False here stops the test at its setup.
        return file.size() > 16384 && file.resize(16384);
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so one row's
    // globals do not reach the next.
    void init() { reset_program_globals(); }

    // Every command and the window on a history cut short.
    void a_damaged_history_is_never_quietly_replaced_data() {
        QTest::addColumn<QStringList>("args"); // a sorvanectl command; "window ..." for the window
        QTest::addColumn<bool>("moved");
        // Exit code of a command. The window rows put 0 here, but nothing compares it.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        const QString damaged = "the file is damaged";
        const QString moved = "was damaged: moved to ";
        QTest::newRow("history") << QStringList{"history"} << false << 1 << damaged;
        QTest::newRow("history --csv") << QStringList{"history", "--csv"} << false << 1 << damaged;
        QTest::newRow("history --json")
            << QStringList{"--json", "history"} << false << 1 << damaged;
        QTest::newRow("history --check")
            << QStringList{"history", "--check"} << false << 1 << damaged;
        QTest::newRow("read") << QStringList{"read"} << true << 0 << moved;
        QTest::newRow("write") << QStringList{"write", "--allow-unsynced"} << true << 0 << moved;
        QTest::newRow("check") << QStringList{"check", "--allow-unsynced", "--crit", "5000"} << true
                               << 1 << "drift: not known: the history was damaged";
        // The one row that also looks at the box afterwards: with the last set unknown, the box's
        // clock must be left as it was.
        QTest::newRow("keep") << QStringList{"keep", "--allow-unsynced", "--crit", "5000"} << true
                              << 1
                              << "not set: the history was damaged and moved aside, so the "
                                 "box's last set is not known";
        QTest::newRow("History window")
            << QStringList{"window", "history"} << false << 0 << damaged;
        QTest::newRow("window Read") << QStringList{"window", "read"} << true << 0 << moved;
        QTest::newRow("window Check") << QStringList{"window", "check"} << true << 0
                                      << "drift not known: the history was damaged and moved to ";
    }
    void a_damaged_history_is_never_quietly_replaced() {
        QFETCH(QStringList, args);
        QFETCH(bool, moved);
        QFETCH(int, code);
        QFETCH(QString, says);
        WindowFixture fx;
        BoxSimulator &box = fx.add_box("COM1");
        box.set_clock_offset_us(box_offset_us);
        fx.write_settings("COM1");
        const QString path = fx.history_path;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(write_cut_history(path, fx.box_link("COM1")));
        // Taken before anything runs on the file, as the measure for both outcomes: left in place
        // or moved aside.
        const QByteArray cut = file_bytes(path);
        QString said;
        if (args.front() == "window") {
            std::unique_ptr<TForm1> form = fx.make_window();
            if (args[1] == "history") {
                // The spy has to be connected before the click. The wait then runs the event loop
                // until the signal comes, or fails after five seconds.
                QSignalSpy shown(form.get(), &TForm1::history_shown);
                form->BitBtnHistory->click();
                QVERIFY(shown.wait(5000));
                said = form->history_window()->summary()->text();
                // The history held a write, so claiming there is none would pass the damage off as
                // an empty history.
                QVERIFY2(!said.contains("No write on record"), qPrintable(said));
            } else if (args[1] == "check") {
                QSignalSpy finished(form.get(), &TForm1::check_finished);
                form->BitBtnCheck->click();
                QVERIFY(finished.wait(20000));
                form->recorder()->flush();
                // The text may arrive through the event loop after the flush, so it is polled for
                // before it is copied. The whole description is searched here, while the read
                // below looks at the first line alone.
                QTRY_VERIFY(form->StatusLine->accessibleDescription().contains(says));
                said = form->StatusLine->accessibleDescription();
            } else {
                QVERIFY(WindowFixture::read_and_wait(*form));
                form->recorder()->flush();
                QTRY_VERIFY(first_line(*form).contains(says));
                said = first_line(*form);
            }
        } else {
            CliEnvironment env;
            env.settings_path = fx.settings_path;
            env.history_path = path;
            // A fixed answer, so the result does not hang on how the machine running the test
            // keeps its time.
            env.clock_state = [] { return clock_state_of(PcClockState::Sync::NotSynchronised); };
            const CliRun run = run_cli(QStringList{"--port", fx.box_link("COM1")} + args, env);
            QCOMPARE(run.code, code);
            said = run.out + run.err;
            // Output that is not valid JSON gives a null document, whose "error" reads as an empty
            // string, so this fails on broken JSON as well as on a wrong message.
            if (args.contains("--json"))
                QVERIFY2(
                    QJsonDocument::fromJson(run.out.toUtf8())["error"].toString().contains(says),
                    qPrintable(run.out));
        }
        QVERIFY2(said.contains(says), qPrintable(said));
        const QStringList aside = moved_files(path);
        if (!moved) {
            // Left as it was: not moved, not renamed, not replaced.
            QVERIFY2(aside.isEmpty(), qPrintable(aside.join(' ')));
            // Comparing bytes also catches a file rewritten under its own name, which the search
            // for moved files would miss.
            QCOMPARE(file_bytes(path), cut);
            return;
        }
        // Moved aside whole, and its path said.
        QCOMPARE(aside.size(), 1);
        const QString kept = QFileInfo(path).dir().filePath(aside.front());
        QCOMPARE(file_bytes(kept), cut);
        QVERIFY2(said.contains(kept), qPrintable(said));
        // An offset of 4'240'000 differs by 3'000 and passes. A box set right would be near 0,
        // about 4.2 million away, and fail.
        if (args.front() == "keep")
            QVERIFY2(std::llabs(box.clock_offset_us() - box_offset_us) < 100'000,
                     "the box was set");
    }

    // A history on a full disk is read as it stands: a listing needs no free
    // space, and the History window shows its rows.
    void a_history_on_a_full_disk_is_still_read() {
        WindowFixture fx;
        fx.add_box("COM1");
        fx.write_settings("COM1");
        // The history alone goes on the small disk; the settings stay at the fixture's own path.
        const QString folder = fx.dir.filePath("full");
        QVERIFY(QDir().mkpath(folder));
        SmallMount mount(folder, "400k");
        if (!mount.mounted)
            QSKIP("mounting a small file system needs root");
        const QString path = folder + "/history.sqlite";
        CliEnvironment env;
        env.settings_path = fx.settings_path;
        env.history_path = path;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(
                run_cli({"--port", fx.box_link("COM1"), "check", "--allow-unsynced"}, env).code, 0);
        // Filled to the last block, as a log that ran away leaves it.
        QFile fill(folder + "/fill");
        // Unbuffered, so that a write reports at once what the disk took. A buffer could accept
        // blocks after the disk was full.
        QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        // The loop needs no body: it ends at the first write that fails or takes less than 4096
        // bytes.
        while (fill.write(block) == block.size()) {
        }
        fill.close();
        const CliRun listed = run_cli({"history", "--csv"}, env);
        QCOMPARE(listed.code, 0);
        // One line end more than the three checks recorded above.
        QCOMPARE(listed.out.count('\n'), 4);
        QVERIFY2(!listed.err.contains("disk I/O error"), qPrintable(listed.err));
        // Set before the window is made, so that the window opens the history on the full disk.
        fx.history_path = path;
        std::unique_ptr<TForm1> form = fx.make_window();
        QSignalSpy shown(form.get(), &TForm1::history_shown);
        form->BitBtnHistory->click();
        QVERIFY(shown.wait(5000));
        const QString text = form->history_window()->summary()->text();
        QVERIFY2(!text.contains("cannot be opened"), qPrintable(text));
        QCOMPARE(form->history_window()->table()->model()->rowCount(), 3);
    }
};

QTEST_MAIN(DamagedHistoryTest)
#include "test_damaged_history.moc"
