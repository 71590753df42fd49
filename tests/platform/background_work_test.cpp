// Background work beside the frames: its thread asks the scheduler for the
// longest slice it grants, and keeps its policy and niceness.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/win32/background_task.h"

namespace {

// The kernel's sched_attr, first layout.
struct Attr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};

bool ReadAttr(Attr* a) {
    *a = Attr{};
    return syscall(SYS_sched_getattr, 0, a, sizeof *a, 0) == 0;
}

TEST(BackgroundWork, TakesTheLongestSliceAndKeepsPolicyAndNiceness) {
    Attr before{}, after{}, started{};
    bool read = false;
    std::thread([&] {
        // A thread the user started niced stays as nice as it was.
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 5);
        read = ReadAttr(&before);
        win::RunAsBackgroundWork();
        read = read && ReadAttr(&after);
        // A thread the work starts (a sound mixer, say) is not background work.
        std::thread([&] { read = read && ReadAttr(&started); }).join();
    }).join();
    ASSERT_TRUE(read);
    EXPECT_EQ(after.policy, before.policy);
    EXPECT_EQ(after.nice, 5);
    EXPECT_EQ(started.runtime, before.runtime);
    // Kernels with their own slices report it (100 ms, the most they grant);
    // older ones report none and ignore the request.
    if (before.runtime != 0) {
        EXPECT_EQ(after.runtime, 100'000'000u);
    } else {
        EXPECT_EQ(after.runtime, 0u);
    }
}

TEST(BackgroundWork, ATaskRunsItsWorkOnAThreadOfItsOwnOnce) {
    std::atomic<int> runs{0};
    std::atomic<uint64_t> slice{0};
    std::thread::id ran_on;
    {
        win::BackgroundTask task;
        for (int i = 0; i < 2; ++i)
            task.StartOnce([&] {
                Attr a{};
                if (ReadAttr(&a)) slice = a.runtime;
                ran_on = std::this_thread::get_id();
                ++runs;
            });
        task.Wait();
    }
    EXPECT_EQ(runs.load(), 1);
    EXPECT_NE(ran_on, std::this_thread::get_id());
    Attr mine{};
    ASSERT_TRUE(ReadAttr(&mine));
    if (mine.runtime != 0) {
        EXPECT_EQ(slice.load(), 100'000'000u);
    }
}

}  // namespace
