#pragma once

#include "history_row.h"
#include "history_upkeep.h"

#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTemporaryDir;

// Where the history lives: $XDG_STATE_HOME/sorvane-setup/history.sqlite,
// ~/.local/state/sorvane-setup/history.sqlite without it; empty when neither
// names a usable folder (default_history_place() says why). A store opened
// on the empty path is off and says why in its problem.
QString default_history_path();

// Which rows to give back; empty fields match every row.
struct HistoryFilter {
    QString port;     // matched without regard to case
    QString identity; // one box
    int64_t since_us = 0;
    QString kind;
    std::optional<int64_t> until_us = std::nullopt; // rows that began before it
    int64_t limit = -1;                             // at most this many; -1 for all
    int64_t offset = 0;                             // after skipping this many
    bool newest_first = false;
    QString port_device = {}; // with port: also rows recorded under this device path
    // Only the rows a drift line is made of: writes whose frame went out and
    // answered checks with an offset.
    bool line_rows_only = false;
};

// The rows of one box that began in [from_us, to_us), oldest first: the
// History window asks for a page of them (offset, limit) at a time.
HistoryFilter box_span(const QString &identity, int64_t from_us, int64_t to_us, int64_t offset = 0,
                       int64_t limit = -1);

// Where a box's current line begins, as the history keeps it: its last
// write whose frame went out and its last step. Nothing of a box never seen.
struct LineStart {
    std::optional<int64_t> last_write_us, last_step_us;
    int64_t from_us() const {
        return std::max(last_write_us.value_or(0), last_step_us.value_or(0));
    }
};

// The history of exchanges in an SQLite file, shared by every program that
// writes it at once (WAL journal, busy time-out). It never throws: a store
// that cannot be opened or written says why in problem() and takes nothing.
// A database that is not a history of ours is never altered.
class HistoryStore {
public:
    static constexpr int busy_timeout_ms = 2000;
    static constexpr int schema_version = 3;
    enum class Access { ReadWrite, ReadOnly };
    // What becomes of a file that is no database or whose table of tables is
    // damaged: a writer moves it aside and begins a new one; a reader (a
    // listing, an integrity check, the History window) leaves it as it is
    // and says it is damaged.
    enum class OnDamage { MoveAside, LeaveAsIs };

    explicit HistoryStore(const QString &path, Access access = Access::ReadWrite,
                          OnDamage on_damage = OnDamage::MoveAside);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    bool is_open() const { return open_; }
    // Open for reading only: rows go back, none go in.
    bool read_only() const { return read_only_; }
    const QString &path() const { return path_; }
    // Why the store could not be opened or the last call failed; empty when fine.
    const QString &problem() const { return problem_; }
    // Where a file that could give no row was moved, and why: "not a
    // database" or "damaged" (its table of tables); empty when none was.
    const QString &moved_aside() const { return moved_aside_; }
    const QString &moved_aside_why() const { return moved_aside_why_; }
    // "history FILE was damaged: moved to FILE.broken-…, a new one begun";
    // empty when nothing was moved.
    QString moved_aside_text() const;
    // The file could give no row and was left as it is (OnDamage::LeaveAsIs).
    bool damaged() const { return !open_ && (not_a_database_ || damaged_); }

    bool append(HistoryRow &row); // gives the row its id
    // Many rows at once, in one transaction: all go in, or none. A read that
    // says the same as its box's last row joins it (its id, count and first
    // time come back in it). Each call then runs a small part of the upkeep.
    bool append_all(std::vector<HistoryRow> &rows);

    // One run of the upkeep as of now_us: older checks folded, pages given
    // back. Writes run it themselves unless told not to (a test or a bench
    // that builds an old history).
    bool upkeep(int64_t now_us, history_upkeep::Done *done = nullptr);
    void set_upkeep_with_writes(bool on) { upkeep_with_writes_ = on; }
    void set_upkeep_batch(const history_upkeep::Batch &batch) { upkeep_batch_ = batch; }
    // From now on no statement waits for another writer past deadline (a
    // check that must end within its -t): a file held that long is given up
    // at once, with problem() saying it is locked; the upkeep stops there too.
    void wait_until(QDeadlineTimer deadline) { wait_deadline_ = deadline; }
    // How many days rows are kept as they are (the file says; 90 unless set).
    std::optional<int> raw_days();
    bool set_raw_days(int days);
    // The span this program's settings give: its upkeep folds at that age,
    // and gives the file that span as it does, so that a program without a
    // setting of its own folds at the same age.
    void use_raw_days(int days);
    bool mark_step(int64_t id, int64_t step_us);

    // Hands each row the filter takes to each, in order, until each says
    // false. False, with problem() saying why, when not every row could be
    // read: a damaged file never passes for a short history.
    bool each_row(const HistoryFilter &filter, const std::function<bool(const HistoryRow &)> &each);
    // The same rows in a list: empty, with problem(), when they could not be read.
    std::vector<HistoryRow> rows(const HistoryFilter &filter = {});
    // How many rows the filter takes (limit and offset aside); nothing when
    // they could not be counted.
    std::optional<int64_t> count(const HistoryFilter &filter = {});
    std::optional<LineStart> line_start(const QString &identity);
    // Runs reads on one snapshot of the file: rows written meanwhile by
    // others are not among them. Gives what read gives.
    bool in_one_snapshot(const std::function<bool()> &read);

    // SQLite's integrity check: empty when the file is whole, else what it found.
    QStringList integrity_problems();

    // Rows read so far, for tests and benchmarks that show how much a
    // question costs.
    int64_t rows_fetched() const { return rows_fetched_; }

private:
    enum class OpenMode { Writable, ReadOnly, Immutable };
    bool open_database(OpenMode mode);
    bool open_read_only();
    bool open_for_reading_on_full_disk();
    bool writable_here() const;
    bool prepare_schema(bool read_only);
    bool build_schema();
    // problem() becomes sentence ("history %1 not written: %2") of the file and why.
    bool fail(const QString &sentence, const QString &why);
    void move_aside();
    void bound_waits(); // the busy time-out cut to what wait_until leaves
    std::optional<int64_t> box_id(const QString &identity, QString &why);

    QString path_;
    QString connection_;
    QString problem_;
    QString moved_aside_, moved_aside_why_;
    bool open_ = false;
    bool read_only_ = false;
    bool not_a_database_ = false;
    bool damaged_ = false;
    int64_t rows_fetched_ = 0;
    std::map<QString, int64_t> box_ids_; // boxes already in the file
    bool upkeep_with_writes_ = true;
    history_upkeep::Batch upkeep_batch_;
    std::optional<int> raw_days_given_;
    QDeadlineTimer wait_deadline_ = QDeadlineTimer(QDeadlineTimer::Forever);
    std::unique_ptr<QTemporaryDir> wal_copy_; // a read-only history read with its WAL
};
