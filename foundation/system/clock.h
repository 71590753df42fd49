// The one time base: seconds since the first call, never decreasing.
//
// It reads a source: by default the platform's performance counter (or its
// millisecond timer where there is no counter). A test may inject a source of
// its own; the state reset (foundation/system/state_reset.h) puts the default
// source back and starts the time base again at 0 on its next read.
//
// In a scripted run on the fixed step (win::SetFixedStep) the default source
// is the fixed step's clock: the game's time is then the number of frames
// shown times the frame period, whatever the wall time.
#pragma once
#include <cstdint>

double get_time_seconds();

// The same time in whole milliseconds, wrapping after 2^32 as the
// multimedia timer does (for what counts milliseconds in 32 bits).
uint32_t get_time_milliseconds();

namespace foundation {

// Seconds on a free-running clock with any origin; it must not go back.
using ClockSource = double (*)();

// Replaces the source (nullptr: the platform's counter) and starts the time
// base again: the next get_time_seconds() reads 0.
void set_clock_source(ClockSource source);

}  // namespace foundation
