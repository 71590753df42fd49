// Work started once on a thread of its own, ahead of its first use; every use
// waits for it first.
#pragma once
#include <mutex>
#include <thread>
#include <utility>

namespace win {

// Marks the calling thread as background work beside the frames: it asks the
// scheduler for the longest time slice it grants, so that a thread waking on
// the same core (the frame thread at its refresh time) takes the core at
// once instead of waiting for the running slice to end, up to a few ms. The
// thread keeps its fair share of the processor; only who goes first on a
// wake-up changes. Threads it starts get the usual slice. Where the system
// has no such setting nothing changes.
void RunAsBackgroundWork();

// Marks the calling thread as work done only with a processor no other
// thread wants (the idle scheduling class): it never takes a core from the
// program's other threads, and may not run at all on a busy machine. For
// work that speeds something up and may be left undone.
void RunOnlyWhenIdle();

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
        thread_ = std::thread([work = std::move(work)]() mutable {
            RunAsBackgroundWork();
            work();
        });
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
