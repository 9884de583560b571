#pragma once

#include "clock/utc_clock.h"
#include "protocol/box_exchange.h"
#include "protocol/box_offset.h"

#include <QMetaType>
#include <QObject>
#include <QThread>
#include <atomic>

struct ReadRequest {
    QString device;
    int timeout_ms = 150;
    uint8_t date_mode = 0;
};

struct ReadOutcome {
    QString device;
    bool opened = false;
    QString open_failure; // the system's reason when the port did not open
    QSerialPort::SerialPortError open_error = QSerialPort::NoError;
    BoxReadResult result;
    RxBuffer rx{};
};

struct WriteRequest {
    QString device;
    int timeout_ms = 150;
    // Sync: the frame names the next whole UTC second and goes out on it.
    bool synced = false;
    QByteArray frame; // for a Write that is not synced
    int clock_mode_index = 0;
    int interval_minutes = 1;
    bool read_back = true; // read the box back with the Read's own bytes and pauses
    uint8_t date_mode = 0; // how the read-back's date is laid out for the window
};

struct WriteOutcome {
    QString device;
    bool opened = false;
    QString open_failure;
    QSerialPort::SerialPortError open_error = QSerialPort::NoError;
    bool sent = false;
    bool cancelled = false;
    QByteArray frame;
    QString problem;      // why the frame did not reach the box
    int64_t named_us = 0; // the UTC second the frame named
    bool read_back = false;
    QStringList differences;  // what the box did not take; empty when it did
    QString readback_problem; // why the read-back could not be made, or empty
    BoxSaid said;             // what the box said when read back
    BoxReadResult shown;      // the read-back as a Read shows it
};

struct CheckRequest {
    QString device;
    int timeout_ms = 150; // each byte's
    int check_timeout_s = 10;
    // The history that may tell where the box's offset is expected, and the
    // box's identity in it; empty: the check begins from scratch.
    QString history_path, identity;
};

struct CheckOutcome {
    QString device;
    bool opened = false;
    QString open_failure;
    QSerialPort::SerialPortError open_error = QSerialPort::NoError;
    ClockCheck check;
};

Q_DECLARE_METATYPE(ReadOutcome)
Q_DECLARE_METATYPE(CheckOutcome)
Q_DECLARE_METATYPE(WriteOutcome)

// Talks to the box on a thread of its own, one exchange at a time, so the
// window keeps answering. Each exchange opens its port, does its transfers and
// closes it again; the outcome comes back by a signal.
class BoxSession : public QObject {
    Q_OBJECT
public:
    explicit BoxSession(UtcClock clock, QObject *parent = nullptr);
    ~BoxSession() override;

    void read(const ReadRequest &request);
    void write(const WriteRequest &request);
    // Measures the box's offset as sorvanectl check does.
    void check(const CheckRequest &request);
    // Drops a Write that waits for its second and stops the thread once the
    // exchange under way has ended; nothing more is sent afterwards.
    void shut_down();

signals:
    void read_done(const ReadOutcome &outcome);
    // A Sync Write has its port open and waits for its second.
    void write_waiting();
    void write_done(const WriteOutcome &outcome);
    void check_done(const CheckOutcome &outcome);

private:
    UtcClock clock_;
    QThread thread_;
    QObject *worker_ = nullptr; // lives in thread_; the exchanges run in its context
    std::atomic<bool> cancel_{false};
};
