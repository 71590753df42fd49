// Services whose subsystem is not built yet answer through a seam: each seam
// says so once in the log. Tests can also record the order of the calls.
#pragma once
#include <string>
#include <vector>

namespace foundation {

// A seam was called: one log line per seam name ("<name>: not built yet"), then
// the call is recorded when recording is on. `name` must be a literal.
void seam_called(const char* name);
// Seam lines are held back until start-up has begun the run's log, so
// that a start cancelled before it leaves the previous log untouched.
void seam_log_start();
// A start-up or shut-down step that is built: recorded only.
void trace_step(const char* name);

// Tests.
void set_trace_recording(bool on);
std::vector<std::string> traced_steps();
void clear_traced_steps();

}  // namespace foundation
