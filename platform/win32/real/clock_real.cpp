/*
 * Gives the program its time: nanosecond readings of the monotonic and wall clocks, a sleep, and
 * the zone's offsets from UTC in minutes. The clock holds no state, so real_clock hands out one
 * shared object, built on its first call.
 */
#include <ctime>
#include <thread>

#include "platform/win32/time.h"

namespace win::backend {
namespace {

class RealClock final : public Clock {
public:
    int64_t MonotonicNs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    }
    void SleepMs(DWORD ms) override {
        if (ms == 0) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    int64_t UtcNs() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    }
    bool UtcOffsetMinutes(int64_t utc_ns, int* standard_offset, int* current_offset) override {
        std::time_t t = std::time_t(utc_ns / 1000000000LL);
        std::tm tm{};
        if (!localtime_r(&t, &tm)) return false;
        int current = int(tm.tm_gmtoff / 60);
        int standard = current;
        if (tm.tm_isdst > 0) {
            // The zone's standard offset: the offset of a moment half a year away
            // that is not in daylight-saving time, else one hour less.
            std::time_t other = t + 182 * 86400;
            // With tm_gmtoff 7200 in summer, current is 120. If the moment 182 days later has 3600
            // and no daylight saving, standard becomes 60. A failed lookup, or daylight saving
            // there too, gives 120 - 60 = 60.
            std::tm tm2{};
            if (localtime_r(&other, &tm2) && tm2.tm_isdst <= 0) standard = int(tm2.tm_gmtoff / 60);
            else standard = current - 60;
        }
        if (standard_offset) *standard_offset = standard;
        if (current_offset) *current_offset = current;
        return true;
    }
};

}  // namespace

Clock& real_clock() {
    static RealClock c;
    return c;
}

}  // namespace win::backend
