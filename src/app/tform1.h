#pragma once

#include "app_environment.h"
#include "arrow_icon.h"
#include "history/history_row.h"
#include "history/history_write_state.h"
#include "serial/serial_port.h"
#include "ui_tform1.h"

#include <QWidget>

class QTimer;
class QFileSystemWatcher;
class BoxSession;
class HistoryRecorder;
class HistoryWindow;
struct ReadOutcome;
struct CheckOutcome;
struct RecordedCheck;
struct BoxReadResult;
struct WriteOutcome;
struct SetFrameResult;
struct PortDiagnosis;

// The main window. Its controls are its fields, named as designed; the
// handlers gather what the controls hold, call the logic, and show the result.
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT
public:
    explicit TForm1(AppEnvironment environment);
    ~TForm1() override;

    QTimer *Timer1 = nullptr;

    void FormCreate();
    void FormDestroy();
    void BitBtn1Click();
    void BitBtn3Click();
    void GroupBox3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtnCheckClick();
    void BitBtnHistoryClick();
    void ComboBox8Change();
    void SpinEdit1Change();
    void Timer1Timer();

    PortHandle port_init(int number, int baud);
    // The device that port_init opens for a number (99: the selected entry).
    QString device_for_number(int number) const;
    // Detects the system's date order and writes shown into Edit4 in it.
    void check_datemode(const QDate &shown);

    // True while a Read or Write is under way, its message box included.
    bool exchange_busy() const { return exchange_busy_; }
    // True while a Write in Sync mode waits for its second.
    bool write_pending() const { return write_pending_; }
    HistoryWindow *history_window() const { return history_window_; }
    HistoryRecorder *recorder() const { return recorder_; }

signals:
    // A Read has ended and its results are shown; tests wait for it.
    void read_finished();
    // A Sync Write holds its port and waits for its second.
    void write_waiting();
    // A Write has been sent (or refused); tests wait for it.
    void write_finished();
    // A Check has ended and its figure is shown, its drift too once the
    // history has it.
    void check_finished();
    void check_recorded();
    // The History window shows the rows the history gave.
    void history_shown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void connect_handlers();
    void add_keys_and_icon();
    void fit_button_captions();
    void fit_port_box();
    void fold_help_away();
    void size_for_help(int width);
    void place_edge_parts();
    void follow_palette();
    void show_help_caption(const QString &caption, ArrowDirection arrow);
    void set_caption(QLabel *label, const QString &text);
    void startup_scan();
    void fill_port_list(const QStringList &ports);
    bool port_selected();
    void report_open_failure(const QString &device, const QString &reason,
                             QSerialPort::SerialPortError error);
    QString write_problem(const SetFrameResult &typed) const;
    static QString open_failure_line(const PortDiagnosis &why);
    bool clock_may_be_written();
    void watch_device_folders();
    void rescan_after_device_change();
    void keep_chosen_entry(const QString &chosen);
    void note_ports_not_allowed();
    // Repeat: its tick's Read, a port that would not open for it, the chosen
    // entry greyed while its device is gone, and the device seen again.
    void repeat_tick();
    void repeat_could_not_open(const ReadOutcome &outcome);
    void mark_chosen_gone();
    void look_for_gone_device();
    // The chosen entry's device is away: nothing may be sent.
    bool chosen_port_gone() const;
    void read_arrived(const ReadOutcome &outcome);
    void write_arrived(const WriteOutcome &outcome);
    void finish_read();
    void check_arrived(const CheckOutcome &outcome);
    void drift_arrived(const HistoryRow &row, const RecordedCheck &recorded);
    void finish_check();
    void history_failed(const QString &problem);
    void history_write_state_changed(const HistoryWriteState &state);
    // A row for the exchange with the chosen port that begins now.
    HistoryRow new_row(const QString &kind) const;
    void record_write(const HistoryRow &row);
    void finish_write();
    void run_deferred_scan();
    void give_focus_back();
    // The status line.
    QString local_time_text() const;
    QString chosen_port_text() const;
    QString last_good_text(const QString &port) const;
    void say_status(const QString &event);
    void refresh_status();
    static QString status_clock_text(const PcClockState &state);
    int status_text_room() const;
    void mark_box_fields_stale(bool stale);
    // Fills the box's fields and labels from the replies that passed their
    // test, as a Read does, and greys them unless both were good.
    void show_box_reply(const BoxReadResult &result);
    void say_read_outcome(const BoxReadResult &result);
    void say_write_outcome(const WriteOutcome &outcome);
    void disable_pressed(QPushButton *button);
    void run_deferred(bool &deferred, void (TForm1::*handler)());
    void arm_tick();
    void report_settings_file(const QString &report);

    AppEnvironment env_;
    bool exchange_busy_ = false;
    bool write_pending_ = false;
    bool scan_deferred_ = false;
    // A Write or Read pressed while the other exchange was under way; it runs
    // when that one ends.
    bool write_deferred_ = false;
    bool read_deferred_ = false;
    bool check_deferred_ = false;
    bool reading_ = false;             // the exchange under way is a Read
    bool tick_read_ = false;           // the Read about to start is Repeat's
    bool repeat_reading_ = false;      // the Read under way is Repeat's
    bool gone_device_present_ = false; // the gone device's file was there at the last tick
    bool checking_ = false;            // the exchange under way is a Check
    bool port_chosen_ = false;         // the user chose a port while the window was open
    QWidget *refocus_ = nullptr; // the button pressed, to have the focus back after its exchange
    QWidget *focus_moved_to_ = nullptr;
    QString status_event_;      // what happened last, for the status line
    QString status_port_;       // the port that status_event_ is about
    QString exchange_port_;     // the port of the exchange under way
    QString fields_port_;       // the port whose box the box's fields show
    QString last_good_read_;    // local time of the last good reply
    QString last_good_port_;    // and its port
    QString chosen_gone_since_; // local time the chosen port's device went away, or empty
    QFileSystemWatcher *device_watcher_ = nullptr;
    QTimer *rescan_timer_ = nullptr;
    BoxSession *session_ = nullptr;
    HistoryRecorder *recorder_ = nullptr;
    HistoryWindow *history_window_ = nullptr;
    HistoryRow pending_row_;    // the row of the exchange under way
    QString check_status_;      // the last check's figure, for its drift to join
    bool history_said_ = false; // a history problem is said once, until a write goes in
    QString history_problem_;
    HistoryWriteState history_write_state_; // shown in the status line while failing
    QString history_box_;                   // the box the History window shows
};
