// Captures of presented frames for tests and benchmarks: the environment
// variable ORVEN4_CAPTURE = "N:FILE.png[,N:FILE.png...]" names frames by their
// number (counted from 1 among the presented frames) and the PNG files that
// receive each one's view rectangle. After the last capture the program ends
// through its normal shut-down.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace app {

struct FrameCaptureRequest {
    int frame = 0;
    std::string file;
};

// The requests of a value, ordered by frame; entries that do not read
// ("N:FILE" with N >= 1 and a file name) are left out, each with one log line.
std::vector<FrameCaptureRequest> parse_frame_captures(const char* value);

// Whether ORVEN4_CAPTURE asks for captures (read once).
bool frame_captures_requested();

// Called with the frame about to be presented (its back buffer complete):
// counts it and writes the captures due at its number; after the last one
// it asks the program to end.
void capture_presented_frame();

// ORVEN4_FRAME_TIMES = FILE (for benchmarks): after each presented frame a
// line "N WALL_MS CPU_MS DRIVER OTHER COMPILES ALL_COMPILES" is written to
// FILE: N counted as ORVEN4_CAPTURE counts, WALL_MS the milliseconds since
// the previous present returned (the frame's whole span, its pacing
// included), CPU_MS the calling thread's CPU time over that span; DRIVER and
// OTHER the samples of that thread's CPU time (about one a millisecond)
// that found it inside a graphics driver call and elsewhere; COMPILES and
// ALL_COMPILES the driver's shader compiles in the span on that thread and
// on all threads, as counted by a library preloaded for the benchmarks
// (-1 without one). Lines reach the file about once a second and when the
// program ends. Whether it is asked for is read once.
bool frame_times_requested();
void time_presented_frame();

// One line of that file, newline included, into `out` (at least
// kFrameTimesLineMax bytes): the times with three decimals, rounded as
// printf's "%.3f" rounds them, the counts as whole numbers. Written by hand
// rather than by printf, whose formatting of the times cost more of each
// measured frame than the rest of the line's work. Returns its length.
constexpr size_t kFrameTimesLineMax = 192;
size_t format_frame_times_line(char* out, int frame, double wall_ms, double cpu_ms, unsigned long long driver,
                               unsigned long long other, long long compiles, long long all_compiles);

}  // namespace app
