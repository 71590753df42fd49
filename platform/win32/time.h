// Clocks and waits: performance counter, multimedia time, Sleep, system time.
#pragma once
#include <cstdint>

#include "platform/win32/types.h"

namespace win {

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq);  // 10^9: the counter is in nanoseconds
DWORD timeGetTime();
DWORD GetTickCount();
ULONGLONG GetTickCount64();
UINT timeBeginPeriod(UINT ms);
UINT timeEndPeriod(UINT ms);
void Sleep(DWORD ms);

void GetSystemTimeAsFileTime(FILETIME* ft);
void GetSystemTime(SYSTEMTIME* st);
void GetLocalTime(SYSTEMTIME* st);
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
// UTC to local time with the clock's current offset for that instant.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);

// Date and time texts in the user's default locale (Japanese): with a null
// format the short date "yyyy/MM/dd" and the time "H:mm:ss". Give the length
// written with the terminator, the size needed when `size` is 0, and 0 with
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small.
int GetDateFormatA(DWORD locale, DWORD flags, const SYSTEMTIME* st, LPCSTR format, LPSTR buffer, int size);
int GetTimeFormatA(DWORD locale, DWORD flags, const SYSTEMTIME* st, LPCSTR format, LPSTR buffer, int size);

struct TIME_ZONE_INFORMATION {
    LONG Bias = 0;  // minutes, UTC = local + Bias
    LONG StandardBias = 0;
    LONG DaylightBias = 0;
};
inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;
inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* tzi);

// FILETIME <-> Unix time in nanoseconds.
FILETIME FileTimeFromUnixNs(int64_t ns);
int64_t UnixNsFromFileTime(const FILETIME& ft);

// The fixed step of scripted runs: a clock of the game's own that counts
// frames and moves only when AdvanceFixedStep moves it (the frame step, once
// for each frame it shows), by exactly one period (1/rate s), however much
// wall time passes. While it is on, the game's time base (get_time_seconds),
// the movie clock and the sound devices follow it instead of the wall clock;
// the functions above keep reading the wall clock. It starts at one period,
// so that the first frame already has a time. Off (the default) it reads 0
// and nothing follows it. Turned on or off before anything reads the game's
// time; read from any thread. Paced (the default), frames are still presented
// at the display's pace; unpaced they follow each other as fast as the
// machine draws them (tests), which changes nothing of what they show.
void SetFixedStep(int frames_per_second, bool paced = true);  // <= 0: off
int FixedStepRate();                                          // frames a second while on, else 0
bool FixedStepPaced();                                        // true unless on and unpaced
int64_t FixedStepPeriodNs();               // the period in nanoseconds (rounded down), 0 while off
double FixedStepSeconds();                 // the clock: frames / rate; 0 while off
int64_t FixedStepNowNs();                  // the same in nanoseconds (rounded down)
void AdvanceFixedStep();                   // one period on (nothing while off)

namespace backend {

// What the clock functions above read; the fake replaces it with a virtual clock.
struct Clock {
    virtual ~Clock() = default;
    virtual int64_t MonotonicNs() = 0;   // since an arbitrary start, never decreasing
    virtual void SleepMs(DWORD ms) = 0;
    virtual int64_t UtcNs() = 0;         // wall-clock time, Unix epoch
    virtual bool UtcOffsetMinutes(int64_t utc_ns, int* standard_offset, int* current_offset) = 0;
};

Clock& clock();
void set_clock(Clock* c);  // nullptr restores the real clock
Clock& real_clock();

}  // namespace backend
}  // namespace win
