/*
 * Provides Win32-shaped clock, date and time zone functions on top of a replaceable backend clock.
 * Times pass between three forms: nanoseconds since 1970 from the clock, FILETIME ticks of 100 ns
 * since 1601, and calendar fields. Local time is UTC shifted by the offset the clock gives for
 * that instant. Separate from all this, a frame counter and a rate held in atomics form the
 * fixed-step clock, which has to be set up with SetFixedStep before it is advanced or read.
 */
#include "platform/win32/time.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/win32/results.h"

#include "platform/win32/backend_switch.h"

namespace win {
namespace backend {
namespace {
BackendSwitch<Clock, real_clock> g_clock;
}
Clock& clock() { return g_clock.get(); }
void set_clock(Clock* c) { g_clock.set(c); }
}  // namespace backend

namespace {
constexpr int64_t kEpochDiffSeconds = 11644473600LL;  // 1601-01-01 to 1970-01-01

void SplitCivil(int64_t unix_seconds, SYSTEMTIME* st, int millis) {
    std::time_t t = std::time_t(unix_seconds);
    std::tm tm{};
    // Splits without any time zone, so a caller wanting local time adds the offset to the seconds
    // first. tm counts years from 1900 and months from 0, hence the additions below.
    gmtime_r(&t, &tm);
    st->wYear = WORD(tm.tm_year + 1900);
    st->wMonth = WORD(tm.tm_mon + 1);
    st->wDayOfWeek = WORD(tm.tm_wday);
    st->wDay = WORD(tm.tm_mday);
    st->wHour = WORD(tm.tm_hour);
    st->wMinute = WORD(tm.tm_min);
    st->wSecond = WORD(tm.tm_sec);
    st->wMilliseconds = WORD(millis);
}
}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart = backend::clock().MonotonicNs();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq) {
    if (!freq) return FALSE;
    freq->QuadPart = 1000000000LL;
    return TRUE;
}

// Wraps to 0 after 2^32 ms, about 49.7 days. Compare two readings by unsigned subtraction, which
// stays right across one wrap; GetTickCount64 keeps the full count.
DWORD timeGetTime() { return DWORD(uint64_t(backend::clock().MonotonicNs() / 1000000)); }
DWORD GetTickCount() { return timeGetTime(); }
ULONGLONG GetTickCount64() { return ULONGLONG(backend::clock().MonotonicNs() / 1000000); }
// Returns 0, the success code, and leaves the timer as it is.
UINT timeBeginPeriod(UINT) { return 0; }
UINT timeEndPeriod(UINT) { return 0; }
void Sleep(DWORD ms) { backend::clock().SleepMs(ms); }

FILETIME FileTimeFromUnixNs(int64_t ns) {
    int64_t sec = ns / 1000000000LL, rem = ns % 1000000000LL;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 ns becomes second -1
    // with 999999999 ns left over, not second 0 with a negative rest.
    if (rem < 0) { rem += 1000000000LL; --sec; }
    // Precision below 100 ns is dropped. The sum cannot be negative, since 64-bit nanoseconds
    // reach back only to the 17th century.
    uint64_t v = uint64_t(sec + kEpochDiffSeconds) * 10000000ULL + uint64_t(rem / 100);
    return FILETIME{DWORD(v), DWORD(v >> 32)};
}

namespace {
// Each value is atomic by itself, but SetFixedStep stores them one after another, so a reader
// running at the same time could see a mix of old and new.
std::atomic<int> g_fixed_rate{0};
std::atomic<int64_t> g_fixed_frames{0};
std::atomic<bool> g_fixed_paced{true};
}  // namespace

void SetFixedStep(int frames_per_second, bool paced) {
    const int rate = frames_per_second > 0 ? frames_per_second : 0;
    g_fixed_rate.store(rate);
    g_fixed_frames.store(rate ? 1 : 0);
    // Switching off also restores paced, whatever was passed in.
    g_fixed_paced.store(paced || !rate);
}

int FixedStepRate() { return g_fixed_rate.load(); }
bool FixedStepPaced() { return g_fixed_paced.load(); }

int64_t FixedStepPeriodNs() {
    // Read once into a local, so that the test for 0 and the division use the same rate.
    const int rate = g_fixed_rate.load();
    return rate ? 1000000000LL / rate : 0;
}

double FixedStepSeconds() {
    const int rate = g_fixed_rate.load();
    return rate ? double(g_fixed_frames.load()) / rate : 0.0;
}

int64_t FixedStepNowNs() {
    const int rate = g_fixed_rate.load();
    // Computed from the frame count, so rounding does not pile up: at 60 a second, frame 60 is
    // exactly 1000000000 ns, while 60 rounded periods would give 999999960. The 128-bit product
    // cannot overflow; a 64-bit one would after about 9.2 billion frames.
    return rate ? int64_t(__int128(g_fixed_frames.load()) * 1000000000 / rate) : 0;
}

void AdvanceFixedStep() {
    if (g_fixed_rate.load()) g_fixed_frames.fetch_add(1);
}

namespace {
uint64_t FileTimeTicks(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
// Whole seconds since 1970 (negative before it): every FILETIME fits.
int64_t UnixSecondsFromFileTime(const FILETIME& ft) { return int64_t(FileTimeTicks(ft) / 10000000ULL) - kEpochDiffSeconds; }
}  // namespace

int64_t UnixNsFromFileTime(const FILETIME& ft) {
    // Nanoseconds since 1970 reach only about 292 years either side of it:
    // earlier times (a zero FILETIME is the year 1601) and later ones are
    // held to the ends of that range.
    constexpr int64_t kMaxSeconds = std::numeric_limits<int64_t>::max() / 1000000000LL - 1;
    const int64_t sec = UnixSecondsFromFileTime(ft);
    // The limit lies a second inside the 64-bit range, leaving room for the fraction added at the
    // end.
    if (sec > kMaxSeconds) return std::numeric_limits<int64_t>::max();
    if (sec < -kMaxSeconds) return std::numeric_limits<int64_t>::min();
    // Ticks count up from 1601, so the seconds are rounded down and the fraction is added even
    // before 1970: one tick before it is second -1 plus 999999900 ns, that is -100 ns.
    return sec * 1000000000LL + int64_t(FileTimeTicks(ft) % 10000000ULL) * 100;
}

void GetSystemTimeAsFileTime(FILETIME* ft) {
    if (ft) *ft = FileTimeFromUnixNs(backend::clock().UtcNs());
}

void GetSystemTime(SYSTEMTIME* st) {
    if (!st) return;
    int64_t ns = backend::clock().UtcNs();
    SplitCivil(ns / 1000000000LL, st, int((ns / 1000000) % 1000));
}

void GetLocalTime(SYSTEMTIME* st) {
    if (!st) return;
    int64_t ns = backend::clock().UtcNs();
    int standard = 0, current = 0;
    // Uses the same reading for the offset and the date, so both belong to one instant. The
    // offsets start at 0, so a clock that leaves them alone gives UTC.
    backend::clock().UtcOffsetMinutes(ns, &standard, &current);
    SplitCivil(ns / 1000000000LL + int64_t(current) * 60, st, int((ns / 1000000) % 1000));
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
    if (!ft || !st) return FALSE;
    // In seconds, so that any FILETIME, 1601 included, has its date.
    SplitCivil(UnixSecondsFromFileTime(*ft), st, int((FileTimeTicks(*ft) % 10000000ULL) / 10000ULL));
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    if (!utc || !local) return FALSE;
    // Needed only to ask for the offset, so holding distant times to the range does no harm here;
    // the shift below works on the original ticks.
    int64_t ns = UnixNsFromFileTime(*utc);
    int standard = 0, current = 0;
    backend::clock().UtcOffsetMinutes(ns, &standard, &current);
    // Shifted in FILETIME units: the offset moves any FILETIME without overflow
    // (held to the first and the last FILETIME).
    const uint64_t ticks = FileTimeTicks(*utc);
    // An offset of 540 minutes is 324000000000 ticks.
    const int64_t shift = int64_t(current) * 60 * 10000000LL;
    uint64_t v = ticks;
    if (shift < 0) v = ticks > uint64_t(-shift) ? ticks - uint64_t(-shift) : 0;
    else v = ticks > std::numeric_limits<uint64_t>::max() - uint64_t(shift) ? std::numeric_limits<uint64_t>::max()
                                                                           : ticks + uint64_t(shift);
    *local = FILETIME{DWORD(v), DWORD(v >> 32)};
    return TRUE;
}

namespace {
int PutFormatted(const char* text, LPSTR buffer, int size) {
    int need = int(std::strlen(text)) + 1;
    // Comes before the buffer test, so a size query may pass a null buffer. The size includes the
    // terminator: 11 for a date with a four-digit year.
    if (size == 0) return need;
    if (!buffer || size < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text, size_t(need));
    return need;
}
}  // namespace

int GetDateFormatA(DWORD, DWORD, const SYSTEMTIME* st, LPCSTR, LPSTR buffer, int size) {
    SYSTEMTIME now;
    if (!st) {
        GetLocalTime(&now);
        st = &now;
    }
    char text[32];
    // Three 16-bit values take at most 17 characters with the slashes, so 32 bytes are enough.
    std::snprintf(text, sizeof text, "%04u/%02u/%02u", unsigned(st->wYear), unsigned(st->wMonth), unsigned(st->wDay));
    return PutFormatted(text, buffer, size);
}

int GetTimeFormatA(DWORD, DWORD, const SYSTEMTIME* st, LPCSTR, LPSTR buffer, int size) {
    SYSTEMTIME now;
    if (!st) {
        GetLocalTime(&now);
        st = &now;
    }
    char text[32];
    // The hour has no leading zero, so the length varies: 9:05:03 needs 8 bytes and 10:05:03 needs
    // 9.
    std::snprintf(text, sizeof text, "%u:%02u:%02u", unsigned(st->wHour), unsigned(st->wMinute), unsigned(st->wSecond));
    return PutFormatted(text, buffer, size);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
    if (!st || !ft || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31) return FALSE;
    std::tm tm{};
    tm.tm_year = st->wYear - 1900;
    tm.tm_mon = st->wMonth - 1;
    tm.tm_mday = st->wDay;
    tm.tm_hour = st->wHour;
    tm.tm_min = st->wMinute;
    tm.tm_sec = st->wSecond;
    // timegm reads the fields as UTC, whatever the time zone of the process. The day of the week
    // in st is not used.
    int64_t sec = int64_t(timegm(&tm));
    *ft = FileTimeFromUnixNs(sec * 1000000000LL + int64_t(st->wMilliseconds) * 1000000LL);
    return TRUE;
}

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* tzi) {
    if (!tzi) return TIME_ZONE_ID_INVALID;
    int standard = 0, current = 0;
    // On failure tzi keeps its former contents.
    if (!backend::clock().UtcOffsetMinutes(backend::clock().UtcNs(), &standard, &current))
        return TIME_ZONE_ID_INVALID;
    *tzi = TIME_ZONE_INFORMATION{};
    // The clock counts minutes ahead of UTC and Bias has the opposite sign: 540 becomes -540.
    tzi->Bias = -standard;
    // The extra shift beyond standard time: a standard offset of 60 and a current one of 120 give
    // -60.
    tzi->DaylightBias = -(current - standard);
    return TIME_ZONE_ID_UNKNOWN;
}

}  // namespace win
