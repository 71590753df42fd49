// Keeps presentation at the display rate where the driver's swap returns
// early (no vsync: offscreen, software rasterisers, some desktops).
//
// Refresh times lie on a grid: start + k * period. After each swap the pacer
// names the next grid time to wait for; a frame that is already past it is
// presented at once and the next one waits for the following grid time, so a
// late frame does not make the next one early and nothing drifts.
#pragma once
#include <cstdint>

namespace win::d3d9core {

class FramePacer {
public:
    // `hz` 0 or less means unknown: 60 is used.
    void SetRate(int hz);
    int64_t period_ns() const { return period_; }
    // `now` is a monotonic time in nanoseconds, taken after the swap. Returns
    // the absolute time to sleep until, or 0 when the frame goes at once.
    int64_t Next(int64_t now);
    // Forget the grid (after a reset or a change of the interval).
    void Restart() { started_ = false; }

private:
    int64_t period_ = 1000000000 / 60;
    int64_t start_ = 0;   // the grid's origin
    int64_t target_ = 0;  // the last grid time waited for or passed
    bool started_ = false;
};

// Sleeps until the monotonic time `when` (nanoseconds), without busy waiting.
void SleepUntilMonotonic(int64_t when);
// The monotonic clock in nanoseconds.
int64_t MonotonicNow();

}  // namespace win::d3d9core
