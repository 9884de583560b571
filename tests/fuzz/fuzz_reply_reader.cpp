// The reply reader over a real pseudo-terminal: whatever the line carries, it
// fills at most one reply's positions, leaves the rest as filler, and passes
// over nothing but an exact echo of the query.
#include "protocol/box_exchange.h"

#include <QCoreApplication>
#include <cstdlib>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
int master_fd = -1;
int slave_fd = -1;
PortHandle *handle = nullptr;

// Bytes waiting on the line, for every reader of the terminal.
int waiting() {
    int count = 0;
    return ::ioctl(slave_fd, FIONREAD, &count) == 0 ? count : -1;
}

// The pseudo-terminal hands bytes over on a kernel worker, which a loaded
// machine may run late: wait until the line holds exactly what was written.
void settle(int count) {
    for (int spin = 0; spin < 100000 && waiting() != count; ++spin)
        ::usleep(10);
    if (waiting() != count)
        std::abort();
}

void set_up() {
    if (openpty(&master_fd, &slave_fd, nullptr, nullptr, nullptr) != 0)
        std::abort();
    termios raw{};
    tcgetattr(slave_fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_fd, TCSANOW, &raw);
    // The slave stays open for the whole run, so the master never sees EIO.
    handle = new PortHandle(open_device(QString::fromLocal8Bit(ttyname(slave_fd)), 9600, 2));
    if (!handle->is_valid())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64)
        return 0;
    discard_input(*handle);
    settle(0);
    if (size > 0 && ::write(master_fd, data, size) != static_cast<ssize_t>(size))
        std::abort();
    settle(static_cast<int>(size));
    RxBuffer rx{};
    const int count = receive_reply_to(*handle, time_query, rx, time_reply_length);
    if (count < 0 || count > time_reply_length)
        std::abort();
    for (int i = count; i < time_reply_length; ++i)
        if (rx[i] != rx_filler)
            std::abort();
    const bool echo_first =
        size >= time_query.size() && std::equal(time_query.begin(), time_query.end(), data);
    if (!echo_first && size > 0 && data[0] != time_query[0])
        for (int i = 0; i < count; ++i)
            if (rx[i] != data[i])
                std::abort();
    return 0;
}
