/*
 * Computes wake-up times on a fixed grid and sleeps to them on the monotonic clock, so changes to
 * the wall clock do not move a frame.
 */
#include "platform/d3d9/frame_pacer.h"

#include <cerrno>
#include <ctime>

namespace win::d3d9core {

void FramePacer::SetRate(int hz) {
    int64_t period = 1000000000LL / (hz > 0 ? hz : 60);
    if (period != period_) {
        period_ = period;
        started_ = false;
    }
}

int64_t FramePacer::Next(int64_t now) {
    if (!started_) {
        started_ = true;
        start_ = target_ = now;
        return 0;
    }
    // With period 10, origin 0 and target 20, a now of 25 waits until 30; a now of 47 returns 0
    // with target 40, so the next wait ends at 50.
    int64_t next = target_ + period_;
    if (now < next) {
        target_ = next;
        return next;
    }
    // Late: present now, on the grid time just passed.
    target_ = start_ + (now - start_) / period_ * period_;
    return 0;
}

void SleepUntilMonotonic(int64_t when) {
    timespec ts{};
    ts.tv_sec = time_t(when / 1000000000LL);
    ts.tv_nsec = long(when % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

int64_t MonotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace win::d3d9core
