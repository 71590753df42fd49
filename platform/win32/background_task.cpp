#include "platform/win32/background_task.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace win {

namespace {

// The kernel's sched_attr (its first, fixed layout), which this C library
// does not declare; linux/sched/types.h clashes with sched.h.
struct SchedAttr {
    uint32_t size;
    uint32_t sched_policy;
    uint64_t sched_flags;
    int32_t sched_nice;
    uint32_t sched_priority;
    uint64_t sched_runtime;
    uint64_t sched_deadline;
    uint64_t sched_period;
};

}  // namespace

void RunAsBackgroundWork() {
    // A thread of the ordinary policies may ask for its own slice (Linux 6.12
    // and later, 0.1 to 100 ms); a waking thread with a shorter slice then
    // preempts it. Older kernels take the call and ignore the slice.
    constexpr unsigned long long kLongestSliceNs = 100ULL * 1000 * 1000;
    SchedAttr attr{};
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return;
    if (attr.sched_policy != SCHED_OTHER && attr.sched_policy != SCHED_BATCH) return;
    // Threads the work starts (a sound device's mixer, a driver's rasteriser)
    // are not background work: they begin with the usual slice.
    constexpr uint64_t kResetOnFork = 0x01;
    attr.size = sizeof attr;
    attr.sched_flags = kResetOnFork;
    attr.sched_runtime = kLongestSliceNs;
    syscall(SYS_sched_setattr, 0, &attr, 0);
}

void RunOnlyWhenIdle() {
    sched_param none{};
    sched_setscheduler(0, SCHED_IDLE, &none);
}

}  // namespace win
