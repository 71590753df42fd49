/*
 * Keeps the update check's answer in one shared state, which callers can change by reference and a
 * registered reset puts back to its default.
 */
#include "app/pending_services.h"

#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"

namespace app::pending {

using foundation::seam_called;

PendingState& pending_state() {
    static PendingState s;
    return s;
}

namespace {
// Assigns over the existing object, so references already taken from pending_state() stay valid.
void reset_pending_state() { pending_state() = PendingState{}; }
const foundation::StateReset kPendingReset("app.pending_services", foundation::kAppLayer, reset_pending_state);
}  // namespace

int run_update_check() {
    seam_called("update check");
    return pending_state().update_check_result;
}

int run_update_check_for(HWND) { return run_update_check(); }

}  // namespace app::pending
