/*
 * Reads and writes a terminal's driver flags through ioctl, handing its result back.
 */
#include "serial_flags.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

SerialFlagsCall system_serial_flags() {
    SerialFlagsCall call;
    call.get = [](int fd, int &flags) {
        serial_struct serial{};
        const int result = ::ioctl(fd, TIOCGSERIAL, &serial);
        flags = serial.flags;
        return result;
    };
    call.set = [](int fd, int flags) {
        serial_struct serial{};
        // TIOCSSERIAL takes the whole struct, so the current settings are read first and only
        // flags changes.
        if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
            return -1;
        serial.flags = flags;
        return ::ioctl(fd, TIOCSSERIAL, &serial);
    };
    return call;
}

int low_latency_flag() {
    return ASYNC_LOW_LATENCY;
}
