#include "platform/d3d9/driver_time.h"

#include <fcntl.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace win::drivertime {

namespace {

// One sample a millisecond of the thread's CPU time. Each sample is a
// signal, which costs the thread some 30 microseconds on a virtual machine,
// so a finer grain would weigh on what it measures.
constexpr uint64_t kSamplePeriodNs = 1000000;

std::atomic<uint64_t> g_driver{0}, g_other{0};
std::atomic<bool> g_started{false};

void OnSample(int, siginfo_t*, void*) {
    // Only the sampled thread receives the signal, so its own mark is read.
    (t_in_driver > 0 ? g_driver : g_other).fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

bool StartSampling() {
    if (g_started.exchange(true)) return false;
    // A software counter of this thread's CPU time (the kernel's own timer,
    // not the scheduler's tick) that signals this thread at each period.
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.type = PERF_TYPE_SOFTWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_SW_TASK_CLOCK;
    attr.sample_period = kSamplePeriodNs;
    attr.wakeup_events = 1;
    attr.disabled = 1;
    const int fd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
    if (fd < 0) return false;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnSample;
    sa.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    f_owner_ex owner{F_OWNER_TID, pid_t(syscall(SYS_gettid))};
    if (sigaction(SIGPROF, &sa, nullptr) != 0 || fcntl(fd, F_SETOWN_EX, &owner) != 0 ||
        fcntl(fd, F_SETSIG, SIGPROF) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_ASYNC) != 0 ||
        ioctl(fd, PERF_EVENT_IOC_ENABLE, 0) != 0) {
        close(fd);
        return false;
    }
    // The counter stays open to the end of the process.
    return true;
}

Samples TakeSamples() {
    Samples s;
    s.driver = g_driver.exchange(0, std::memory_order_relaxed);
    s.other = g_other.exchange(0, std::memory_order_relaxed);
    return s;
}

}  // namespace win::drivertime
