// The Check: the box's offset from UTC measured in the box session as
// sorvanectl check measures it, its row in the history, and the drift the
// history gives back.
#include "tform1.h"

#include "box_session.h"
#include "clock/clock_text.h"
#include "globals.h"
#include "history/history_rows.h"
#include "history_recorder.h"
#include "history_view/history_window.h"
#include "serial/stable_name.h"
#include "timekeeping/next_set.h"

#include <QDateTime>
#include <cmath>

namespace {
// The Read and the Write have their own constant of this name and value in their file, so changing
// this one alters the Check alone.
constexpr int exchange_timeout_ms = 150;
} // namespace

// The port name, device and clock state are taken at the press and kept in pending_row_, so
// choosing another port before the answer comes does not change what the history records.
HistoryRow TForm1::new_row(const QString &kind) const {
    return exchange_row(QStringLiteral("sorvane-setup"), kind, ComboBox8->currentText(),
                        device_for_number(99), env_.clock_state(), env_.by_id_dir);
}

void TForm1::BitBtnCheckClick() {
    if (exchange_busy_) {
        // Pressed during a Read or Write: it runs after; Checks never stack.
        check_deferred_ = check_deferred_ || !checking_;
        return;
    }
    if (chosen_port_gone() || !port_selected())
        return;
    exchange_busy_ = true;
    checking_ = true;
    disable_pressed(BitBtnCheck);
    BitBtn4->setEnabled(false);
    BitBtn6->setEnabled(false);
    exchange_port_ = ComboBox8->currentText();
    say_status(tr("Checking the box's clock on %1…").arg(exchange_port_));
    pending_row_ = new_row(history_kind::check);
    session_->check({device_for_number(99), exchange_timeout_ms, 10,
                     env_.history_path.isEmpty() ? default_history_path() : env_.history_path,
                     pending_row_.identity});
}

void TForm1::check_arrived(const CheckOutcome &outcome) {
    HistoryRow row = pending_row_;
    const QString port = exchange_port_;
    const QString at = local_time_text();
    const OffsetMeasurement &m = outcome.check.last;
    if (outcome.check.cancelled)
        return finish_check();
    if (!outcome.opened) {
        note_not_opened(row, outcome.open_failure);
        recorder_->record(row);
        report_open_failure(outcome.device, outcome.open_failure, outcome.open_error);
        return finish_check();
    }
    note_clock_check(row, outcome.check);
    if (const QString fault = clock_check_fault(outcome.check); !fault.isEmpty()) {
        recorder_->record(row);
        say_status(tr("Check of %1 at %2: %3").arg(port, at, fault));
        return finish_check();
    }
    if (!m.measured) {
        const bool broken = m.broken_replies > 0;
        recorder_->record(row);
        say_status(broken ? tr("Broken reply from the box on %1 at %2; its clock was not measured")
                                .arg(port, at)
                          : tr("No reply from the box on %1 at %2; its clock was not measured")
                                .arg(port, at));
        return finish_check();
    }
    if (outcome.check.moved) {
        recorder_->record(row);
        say_status(
            tr("The box's clock on %1 moved during the check at %2; check again").arg(port, at));
        return finish_check();
    }
    const double uncertainty_ms = double(*row.uncertainty_us) / 1000.0;
    const PcClockState clock = env_.clock_state();
    if (clock.synchronised())
        check_status_ = tr("Box clock %1 ms ±%2 ms from UTC (PC clock ±%3)")
                            .arg(signed_number(double(m.offset_us) / 1000.0))
                            .arg(uncertainty_ms)
                            .arg(error_text(clock.max_error_us));
    else
        check_status_ = tr("Box clock %1 ms ±%2 ms from the PC clock (not synchronised)")
                            .arg(signed_number(double(m.offset_us) / 1000.0))
                            .arg(uncertainty_ms);
    say_status(check_status_);
    recorder_->record_check(row);
    finish_check();
}

// The drift joins the check's figure once the history has the row.
void TForm1::drift_arrived(const HistoryRow &row, const RecordedCheck &recorded) {
    if (!row.offset_us || check_status_.isEmpty())
        return;
    QString text = check_status_;
    if (const auto &line = recorded.drift.report.line)
        text = tr("%1, drift %2").arg(text, drift_ppm_text(*line));
    else if (recorded.recorded)
        text = tr("%1, drift %2").arg(text, recorded.drift.report.missing);
    else if (!history_problem_.isEmpty())
        text = tr("%1; not kept: %2").arg(text, history_problem_);
    const NextSet next =
        next_set_due(recorded.drift.report.line, row.utc_us, default_max_offset_us);
    if (next.due_us)
        text += QStringLiteral(", ") + next_set_text(*next.due_us, env_.clock() * 1000);
    if (recorded.step)
        text += QStringLiteral("; ") + step_text(*recorded.step);
    check_status_.clear();
    say_status(text);
    if (history_window_ && history_window_->isVisible() && recorded.recorded)
        history_window_->add_check(row, recorded.drift);
    emit check_recorded();
}

void TForm1::finish_check() {
    exchange_busy_ = false;
    checking_ = false;
    BitBtnCheck->setEnabled(true);
    BitBtn4->setEnabled(true);
    // A deferred scan keeps its button disabled until it has run, so the flag is read here, before
    // run_deferred_scan clears it.
    BitBtn6->setEnabled(!scan_deferred_);
    give_focus_back();
    run_deferred_scan();
    // The handlers start from the event loop, after this returns. With both a Write and a Read
    // waiting, the Write starts first; the Read then finds the port busy, defers itself again and
    // runs from finish_write.
    run_deferred(write_deferred_, &TForm1::BitBtn5Click);
    run_deferred(read_deferred_, &TForm1::BitBtn4Click);
    emit check_finished();
}

// Said once in the status line; the exchanges go on as they are.
void TForm1::history_failed(const QString &problem) {
    // Stored even when it is not said again, since drift_arrived adds the latest problem to a
    // figure that was not kept.
    history_problem_ = problem;
    if (history_said_)
        return;
    history_said_ = true;
    say_status(problem);
}

// While the writes fail the status line keeps saying so, whatever else it
// says meanwhile; once one goes in, a new problem is said again.
void TForm1::history_write_state_changed(const HistoryWriteState &state) {
    history_write_state_ = state;
    if (!state.failing()) {
        history_said_ = false;
        history_problem_.clear();
    }
    refresh_status();
}

// The chosen box's history in a window of its own, filled once the history
// has read the span it shows.
void TForm1::BitBtnHistoryClick() {
    if (!port_selected())
        return;
    const QString device = device_for_number(99);
    const QString stable = stable_device_name(device, env_.by_id_dir);
    history_box_ = stable.isEmpty() ? device : stable;
    if (!history_window_) {
        history_window_ = new HistoryWindow(
            env_.history_path.isEmpty() ? default_history_path() : env_.history_path, this);
        connect(history_window_, &HistoryWindow::span_shown, this, &TForm1::history_shown);
    }
    history_window_->show_box(QStringLiteral("%1 (%2)").arg(ComboBox8->currentText(), history_box_),
                              history_box_);
    history_window_->show();
    history_window_->raise();
}

// A write the history takes; an open History window adds it.
void TForm1::record_write(const HistoryRow &row) {
    recorder_->record(row);
    if (history_window_ && history_window_->isVisible())
        history_window_->add_write(row);
}
