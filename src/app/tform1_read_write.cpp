// The Read and the Write, and the opening of the port they use.
#include "tform1.h"

#include "clock/clock_text.h"
#include "clock/date_order.h"
#include "globals.h"
#include "protocol/box_exchange.h"
#include "protocol/set_frame.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

namespace {
constexpr int box_baud = 9600;
constexpr int selected_entry = 99;
constexpr int exchange_timeout_ms = 150;
// A Sync Write's timer fires this long before its second; the rest is waited
// out on the clock itself, which a timer cannot hit to the millisecond.
constexpr int write_lead_ms = 15;
constexpr int write_spin_limit_ms = 100;

// Marks an exchange as under way for as long as it lives.
class BusyFlag {
public:
    explicit BusyFlag(bool &flag) : flag_(flag) { flag_ = true; }
    ~BusyFlag() { flag_ = false; }
    BusyFlag(const BusyFlag &) = delete;
    BusyFlag &operator=(const BusyFlag &) = delete;

private:
    bool &flag_;
};
} // namespace

PortHandle TForm1::port_init(int number, int baud) {
    const QString entry = number == selected_entry && ComboBox8->currentIndex() >= 0
                              ? ComboBox8->itemText(ComboBox8->currentIndex())
                              : QString();
    const QString name = port_name_for_number(number, entry);
    return open_device(device_for_port(name, device_map), baud, read_timeout);
}

bool TForm1::port_selected() {
    if (ComboBox8->currentIndex() >= 0)
        return true;
    env_.show_message(QStringLiteral("No port is selected. Press Scan and choose the port "
                                     "that the Sorvane is connected to."),
                      QString());
    return false;
}

void TForm1::report_open_failure(const PortHandle &handle) {
    const QString entry = ComboBox8->itemText(ComboBox8->currentIndex());
    const QString detail = QStringLiteral("Device: %1\nReason: %2")
                               .arg(QDir::toNativeSeparators(handle.device()), handle.failure());
    env_.show_message(QStringLiteral("Open ") + entry + QStringLiteral(" error, Please check!"),
                      detail);
}

void TForm1::BitBtn4Click() {
    if (exchange_busy_)
        return;
    BusyFlag busy(exchange_busy_);
    read_timeout = exchange_timeout_ms;
    BitBtn4->setEnabled(false);
    if (!port_selected()) {
        BitBtn4->setEnabled(true);
        return;
    }
    PortHandle handle = port_init(selected_entry, box_baud);
    if (!handle.is_valid()) {
        report_open_failure(handle);
        BitBtn4->setEnabled(true);
        return;
    }
    const BoxReadResult result = exchange_read(handle, date_mode, rx_buf);
    if (result.date_text)
        Edit2->setText(*result.date_text);
    if (result.time_text)
        Edit3->setText(*result.time_text);
    if (result.mode_text)
        set_caption(Label4, *result.mode_text);
    if (result.interval_text)
        set_caption(Label5, *result.interval_text);
    handle.close();
    BitBtn4->setEnabled(true);
}

void TForm1::BitBtn5Click() {
    if (exchange_busy_)
        return;
    CheckBox1->setChecked(false);
    read_timeout = exchange_timeout_ms;
    BitBtn5->setEnabled(false);
    exchange_busy_ = true;
    const bool synced = RadioButton13->isChecked();
    const SetFrameResult typed = build_set_frame(
        {Edit4->text(), Edit1->text(), date_mode, ComboBox1->currentIndex(), SpinEdit1->value()});
    // In Sync mode the clock gives date and time; only the date order can be missing.
    const bool date_known = date_mode >= 1 && date_mode <= 6;
    const QString problem = !synced ? typed.problem
                            : date_known
                                ? QString()
                                : QStringLiteral("The date order of this system is not known.");
    if (!problem.isEmpty()) {
        env_.show_message(QStringLiteral("Nothing was written to the Sorvane."), problem);
        return finish_write();
    }
    if (!port_selected())
        return finish_write();
    PortHandle handle = port_init(selected_entry, box_baud);
    if (!handle.is_valid()) {
        report_open_failure(handle);
        return finish_write();
    }
    if (!synced) {
        exchange_write(handle, typed.frame);
        handle.close();
        return finish_write();
    }
    // Sync: the frame names the next whole UTC second and goes out on it.
    const qint64 now = env_.clock();
    const qint64 second = (now / 1000 + 1) * 1000;
    pending_write_ =
        PendingWrite{std::move(handle), second, ComboBox1->currentIndex(), SpinEdit1->value()};
    BitBtn4->setEnabled(false);
    write_timer_->start(static_cast<int>(std::max<qint64>(0, second - now - write_lead_ms)));
}

void TForm1::send_synced_write() {
    if (!pending_write_)
        return;
    PendingWrite write = std::move(*pending_write_);
    pending_write_.reset();
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(write.second_msecs, Qt::UTC);
    const SetFrameFields fields{
        date_field_text(date_mode, utc.date().day(), utc.date().month(), utc.date().year()),
        utc_time_field_text(utc.time(), TimeStyle{}), date_mode, write.clock_mode_index,
        write.interval_minutes};
    const SetFrameResult frame = build_set_frame(fields);
    QElapsedTimer spin;
    spin.start();
    while (env_.clock() < write.second_msecs && spin.elapsed() < write_spin_limit_ms) {
    }
    if (frame.ok())
        exchange_write(write.handle, frame.frame);
    write.handle.close();
    BitBtn4->setEnabled(true);
    finish_write();
}

void TForm1::finish_write() {
    exchange_busy_ = false;
    BitBtn5->setEnabled(true);
    emit write_finished();
}
