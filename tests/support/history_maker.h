#pragma once

// Histories as the programs leave them, made through the core's own store:
// one check a minute a box at +0.8 ppm, a write every three months and a step
// now and then, a day's rows to a transaction so a year goes in quickly.
#include "history/history_store.h"

#include <cstdint>

struct HistoryShape {
    int boxes = 1;
    int64_t minutes = 525'600; // a year of minutely checks
    int64_t end_us = 0;        // the last check's time
    double drift_ppm = 0.8;
};

inline QString made_box_identity(int box) {
    return QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A%1-if00-port0")
        .arg(10000 + box);
}

inline HistoryRow made_row(const HistoryShape &shape, int box, int64_t minute) {
    constexpr int64_t minute_us = 60'000'000;
    const int64_t quarter = 91 * 24 * 60;
    HistoryRow row;
    row.utc_us = shape.end_us - (shape.minutes - 1 - minute) * minute_us + box * 1000;
    row.program = QStringLiteral("sorvanectl");
    row.user = QStringLiteral("prometheus");
    row.port = QStringLiteral("COM%1").arg(5 + box);
    row.device = QStringLiteral("/dev/ttyUSB%1").arg(box);
    row.identity = made_box_identity(box);
    row.box_mode = QStringLiteral("gps");
    row.box_interval = 60;
    row.pc_clock = QStringLiteral("synchronised");
    row.pc_max_error_us = 12'000;
    row.outcome = history_outcome::answered;
    const int64_t since_write = minute % quarter;
    if (minute > 0 && since_write == 0) {
        row.kind = history_kind::write;
        row.made_by = history_made_by::write;
        row.written = QStringLiteral("2026-12-21 00:00:00 UTC, gps, 60 min");
        row.confirmed = true;
        return row;
    }
    row.kind = history_kind::check;
    // A step of 250 ms twelve days after each write.
    const int64_t step_at = 12 * 24 * 60;
    const int64_t stepped = since_write >= step_at ? 250'000 : 0;
    row.offset_us =
        stepped + int64_t(shape.drift_ppm * double(since_write) * 60.0) + (minute * 7919) % 1500;
    row.uncertainty_us = 2000;
    if (since_write == step_at)
        row.step_us = 250'000;
    if (minute % 5000 == 4999) {
        row.outcome = history_outcome::no_reply;
        row.reason = QStringLiteral("no reply from the box");
        row.offset_us.reset();
        row.uncertainty_us.reset();
    }
    return row;
}

// False, with the store's problem, when a row would not go in.
inline bool make_history(HistoryStore &store, const HistoryShape &shape) {
    constexpr int64_t per_transaction = 24 * 60;
    std::vector<HistoryRow> rows;
    for (int64_t minute = 0; minute < shape.minutes; ++minute) {
        for (int box = 0; box < shape.boxes; ++box)
            rows.push_back(made_row(shape, box, minute));
        if (rows.size() >= size_t(per_transaction * shape.boxes) || minute + 1 == shape.minutes) {
            if (!store.append_all(rows))
                return false;
            rows.clear();
        }
    }
    return true;
}
