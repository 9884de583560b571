/*
 * Asks Windows for the login name, else the environment.
 */
#include "user.h"

#include <windows.h>

QString current_user_name() {
    wchar_t name[256];
    DWORD size = sizeof name / sizeof name[0];
    // On success size counts the terminating null: 6 for a five-letter name.
    if (GetUserNameW(name, &size) && size > 0)
        return QString::fromWCharArray(name, int(size) - 1);
    return qEnvironmentVariable("USERNAME");
}
