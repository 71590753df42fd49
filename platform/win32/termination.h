// Termination signals: SIGTERM and SIGINT become a message to the main
// window, so the program ends by its normal path.
#pragma once
#include "platform/win32/types.h"

namespace win {

// The time the main thread has to take a termination signal (read it from
// its message queue), and then to finish the shut-down.
inline constexpr int kTerminationTakeMs = 5000;
inline constexpr int kTerminationShutDownMs = 10000;

// SIGTERM and SIGINT post `message` to `target` (set later with
// SetTerminationTarget), so the program ends by its normal path. A second
// signal before the first was handled ends the process at once. The first
// signal also ends (SIGTERM) the process's forked children that run no other
// program, such as the one a message box is shown in. A watchdog
// ends the process (exit status 128 + the signal number) when the main thread
// does not take the first signal within `take_ms`, or the program has not
// ended `shut_down_ms` after that: a main thread stuck where nothing reaches
// it cannot keep the program running. It says why through the report set
// with SetTerminationWatchdogReport (else on standard error); nothing of the
// normal shut-down runs, so the crash marker stays set.
void InstallTerminationSignals(int take_ms = kTerminationTakeMs, int shut_down_ms = kTerminationShutDownMs);
// What the watchdog calls with its reason before it ends the process (the
// program's log). It gets a second; past it the reason goes to standard
// error and the process ends all the same.
void SetTerminationWatchdogReport(void (*report)(const char* reason));
void SetTerminationTarget(HWND target, UINT message);
// The connection to the display is gone (the window system ended): nothing
// can be drawn or shown any more, and the shut-down would reach for it. Says
// why through the watchdog's report and ends the process with status 1 at
// once; a save is written whole through its temporary file or not at all.
[[noreturn]] void EndForLostDisplay(const char* reason);
// Behaves as if a termination signal had arrived (tests, and the program's
// end after its first frame when the start-up is measured).
void RaiseTerminationRequest();

namespace window_detail {
// A termination signal arrived (the native wait returns early for it).
bool TerminationRequested();
// Posts the termination message once a signal arrived and a target is set
// (the queue calls it before it reads).
void PostPendingTermination();
// The target window is going away: no message goes to it.
void ForgetTerminationTarget(HWND hwnd);
// Tests: no signal seen, no target.
void ResetTerminationForTests();
}  // namespace window_detail

}  // namespace win
