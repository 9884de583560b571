#include "file_safety.h"

#include <QDir>
#include <QFileInfo>
#include <io.h>
#include <windows.h>

// A file made in a folder takes the permissions the folder passes on, as the
// file it replaces did: there is no owner or mode to carry over.
FileOwnership ownership_of(const QString &path) {
    FileOwnership ownership;
    ownership.known = QFileInfo::exists(path);
    return ownership;
}

bool keep_ownership(QFileDevice &, const FileOwnership &) {
    return true;
}

// Readable by others through its folder's permissions (windows_exporter runs
// as a service that reads them); what was written goes to the disk.
bool share_and_sync(QFileDevice &file) {
    if (!file.flush())
        return false;
    const int fd = file.handle();
    if (fd < 0)
        return true;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
}

bool on_read_only_file_system(const QString &path) {
    const std::wstring native =
        QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(native.c_str(), volume, MAX_PATH))
        return false;
    DWORD flags = 0;
    return GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_READ_ONLY_VOLUME);
}

bool file_system_full(const QString &path) {
    const std::wstring native =
        QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    ULARGE_INTEGER free_to_caller{};
    return GetDiskFreeSpaceExW(native.c_str(), &free_to_caller, nullptr, nullptr) &&
           free_to_caller.QuadPart == 0;
}
