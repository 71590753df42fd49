// Termination signals: SIGTERM and SIGINT become a message to the main
// window, so the program ends by its normal path.
#pragma once
#include "platform/win32/types.h"

namespace win {

// SIGTERM and SIGINT post `message` to `target` (set later with
// SetTerminationTarget), so the program ends by its normal path. A second
// signal before the first was handled ends the process at once.
void InstallTerminationSignals();
void SetTerminationTarget(HWND target, UINT message);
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
