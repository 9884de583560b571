#pragma once

#include "history/history_row.h"

#include <QAbstractTableModel>
#include <deque>
#include <vector>

// The rows of one box as a table, newest first, fetched a page at a time as
// the view scrolls down: the model asks for older rows by a signal and takes
// them when they come, so the window never waits for the history.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Time,
        Program,
        User,
        Port,
        Kind,
        Outcome,
        BoxSaid,
        Written,
        Offset,
        Step,
        PcClock,
        Why,
        ColumnCount
    };

    explicit HistoryTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Starts over with the newest rows of a span; more: older ones are left.
    void reset(std::vector<HistoryRow> newest, bool more);
    // The older rows that more_wanted asked for.
    void add_older(std::vector<HistoryRow> rows, bool more);
    // A row just recorded goes on top.
    void add_newest(const HistoryRow &row);
    const HistoryRow &row(int index) const { return rows_[size_t(index)]; }

    // One cell's text, as the table shows it.
    static QString cell_text(const HistoryRow &row, int column);

signals:
    // Asks for the page of rows older than the oldest held (its time and id).
    void more_wanted(int64_t before_utc_us, int64_t before_id);

private:
    std::deque<HistoryRow> rows_; // newest first
    bool more_ = false;
    bool asked_ = false; // a page is on its way
};
