/*
 * Passes dialog requests on to the shell's dialog functions without keeping any state, reading the
 * main window from the shell state at the moment of each call that needs it.
 */
#include "app/dialogs_service.h"

#include "shell/dialogs/settings_dialog.h"
#include "shell/dialogs/small_dialogs.h"
#include "shell/shell_state.h"

namespace app {

void DialogsService::ShowVersionDialog() { shell::show_version_dialog(shell::shell_state().main_window); }

int DialogsService::ShowModeFailureDialog(int windowed_failed) {
    return shell::show_mode_switch_failed_dialog(shell::shell_state().main_window, windowed_failed);
}

void DialogsService::AttachTooltip(win::HWND control, const std::string& help) { shell::attach_tooltip(control, help); }

void DialogsService::OpenSettingsDialog(int page) { shell::open_settings_dialog(page); }

void DialogsService::OpenConfigFromScript() { shell::open_settings_dialog(shell::kCmdSoundPage); }

// The dialog hosts draw a page inside its dialog already, over the tab's
// background: nothing is left to move.
void DialogsService::EmbedDialogPage(win::HWND) {}

int DialogsService::FitComboDropWidth(win::HWND combo_box) {
    win::Dialog* page = nullptr;
    // The lookup yields the control and, through page, the dialog holding it. The fitting needs
    // both, so a handle that lacks either gives 0.
    win::DialogControl* c = win::ControlFromHandle(combo_box, &page);
    return c && page ? shell::fit_combo_drop_width(*page, c->id) : 0;
}

DialogsService& dialogs_service() {
    // Built on the first call; later callers share the same object.
    static DialogsService s;
    return s;
}

}  // namespace app
