// Keeps every core of the machine busy, as other work on a busy PC does:
// more spinning threads than cores (a quarter more), for a bounded time. It
// ends by itself after --seconds, or when the program that started it ends;
// --count says how many threads it would spin.
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {
std::atomic<bool> spinning{true};

void spin() {
    volatile unsigned long turns = 0;
    while (spinning.load(std::memory_order_relaxed))
        turns = turns + 1;
}
} // namespace

int main(int argc, char **argv) {
    const int cores = int(std::thread::hardware_concurrency());
    int threads = cores + cores / 4;
    int seconds = 600;
    if (argc == 2 && std::strcmp(argv[1], "--count") == 0) {
        std::printf("%d\n", threads);
        return 0;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
    }
    // Never outlives whoever started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 0;
    std::vector<std::thread> spinners;
    for (int i = 0; i < threads; ++i)
        spinners.emplace_back(spin);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    spinning = false;
    for (std::thread &t : spinners)
        t.join();
    return 0;
}
