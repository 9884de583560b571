/*
 * Both calls fail and leave flags untouched; the latency flag is 0.
 */
#include "serial_flags.h"

SerialFlagsCall system_serial_flags() {
    SerialFlagsCall call;
    call.get = [](int, int &) { return -1; };
    call.set = [](int, int) { return -1; };
    return call;
}

int low_latency_flag() {
    return 0;
}
