#include "app/pending_services.h"

#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/presentation_parameters.h"
#include "shell/game_settings.h"

namespace app::pending {

using foundation::seam_called;

PendingState& pending_state() {
    static PendingState s;
    return s;
}

namespace {
void reset_pending_state() { pending_state() = PendingState{}; }
const foundation::StateReset kPendingReset("app.pending_services", foundation::kAppLayer, reset_pending_state);
}  // namespace

// ---- COM ----
HRESULT com_initialize() {
    seam_called("CoInitializeEx");
    return S_OK;
}
void com_uninitialize() { seam_called("CoUninitialize"); }

// ---- dialogs and network ----
int show_safety_notice() {
    seam_called("safety notice (dialog 144)");
    return pending_state().safety_notice_result;
}
int run_update_check() {
    seam_called("update check");
    return pending_state().update_check_result;
}
void init_control_hosting() { seam_called("control hosting"); }
int show_launch_dialog() {
    seam_called("launch dialog (dialog 220)");
    // The dialog's choice of windowed or full-screen operation.
    presentation_parameters().Windowed = shell::game_settings().Fullscreen ? FALSE : TRUE;
    return pending_state().launch_dialog_result;
}

// ---- the desktop ----
void disable_desktop_composition() { seam_called("DwmEnableComposition"); }

}  // namespace app::pending
