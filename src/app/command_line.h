#pragma once

#include <optional>

// Answers --help and --version on standard output and gives the exit code;
// nothing for any other command line, which goes to the window's toolkit.
std::optional<int> answer_command_line(int argc, char **argv);
