#pragma once
// Who runs this program.

#include <QString>

// The user's login name (the user id's number where it has no name).
QString current_user_name();
