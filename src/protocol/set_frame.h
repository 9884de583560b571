#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// What the window holds for a Write.
struct SetFrameFields {
    QString date_field; // exactly as date_mode lays it out, e.g. dd/mm/yyyy for code 1
    QString time_field; // exactly hh:mm:ss
    uint8_t date_mode = 0;
    int clock_mode_index = 0; // 0 is GPS, anything else date/time
    int interval_minutes = 1;
};

constexpr int set_frame_length = 21;

// The 21-byte setting frame, or the reason nothing may be sent: the interval
// lies outside 1-1440, the date order is unknown, or a field does not read
// exactly as its layout (see parse_date_field and parse_time_field).
struct SetFrameResult {
    QByteArray frame;
    QString problem;
    // The field the problem lies in, for the window to put the focus there.
    enum class Field { None, Date, Time, Interval } field = Field::None;
    bool ok() const { return problem.isEmpty(); }
};

SetFrameResult build_set_frame(const SetFrameFields &fields);

// XOR of all bytes given.
uint8_t xor_check(const QByteArray &bytes);
