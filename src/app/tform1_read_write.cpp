// The Read and the Write. The exchanges themselves run in the box session,
// off the window's thread; these handlers gather the controls, hand the
// session a request, and show what comes back.
#include "tform1.h"

#include "box_session.h"
#include "clock/date_order.h"
#include "globals.h"
#include "history/history_rows.h"
#include "history_recorder.h"
#include "protocol/set_frame.h"
#include "serial/port_diagnosis.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTimer>
#include <utility>

namespace {
constexpr int selected_entry = 99;
constexpr int exchange_timeout_ms = 150;
} // namespace

PortHandle TForm1::port_init(int number, int baud) {
    return open_device(device_for_number(number), baud, read_timeout);
}

QString TForm1::device_for_number(int number) const {
    const QString entry = number == selected_entry && ComboBox8->currentIndex() >= 0
                              ? ComboBox8->itemText(ComboBox8->currentIndex())
                              : QString();
    return device_for_port(port_name_for_number(number, entry), device_map);
}

bool TForm1::port_selected() {
    if (ComboBox8->currentIndex() >= 0)
        return true;
    env_.show_message(tr("No port is selected. Press Scan and choose the port "
                         "that the Sorvane is connected to."),
                      QString());
    return false;
}

// The message keeps its text; its details say what the system reported and
// what to do about it.
void TForm1::report_open_failure(const QString &device, const QString &reason,
                                 QSerialPort::SerialPortError error) {
    const QString entry = ComboBox8->itemText(ComboBox8->currentIndex());
    const PortDiagnosis why = diagnose_open_failure(PortHandle::invalid(device, reason, error),
                                                    entry, env_.settings_path);
    QString detail = tr("Device: %1\nReason: %2").arg(QDir::toNativeSeparators(device), reason);
    if (!why.advice.isEmpty())
        detail += QStringLiteral("\n\n") + why.advice;
    env_.show_message(
        tr("Open %1 error, Please check!").arg(entry) + u'\n' + open_failure_line(why), detail);
}

// The reason in the message itself, in words that say what to look at; a busy
// port is called busy, whatever the system's own words were.
QString TForm1::open_failure_line(const PortDiagnosis &why) {
    const QString device = QDir::toNativeSeparators(why.device);
    switch (why.state) {
    case PortState::NoDevice:
        return tr("The device %1 is not there: the adapter may be unplugged.").arg(device);
    case PortState::Busy:
        return tr("The port is %1.", "%1: why the port is busy").arg(why.reason);
    case PortState::NoPermission:
        return tr("You may not open %1 (see Details).").arg(device);
    default:
        return why.reason;
    }
}

void TForm1::BitBtn4Click() {
    const bool by_repeat = std::exchange(tick_read_, false);
    if (exchange_busy_) {
        // A Read pressed during a Write runs after it; Reads never stack.
        read_deferred_ = read_deferred_ || !reading_;
        return;
    }
    exchange_busy_ = true;
    exchange_port_ = ComboBox8->currentText();
    reading_ = true;
    repeat_reading_ = by_repeat;
    read_timeout = exchange_timeout_ms;
    disable_pressed(BitBtn4);
    // A Read of a port whose device is away sends nothing and says nothing,
    // so Repeat waits quietly for it to come back.
    if (chosen_port_gone() || !port_selected())
        return finish_read();
    pending_row_ = new_row(history_kind::read);
    pending_row_.joins_a_run = by_repeat;
    session_->read({device_for_number(selected_entry), read_timeout, date_mode});
}

void TForm1::read_arrived(const ReadOutcome &outcome) {
    HistoryRow row = pending_row_;
    if (!outcome.opened) {
        note_not_opened(row, outcome.open_failure);
        recorder_->record(row);
        if (repeat_reading_)
            repeat_could_not_open(outcome);
        else
            report_open_failure(outcome.device, outcome.open_failure, outcome.open_error);
        return finish_read();
    }
    note_box_said(row, outcome.result.said);
    recorder_->record(row);
    rx_buf = outcome.rx;
    show_box_reply(outcome.result);
    say_read_outcome(outcome.result);
    finish_read();
}

void TForm1::finish_read() {
    exchange_busy_ = false;
    reading_ = false;
    BitBtn4->setEnabled(true);
    give_focus_back();
    run_deferred_scan();
    run_deferred(write_deferred_, &TForm1::BitBtn5Click);
    run_deferred(check_deferred_, &TForm1::BitBtnCheckClick);
    emit read_finished();
}

// A button is disabled while its exchange runs, and Qt moves the focus on;
// the focus comes back to it afterwards unless the user has moved it meanwhile.
void TForm1::disable_pressed(QPushButton *button) {
    const bool had_focus = button->hasFocus();
    button->setEnabled(false);
    if (had_focus) {
        refocus_ = button;
        focus_moved_to_ = QApplication::focusWidget();
    }
}

void TForm1::give_focus_back() {
    QWidget *button = refocus_;
    refocus_ = nullptr;
    if (button && button->isEnabled() && QApplication::focusWidget() == focus_moved_to_)
        button->setFocus(Qt::OtherFocusReason);
}

void TForm1::run_deferred(bool &deferred, void (TForm1::*handler)()) {
    if (deferred) {
        deferred = false;
        QTimer::singleShot(0, this, handler);
    }
}

void TForm1::run_deferred_scan() {
    if (scan_deferred_) {
        scan_deferred_ = false;
        QTimer::singleShot(0, this, &TForm1::BitBtn6Click);
    }
}

// The field to mend gets the focus, its text selected to be typed over.
static void focus_field(QLineEdit *field) {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

// Why the Write may not go out, or an empty text. In Sync mode the clock gives
// date and time; only the date order can be missing.
QString TForm1::write_problem(const SetFrameResult &typed) const {
    if (!RadioButton13->isChecked() || typed.field == SetFrameResult::Field::Interval)
        return typed.problem;
    if (date_mode >= 1 && date_mode <= 6)
        return QString();
    return tr("The date order of this system is not known, so no date can be sent.");
}

void TForm1::BitBtn5Click() {
    if (exchange_busy_) {
        // A Write pressed while a Read is on the wire goes out after it.
        write_deferred_ = write_deferred_ || reading_ || checking_;
        return;
    }
    CheckBox1->setChecked(false);
    read_timeout = exchange_timeout_ms;
    disable_pressed(BitBtn5);
    exchange_busy_ = true;
    exchange_port_ = ComboBox8->currentText();
    const bool synced = RadioButton13->isChecked();
    const SetFrameResult typed = build_set_frame(
        {Edit4->text(), Edit1->text(), date_mode, ComboBox1->currentIndex(), SpinEdit1->value()});
    const QString problem = write_problem(typed);
    if (!problem.isEmpty()) {
        env_.show_message(tr("Nothing was written to the Sorvane. %1").arg(problem), QString());
        // The focus goes to the field to mend.
        if (typed.field == SetFrameResult::Field::Date && !RadioButton13->isChecked())
            focus_field(Edit4);
        else if (typed.field == SetFrameResult::Field::Time && !RadioButton13->isChecked())
            focus_field(Edit1);
        else if (typed.field == SetFrameResult::Field::Interval)
            SpinEdit1->setFocus();
        return finish_write();
    }
    if (chosen_port_gone()) {
        env_.show_message(tr("Nothing was written to the Sorvane: %1 is disconnected (since %2).")
                              .arg(ComboBox8->currentText(), chosen_gone_since_),
                          QString());
        return finish_write();
    }
    if (!port_selected() || (synced && !clock_may_be_written()))
        return finish_write();
    WriteRequest request;
    request.device = device_for_number(selected_entry);
    request.timeout_ms = read_timeout;
    request.synced = synced;
    request.frame = typed.frame;
    request.clock_mode_index = ComboBox1->currentIndex();
    request.interval_minutes = SpinEdit1->value();
    request.date_mode = date_mode;
    write_pending_ = synced;
    // While a Sync Write waits for its second nothing else may hold the window's
    // attention on a port.
    BitBtn4->setEnabled(!synced);
    BitBtn6->setEnabled(!synced);
    pending_row_ = new_row(history_kind::write);
    session_->write(request);
}

// A PC clock that no time server keeps right is written only when the user
// says so; where its state cannot be read, nothing is asked.
bool TForm1::clock_may_be_written() {
    const PcClockState clock = env_.clock_state();
    if (clock.sync != PcClockState::Sync::NotSynchronised)
        return true;
    return env_.ask(tr("The PC clock is not synchronised to a time server (maximum "
                       "error %1). Write its time to the Sorvane anyway?")
                        .arg(error_text(clock.max_error_us)));
}

// The Write's row: what was sent, and what the read-back found.
static HistoryRow write_row(HistoryRow row, const WriteOutcome &outcome) {
    if (!outcome.opened) {
        note_not_opened(row, outcome.open_failure);
        return row;
    }
    if (!outcome.sent) {
        row.outcome = history_outcome::no_reply;
        row.reason = outcome.cancelled
                         ? TForm1::tr("cancelled before its second")
                         : TForm1::tr("the frame did not reach the box: %1").arg(outcome.problem);
        return row;
    }
    const QByteArray &frame = outcome.frame;
    row.written =
        written_text(outcome.named_us, mode_name(frame.size() > 13 && frame[13] == '1' ? 0 : 1),
                     frame.mid(14, 4).toInt());
    if (!outcome.read_back)
        return row;
    note_box_said(row, outcome.said);
    row.confirmed = outcome.readback_problem.isEmpty() && outcome.differences.isEmpty();
    if (!outcome.readback_problem.isEmpty())
        row.reason =
            TForm1::tr("the setting could not be confirmed: %1").arg(outcome.readback_problem);
    else if (!outcome.differences.isEmpty())
        row.reason = TForm1::tr("the box did not take the setting: %1")
                         .arg(outcome.differences.join(QStringLiteral(", ")));
    return row;
}

void TForm1::write_arrived(const WriteOutcome &outcome) {
    record_write(write_row(pending_row_, outcome));
    write_pending_ = false;
    BitBtn4->setEnabled(true);
    BitBtn6->setEnabled(!scan_deferred_);
    if (!outcome.opened)
        report_open_failure(outcome.device, outcome.open_failure, outcome.open_error);
    else if (!outcome.sent && !outcome.cancelled)
        env_.show_message(tr("The Write did not reach the Sorvane: %1.").arg(outcome.problem),
                          tr("Device: %1").arg(QDir::toNativeSeparators(outcome.device)));
    else if (outcome.read_back) {
        show_box_reply(outcome.shown);
        say_write_outcome(outcome);
    }
    finish_write();
}

// "Box set to 2026-12-21 00:12:05 UTC, GPS, 60 min: confirmed", or a message
// naming what the box did not take.
void TForm1::say_write_outcome(const WriteOutcome &outcome) {
    const QString named = QDateTime::fromMSecsSinceEpoch(outcome.named_us / 1000, Qt::UTC)
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString mode =
        outcome.frame.size() > 13 && outcome.frame[13] == '1' ? tr("GPS") : tr("Date/Time");
    const int interval = outcome.frame.mid(14, 4).toInt();
    const QString sent = tr("Sent: %1 UTC, %2, %3 min (%4)")
                             .arg(named, mode)
                             .arg(interval)
                             .arg(QString::fromLatin1(outcome.frame));
    if (!outcome.differences.isEmpty()) {
        say_status(tr("Box on %1 did not take the setting").arg(exchange_port_));
        return env_.show_message(tr("The Sorvane did not take the setting: %1.")
                                     .arg(outcome.differences.join(QStringLiteral(", "))),
                                 sent);
    }
    if (!outcome.readback_problem.isEmpty()) {
        say_status(tr("Box on %1: the setting could not be confirmed: %2")
                       .arg(exchange_port_, outcome.readback_problem));
        return env_.show_message(
            tr("The Write could not be confirmed: %1.").arg(outcome.readback_problem), sent);
    }
    say_status(tr("Box set to %1 UTC, %2, %3 min: confirmed").arg(named, mode).arg(interval));
}

void TForm1::finish_write() {
    exchange_busy_ = false;
    BitBtn5->setEnabled(true);
    give_focus_back();
    run_deferred_scan();
    run_deferred(read_deferred_, &TForm1::BitBtn4Click);
    run_deferred(check_deferred_, &TForm1::BitBtnCheckClick);
    emit write_finished();
}
