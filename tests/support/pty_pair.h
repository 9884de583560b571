#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QSerialPort;

// Opens the port the way another program would (lock file and exclusive
// open), so that it counts as held; null when it cannot be opened.
std::unique_ptr<QSerialPort> hold_port(const QString &path);

// True when another program could open the port now.
bool port_is_free(const QString &path);

// A pseudo-terminal whose slave is reached through a link, with the master
// side left to the test: what the test writes to it the port receives.
class PtyPair {
public:
    explicit PtyPair(const QString &link_path);
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return master_ >= 0; }
    const QString &link() const { return link_; }
    void send(const QByteArray &bytes);
    // Fills the line towards the test until it takes no more, as a device
    // whose far end has stopped reading: the port's writes then stall.
    void fill_line();
    // Everything that has arrived within wait_ms, and until count bytes have.
    QByteArray receive(int count, int wait_ms);

private:
    int master_ = -1;
    int slave_ = -1;
    QString link_;
};
