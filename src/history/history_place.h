#pragma once

#include <QString>

// Where the history lives unless told otherwise:
// $XDG_STATE_HOME/sorvane-setup/history.sqlite when XDG_STATE_HOME is an
// absolute path, else ~/.local/state/sorvane-setup/history.sqlite when HOME
// names a folder that exists. With neither there is no history: the path is
// empty and problem says why, for the programs to say once.
struct HistoryPlace {
    QString path;
    QString problem;
};
HistoryPlace default_history_place();
