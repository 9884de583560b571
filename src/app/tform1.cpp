#include "tform1.h"

#include "box_session.h"
#include "clock/clock_text.h"
#include "clock/interval_text.h"
#include "globals.h"
#include "history_recorder.h"
#include "settings/settings_file.h"
#include "text_fit.h"
#include "window_palette.h"

#include <QApplication>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>

namespace {
constexpr int width_help_hidden = 430;
constexpr int width_help_shown = 860;
constexpr int window_height = 480;     // as designed, the status line included
constexpr int status_band_height = 47; // the status line, with Exit beside it
constexpr int edge_margin = 8;         // between the edge parts and what they follow
constexpr int help_right_margin = 12;
constexpr int design_label6_x = 104;
constexpr int label_gap = 10;
constexpr int label_inset = 6;
constexpr char design_x_property[] = "designX";
constexpr int rescan_delay_ms = 500;
} // namespace

// The pictures live in a static library, whose resources must be named.
static void init_resources() {
    Q_INIT_RESOURCE(resources);
}

TForm1::TForm1(AppEnvironment environment) : env_(std::move(environment)) {
    Form1 = this;
    init_resources();
    setObjectName(QStringLiteral("Form1"));
    setupUi(this);
    Timer1 = new QTimer(this);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(1000);
    session_ = new BoxSession(env_.clock, this);
    recorder_ = new HistoryRecorder(
        env_.history_path.isEmpty() ? default_history_path() : env_.history_path, this);
    device_watcher_ = new QFileSystemWatcher(this);
    rescan_timer_ = new QTimer(this);
    rescan_timer_->setSingleShot(true);
    rescan_timer_->setInterval(rescan_delay_ms);
    resize(width_help_hidden, window_height);
    follow_palette();
    for (QLabel *label : findChildren<QLabel *>())
        if (!label->text().isEmpty())
            label->adjustSize();
    fit_button_captions();
    fit_port_box();
    connect_handlers();
    add_keys_and_icon();
    Timer1->start();
    FormCreate();
}

// Ctrl+Q closes the window as Exit does, F1 folds and unfolds the help; the
// window carries the program's icon, as its menu entry does.
void TForm1::add_keys_and_icon() {
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, &TForm1::BitBtn3Click);
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &TForm1::BitBtn1Click);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/sorvane-setup-48.png"));
    icon.addFile(QStringLiteral(":/icons/sorvane-setup-128.png"));
    setWindowIcon(icon);
}

TForm1::~TForm1() {
    FormDestroy();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::connect_handlers() {
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
    connect(ComboBox8, &QComboBox::activated, this, &TForm1::ComboBox8Change);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TForm1::SpinEdit1Change);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(session_, &BoxSession::read_done, this, &TForm1::read_arrived);
    connect(session_, &BoxSession::write_done, this, &TForm1::write_arrived);
    connect(session_, &BoxSession::write_waiting, this, &TForm1::write_waiting);
    connect(session_, &BoxSession::check_done, this, &TForm1::check_arrived);
    connect(BitBtnCheck, &QPushButton::clicked, this, &TForm1::BitBtnCheckClick);
    connect(BitBtnHistory, &QPushButton::clicked, this, &TForm1::BitBtnHistoryClick);
    connect(recorder_, &HistoryRecorder::check_recorded, this, &TForm1::drift_arrived);
    connect(recorder_, &HistoryRecorder::failed, this, &TForm1::history_failed);
    connect(recorder_, &HistoryRecorder::write_state_changed, this,
            &TForm1::history_write_state_changed);
    // Many files change at once when an adapter is plugged in: one scan for all.
    connect(device_watcher_, &QFileSystemWatcher::directoryChanged, rescan_timer_,
            qOverload<>(&QTimer::start));
    connect(rescan_timer_, &QTimer::timeout, this, &TForm1::rescan_after_device_change);
    GroupBox3->installEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == GroupBox3 && event->type() == QEvent::MouseButtonRelease)
        GroupBox3Click();
    return QWidget::eventFilter(watched, event);
}

// Labels size themselves to their text. One that grows past its box's edge
// moves left from its designed place as far as it must, so nothing is cut.
void TForm1::set_caption(QLabel *label, const QString &text) {
    if (!label->property(design_x_property).isValid())
        label->setProperty(design_x_property, label->x());
    label->setText(text);
    label->adjustSize();
    const int design_x = label->property(design_x_property).toInt();
    const int room = label->parentWidget()->width() - label_inset - label->width();
    label->move(std::max(0, std::min(design_x, room)), label->y());
    // The local time follows the local date, which is wider in some locales.
    if (label == Label2 || label == Label6)
        Label6->move(std::max(design_label6_x, Label2->geometry().right() + label_gap),
                     Label6->y());
}

// The room a caption needs: a push button's text and icon (not the style's
// least width), a check or radio button's indicator and text.
static int caption_width(const QAbstractButton *button) {
    if (!qobject_cast<const QPushButton *>(button))
        return button->sizeHint().width();
    QString text = button->text();
    text.remove(QRegularExpression(QStringLiteral("&(?=\\w)")));
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    return button->fontMetrics().horizontalAdvance(text) + icon + 12;
}

// Buttons keep their designed place and width; one whose caption needs more
// (German captions are longer) grows, and moves left where it would pass its
// box's edge.
void TForm1::fit_button_captions() {
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        const int needed = caption_width(button);
        if (button->text().isEmpty() || needed <= button->width())
            continue;
        button->resize(needed, button->height());
        const int room = button->parentWidget()->width() - label_inset - needed;
        button->move(std::max(0, std::min(button->x(), room)), button->y());
    }
}

// The port box is as wide as its longest name needs in its font (the
// designed width cuts "COM13" short), Scan keeps its designed gap beside it,
// and their box grows to hold them.
void TForm1::fit_port_box() {
    QStringList names;
    for (int i = 0; i < ComboBox8->count(); ++i)
        names << ComboBox8->itemText(i);
    const int gap = BitBtn6->x() - ComboBox8->x() - ComboBox8->width();
    ComboBox8->resize(combo_width_for(*ComboBox8, names), ComboBox8->height());
    BitBtn6->move(std::max(BitBtn6->x(), ComboBox8->x() + ComboBox8->width() + gap), BitBtn6->y());
    GroupBox1->resize(std::max(GroupBox1->width(), BitBtn6->x() + BitBtn6->width() + label_inset),
                      GroupBox1->height());
}

void TForm1::FormCreate() {
    Timer1->setInterval(1000);
    arm_tick();
    read_timeout = 100;
    const StoredSettings stored = read_settings(env_.settings_path, com_port);
    com_port = stored.com_port;
    device_map = stored.devices;
    recorder_->use_raw_days(stored.keep_raw_days, stored.keep_raw_days_problem.isEmpty());
    report_settings_file(stored.report());
    startup_scan();
    watch_device_folders();
    const QDate today = QDateTime::fromMSecsSinceEpoch(env_.clock(), Qt::LocalTime).date();
    cur_month = static_cast<uint16_t>(today.month());
    cur_day = static_cast<uint16_t>(today.day());
    cur_year = static_cast<uint16_t>(today.year());
    check_datemode(QDate(cur_year, cur_month, cur_day));
    RadioButton13->setChecked(true);
    set_caption(Label9, interval_text(SpinEdit1->value()));
    fold_help_away();
    refresh_status();
}

// Said once the window is on show: a file that cannot be used stays as it is.
void TForm1::report_settings_file(const QString &report) {
    if (!report.isEmpty())
        QTimer::singleShot(0, this, [this, report] { env_.show_message(report, QString()); });
}

void TForm1::FormDestroy() {
    // Nothing may run behind the closing message: no tick, no Read, and no
    // Write that still waits for its second.
    Timer1->stop();
    rescan_timer_->stop();
    device_watcher_->disconnect();
    session_->shut_down();
    // Only a choice the user made goes into the file, into the file as it is
    // now: an edit another program made meanwhile stays.
    if (!port_chosen_)
        return;
    const QString problem = write_com_port(env_.settings_path, com_port);
    if (!problem.isEmpty())
        env_.show_message(tr("The chosen port could not be saved: %1.").arg(problem), QString());
}

void TForm1::fold_help_away() {
    Memo1->hide();
    help_shown = false;
    show_help_caption(tr("Open Help"), ArrowDirection::Right);
    size_for_help(width_help_hidden);
}

// The designed size is where the window starts and the least it may have;
// the user may make it larger.
void TForm1::size_for_help(int width) {
    setMinimumSize(width, window_height);
    resize(width, std::max(height(), window_height));
    place_edge_parts();
}

void TForm1::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place_edge_parts();
}

// The status line runs along the bottom edge with Exit at its right end, and
// the help text fills the room to the right of the controls above them.
void TForm1::place_edge_parts() {
    const int band_top = height() - status_band_height;
    BitBtn3->move(width() - BitBtn3->width() - edge_margin,
                  band_top + (status_band_height - BitBtn3->height()) / 2);
    StatusLine->setGeometry(0, band_top, BitBtn3->x() - edge_margin, status_band_height);
    Memo1->setGeometry(Memo1->x(), Memo1->y(),
                       std::max(0, width() - Memo1->x() - help_right_margin),
                       band_top - Memo1->y() - edge_margin);
    refresh_status(); // its lines are cut anew for the width
}

void TForm1::follow_palette() {
    setPalette(window_palette(QApplication::palette()));
}

// The desktop's theme can change while the window is open: the window's own
// grey comes and goes with a light palette.
bool TForm1::event(QEvent *event) {
    const bool changed =
        event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange;
    const bool handled = QWidget::event(event);
    if (changed && palette().resolveMask() != window_palette(QApplication::palette()).resolveMask())
        follow_palette();
    return handled;
}

// The help button's caption is text beside an arrow drawn as a path, so it
// is crisp at any scale factor.
void TForm1::show_help_caption(const QString &caption, ArrowDirection arrow) {
    BitBtn1->setText(caption);
    BitBtn1->setIcon(arrow_icon(arrow));
    BitBtn1->setIconSize(QSize(16, 16));
    BitBtn1->setAccessibleName(caption);
}

void TForm1::BitBtn1Click() {
    if (help_shown) {
        fold_help_away();
        return;
    }
    Memo1->show();
    help_shown = true;
    show_help_caption(tr("Close Help"), ArrowDirection::Left);
    size_for_help(width_help_shown);
}

void TForm1::BitBtn3Click() {
    close();
}

void TForm1::GroupBox3Click() {}
