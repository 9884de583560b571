/*
 * Turns a box's history rows into table cells and headers, and asks for older rows as the view
 * scrolls. reset() lays down the first page; fetchMore() then emits more_wanted with the time and
 * id of the last row, and the owner answers through add_older(), which appends below. add_newest()
 * puts a fresh row on top. The rows are kept newest first throughout, which is what lets the last
 * one serve as the paging key. asked_ holds back a second request until add_older() or reset()
 * clears it.
 */
#include "history_table_model.h"

#include "clock/clock_text.h"
#include "clock/local_time_text.h"
#include "history/history_rows.h"
#include "language/translations.h"

namespace {
// The box's own figures are UTC; the time an exchange began is shown in the
// PC's local time with its zone. The headers say which is which.
const char *const headers[] = {QT_TRANSLATE_NOOP("HistoryTableModel", "Time (local)"),
                               QT_TRANSLATE_NOOP("HistoryTableModel", "Program"),
                               QT_TRANSLATE_NOOP("HistoryTableModel", "User"),
                               QT_TRANSLATE_NOOP("HistoryTableModel", "Port"),
                               QT_TRANSLATE_NOOP("HistoryTableModel", "Kind"),
                               QT_TRANSLATE_NOOP("HistoryTableModel", "Outcome"),
                               QT_TRANSLATE_NOOP("HistoryTableModel", "Box said (UTC)"),
                               QT_TRANSLATE_NOOP("HistoryTableModel", "Written"),
                               QT_TRANSLATE_NOOP("HistoryTableModel", "Offset"),
                               QT_TRANSLATE_NOOP("HistoryTableModel", "Step"),
                               QT_TRANSLATE_NOOP("HistoryTableModel", "PC clock"),
                               QT_TRANSLATE_NOOP("HistoryTableModel", "Why")};
// One tip for each entry of headers, in the same order. headerData() indexes both arrays with the
// column number, so a new Column value needs an entry at the same place in each.
const char *const header_tips[] = {
    QT_TRANSLATE_NOOP("HistoryTableModel",
                      "When the exchange began, in the PC's local time with its zone"),
    QT_TRANSLATE_NOOP("HistoryTableModel", "The program that talked to the box"),
    QT_TRANSLATE_NOOP("HistoryTableModel", "The user it ran as"),
    QT_TRANSLATE_NOOP("HistoryTableModel", "The port it used"),
    QT_TRANSLATE_NOOP("HistoryTableModel", "read, write or check"),
    QT_TRANSLATE_NOOP("HistoryTableModel", "What came of it"),
    QT_TRANSLATE_NOOP("HistoryTableModel",
                      "The box's date and time (UTC), clock mode and interval"),
    QT_TRANSLATE_NOOP("HistoryTableModel",
                      "What a write sent (UTC) and whether the read-back found it"),
    QT_TRANSLATE_NOOP(
        "HistoryTableModel",
        "A check's offset of the box's clock from the PC clock, with its uncertainty"),
    QT_TRANSLATE_NOOP("HistoryTableModel", "The jump of a check that left the drift line"),
    QT_TRANSLATE_NOOP("HistoryTableModel", "The PC clock's state at the time"),
    QT_TRANSLATE_NOOP("HistoryTableModel", "Why, for an outcome other than answered")};

// The history's stored words, as a person reads them; the file keeps its own.
QString shown_code(const QString &code) {
    // Each source word does two jobs: it is compared with the stored code and it is the key of the
    // translation, together with its comment. Changing either one loses the translation, and
    // changing the word also stops stored rows from matching.
    static const struct {
        const char *source;
        const char *comment;
    } words[] = {
        QT_TRANSLATE_NOOP3("HistoryTableModel", "read", "kind of exchange"),
        QT_TRANSLATE_NOOP3("HistoryTableModel", "write", "kind of exchange"),
        QT_TRANSLATE_NOOP3("HistoryTableModel", "check", "kind of exchange"),
        QT_TRANSLATE_NOOP3("HistoryTableModel", "answered", "outcome of an exchange"),
        QT_TRANSLATE_NOOP3("HistoryTableModel", "no reply", "outcome of an exchange"),
        QT_TRANSLATE_NOOP3("HistoryTableModel", "broken reply", "outcome of an exchange"),
        QT_TRANSLATE_NOOP3("HistoryTableModel", "did not open", "outcome of an exchange"),
        QT_TRANSLATE_NOOP3("HistoryTableModel", "synchronised", "state of the PC clock"),
        QT_TRANSLATE_NOOP3("HistoryTableModel", "not synchronised", "state of the PC clock"),
        QT_TRANSLATE_NOOP3("HistoryTableModel", "unknown", "state of the PC clock"),
    };
    for (const auto &word : words)
        if (code == QLatin1String(word.source))
            return HistoryTableModel::tr(word.source, word.comment);
    // A word not in the list is shown as it was stored, so the cell is not left blank.
    return code;
}
} // namespace

HistoryTableModel::HistoryTableModel(QObject *parent) : QAbstractTableModel(parent) {}

int HistoryTableModel::rowCount(const QModelIndex &parent) const {
    // Cells have no children in a table model, so a valid parent has no rows; Qt's views rely on
    // this.
    return parent.isValid() ? 0 : int(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString HistoryTableModel::cell_text(const HistoryRow &r, int column) {
    switch (column) {
    case Time:
        return local_time_with_zone(r.utc_us);
    case Program:
        return r.program;
    case User:
        return r.user;
    case Port:
        return r.port;
    case Kind:
        return shown_code(r.kind);
    case Outcome:
        return shown_code(r.outcome);
    case BoxSaid:
        return box_said_text(r);
    case Written:
        return written_and_confirmed_text(r);
    case Offset:
        return offset_and_uncertainty_text(r, shown_locale());
    case Step:
        // Microseconds become milliseconds, so a step of -2500000 is passed on as -2500. A row
        // without a step gives an empty cell, which keeps it apart from a step of zero.
        return r.step_us
                   ? tr("%1 ms").arg(signed_number(double(*r.step_us) / 1000.0, 0, shown_locale()))
                   : QString();
    case PcClock:
        return shown_code(r.pc_clock);
    case Why:
        return shown_text(r.reason);
    default:
        return QString();
    }
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const {
    // Checked against the rows held now, since an index kept from before a reset() can lie past
    // the end.
    if (!index.isValid() || size_t(index.row()) >= rows_.size())
        return QVariant();
    // Screen readers get the same text as the cell; the other roles return nothing and leave the
    // view to its defaults.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return cell_text(rows_[size_t(index.row())], index.column());
    return QVariant();
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // This check also guards the array lookups below, which have exactly ColumnCount entries.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return tr(headers[section]);
    if (role == Qt::ToolTipRole)
        return tr(header_tips[section]);
    return QVariant();
}

bool HistoryTableModel::canFetchMore(const QModelIndex &parent) const {
    // An empty table has no oldest row to page from, so it cannot ask even when more_ is set.
    return !parent.isValid() && more_ && !asked_ && !rows_.empty();
}

void HistoryTableModel::fetchMore(const QModelIndex &parent) {
    if (!canFetchMore(parent))
        return;
    // Set before the signal goes out: a slot that answered at once through add_older() would clear
    // it, and setting it afterwards would block paging for good.
    asked_ = true;
    const HistoryRow &oldest = rows_.back();
    emit more_wanted(oldest.utc_us, oldest.id);
}

void HistoryTableModel::reset(std::vector<HistoryRow> newest, bool more) {
    beginResetModel();
    rows_.assign(std::make_move_iterator(newest.begin()), std::make_move_iterator(newest.end()));
    more_ = more;
    // Forgets a request still under way. Pages carry no mark of the request they answer, so the
    // owner must keep back one that was asked for before the reset.
    asked_ = false;
    endResetModel();
}

void HistoryTableModel::add_older(std::vector<HistoryRow> rows, bool more) {
    if (!rows.empty()) {
        // beginInsertRows() takes the last row inclusively: 50 rows added to 200 are announced as
        // 200 to 249. An empty page would give 200 to 199, which is not a valid range, so it skips
        // this block.
        const int first = int(rows_.size());
        beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
        for (HistoryRow &r : rows)
            rows_.push_back(std::move(r));
        endInsertRows();
    }
    // Only now may the next page be asked for: the oldest row is in place.
    more_ = more;
    asked_ = false;
}

void HistoryTableModel::add_newest(const HistoryRow &row) {
    // A page under way stays right, because it was asked for by the oldest row's time and id and
    // not by a row count.
    beginInsertRows(QModelIndex(), 0, 0);
    rows_.push_front(row);
    endInsertRows();
}
