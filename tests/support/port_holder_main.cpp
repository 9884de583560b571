// Holds a serial port the way another program would, until it is ended. With
// --ptys-through N it holds pseudo-terminals instead, both ends, from the
// first of its devpts up to the one numbered N: run in a mount namespace of
// its own with its own devpts, it stands for a container whose terminals
// have the same numbers as this machine's.
#include <QCoreApplication>
#include <QSerialPort>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pty.h>
#include <unistd.h>

namespace {
int hold_ptys_through(int last) {
    // Nothing of the program that started it: a container's processes hold
    // none of this machine's terminals.
    ::close_range(3, ~0U, 0);
    for (int opened = 0; opened <= 4096; ++opened) {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            std::fprintf(stderr, "openpty: %s\n", std::strerror(errno));
            return 1;
        }
        const char *name = ttyname(slave);
        const char *number = name ? std::strrchr(name, '/') : nullptr;
        if (number && std::atoi(number + 1) >= last) {
            std::printf("held\n");
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
    }
    return 1;
}
} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--ptys-through") == 0)
        return hold_ptys_through(std::atoi(argv[2]));
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(argv[1]));
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "%s\n", qPrintable(port.errorString()));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
