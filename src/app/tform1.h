#pragma once

#include "app_environment.h"
#include "serial/serial_port.h"
#include "ui_tform1.h"

#include <QWidget>
#include <optional>

class QTimer;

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
    void ComboBox8Change();
    void SpinEdit1Change();
    void Timer1Timer();

    PortHandle port_init(int number, int baud);
    // Detects the system's date order and writes shown into Edit4 in it.
    void check_datemode(const QDate &shown);

    // True while a Read or Write is under way, its message box included.
    bool exchange_busy() const { return exchange_busy_; }
    // True while a Write in Sync mode waits for its second.
    bool write_pending() const { return pending_write_.has_value(); }

signals:
    // A Write has been sent (or refused); tests wait for it.
    void write_finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PendingWrite {
        PortHandle handle;
        qint64 second_msecs; // the UTC second the frame names
        int clock_mode_index;
        int interval_minutes;
    };

    void connect_handlers();
    void fold_help_away();
    void set_caption(QLabel *label, const QString &text);
    void startup_scan();
    void fill_port_list(const QStringList &ports);
    bool port_selected();
    void report_open_failure(const PortHandle &handle);
    void finish_write();
    void send_synced_write();
    void arm_tick();

    AppEnvironment env_;
    bool exchange_busy_ = false;
    std::optional<PendingWrite> pending_write_;
    QTimer *write_timer_ = nullptr;
};
