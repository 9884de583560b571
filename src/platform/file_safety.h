#pragma once
// Saving files safely in the platform's own terms: what a replaced file keeps
// (owner, group and mode on Linux; on Windows a new file takes its folder's
// permissions, as the one it replaces did), making a written file readable by
// other users and putting it on the disk, and whether a file system is
// mounted read-only.

#include <QFileDevice>
#include <QString>
#include <cstdint>

// What a file has that its replacement should keep.
struct FileOwnership {
    bool known = false; // false: no such file
    uint32_t mode = 0;
    uint32_t user = 0;
    uint32_t group = 0;
};
FileOwnership ownership_of(const QString &path);

// Gives the open file the ownership a replaced file had. Only root may give
// a file away; anyone else keeps the mode and, where allowed, the group.
// False when not all of it could be kept.
bool keep_ownership(QFileDevice &file, const FileOwnership &old);

// Lets every user read the open file (a collector that runs as another user
// reads it) and puts what was written on the disk; false when that failed.
bool share_and_sync(QFileDevice &file);

// Whether the file system that holds path is mounted read-only.
bool on_read_only_file_system(const QString &path);

// Whether the file system that holds path has no space left for a user.
bool file_system_full(const QString &path);
