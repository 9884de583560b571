/*
 * Looks up the effective user, not the real one, by id.
 */
#include "user.h"

#include <pwd.h>
#include <unistd.h>

QString current_user_name() {
    if (const passwd *pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(geteuid());
}
