#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// What the window holds for a Write.
struct SetFrameFields {
    QString date_field; // laid out by date_mode, e.g. dd/mm/yyyy for code 1
    QString time_field; // hh:mm:ss, separators not looked at
    uint8_t date_mode = 0;
    int clock_mode_index = 0; // 0 is GPS, anything else date/time
    int interval_minutes = 1;
};

constexpr int set_frame_length = 21;

// The 21-byte setting frame, or the reason nothing may be sent: the date order
// is unknown, a field is too short for its layout, or a piece is not two digits
// within its range.
struct SetFrameResult {
    QByteArray frame;
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};

SetFrameResult build_set_frame(const SetFrameFields &fields);

// XOR of all bytes given.
uint8_t xor_check(const QByteArray &bytes);
