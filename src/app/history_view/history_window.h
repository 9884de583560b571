#pragma once

#include "history_reader.h"
#include "history_table_model.h"

#include <QWidget>

class QChart;
class QComboBox;
class QLabel;
class QSpacerItem;
class QTableView;
class OffsetChartView;

// One box's history over a span of time (the last 7 days unless another is
// chosen) as a picture and a table: its offsets with their uncertainties,
// each write, the drift line through the checks since the last write, and
// the steps; the exchanges under it, newest first, fetched as they scroll
// into sight. A check made meanwhile is added, nothing is read again.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(const QString &history_path, QWidget *parent = nullptr);

    // Shows a box: title is how the window names it, identity its key in the
    // history.
    void show_box(const QString &title, const QString &identity);
    // A check the history has just taken, with the drift it gives; a write
    // whose frame went out begins a new line.
    void add_check(const HistoryRow &row, const BoxDrift &drift);
    void add_write(const HistoryRow &row);

    QChart *chart() const;
    QTableView *table() const { return table_; }
    HistoryTableModel *model() const { return model_; }
    QLabel *summary() const { return summary_; }
    QLabel *far_off() const { return far_off_; }
    QComboBox *span_choice() const { return span_; }
    const OffsetChart &picture() const { return picture_; }
    const QString &identity() const { return identity_; }

signals:
    // The span asked for is shown, or why it cannot be.
    void span_shown();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void read_span();
    void show_span(const HistorySpanView &view);
    void redraw();
    void say_summary();

    HistoryReader *reader_ = nullptr;
    HistoryTableModel *model_ = nullptr;
    QComboBox *span_ = nullptr;
    QLabel *summary_ = nullptr;
    OffsetChartView *view_ = nullptr;
    QLabel *far_off_ = nullptr;
    QTableView *table_ = nullptr;
    QSpacerItem *room_ = nullptr; // owned by the layout
    QString identity_;
    HistorySpanView shown_; // the span on show, kept up to date by add_check
    OffsetChart picture_;
    bool waiting_ = false;  // a span is being read
    QString table_problem_; // why the table's older rows could not be read
};
