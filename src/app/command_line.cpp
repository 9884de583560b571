#include "command_line.h"

#include "sorvane_version.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

namespace {
const char help_text[] =
    "Usage: sorvane-setup [--help] [--version]\n"
    "Sets up and checks a Sorvane time source over a serial port, in a window.\n"
    "\n"
    "Options:\n"
    "  -h, --help  Show this help and exit.\n"
    "  --version   Show the version and exit.\n"
    "\n"
    "The settings file is ~/.config/sorvane-setup/sorvane-setup.ini, or sorvane-setup.ini\n"
    "beside the program when it lives in a folder of its own that can be written.\n"
    "sorvanectl(1) does the same work from a shell.\n";
}

std::optional<int> answer_command_line(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(help_text, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("sorvane-setup %s\n", SORVANE_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}
