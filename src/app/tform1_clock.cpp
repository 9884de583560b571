// The clock tick, the date order and the interval field.
#include "tform1.h"

#include "clock/clock_text.h"
#include "clock/date_order.h"
#include "clock/interval_text.h"
#include "globals.h"

#include <QTimer>

void TForm1::arm_tick() {
    Timer1->start(msecs_to_next_second(env_.clock()));
}

void TForm1::Timer1Timer() {
    const TickTexts texts = tick_texts(env_.clock(), env_.locale);
    utc_now = texts.utc;
    if (RadioButton13->isChecked()) {
        check_datemode(utc_now.date());
        Edit1->setText(texts.utc_time);
    }
    GroupBox4->setToolTip(env_.clock_state().description());
    refresh_status();
    set_caption(Label2, texts.local_date);
    set_caption(Label6, texts.local_time);
    arm_tick();
    repeat_tick();
}

void TForm1::check_datemode(const QDate &shown) {
    const QDate today = QDateTime::fromMSecsSinceEpoch(env_.clock(), Qt::LocalTime).date();
    const QString text = env_.locale.toString(today, QLocale::ShortFormat);
    const QString pattern = env_.locale.dateFormat(QLocale::ShortFormat);
    date_mode = detect_date_mode(text, pattern, today.day(), today.month(), today.year());
    if (date_mode == 0)
        return;
    set_caption(Label1, date_mode_label(date_mode));
    Edit4->setText(date_field_text(date_mode, shown.day(), shown.month(), shown.year()));
}

// The interval stays as typed: one out of range is refused by the Write,
// with a message, rather than changed behind the user's back.
void TForm1::SpinEdit1Change() {
    set_caption(Label9, interval_text(SpinEdit1->value()));
}
