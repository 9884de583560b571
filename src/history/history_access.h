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

// What stands in the way of the history at path, in a few words: what the
// file system tells (a folder in its place, a read-only file system), else
// the WHY of the store's problem "history FILE not written: WHY", else the
// whole problem.
QString history_problem_reason(const QString &problem, const QString &path);

// Whether the file system that holds path has no space left for this process.
bool history_disk_full(const QString &path);
