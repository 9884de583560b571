#pragma once

#include <QFile>
#include <QString>
#include <sys/mount.h>

// A small file system of its own at a folder, that can be made read-only
// and writable again while files stay on it. Mounting needs root: mounted
// is false without it, and the test skips.
struct SmallMount {
    QByteArray at, options;
    bool mounted = false;
    explicit SmallMount(const QString &where, const char *size = "1m")
        : at(QFile::encodeName(where)), options(QByteArray("size=") + size) {
        mounted = ::mount("tmpfs", at.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    bool set_read_only(bool read_only) const {
        const unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
        return ::mount("tmpfs", at.constData(), "tmpfs", flags, options.constData()) == 0;
    }
    ~SmallMount() {
        if (mounted)
            ::umount2(at.constData(), MNT_DETACH);
    }
    SmallMount(const SmallMount &) = delete;
    SmallMount &operator=(const SmallMount &) = delete;
};
