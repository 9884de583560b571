/*
 * Shows one box's history as a chart above a table and keeps both current as exchanges are
 * recorded. Choosing a box or a span runs read_span(), which empties the table and sets waiting_;
 * the reader's answer arrives in show_span(), which keeps it in shown_, fills the model and draws.
 * While waiting_ is set, older pages and new rows are turned away. Afterwards add_check() and
 * add_write() amend shown_ in memory and draw again. redraw() has to run before say_summary(),
 * because it works out picture_, from which the summary takes the next set.
 */
#include "history_window.h"

#include "clock/clock_text.h"
#include "clock/local_time_text.h"
#include "clock/utc_clock.h"
#include "history/history_span.h"
#include "language/translations.h"
#include "timekeeping/next_set.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace {
constexpr int64_t hour_us = 3'600'000'000LL;

// QDateTimeAxis counts in milliseconds since the epoch, so every x value of the chart goes through
// here. The division drops the part below a millisecond: 1700000000123456 becomes 1700000000123.
double when_of(int64_t utc_us) {
    return double(utc_us / 1000);
}
} // namespace

// The chart with the uncertainty bars and the writes painted over it: a few
// hundred lines cost one paint, where a series each would cost an item each.
class OffsetChartView : public QChartView {
public:
    explicit OffsetChartView(QWidget *parent) : QChartView(new QChart, parent) {}

    // Vertical lines in the chart's values: bars, and writes over the whole axis.
    void set_lines(QAbstractSeries *anchor, std::vector<QLineF> bars, std::vector<double> writes,
                   std::optional<double> next_set, double low, double high) {
        // The anchor is the series whose axes turn the values below into positions, so it must
        // belong to the chart on show and have its axes attached.
        anchor_ = anchor;
        bars_ = std::move(bars);
        writes_ = std::move(writes);
        next_set_ = next_set;
        low_ = low;
        high_ = high;
        // The lines are not items of the scene, so changing them does not cause a repaint by
        // itself.
        viewport()->update();
    }
    static QPen bar_pen() { return QPen(QColor(32, 90, 180), 2); }
    static QPen write_pen() { return QPen(QColor(20, 140, 60), 1.5, Qt::DashLine); }
    static QPen next_set_pen() { return QPen(QColor(230, 120, 0), 2, Qt::DashDotLine); }

protected:
    // Runs after the scene's items are painted, so the lines lie over the series. Positions are
    // worked out from the values at each paint, which keeps the lines in place when the window is
    // resized.
    void drawForeground(QPainter *painter, const QRectF &rect) override {
        QChartView::drawForeground(painter, rect);
        QChart *c = chart();
        // After a chart is replaced, anchor_ may still point to a series deleted with the old one.
        // The search compares pointers only, so such an anchor is found missing without being
        // touched.
        if (!anchor_ || !c->series().contains(anchor_))
            return;
        // From a value to the chart's coordinates, then to the scene's, which are the ones the
        // painter uses here.
        const auto at = [&](QPointF value) {
            return c->mapToScene(c->mapToPosition(value, anchor_));
        };
        painter->save();
        // Keeps bars that reach beyond the axis range from running over the title, the labels and
        // the legend.
        painter->setClipRect(c->mapRectToScene(c->plotArea()));
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(bar_pen());
        for (const QLineF &bar : bars_)
            painter->drawLine(at(bar.p1()), at(bar.p2()));
        painter->setPen(write_pen());
        for (double x : writes_)
            painter->drawLine(at({x, low_}), at({x, high_}));
        if (next_set_) {
            painter->setPen(next_set_pen());
            painter->drawLine(at({*next_set_, low_}), at({*next_set_, high_}));
        }
        painter->restore();
    }

private:
    QAbstractSeries *anchor_ = nullptr;
    std::vector<QLineF> bars_;
    std::vector<double> writes_;
    std::optional<double> next_set_;
    double low_ = 0, high_ = 0;
};

HistoryWindow::HistoryWindow(const QString &history_path, QWidget *parent)
    : QWidget(parent, Qt::Window), reader_(new HistoryReader(history_path, this)),
      model_(new HistoryTableModel(this)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(tr("Sorvane history"));
    span_ = new QComboBox(this);
    span_->setAccessibleName(tr("Span"));
    // The entries follow the order of history_span_choices(), since read_span() uses the index of
    // the entry chosen as an index into that list.
    for (const HistorySpanChoice &choice : history_span_choices())
        span_->addItem(QCoreApplication::translate("History", choice.name.toUtf8().constData()));
    span_->setCurrentIndex(default_history_span);
    auto *span_label = new QLabel(tr("&Show:"), this);
    span_label->setBuddy(span_);
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    summary_->setAccessibleName(tr("Drift"));
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view_ = new OffsetChartView(this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumHeight(300);
    view_->setAccessibleName(tr("Offset over time"));
    far_off_ = new QLabel(this);
    far_off_->setWordWrap(true);
    far_off_->setAccessibleName(tr("Off the chart"));
    far_off_->hide();
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setAccessibleName(tr("Exchanges"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    auto *top = new QHBoxLayout;
    top->addWidget(summary_, 1);
    top->addWidget(span_label);
    top->addWidget(span_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 3);
    layout->addWidget(far_off_);
    layout->addWidget(table_, 2);
    // Takes the room of the chart and the table while they are hidden, so
    // the summary above keeps the lines its text needs.
    room_ = new QSpacerItem(0, 0);
    layout->addItem(room_);
    resize(900, 640);
    // Connected after the box is filled and its default set, so building the window starts no
    // read.
    connect(span_, &QComboBox::currentIndexChanged, this, &HistoryWindow::read_span);
    connect(reader_, &HistoryReader::span_read, this, &HistoryWindow::show_span);
    connect(model_, &HistoryTableModel::more_wanted, reader_, &HistoryReader::read_page);
    connect(reader_, &HistoryReader::page_read, this, [this](const HistoryPage &page) {
        // The table was emptied for a new span, and a page of the span before would otherwise land
        // in it.
        if (waiting_)
            return;
        model_->add_older(page.rows, page.more);
        // The table ends where its rows could not be read, and says so.
        if (!page.problem.isEmpty()) {
            table_problem_ = page.problem;
            say_summary();
        }
    });
}

// Esc closes it, as it closes a dialog.
void HistoryWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Each redraw() puts a new chart in the view and deletes the old one, so a caller must not hold on
// to this pointer.
QChart *HistoryWindow::chart() const {
    return view_->chart();
}

void HistoryWindow::show_box(const QString &title, const QString &identity) {
    setWindowTitle(tr("Sorvane history: %1").arg(title));
    // Must be set before read_span(), which asks for this box, and before the answer comes, which
    // show_span() compares with it.
    identity_ = identity;
    read_span();
}

void HistoryWindow::read_span() {
    // Until show_box() has named a box, a change of span reads nothing; the choice is picked up by
    // the first read.
    if (identity_.isEmpty())
        return;
    // A combo box with nothing chosen gives -1, which is raised to 0, the first choice.
    const HistorySpanChoice &span =
        history_span_choices()[size_t(std::max(0, span_->currentIndex()))];
    // Taken once, so the start of the span is reckoned from the same moment as its end.
    const int64_t now = system_utc_usecs();
    // shown_ still holds the span before until the answer comes; this flag keeps new rows from
    // being added to it.
    waiting_ = true;
    table_problem_.clear();
    model_->reset({}, false); // nothing from the span before is asked for again
    reader_->read_span(identity_, history_span_start(span, now), now);
}

void HistoryWindow::show_span(const HistorySpanView &view) {
    // An answer for a box the window has since left is dropped, and waiting_ stays set for the
    // answer still to come.
    if (view.identity != identity_)
        return;
    waiting_ = false;
    // The signal hands over a const view, so it is copied first and the rows are then moved out of
    // the copy. From here on the model alone holds the table's rows; shown_ keeps what the chart
    // and the summary need.
    shown_ = view;
    model_->reset(std::move(shown_.newest), view.more);
    shown_.newest.clear();
    const bool usable = view.problem.isEmpty();
    view_->setVisible(usable);
    table_->setVisible(usable);
    room_->changeSize(0, 0, QSizePolicy::Minimum,
                      usable ? QSizePolicy::Minimum : QSizePolicy::Expanding);
    // A spacer's new size takes effect only once its layout is invalidated.
    layout()->invalidate();
    if (usable) {
        redraw();
        table_->resizeColumnsToContents();
        table_->scrollToTop();
    } else {
        // Otherwise redraw() decides whether this label shows, and it does not run here, so notes
        // of the span before would stay.
        far_off_->hide();
    }
    say_summary();
    emit span_shown();
}

void HistoryWindow::add_check(const HistoryRow &row, const BoxDrift &drift) {
    // Turned away are rows of another box, rows that come while a span is being read, and rows for
    // a span that could not be shown.
    if (row.identity != identity_ || waiting_ || !shown_.problem.isEmpty())
        return;
    model_->add_newest(row);
    // A row that yields no sample still goes into the table but adds no point to the chart.
    if (const std::optional<OffsetSample> s = check_sample(row))
        shown_.checks.push_back(
            {s->utc_us, s->offset_us, s->uncertainty_us, row.step_us.has_value()});
    shown_.drift = drift;
    // The end of the span moves forward only: with an end of 10:00, a row of 10:05 moves it to
    // 10:05 and a row of 09:59 leaves it. The start stays, so the span grows with the rows added.
    shown_.to_us = std::max(shown_.to_us, row.utc_us);
    redraw();
    say_summary();
}

void HistoryWindow::add_write(const HistoryRow &row) {
    if (row.identity != identity_ || waiting_ || !shown_.problem.isEmpty())
        return;
    model_->add_newest(row);
    // A row with nothing written is listed in the table but leaves the chart's writes and the
    // drift alone.
    if (!row.written.isEmpty()) {
        shown_.writes.push_back(row.utc_us);
        // The checks before a write no longer speak for the clock after it, so the line and the
        // last step are dropped and only the time of this write is kept.
        shown_.drift = BoxDrift{};
        shown_.drift.last_write_us = row.utc_us;
        // A report made from no checks at all; the summary shows its missing text for as long as
        // it holds no line.
        shown_.drift.report = drift_report({});
    }
    shown_.to_us = std::max(shown_.to_us, row.utc_us);
    redraw();
    say_summary();
}

void HistoryWindow::say_summary() {
    if (!shown_.problem.isEmpty()) {
        summary_->setText(shown_.problem);
        return;
    }
    const BoxDrift &drift = shown_.drift;
    // Picks the event the line is said to start from. A step at 500 with a write at 300 gives the
    // step, with a write at 700 the write. With no write on record, 0 stands in, so a step at a
    // time after the epoch counts as the later one.
    const bool after_step =
        drift.last_step_us && drift.last_step_us.value() > drift.last_write_us.value_or(0);
    QString text;
    if (const auto &line = drift.report.line)
        text = (after_step
                    ? tr("Drift since the last step: %1, from %n checks", nullptr, line->samples)
                    : tr("Drift since the last write: %1, from %n checks", nullptr, line->samples))
                   .arg(drift_text(*line));
    else
        text = tr("Drift: %1").arg(drift.report.missing);
    // Both values go into one arg() call, which fills the places in a single pass, so a percent
    // sign within text is not taken for a place.
    text = drift.last_write_us
               ? tr("%1. Last written %2.").arg(text, local_time_with_zone(*drift.last_write_us))
               : tr("%1. No write on record.").arg(text);
    if (picture_.next_set_us) {
        QString next = next_set_text(*picture_.next_set_us, system_utc_usecs());
        // The phrase opens a sentence of its own here, hence the capital. It must hold at least
        // one character for next[0] to exist.
        next[0] = next[0].toUpper();
        text += QStringLiteral(" %1 (%2).").arg(next, local_time_with_zone(*picture_.next_set_us));
    }
    // The full stop is added here, so a note has to come without one.
    if (!shown_.note.isEmpty())
        text += u' ' + shown_.note + u'.';
    if (!table_problem_.isEmpty())
        text = tr("%1 The table ends early: %2").arg(text, table_problem_);
    summary_->setText(text);
}

void HistoryWindow::redraw() {
    // Everything is worked out anew from shown_, so a caller amends shown_ first and then calls
    // this. The result is kept, as say_summary() and picture() read it later.
    picture_ =
        offset_chart(shown_.checks, shown_.writes, shown_.drift, shown_.from_us, shown_.to_us);
    const OffsetChart &p = picture_;
    auto *chart = new QChart;
    // Lightness runs from 0 to 255, so a window colour of 50 gets the dark theme and one of 240
    // the light one.
    chart->setTheme(palette().color(QPalette::Window).lightness() < 128 ? QChart::ChartThemeDark
                                                                        : QChart::ChartThemeLight);
    chart->setTitle(tr("Offset of the box's clock from the PC clock"));
    // The axes' figures in the locale's digits.
    chart->setLocale(shown_locale());
    chart->setLocalizeNumbers(true);
    // The points share the colour of the bars painted over them, so one legend entry can stand for
    // both.
    const QPen bar_pen = OffsetChartView::bar_pen();
    auto *points = new QScatterSeries;
    points->setName(tr("checks, with their uncertainty"));
    points->setMarkerSize(5);
    points->setColor(bar_pen.color());
    points->setBorderColor(bar_pen.color());
    std::vector<QLineF> bars;
    for (const ChartMark &m : p.marks) {
        const double x = when_of(m.utc_us);
        points->append(x, m.offset_ms);
        // The same x at both ends makes an upright bar from the low to the high end of the check's
        // uncertainty.
        bars.emplace_back(x, m.low_ms, x, m.high_ms);
    }
    chart->addSeries(points);
    auto *steps = new QScatterSeries;
    steps->setName(tr("steps"));
    steps->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    steps->setMarkerSize(13);
    steps->setColor(QColor(230, 120, 0));
    // Steps come in microseconds, unlike the marks above: 1500000 is plotted at 1500 ms.
    for (const ChartCheck &c : p.steps)
        steps->append(when_of(c.utc_us), double(c.offset_us) / 1000.0);
    chart->addSeries(steps);
    std::vector<double> writes;
    for (int64_t w : p.writes)
        writes.push_back(when_of(w));
    if (!writes.empty()) {
        // Its legend entry; the lines themselves are painted over the chart.
        auto *legend = new QLineSeries;
        legend->setName(tr("writes"));
        legend->setPen(OffsetChartView::write_pen());
        chart->addSeries(legend);
    }
    if (p.drift_line) {
        auto *line = new QLineSeries;
        line->setName(tr("drift line"));
        line->setPen(QPen(QColor(200, 30, 30), 2));
        line->append(when_of(p.drift_line->from_us), p.drift_line->from_ms);
        line->append(when_of(p.drift_line->to_us), p.drift_line->to_ms);
        chart->addSeries(line);
    }
    std::optional<double> next_set;
    QLineSeries *ahead = nullptr;
    // next_set stays empty when the line is not to be drawn, and the view then paints none. The
    // summary goes by next_set_us instead, so it can name a set that the chart leaves out.
    if (p.next_set_drawn) {
        next_set = when_of(*p.next_set_us);
        auto *legend = new QLineSeries;
        legend->setName(tr("next set due"));
        legend->setPen(OffsetChartView::next_set_pen());
        chart->addSeries(legend);
    }
    if (p.drift_ahead) {
        // The drift line carried on to the next set, dotted: not measured.
        ahead = new QLineSeries;
        ahead->setPen(QPen(QColor(200, 30, 30), 1.5, Qt::DotLine));
        ahead->append(when_of(p.drift_ahead->from_us), p.drift_ahead->from_ms);
        ahead->append(when_of(p.drift_ahead->to_us), p.drift_ahead->to_ms);
        chart->addSeries(ahead);
    }
    auto *x_axis = new QDateTimeAxis;
    x_axis->setTitleText(tr("local time (%1)").arg(local_zone_name(p.from_us, p.to_us)));
    // Ticks that tell apart: days over a day, seconds within an hour.
    const int64_t span_us = p.to_us - p.from_us;
    // Both limits belong to the finer format: exactly 24 hours is shown as HH:mm and exactly one
    // hour as HH:mm:ss, while 7 days gets the date as well.
    x_axis->setFormat(span_us > 24 * hour_us
                          ? tr("dd MMM HH:mm", "the chart's time axis over more than a day")
                      : span_us > hour_us ? QStringLiteral("HH:mm")
                                          : QStringLiteral("HH:mm:ss"));
    x_axis->setTickCount(6);
    x_axis->setRange(QDateTime::fromMSecsSinceEpoch(p.from_us / 1000),
                     QDateTime::fromMSecsSinceEpoch(p.to_us / 1000));
    auto *y_axis = new QValueAxis;
    y_axis->setTitleText(tr("offset (ms)"));
    y_axis->setRange(p.low_ms, p.high_ms);
    y_axis->applyNiceNumbers();
    // Read back after applyNiceNumbers(), which may widen the range to round figures; the painted
    // lines and the edge marks must fit the axis as shown, not the range asked for.
    const double low = y_axis->min(), high = y_axis->max();
    if (!p.far_off_marks.empty()) {
        // At the edge they lie beyond, a little inside so the marks show.
        auto *far = new QScatterSeries;
        far->setName(tr("off the chart (listed below)"));
        far->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
        far->setMarkerSize(11);
        far->setColor(QColor(200, 30, 30));
        // Two hundredths of the axis height. On an axis from -50 to 150 that is 4, so a check at
        // 9000 ms is marked at 146 and one at -800 ms at -46.
        const double inset = (high - low) * 0.02;
        for (const ChartMark &m : p.far_off_marks)
            far->append(when_of(m.utc_us), m.offset_ms > high ? high - inset : low + inset);
        chart->addSeries(far);
    }
    chart->addAxis(x_axis, Qt::AlignBottom);
    chart->addAxis(y_axis, Qt::AlignLeft);
    // A series can be attached only to an axis its chart already holds, so the axes are added
    // first. A series added after this loop would be left without axes.
    for (QAbstractSeries *s : chart->series()) {
        s->attachAxis(x_axis);
        s->attachAxis(y_axis);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The dotted line has no name, and its legend entry would be blank.
    if (ahead)
        for (QLegendMarker *marker : chart->legend()->markers(ahead))
            marker->setVisible(false);
    // setChart() takes over the new chart and leaves the old one to the caller, so it is deleted
    // here, and its series with it.
    QChart *old = view_->chart();
    view_->setChart(chart);
    delete old;
    // Comes after the swap, since the anchor must be in the view's chart. points is added even
    // when there are no checks, so writes and the next set can still be placed.
    view_->set_lines(points, std::move(bars), std::move(writes), next_set, low, high);
    // The label under the chart carries both kinds of note and is hidden when there is neither, so
    // it takes no room.
    QStringList notes;
    if (const QString grouping = grouping_text(p); !grouping.isEmpty())
        notes << grouping + u'.';
    if (const QString far = far_off_text(p); !far.isEmpty())
        notes << far + u'.';
    far_off_->setText(notes.join(u' '));
    far_off_->setVisible(!notes.isEmpty());
}
