// Keeps every core of the machine busy (CoreLoad) for a bounded time, beside
// tests that run as programs of their own. It ends by itself after
// --seconds, or when the program that started it ends; --count says how
// many threads it spins.
#include "core_load.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--count") == 0) {
        std::printf("%d\n", CoreLoad::default_threads());
        return 0;
    }
    int seconds = 600;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
    // Never outlives whoever started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 0;
    CoreLoad load;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}
