/*
 * Gives tests a serial line without hardware: a raw pseudo-terminal is reached through a symbolic
 * link, and bytes written to its master arrive at whatever has opened that link. The two free
 * functions play a competing program by opening a port through QSerialPort. A constructor that
 * fails leaves ok() false, so tests check it before they send or receive.
 */
#include "pty_pair.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

std::unique_ptr<QSerialPort> hold_port(const QString &path) {
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(path);
    return port->open(QIODevice::ReadWrite) ? std::move(port) : nullptr;
}

bool port_is_free(const QString &path) {
    // The port opened for the probe is a temporary, closed again when this expression ends.
    return hold_port(path) != nullptr;
}

PtyPair::PtyPair(const QString &link_path) : link_(link_path) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
        return;
    termios raw{};
    tcgetattr(slave_, &raw);
    // Raw mode keeps the terminal from echoing, translating or holding back bytes until a line
    // end.
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    ::unlink(link_.toLocal8Bit().constData());
    if (::symlink(ttyname(slave_), link_.toLocal8Bit().constData()) != 0) {
        ::close(master_);
        master_ = -1;
    }
}

PtyPair::~PtyPair() {
    ::unlink(link_.toLocal8Bit().constData());
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

void PtyPair::send(const QByteArray &bytes) {
    const ssize_t written = ::write(master_, bytes.constData(), static_cast<size_t>(bytes.size()));
    (void)written;
}

void PtyPair::fill_line() {
    ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
    const QByteArray block(256, 'x');
    // The kernel moves bytes on between its buffers a while after a write,
    // which makes room again: full means full for 200 ms.
    for (int quiet = 0; quiet < 20;) {
        // The slave is non-blocking by now, so a full line refuses the write instead of hanging
        // the test.
        if (::write(slave_, block.constData(), static_cast<size_t>(block.size())) > 0) {
            quiet = 0;
            continue;
        }
        ++quiet;
        ::usleep(10'000);
    }
}

// May return more than count bytes, as one read takes up to 512, or fewer when the time runs out.
QByteArray PtyPair::receive(int count, int wait_ms) {
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    while (received.size() < count && timer.elapsed() < wait_ms) {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, 10) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0)
            received.append(buffer, static_cast<qsizetype>(n));
    }
    return received;
}
