// The one time base: seconds since the first call, never decreasing.
//
// It reads a source: by default the platform's performance counter (or its
// millisecond timer where there is no counter). A test may inject a source of
// its own; the state reset (foundation/system/state_reset.h) puts the default
// source back and starts the time base again at 0 on its next read.
#pragma once

double get_time_seconds();

namespace foundation {

// Seconds on a free-running clock with any origin; it must not go back.
using ClockSource = double (*)();

// Replaces the source (nullptr: the platform's counter) and starts the time
// base again: the next get_time_seconds() reads 0.
void set_clock_source(ClockSource source);

}  // namespace foundation
