#include "app/dialogs_service.h"

#include "shell/dialogs/small_dialogs.h"
#include "shell/shell_state.h"

namespace app {

void DialogsService::ShowVersionDialog() { shell::show_version_dialog(shell::shell_state().main_window); }

int DialogsService::ShowModeFailureDialog(int windowed_failed) {
    return shell::show_mode_switch_failed_dialog(shell::shell_state().main_window, windowed_failed);
}

void DialogsService::AttachTooltip(win::HWND control, const std::string& help) { shell::attach_tooltip(control, help); }

DialogsService& dialogs_service() {
    static DialogsService s;
    return s;
}

}  // namespace app
