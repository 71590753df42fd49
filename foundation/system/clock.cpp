#include "foundation/system/clock.h"

#include <atomic>

#include "platform/win32/windows.h"

namespace {

struct ClockSource {
    bool uses_counter = false;
    double frequency = 0;
    LONGLONG start_count = 0;
    DWORD start_ms = 0;

    ClockSource() {
        LARGE_INTEGER f{}, c{};
        if (QueryPerformanceFrequency(&f) && f.QuadPart > 0 && QueryPerformanceCounter(&c)) {
            uses_counter = true;
            frequency = double(f.QuadPart);
            start_count = c.QuadPart;
        } else {
            timeBeginPeriod(1);
        }
        start_ms = timeGetTime();
    }
    ~ClockSource() {
        if (!uses_counter) timeEndPeriod(1);
    }
};

std::atomic<double> g_last{0.0};

}  // namespace

double get_time_seconds() {
    static ClockSource source;
    double t;
    LARGE_INTEGER c{};
    if (source.uses_counter && QueryPerformanceCounter(&c))
        t = double(c.QuadPart - source.start_count) / source.frequency;
    else
        t = double(DWORD(timeGetTime() - source.start_ms)) * 0.001;
    double last = g_last.load(std::memory_order_relaxed);
    if (t > last) {
        g_last.store(t, std::memory_order_relaxed);
        return t;
    }
    return last;
}
