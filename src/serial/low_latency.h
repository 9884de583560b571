#pragma once

#include "platform/serial_flags.h"

#include <QString>

// USB serial adapters (FTDI's above all) hold received bytes up to their
// latency timer, 16 ms by default, before the PC sees them. The kernel's
// ASYNC_LOW_LATENCY flag, which needs no privilege, lowers that to 1 ms.
// These set it on an open tty for an exchange and put the old flags back.

class LowLatency {
public:
    LowLatency() = default;
    // Lowers the latency of fd; a device that has no such flags (a
    // pseudo-terminal answers ENOTTY or EINVAL) is left as it is.
    LowLatency(int fd, SerialFlagsCall call);
    LowLatency(LowLatency &&other) noexcept;
    LowLatency &operator=(LowLatency &&other) noexcept;
    LowLatency(const LowLatency &) = delete;
    LowLatency &operator=(const LowLatency &) = delete;
    ~LowLatency();

    bool lowered() const { return lowered_; }
    // Puts the flags back as they were; done once, also by the destructor.
    void restore();

private:
    int fd_ = -1;
    int old_flags_ = 0;
    bool lowered_ = false;
    SerialFlagsCall call_;
};

// The adapter's latency timer in milliseconds from sysfs
// (<root>/<ttyUSBn>/latency_timer), or -1 where the device has none.
int latency_timer_ms(const QString &device,
                     const QString &sysfs_root = QStringLiteral("/sys/bus/usb-serial/devices"));
