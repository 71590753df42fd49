// Services of the network layer that start-up calls before that layer is
// built. Each says once in the log that it is not built yet and answers the
// value under which the program goes on; tests choose the answers through
// pending_state().
#pragma once
#include "platform/win32/windows.h"

namespace app::pending {

struct PendingState {
    int update_check_result = 0;  // non-zero: an installer was started
};

PendingState& pending_state();

// The update check (also run by the launcher's settings page, with it as owner).
int run_update_check();
int run_update_check_for(HWND owner);

}  // namespace app::pending
