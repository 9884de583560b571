/*
 * Answers which device a COM number means, whether it can be used, and who holds it, from stat(),
 * the user and group databases, lock files and /proc. The advice on permissions compares the
 * device's group with the groups of this session and of the user's account, since the two differ
 * until the next login. Holders are gathered as process numbers from lock files and from open
 * files, merged, and only then given names.
 */
#include "serial_devices.h"

#include "language/text_context.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

QString group_name(gid_t gid) {
    const group *g = getgrgid(gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

QString user_name(uid_t uid) {
    const passwd *p = getpwuid(uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
}

bool in_session_groups(gid_t gid) {
    if (getegid() == gid)
        return true;
    // The first call, with size 0, only returns how many groups there are. The effective group is
    // checked separately above because getgroups() need not list it.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
    if (count > 0 && getgroups(count, groups.data()) == count)
        for (gid_t g : groups)
            if (g == gid)
                return true;
    return false;
}

// Looks the groups up in the account database, not in the running session, so a group joined since
// login is found here but not by in_session_groups().
bool in_user_groups(const passwd &user, gid_t gid) {
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When 64 places are too few, the call fails and sets count to the number needed, so the
    // second try has room. On success count is the number of groups found.
    if (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0)
            return false;
    }
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == gid)
            return true;
    return false;
}

QString permission_advice(const QString &device) {
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return QString();
    // The order of the cases below matters: a group the session already has cannot be the
    // obstacle, then groups not worth joining are ruled out, and only then does it make sense to
    // ask whether to log in again or to join.
    const QString group = group_name(info.st_gid);
    const passwd *user = getpwuid(geteuid());
    // Copied at once, because getpwuid() may reuse its storage and user_name() below calls it
    // again for the device's owner.
    const QString name = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(geteuid());
    if (in_session_groups(info.st_gid))
        return SerialText::tr("%1 belongs to the group %2, which this session has, but its mode "
                              "%3 does not let the group read and write it.")
            .arg(device, group)
            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    // Joining a group helps only where the group may read and write the device,
    // and never the group root: then only an administrator can grant access.
    const bool group_may_use = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Both group bits are needed: mode 0660 passes, while 0640 or 0600 leads to this advice. The
    // mode is printed in octal, padded to four digits, as in "0660".
    if (info.st_gid == 0 || !group_may_use)
        return SerialText::tr("%1 (owner %2, group %3, mode %4) lets no group you could join "
                              "read and write it. Only an administrator can grant access, for "
                              "example with a udev rule that gives it to the group dialout.")
            .arg(device, user_name(info.st_uid), group)
            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (user && in_user_groups(*user, info.st_gid))
        return SerialText::tr("%1 belongs to the group %2. %3 is in that group, but this login "
                              "session started before %3 joined it: log out and in again.")
            .arg(device, group, name);
    return SerialText::tr("%1 belongs to the group %2, and %3 is not in it. Add %3 to it with "
                          "\"sudo usermod -aG %2 %3\", then log out and in again.")
        .arg(device, group, name);
}

// The program's name from its command line; the kernel's comm is cut to 15
// characters, so it is only the fallback.
QString process_name(const QString &pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        // The arguments are separated by zero bytes, so the first piece is the program as it was
        // started: "/usr/bin/prog" gives "prog". Kernel threads have an empty command line and
        // fall through to comm.
        const QByteArray program = cmdline.readAll().split('\0').value(0);
        if (!program.isEmpty())
            return QFileInfo(QString::fromLocal8Bit(program)).fileName();
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return SerialText::tr("a program");
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

// Lock files as serial programs make them: LCK.. and the device's name, or
// its whole path with "/" made "_".
QStringList lock_holders(const QString &device) {
    QStringList pids;
    QString flat = device;
    flat.replace(u'/', u'_');
    // For /dev/ttyUSB0 these are LCK..ttyUSB0 and LCK.._dev_ttyUSB0.
    const QStringList names{QStringLiteral("LCK..") + QFileInfo(device).fileName(),
                            QStringLiteral("LCK..") + flat};
    for (const QString &dir : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"),
                               QStringLiteral("/var/spool/locks"), QDir::tempPath()}) {
        for (const QString &name : names) {
            QFile lock(QDir(dir).filePath(name));
            if (lock.open(QIODevice::ReadOnly)) {
                const QString pid = QString::fromLatin1(lock.readLine().trimmed());
                // A lock left behind by a program that has ended names a process without a folder
                // in /proc and is passed over. Trimming allows for process numbers padded with
                // spaces. One process can be added several times here, as through /var/lock and
                // /run/lock when one links to the other; serial_device_holders() removes the
                // repeats.
                if (pid.toInt() > 0 && QFileInfo::exists(QStringLiteral("/proc/") + pid))
                    pids << pid;
            }
        }
    }
    return pids;
}

// Whether an open file is the device itself: the same device number, and
// for a pseudo-terminal the same file too, since each instance of devpts (a
// container's own, in its own mount namespace) numbers its terminals alike.
// A path says nothing: a process in another mount namespace names its own
// /dev/pts/3 just as this one does.
bool same_device(const struct stat &open, const struct stat &device, bool pseudo_terminal) {
    if (!S_ISCHR(open.st_mode) || open.st_rdev != device.st_rdev)
        return false;
    return !pseudo_terminal || (open.st_dev == device.st_dev && open.st_ino == device.st_ino);
}

// Finds holders that made no lock file by comparing every open file of each process in /proc with
// the device. Processes whose fd folder this user may not read add nothing, so an empty list does
// not prove that the device is free.
QStringList open_file_holders(const QString &device) {
    QStringList pids;
    struct stat wanted {};
    struct statfs where {};
    const QByteArray path = QFile::encodeName(device);
    if (::stat(path.constData(), &wanted) != 0 || !S_ISCHR(wanted.st_mode) ||
        ::statfs(path.constData(), &where) != 0)
        return pids;
    const bool pseudo_terminal = where.f_type == DEVPTS_SUPER_MAGIC;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : processes) {
        // /proc also has folders such as "sys", which convert to 0 and are skipped.
        if (pid.toInt() <= 0)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // QDir::System is needed to list links that lead to devices; Files alone leaves them out.
        for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
            struct stat open {};
            // stat() follows the link to the open file itself. A process may close the file or end
            // meanwhile; the call then fails and the entry is passed over.
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &open) == 0 &&
                same_device(open, wanted, pseudo_terminal)) {
                pids << pid;
                break;
            }
        }
    }
    return pids;
}

} // namespace

QString default_serial_device(int number) {
    // Each range counts from its own zero: COM4 is /dev/ttyS3, COM7 is /dev/ttyUSB2 and COM13 is
    // /dev/ttyACM0. Zero, negative numbers and those above 20 give an empty text.
    if (number >= 1 && number <= 4)
        return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    if (number >= 5 && number <= 12)
        return QStringLiteral("/dev/ttyUSB%1").arg(number - 5);
    if (number >= 13 && number <= 20)
        return QStringLiteral("/dev/ttyACM%1").arg(number - 13);
    return QString();
}

bool serial_device_exists(const QString &device) {
    return !device.isEmpty() && ::access(QFile::encodeName(device).constData(), F_OK) == 0;
}

bool serial_device_allows_us(const QString &device) {
    // Asks without opening the device, since opening a serial port can change its control lines.
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
}

QString serial_permission_advice(const QString &device) {
    return permission_advice(device);
}

QStringList serial_device_holders(const QString &device) {
    QStringList pids = lock_holders(device) + open_file_holders(device);
    // A program that both locks the device and has it open is found twice. Repeats and this
    // process are removed while the entries are still numbers, because two processes can share a
    // name.
    pids.removeDuplicates();
    pids.removeAll(QString::number(::getpid()));
    QStringList holders;
    for (const QString &pid : pids)
        holders << SerialText::tr("%1 (process %2)").arg(process_name(pid), pid);
    return holders;
}
