#pragma once

#include <QString>

// Why a history file cannot be opened, as far as the file system tells:
// "it is a folder", "the file system is read-only", "permission denied", a
// missing folder that cannot be made. Empty when nothing visible stands in
// the way (the store's own error then says more).
QString history_access_problem(const QString &path);

// Whether this process may write the file (or make it) and its folder, which
// takes the journal: a history opened read-only may be opened again to write.
bool history_writable_here(const QString &path);
