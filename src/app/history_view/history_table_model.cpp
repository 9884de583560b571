#include "history_table_model.h"

#include "clock/clock_text.h"
#include "clock/local_time_text.h"
#include "history/history_rows.h"

namespace {
// The box's own figures are UTC; the time an exchange began is shown in the
// PC's local time with its zone. The headers say which is which.
const char *const headers[] = {"Time (local)",   "Program", "User",   "Port", "Kind",     "Outcome",
                               "Box said (UTC)", "Written", "Offset", "Step", "PC clock", "Why"};
const char *const header_tips[] = {
    "When the exchange began, in the PC's local time with its zone",
    "The program that talked to the box",
    "The user it ran as",
    "The port it used",
    "read, write or check",
    "What came of it",
    "The box's date and time (UTC), clock mode and interval",
    "What a write sent (UTC) and whether the read-back found it",
    "A check's offset of the box's clock from the PC clock, with its uncertainty",
    "The jump of a check that left the drift line",
    "The PC clock's state at the time",
    "Why, for an outcome other than answered"};
} // namespace

HistoryTableModel::HistoryTableModel(QObject *parent) : QAbstractTableModel(parent) {}

int HistoryTableModel::rowCount(const QModelIndex &parent) const {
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
        return r.kind;
    case Outcome:
        return r.outcome;
    case BoxSaid:
        return box_said_text(r);
    case Written:
        return written_and_confirmed_text(r);
    case Offset:
        return offset_and_uncertainty_text(r);
    case Step:
        return r.step_us ? signed_number(double(*r.step_us) / 1000.0) + QStringLiteral(" ms")
                         : QString();
    case PcClock:
        return r.pc_clock;
    case Why:
        return r.reason;
    default:
        return QString();
    }
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= rows_.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return cell_text(rows_[size_t(index.row())], index.column());
    return QVariant();
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(headers[section]);
    if (role == Qt::ToolTipRole)
        return QString::fromLatin1(header_tips[section]);
    return QVariant();
}

bool HistoryTableModel::canFetchMore(const QModelIndex &parent) const {
    return !parent.isValid() && more_ && !asked_ && !rows_.empty();
}

void HistoryTableModel::fetchMore(const QModelIndex &parent) {
    if (!canFetchMore(parent))
        return;
    asked_ = true;
    const HistoryRow &oldest = rows_.back();
    emit more_wanted(oldest.utc_us, oldest.id);
}

void HistoryTableModel::reset(std::vector<HistoryRow> newest, bool more) {
    beginResetModel();
    rows_.assign(std::make_move_iterator(newest.begin()), std::make_move_iterator(newest.end()));
    more_ = more;
    asked_ = false;
    endResetModel();
}

void HistoryTableModel::add_older(std::vector<HistoryRow> rows, bool more) {
    if (!rows.empty()) {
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
    beginInsertRows(QModelIndex(), 0, 0);
    rows_.push_front(row);
    endInsertRows();
}
