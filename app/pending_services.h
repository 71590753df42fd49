// Services of the dialog and network layers, and of COM, that start-up and
// shut-down call before those layers are built. Each says once in the log
// that it is not built yet and answers the value under which the program goes
// on; tests choose the dialogs' answers through pending_state().
#pragma once
#include "platform/win32/windows.h"

namespace app::pending {

struct PendingState {
    int safety_notice_result = 1;  // dialog 144: 2 = cancel
    int launch_dialog_result = 1;  // dialog 220: 2 = cancel
    int update_check_result = 0;   // non-zero: an installer was started
};

PendingState& pending_state();

// COM.
HRESULT com_initialize();
void com_uninitialize();

// Dialogs and network.
int show_safety_notice();
int run_update_check();
void init_control_hosting();
int show_launch_dialog();

// The desktop's composition.
void disable_desktop_composition();

}  // namespace app::pending
