#pragma once

// A container beside the test, as far as its terminals go: a process in a
// mount namespace of its own, with a devpts of its own, holding its
// pseudo-terminals up to the number of one of the test's. Its terminals have
// the same paths and device numbers as the test's, and are other devices.
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <unistd.h>

class NamesakePtys {
public:
    // Holds the namesakes of device (a link to one of the test's
    // pseudo-terminals) with the port holder at holder_path.
    NamesakePtys(const QString &device, const QString &holder_path) {
        const QString pty = QFileInfo(device).canonicalFilePath();
        if (!pty.startsWith(QStringLiteral("/dev/pts/"))) {
            why_ = device + QStringLiteral(" is no pseudo-terminal");
            return;
        }
        QStringList args{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                         QStringLiteral("private")};
        // Without root a user namespace of its own lets it mount its devpts.
        if (::geteuid() != 0)
            args << QStringLiteral("--user") << QStringLiteral("--map-root-user");
        args << QStringLiteral("sh") << QStringLiteral("-c")
             << QStringLiteral("mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts && "
                               "exec \"$0\" --ptys-through \"$1\"")
             << holder_path << pty.mid(9);
        holder_.start(QStringLiteral("unshare"), args);
        if (!holder_.waitForReadyRead(5000) || !holder_.readAll().startsWith("held")) {
            why_ = QStringLiteral("no namespace of its own with a devpts of its own here: ") +
                   QString::fromLocal8Bit(holder_.readAllStandardError()).trimmed();
            stop();
        }
    }
    ~NamesakePtys() { stop(); }
    NamesakePtys(const NamesakePtys &) = delete;
    NamesakePtys &operator=(const NamesakePtys &) = delete;

    bool held() const { return why_.isEmpty(); }
    // Why they are not held.
    const QString &why() const { return why_; }
    qint64 pid() const { return holder_.processId(); }

private:
    void stop() {
        if (holder_.state() == QProcess::NotRunning)
            return;
        holder_.kill();
        holder_.waitForFinished();
    }

    QProcess holder_;
    QString why_;
};
