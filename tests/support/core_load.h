#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Keeps every core of the machine busy for as long as it lives, as other
// work on a busy PC does: a quarter more spinning threads than cores.
class CoreLoad {
public:
    static int default_threads() {
        const int cores = int(std::thread::hardware_concurrency());
        return cores + cores / 4;
    }
    explicit CoreLoad(int threads = default_threads()) {
        for (int i = 0; i < threads; ++i)
            spinners_.emplace_back([this] { spin(); });
    }
    ~CoreLoad() {
        spinning_ = false;
        for (std::thread &t : spinners_)
            t.join();
    }
    CoreLoad(const CoreLoad &) = delete;
    CoreLoad &operator=(const CoreLoad &) = delete;
    int threads() const { return int(spinners_.size()); }

private:
    void spin() {
        volatile unsigned long turns = 0;
        while (spinning_.load(std::memory_order_relaxed))
            turns = turns + 1;
    }
    std::atomic<bool> spinning_{true};
    std::vector<std::thread> spinners_;
};
