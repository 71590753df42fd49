// Work started once on a thread of its own, ahead of its first use; every use
// waits for it first.
#pragma once
#include <mutex>
#include <thread>
#include <utility>

namespace win {

class BackgroundTask {
public:
    BackgroundTask() = default;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask() { Wait(); }

    // Runs work on a new thread the first time; later calls do nothing.
    template <class Work>
    void StartOnce(Work work) {
        std::lock_guard<std::mutex> g(lock_);
        if (started_) return;
        started_ = true;
        thread_ = std::thread(std::move(work));
    }

    // Returns once the work has ended (at once when it never started).
    void Wait() {
        std::lock_guard<std::mutex> g(lock_);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex lock_;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace win
