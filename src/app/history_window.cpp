/*
 * Shows one box's exchanges as a summary line, a chart and a table, all refilled by a single call
 * to show_rows. The rows must come oldest first: the chart takes its time range from the first and
 * last row and drops checks from the front, and the table scrolls to its end for the newest.
 * Stored times and offsets are in microseconds and are turned into milliseconds for drawing. Each
 * call builds a complete new chart and swaps it in, so nothing of the previous box remains.
 */
#include "history_window.h"

#include "clock/clock_text.h"
#include "history/history_rows.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {
// More error bars than this make the picture slow and say no more.
constexpr size_t most_checks_drawn = 400;

double ms_of(int64_t us) {
    return double(us) / 1000.0;
}
// The date axis counts milliseconds since the epoch. Whole-number division drops the rest, so 1500
// µs becomes 1.
double when_of(int64_t utc_us) {
    return double(utc_us / 1000);
}

QString local_text(int64_t utc_us) {
    return QDateTime::fromMSecsSinceEpoch(utc_us / 1000)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The chart takes ownership of the line. Its axes are attached later, in fill_chart, once they
// exist.
QLineSeries *segment(QChart *chart, QPointF from, QPointF to, const QPen &pen) {
    auto *line = new QLineSeries;
    line->append(from);
    line->append(to);
    line->setPen(pen);
    chart->addSeries(line);
    return line;
}
} // namespace

HistoryWindow::HistoryWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("Sorvane history"));
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    summary_->setAccessibleName(QStringLiteral("Drift"));
    // The view gets an empty chart at once, so chart() has something to return before the first
    // show_rows and fill_chart has an old chart to replace.
    view_ = new QChartView(new QChart, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumHeight(300);
    view_->setAccessibleName(QStringLiteral("Offset over time"));
    table_ = new QTableWidget(this);
    table_->setAccessibleName(QStringLiteral("Exchanges"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(view_, 3);
    layout->addWidget(table_, 2);
    resize(900, 640);
}

QChart *HistoryWindow::chart() const {
    return view_->chart();
}

void HistoryWindow::show_rows(const QString &box, const std::vector<HistoryRow> &rows,
                              const BoxDrift &drift) {
    setWindowTitle(QStringLiteral("Sorvane history: %1").arg(box));
    // Without a drift line the report's own reason for its absence is shown instead.
    QString text = drift.report.line
                       ? QStringLiteral("Drift since the last write: ") +
                             drift_text(*drift.report.line) +
                             QStringLiteral(", from %1 checks").arg(drift.report.line->samples)
                       : QStringLiteral("Drift: ") + drift.report.missing;
    text += drift.last_write_us
                ? QStringLiteral(". Last written %1.").arg(local_text(*drift.last_write_us))
                : QStringLiteral(". No write on record.");
    summary_->setText(text);
    fill_chart(rows, drift);
    fill_table(rows);
}

void HistoryWindow::fill_chart(const std::vector<HistoryRow> &rows, const BoxDrift &drift) {
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Offset of the box's clock from the PC clock"));
    // These point into rows, so they hold only while the caller's vector is unchanged, which is
    // long enough for this call.
    std::vector<const HistoryRow *> checks, writes;
    for (const HistoryRow &r : rows) {
        // Any row with both figures counts as a check, whatever its kind; a write is drawn as a
        // write only if it lacks one of them and has a written time.
        if (r.offset_us && r.uncertainty_us)
            checks.push_back(&r);
        else if (r.kind == history_kind::write && !r.written.isEmpty())
            writes.push_back(&r);
    }
    // Keeps the newest: of 450 checks the first 50 go.
    if (checks.size() > most_checks_drawn)
        checks.erase(checks.begin(), checks.end() - long(most_checks_drawn));
    double low = 0, high = 0;
    bool any = false;
    // The range covers whole error bars, not just their middles. Checks of 12 ± 5 and -3 ± 4 ms
    // give -7 to 17.
    for (const HistoryRow *r : checks) {
        const double mid = ms_of(*r->offset_us), half = ms_of(*r->uncertainty_us);
        low = any ? std::min(low, mid - half) : mid - half;
        high = any ? std::max(high, mid + half) : mid + half;
        any = true;
    }
    if (!any)
        low = -1, high = 1;
    // Eight per cent of the height, but at least 1 ms, so the range never collapses. -7 to 17 is
    // padded by 1.92 to -8.92 and 18.92; with no checks, -1 to 1 becomes -2 to 2.
    const double pad = std::max(1.0, (high - low) * 0.08);
    low -= pad;
    high += pad;
    auto *points = new QScatterSeries;
    points->setName(QStringLiteral("checks, with their uncertainty"));
    points->setMarkerSize(5);
    auto *steps = new QScatterSeries;
    steps->setName(QStringLiteral("steps"));
    steps->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    steps->setMarkerSize(13);
    steps->setColor(QColor(230, 120, 0));
    const QPen bar_pen(QColor(32, 90, 180), 2);
    std::vector<QAbstractSeries *> unnamed;
    for (const HistoryRow *r : checks) {
        const double x = when_of(r->utc_us), y = ms_of(*r->offset_us),
                     half = ms_of(*r->uncertainty_us);
        points->append(x, y);
        // A step is marked in addition to its ordinary point, at the same place, with a larger
        // square.
        if (r->step_us)
            steps->append(x, y);
        // Each bar is a series of its own, because a single line series would join one bar to the
        // next.
        unnamed.push_back(segment(chart, {x, y - half}, {x, y + half}, bar_pen));
    }
    points->setColor(bar_pen.color());
    chart->addSeries(points);
    chart->addSeries(steps);
    QPen write_pen(QColor(20, 140, 60), 1.5, Qt::DashLine);
    bool first_write = true;
    for (const HistoryRow *r : writes) {
        // Write lines run the full height, so low and high must be final, padding included, before
        // this loop.
        QLineSeries *line =
            segment(chart, {when_of(r->utc_us), low}, {when_of(r->utc_us), high}, write_pen);
        // Only the first write carries the name, which leaves one legend entry for them all.
        if (first_write)
            line->setName(QStringLiteral("writes"));
        else
            unnamed.push_back(line);
        first_write = false;
    }
    // The samples give the line its two ends, so an empty list must be ruled out before front()
    // and back().
    if (drift.report.line && !drift.line_samples.empty()) {
        const DriftLine &l = *drift.report.line;
        const int64_t from = drift.line_samples.front().utc_us,
                      to = drift.line_samples.back().utc_us;
        QLineSeries *line =
            segment(chart, {when_of(from), ms_of(int64_t(l.offset_at(from)))},
                    {when_of(to), ms_of(int64_t(l.offset_at(to)))}, QPen(QColor(200, 30, 30), 2));
        line->setName(QStringLiteral("drift line"));
    }
    auto *x_axis = new QDateTimeAxis;
    x_axis->setTitleText(QStringLiteral("local time"));
    const int64_t first = rows.empty() ? 0 : rows.front().utc_us,
                  last = rows.empty() ? 0 : rows.back().utc_us;
    // Ticks that tell apart: days over a day, seconds within an hour.
    const int64_t span_us = last - first;
    // A span of 90 minutes is 5'400'000'000 µs, over an hour but under a day, and gets hours and
    // minutes.
    x_axis->setFormat(span_us > 86'400'000'000LL  ? QStringLiteral("dd MMM HH:mm")
                      : span_us > 3'600'000'000LL ? QStringLiteral("HH:mm")
                                                  : QStringLiteral("HH:mm:ss"));
    x_axis->setTickCount(6);
    auto *y_axis = new QValueAxis;
    y_axis->setTitleText(QStringLiteral("offset (ms)"));
    y_axis->setRange(low, high);
    y_axis->applyNiceNumbers();
    chart->addAxis(x_axis, Qt::AlignBottom);
    chart->addAxis(y_axis, Qt::AlignLeft);
    // A series can be attached only to axes its chart already holds, so this comes after addAxis
    // and after the last addSeries.
    for (QAbstractSeries *s : chart->series()) {
        s->attachAxis(x_axis);
        s->attachAxis(y_axis);
    }
    if (!rows.empty()) {
        // The one-minute minimum gives a single row a visible range: a twentieth of it is 3 s on
        // either side.
        const int64_t span = std::max<int64_t>(last - first, 60'000'000);
        x_axis->setRange(QDateTime::fromMSecsSinceEpoch((first - span / 20) / 1000),
                         QDateTime::fromMSecsSinceEpoch((last + span / 20) / 1000));
    }
    // Legend markers exist only for series already in the chart. Hiding these keeps hundreds of
    // nameless bars out of the legend.
    for (QAbstractSeries *s : unnamed)
        for (QLegendMarker *marker : chart->legend()->markers(s))
            marker->setVisible(false);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // setChart hands ownership of the previous chart back to the caller, so it is deleted here,
    // after the swap.
    QChart *old = view_->chart();
    view_->setChart(chart);
    delete old;
}

void HistoryWindow::fill_table(const std::vector<HistoryRow> &rows) {
    const QStringList headers{"Time",     "Program", "User",   "Port", "Kind",     "Outcome",
                              "Box said", "Written", "Offset", "Step", "PC clock", "Why"};
    // Clears the headers along with the cells, so they are set again. The column count comes
    // first, since labels go only to columns that exist.
    table_->clear();
    table_->setColumnCount(int(headers.size()));
    table_->setHorizontalHeaderLabels(headers);
    table_->setRowCount(int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const HistoryRow &r = rows[i];
        const QString step =
            r.step_us ? signed_number(ms_of(*r.step_us)) + QStringLiteral(" ms") : QString();
        // The order must match that of the headers above.
        const QStringList cells{local_text(r.utc_us),
                                r.program,
                                r.user,
                                r.port,
                                r.kind,
                                r.outcome,
                                box_said_text(r),
                                written_and_confirmed_text(r),
                                offset_and_uncertainty_text(r),
                                step,
                                r.pc_clock,
                                r.reason};
        // The table owns the items and deletes them when they are cleared or replaced.
        for (int c = 0; c < cells.size(); ++c)
            table_->setItem(int(i), c, new QTableWidgetItem(cells[c]));
    }
    table_->resizeColumnsToContents();
    if (!rows.empty())
        table_->scrollToBottom();
}
