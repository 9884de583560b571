#pragma once

#include "offset_chart.h"
#include "timekeeping/box_drift.h"

#include <QMetaType>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

// What the History window shows of one box over a span, read in one go.
struct HistorySpanView {
    QString identity;
    int64_t from_us = 0, to_us = 0;
    QString problem; // why the history cannot be shown (or not whole); empty when it can
    QString note;    // something to know, such as a read-only history
    BoxDrift drift;
    std::vector<ChartCheck> checks; // the span's checks, oldest first
    std::vector<int64_t> writes;    // the span's writes whose frame went out
    std::vector<HistoryRow> newest; // the table's first page, newest first
    bool more = false;              // older rows of the span are left
};

// A page of the table: rows older than those shown, newest first.
struct HistoryPage {
    std::vector<HistoryRow> rows;
    bool more = false; // older rows of the span are left
    QString problem;   // why the older rows could not be read; empty when they were
};

// Reads the history for the History window on a thread of its own, with a
// connection of its own, so a long span or a locked file never holds up a
// window nor the rows the recorder writes. Answers come by signal; a span
// asked for again makes what was asked before it moot.
class HistoryReader : public QObject {
    Q_OBJECT
public:
    static constexpr int page_rows = 200;

    explicit HistoryReader(QString path, QObject *parent = nullptr);
    ~HistoryReader() override;

    void read_span(const QString &identity, int64_t from_us, int64_t to_us);
    // The page of the current span's rows older than the given one.
    void read_page(int64_t before_utc_us, int64_t before_id);

signals:
    void span_read(const HistorySpanView &view);
    void page_read(const HistoryPage &page);

private:
    class Store;
    QString path_;
    QThread thread_;
    QObject *worker_ = nullptr;
    std::unique_ptr<Store> store_; // used in the reader's thread only
    std::atomic<int> generation_{0};
};

Q_DECLARE_METATYPE(HistorySpanView)
Q_DECLARE_METATYPE(HistoryPage)
