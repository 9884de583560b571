// Repeat's Read never raises a message box. A port that will not open is
// judged by why it did not, not by when the device watcher noticed: a device
// that is gone greys its entry and is waited for; a port another program
// holds, or one that fails otherwise, is said in the status line and tried
// again at the next tick.
#include "tform1.h"

#include "box_session.h"
#include "globals.h"
#include "serial/port_diagnosis.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTimer>

void TForm1::repeat_tick() {
    if (!CheckBox1->isChecked() || exchange_busy_)
        return;
    if (chosen_port_gone())
        look_for_gone_device();
    tick_read_ = true;
    BitBtn4Click();
}

void TForm1::repeat_could_not_open(const ReadOutcome &outcome) {
    const PortDiagnosis why = diagnose_open_failure(
        PortHandle::invalid(outcome.device, outcome.open_failure, outcome.open_error),
        exchange_port_, env_.settings_path);
    mark_box_fields_stale(true);
    const QString at = local_time_text();
    if (why.state == PortState::NoDevice && exchange_port_ == ComboBox8->currentText())
        return mark_chosen_gone();
    if (why.state == PortState::Busy)
        return say_status(
            tr("%1 %2, at %3; Repeat tries again each second", "%2: why the port is busy")
                .arg(exchange_port_, why.reason, at));
    QString line = open_failure_line(why);
    if (line.endsWith(u'.'))
        line.chop(1);
    say_status(tr("%1 could not be opened at %2: %3; Repeat tries again each second")
                   .arg(exchange_port_, at, line));
}

// The chosen entry stays chosen, greyed, with the time its device went away.
void TForm1::mark_chosen_gone() {
    const int index = ComboBox8->currentIndex();
    if (index < 0)
        return;
    if (chosen_gone_since_.isEmpty())
        chosen_gone_since_ = local_time_text();
    gone_device_present_ = false;
    if (auto *model = qobject_cast<QStandardItemModel *>(ComboBox8->model()))
        model->item(index)->setEnabled(false);
    ComboBox8->setItemData(
        index,
        tr("%1\ndisconnected since %2")
            .arg(QDir::toNativeSeparators(device_for_number(99)), chosen_gone_since_),
        Qt::ToolTipRole);
    refresh_status();
}

// The device watcher scans when a device comes back; should it miss one (a
// folder it does not watch), the tick sees the device again and has it scanned.
void TForm1::look_for_gone_device() {
    const bool present = QFileInfo::exists(device_for_number(99));
    if (present && !gone_device_present_ && !rescan_timer_->isActive())
        rescan_timer_->start();
    gone_device_present_ = present;
}
