#include "foundation/system/clock.h"

#include <mutex>

#include "foundation/system/state_reset.h"
#include "platform/win32/windows.h"

namespace {

// The platform's clock: the performance counter, or the millisecond timer
// (at 1 ms resolution) where the counter is missing. Counts are kept whole so
// that the time base subtracts its origin without rounding.
struct PlatformTime {
    bool uses_counter = false;
    double frequency = 0;
    LONGLONG count = 0;
    DWORD ms = 0;
};

bool g_timer_period_begun = false;

PlatformTime read_platform() {
    PlatformTime t;
    LARGE_INTEGER f{}, c{};
    if (QueryPerformanceFrequency(&f) && f.QuadPart > 0 && QueryPerformanceCounter(&c)) {
        t.uses_counter = true;
        t.frequency = double(f.QuadPart);
        t.count = c.QuadPart;
    } else {
        if (!g_timer_period_begun) {
            timeBeginPeriod(1);
            g_timer_period_begun = true;
        }
        t.ms = timeGetTime();
    }
    return t;
}

struct TimeBase {
    std::mutex lock;
    foundation::ClockSource source = nullptr;
    bool started = false;
    PlatformTime origin;      // the platform's reading at the start
    double origin_seconds = 0;  // an injected source's reading at the start
    double last = 0;

    ~TimeBase() {
        if (g_timer_period_begun) timeEndPeriod(1);
    }
};

TimeBase& time_base() {
    static TimeBase base;
    return base;
}

double elapsed_locked(TimeBase& b) {
    // A scripted run's fixed step: the game's time is the frames it has shown.
    if (!b.source && win::FixedStepRate()) return win::FixedStepSeconds();
    if (b.source) {
        double now = b.source();
        if (!b.started) {
            b.origin_seconds = now;
            b.started = true;
        }
        return now - b.origin_seconds;
    }
    if (!b.started) {
        b.origin = read_platform();
        b.started = true;
        return 0.0;
    }
    if (b.origin.uses_counter) {
        LARGE_INTEGER c{};
        if (QueryPerformanceCounter(&c)) return double(c.QuadPart - b.origin.count) / b.origin.frequency;
        return b.last;
    }
    return double(DWORD(timeGetTime() - b.origin.ms)) * 0.001;
}

void restart_time_base() {
    TimeBase& b = time_base();
    std::lock_guard<std::mutex> g(b.lock);
    b.source = nullptr;
    b.started = false;
    b.last = 0;
}

const foundation::StateReset kClockReset("foundation.clock", foundation::kFoundationLayer, restart_time_base);

}  // namespace

double get_time_seconds() {
    TimeBase& b = time_base();
    std::lock_guard<std::mutex> g(b.lock);
    double t = elapsed_locked(b);
    if (t > b.last) b.last = t;
    return b.last;
}

uint32_t get_time_milliseconds() { return uint32_t(uint64_t(get_time_seconds() * 1000.0)); }

namespace foundation {

void set_clock_source(ClockSource source) {
    TimeBase& b = time_base();
    std::lock_guard<std::mutex> g(b.lock);
    b.source = source;
    b.started = false;
    b.last = 0;
}

}  // namespace foundation
