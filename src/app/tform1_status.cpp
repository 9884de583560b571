// The status line along the bottom: what the box said last and when, the
// chosen port with its adapter, and the PC clock's state. A screen reader
// reads it, whole, as the label's accessible description.
#include "tform1.h"

#include "box_session.h"
#include "globals.h"
#include "serial/stable_name.h"
#include "text_fit.h"

#include <QDateTime>
#include <QDir>

namespace {
constexpr char shown_width[] = "shownWidth"; // the label width the shown lines were cut for
} // namespace

// The PC clock's state with what it is first, so that it stays in sight where
// the line is cut: "PC clock not synchronised (maximum error 16 s)".
QString TForm1::status_clock_text(const PcClockState &state) {
    if (state.sync == PcClockState::Sync::NotSynchronised)
        return tr("PC clock not synchronised (maximum error %1)")
            .arg(error_text(state.max_error_us));
    return state.description();
}

QString TForm1::local_time_text() const {
    return QDateTime::fromMSecsSinceEpoch(env_.clock(), Qt::LocalTime).toString("HH:mm:ss");
}

// "COM3 (/dev/ttyUSB0, FTDI FT232R USB UART, serial A12345)".
QString TForm1::chosen_port_text() const {
    if (ComboBox8->currentIndex() < 0)
        return tr("no port chosen");
    const QString name = ComboBox8->currentText();
    const QString device = device_for_port(name, device_map);
    QStringList about{QDir::toNativeSeparators(device)};
    const AdapterName adapter = adapter_from_by_id(stable_device_name(device, env_.by_id_dir));
    if (adapter.known())
        about << QStringList{adapter.make, adapter.model}.join(u' ').trimmed();
    if (!adapter.serial.isEmpty())
        about << tr("serial %1", "an adapter's serial number").arg(adapter.serial);
    return QStringLiteral("%1 (%2)").arg(name, about.join(QStringLiteral(", ")));
}

// What is said is about the port of the exchange under way, or else the
// chosen one.
// "last good read 05:07:47", naming its port when it was another one.
QString TForm1::last_good_text(const QString &port) const {
    if (last_good_read_.isEmpty())
        return tr("no good read yet");
    if (last_good_port_ != port)
        return tr("last good read %1 on %2").arg(last_good_read_, last_good_port_);
    return tr("last good read %1").arg(last_good_read_);
}

void TForm1::say_status(const QString &event) {
    status_event_ = event;
    status_port_ = exchange_busy_ ? exchange_port_ : ComboBox8->currentText();
    refresh_status();
}

void TForm1::refresh_status() {
    // Three lines: what happened last, the chosen port, the last good read
    // with the PC clock's state (after a history that cannot be written).
    // What was said about another port than the chosen one says which.
    const QString chosen = ComboBox8->currentText();
    QStringList lines;
    if (chosen_port_gone())
        lines << tr("%1 disconnected since %2").arg(chosen, chosen_gone_since_);
    else if (!status_event_.isEmpty() && !status_port_.isEmpty() && status_port_ != chosen)
        lines << tr("About %1: %2").arg(status_port_, status_event_);
    else
        lines << status_event_;
    lines << chosen_port_text();
    QStringList last{last_good_text(chosen), status_clock_text(env_.clock_state())};
    // A history that takes no rows comes first on its line, so it stays in sight.
    if (const QString history = history_write_text(history_write_state_, env_.clock() * 1000);
        !history.isEmpty())
        last.prepend(history);
    lines << last.join(QStringLiteral(" · "));
    const QString text = lines.join(u'\n');
    if (StatusLine->accessibleDescription() == text &&
        StatusLine->property(shown_width).toInt() == StatusLine->width())
        return;
    // Each line keeps to one line of the label, cut after a whole part or
    // word with "…" where it is too long: a wrapped line would push the last
    // ones out of sight. The whole text stays in the tooltip and for screen
    // readers.
    const QFontMetrics metrics(StatusLine->font());
    const int room = status_text_room();
    QStringList shown;
    for (const QString &line : lines)
        shown << fit_status_line(line, metrics, room);
    StatusLine->setText(shown.join(u'\n'));
    StatusLine->setToolTip(text);
    StatusLine->setAccessibleDescription(text);
    StatusLine->setProperty(shown_width, StatusLine->width());
}

// The width the status line's text may take: its contents less its margins,
// and a pixel each side for the font's overhang.
int TForm1::status_text_room() const {
    return StatusLine->contentsRect().width() - 2 * StatusLine->margin() - 2;
}

// The box's fields and labels are greyed while they hold what an earlier
// reply said, until a good reply comes.
void TForm1::mark_box_fields_stale(bool stale) {
    for (QWidget *w : {static_cast<QWidget *>(Edit2), static_cast<QWidget *>(Edit3),
                       static_cast<QWidget *>(Label4), static_cast<QWidget *>(Label5)})
        w->setEnabled(!stale);
}

void TForm1::show_box_reply(const BoxReadResult &result) {
    if (result.date_text)
        Edit2->setText(*result.date_text);
    if (result.time_text)
        Edit3->setText(*result.time_text);
    if (result.mode_text)
        set_caption(Label4, *result.mode_text);
    if (result.interval_text)
        set_caption(Label5, *result.interval_text);
    fields_port_ = exchange_port_;
    if (result.good()) {
        last_good_read_ = local_time_text();
        last_good_port_ = exchange_port_;
    }
    // A reply from a port the user has left meanwhile is shown greyed too.
    mark_box_fields_stale(!result.good() || exchange_port_ != ComboBox8->currentText());
}

void TForm1::say_read_outcome(const BoxReadResult &result) {
    const QString port = exchange_port_;
    const QString at = local_time_text();
    if (result.good())
        return say_status(tr("Read %1 at %2").arg(port, at));
    const bool broken =
        result.time_reply == ReplyKind::Broken || result.param_reply == ReplyKind::Broken;
    say_status(
        broken ? tr("Broken reply from the box on %1 at %2; %3").arg(port, at, last_good_text(port))
               : tr("No reply from the box on %1 at %2; %3").arg(port, at, last_good_text(port)));
}
