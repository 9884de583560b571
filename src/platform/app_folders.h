#pragma once
// Where this program's files go on this platform: which program folders are
// shared by installed programs (settings then go to the user's own folder),
// the user's folder for settings, and the user's folder for state such as
// the history.

#include <QString>

// True for the folders that installed programs share: /usr/bin and the like
// on Linux, anything under Program Files on Windows.
bool is_shared_program_folder(const QString &dir);

// The user's folder for this program's settings: ~/.config/sorvane-setup on
// Linux, %LOCALAPPDATA%\sorvane-setup on Windows.
QString user_settings_folder();

// The user's folder for state kept between runs, to which the program adds a
// folder of its own. Linux: $XDG_STATE_HOME when it is an absolute path,
// else ~/.local/state when HOME names a folder that exists. Windows:
// %LOCALAPPDATA%. Empty, with problem saying why, when there is none.
struct StateFolder {
    QString path;
    QString problem;
};
StateFolder user_state_folder();
