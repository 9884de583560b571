// A history that cannot be written is said to be failing, with why, for as
// long as its writes fail, and fine again once one goes in.
#include "history/history_store.h"
#include "history/history_write_state.h"
#include "history_recorder.h"
#include "language/translations.h"
#include "support/small_mount.h"

#include <QDateTime>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// Both times lie on one day in Berlin in winter (UTC+1), so noon_us - hour_us is 11:00 UTC and
// must be shown as 12:00:00.
constexpr int64_t noon_us = 1'797'854'400'000'000; // 2026-12-21 12:00 UTC, 13:00 CET
constexpr int64_t hour_us = 3'600'000'000LL;

HistoryRow read_row() {
    HistoryRow row;
    // Milliseconds times 1000 give the microseconds a row holds. The rows carry the real clock,
    // not noon_us, because the recorder test compares no time text.
    row.utc_us = int64_t(QDateTime::currentMSecsSinceEpoch()) * 1000;
    row.program = QStringLiteral("sorvane-setup");
    row.port = QStringLiteral("COM1");
    row.device = row.identity = QStringLiteral("/dev/ttyUSB0");
    row.kind = history_kind::read;
    row.outcome = history_outcome::answered;
    return row;
}

// The history's place made unusable one way, and usable again.
struct Obstacle {
    QString path;
    std::unique_ptr<SmallMount> mount;
    QString folder;
    // Set when the small file system could not be mounted. The constructor then returns early with
    // no obstacle in place, so the test has to look at this before it records anything.
    bool skip = false;

    Obstacle(const QString &kind, const QTemporaryDir &dir) {
        folder = dir.filePath(QStringLiteral("state"));
        path = folder + QStringLiteral("/history.sqlite");
        // The folder is made at the database's own path, and its parent comes into being with it.
        if (kind == QLatin1String("folder")) {
            QDir().mkpath(path);
        } else if (kind == QLatin1String("file for folder")) {
            // A plain file takes the name of the parent folder, so nothing can be created below
            // it.
            QFile file(folder);
            file.open(QIODevice::WriteOnly);
        } else {
            QDir().mkpath(folder);
            mount = std::make_unique<SmallMount>(folder);
            skip = !mount->mounted;
            if (skip)
                return;
            // The row has to go in while the mount still takes writes. The store is gone at the
            // end of this block, before the mount turns read-only.
            if (kind == QLatin1String("read-only with the history")) {
                HistoryStore store(path);
                HistoryRow row = read_row();
                store.append(row);
            }
            mount->set_read_only(true);
        }
    }
    // Undoes the one obstacle that was made and tells whether that worked. A mount only becomes
    // writable again, so a history on it keeps its row. Otherwise path tells the two cases apart:
    // a folder there is removed, which rmdir does only while it is empty, and if there is none the
    // file named like the parent goes, leaving no parent folder at all.
    bool remove() {
        if (mount)
            return mount->set_read_only(false);
        return QFileInfo(path).isDir() ? QDir().rmdir(path) : QFile::remove(folder);
    }
};
} // namespace

// The first tests feed problem texts straight into a HistoryWriteState and compare the sentence
// made from it, in English and then in German. The last one goes through HistoryRecorder against a
// real obstacle on disk and watches its signals.
class HistoryWriteStateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The expected sentences hold local times, so the zone is fixed for the whole run; tzset
        // makes the C library take up the changed variable.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void what_is_said_data() {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int64_t>("since_us");
        QTest::addColumn<QString>("said");
        const QString path = QStringLiteral("/var/lib/h.sqlite");
        // The leading part that names the file is cut, since the sentence says that itself, and
        // only the why is kept.
        QTest::newRow("the why of the store's problem")
            << "history " + path + " not written: database is locked" << noon_us - hour_us
            << "History not written since 12:00:00: database is locked";
        // Only the colon ending the leading part separates; the later one belongs to the why and
        // stays.
        QTest::newRow("a why with a colon of its own")
            << "history " + path + " not used: written by a newer version: schema 9"
            << noon_us - hour_us
            << "History not written since 12:00:00: written by a newer "
               "version: schema 9";
        // 24 hours before noon_us falls on the day before, so the date is shown along with the
        // time.
        QTest::newRow("since another day")
            << "history " + path + " not written: disk I/O error" << noon_us - 24 * hour_us
            << "History not written since 2026-12-20 13:00:00: "
               "disk I/O error";
        // The path in the problem is not the one given to failed(), so nothing is cut and the
        // whole text serves as the why.
        QTest::newRow("another file named") << "history /elsewhere not written: full" << noon_us
                                            << "History not written since 13:00:00: "
                                               "history /elsewhere not written: full";
        QTest::newRow("off") << "history off: HOME is not set" << noon_us
                             << "History off: HOME is not set";
    }
    void what_is_said() {
        QFETCH(QString, problem);
        QFETCH(int64_t, since_us);
        QFETCH(QString, said);
        HistoryWriteState state;
        QCOMPARE(history_write_text(state, noon_us), QString());
        // True means that what is to be said has changed; the same reason again gives false below.
        QVERIFY(state.failed(problem, "/var/lib/h.sqlite", since_us));
        QCOMPARE(history_write_text(state, noon_us), said);
        // The same again changes nothing, and it stays failing since the first.
        QVERIFY(!state.failed(problem, "/var/lib/h.sqlite", since_us + hour_us));
        QCOMPARE(state.failing_since_us(), std::optional<int64_t>(since_us));
        // Another reason is said again, still failing since the first.
        const QString other = "history /var/lib/h.sqlite not written: database or disk is full";
        QVERIFY(state.failed(other, "/var/lib/h.sqlite", since_us + 2 * hour_us));
        // Only the end is compared, as the time before it differs from row to row.
        QVERIFY2(history_write_text(state, noon_us).endsWith(": database or disk is full"),
                 qPrintable(history_write_text(state, noon_us)));
        QCOMPARE(state.failing_since_us(), std::optional<int64_t>(since_us));
        QVERIFY(state.written());
        QVERIFY(!state.failing());
        QCOMPARE(history_write_text(state, noon_us), QString());
        // Already fine, so a further write is no change.
        QVERIFY(!state.written());
    }

    // The store's problem as the German window gets it: the why taken from
    // it is German too, whatever argument it carries.
    void what_is_said_in_german_data() {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("said");
        QTest::newRow("not written")
            << "Verlauf /var/lib/h.sqlite nicht geschrieben: der Datenträger ist voll"
            << "Verlauf nicht geschrieben seit 12:00:00: der Datenträger ist voll";
        QTest::newRow("a why within a why")
            << "Verlauf /var/lib/h.sqlite nicht geöffnet: die Datei ist beschädigt (database "
               "disk image is malformed), unverändert belassen"
            << "Verlauf nicht geschrieben seit 12:00:00: die Datei ist beschädigt (database disk "
               "image is malformed), unverändert belassen";
        QTest::newRow("SQLite's own words")
            << "Verlauf /var/lib/h.sqlite nicht geschrieben: database is locked"
            << "Verlauf nicht geschrieben seit 12:00:00: database is locked";
        QTest::newRow("off") << "Verlauf abgeschaltet: HOME ist nicht gesetzt"
                             << "Verlauf aus: HOME ist nicht gesetzt";
    }
    void what_is_said_in_german() {
        QFETCH(QString, problem);
        QFETCH(QString, said);
        install_translations(QLocale(QLocale::German, QLocale::Germany));
        // A failing QCOMPARE returns from the function at once. The guard still takes the
        // translations out then, and the later tests expect English.
        const auto english = qScopeGuard([] { remove_translations(); });
        HistoryWriteState state;
        QVERIFY(state.failed(problem, "/var/lib/h.sqlite", noon_us - hour_us));
        QCOMPARE(history_write_text(state, noon_us), said);
    }

    // Through the recorder the window uses: failing for as long as the
    // place cannot take the rows, said once, and fine at the first write
    // after it can.
    void a_failing_history_stays_failing_until_a_write_goes_in_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("a folder in its place") << "folder"
                                               << "it is a folder";
        QTest::newRow("a file where its folder should be") << "file for folder"
                                                           << "is a file, not a folder";
        QTest::newRow("a read-only file system, no history yet") << "read-only"
                                                                 << "read-only";
        QTest::newRow("a read-only file system with the history") << "read-only with the history"
                                                                  << "read-only";
    }
    void a_failing_history_stays_failing_until_a_write_goes_in() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QTemporaryDir dir;
        // Declared after dir and so destroyed before it: the mount object goes before the
        // temporary folder is deleted.
        Obstacle obstacle(kind, dir);
        if (obstacle.skip)
            QSKIP("mounting a file system needs root");
        const int rows_before = kind.endsWith("with the history") ? 1 : 0;
        HistoryRecorder recorder(obstacle.path);
        QSignalSpy states(&recorder, &HistoryRecorder::write_state_changed);
        QSignalSpy failed(&recorder, &HistoryRecorder::failed);
        // Three rows fail for the same reason, yet one state change and one failed signal are
        // expected.
        for (int i = 0; i < 3; ++i)
            recorder.record(read_row());
        recorder.flush();
        QTRY_COMPARE(states.size(), 1);
        const auto state = states.at(0).at(0).value<HistoryWriteState>();
        QVERIFY(state.failing());
        QVERIFY2(state.reason().contains(why), qPrintable(state.reason()));
        // The problem keeps the path that the reason leaves out; which verb follows "not" depends
        // on the obstacle.
        QVERIFY2(state.problem().startsWith("history " + obstacle.path + " not "),
                 qPrintable(state.problem()));
        QCOMPARE(failed.size(), 1);
        QVERIFY(obstacle.remove());
        recorder.record(read_row());
        recorder.flush();
        QTRY_COMPARE(states.size(), 2);
        QVERIFY(!states.at(1).at(0).value<HistoryWriteState>().failing());
        recorder.record(read_row());
        recorder.flush();
        // Gives a late third signal time to arrive; without the wait the count could be compared
        // too early.
        QTest::qWait(20);
        QCOMPARE(states.size(), 2);
        HistoryStore store(obstacle.path);
        // The three rows that failed are not made up for later. Only the two recorded after the
        // obstacle went are added, so a history that began with one row ends with three.
        QCOMPARE(int(store.rows().size()), rows_before + 2);
    }
};

QTEST_GUILESS_MAIN(HistoryWriteStateTest)
#include "test_history_write_state.moc"
