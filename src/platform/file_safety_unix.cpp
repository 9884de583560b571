/*
 * Wraps the POSIX calls for a file's mode, owner and file system. ownership_of() is taken before a
 * file is replaced, and keep_ownership() puts it on the new one.
 */
#include "file_safety.h"

#include <QFile>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

FileOwnership ownership_of(const QString &path) {
    struct stat old {};
    FileOwnership ownership;
    // When stat() fails the struct stays zeroed, so the other fields mean something only while
    // known is true.
    ownership.known = ::stat(QFile::encodeName(path).constData(), &old) == 0;
    ownership.mode = old.st_mode & 07777;
    ownership.user = old.st_uid;
    ownership.group = old.st_gid;
    return ownership;
}

bool keep_ownership(QFileDevice &file, const FileOwnership &old) {
    const int fd = file.handle();
    const bool mode_kept = ::fchmod(fd, old.mode) == 0;
    // Tried even when the mode could not be set.
    const bool owner_kept = ::fchown(fd, old.user, old.group) == 0;
    return mode_kept && owner_kept;
}

bool share_and_sync(QFileDevice &file) {
    return ::fchmod(file.handle(), 0644) == 0 && ::fsync(file.handle()) == 0;
}

bool on_read_only_file_system(const QString &path) {
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
}

bool file_system_full(const QString &path) {
    struct statvfs fs {};
    // f_bavail leaves out the blocks reserved for root, so this can be true while root can still
    // write.
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 && fs.f_bavail == 0;
}
