#pragma once

#include "history/box_drift.h"

#include <QWidget>

class QChartView;
class QLabel;
class QTableWidget;
class QChart;

// One box's history as a picture and a table: its offsets with their
// uncertainties, each write, the drift line through the checks since the
// last write, and the steps; the rows under it.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget *parent = nullptr);

    void show_rows(const QString &box, const std::vector<HistoryRow> &rows, const BoxDrift &drift);

    QChart *chart() const;
    QTableWidget *table() const { return table_; }
    QLabel *summary() const { return summary_; }

private:
    void fill_chart(const std::vector<HistoryRow> &rows, const BoxDrift &drift);
    void fill_table(const std::vector<HistoryRow> &rows);

    QLabel *summary_ = nullptr;
    QChartView *view_ = nullptr;
    QTableWidget *table_ = nullptr;
};
