#include "contracts/dialogs.h"

#include "foundation/system/seam_log.h"

namespace contracts {

namespace {
Dialogs& dialogs_stand_in() {
    static DialogsStandIn s;
    return s;
}
ContractSwitch<Dialogs, dialogs_stand_in> g_dialogs;
}  // namespace

void DialogsStandIn::OpenSettingsDialog(int) { foundation::seam_called("settings dialog"); }
void DialogsStandIn::ShowVersionDialog() { foundation::seam_called("version dialog (dialog 105)"); }
// 0 differs from 7, the answer that quits the game, so the program carries on after a failed mode
// switch.
int DialogsStandIn::ShowModeFailureDialog(int) {
    foundation::seam_called("mode-switch failure dialog (dialog 256)");
    return 0;
}

void DialogsStandIn::OpenConfigFromScript() { foundation::seam_called("_OpenConfig"); }
void DialogsStandIn::EmbedDialogPage(win::HWND) { foundation::seam_called("embed_dialog_page"); }
// No list is measured or widened here, hence the width 0.
int DialogsStandIn::FitComboDropWidth(win::HWND) {
    foundation::seam_called("fit_combo_drop_width");
    return 0;
}
void DialogsStandIn::AttachTooltip(win::HWND, const std::string&) { foundation::seam_called("attach_tooltip"); }

Dialogs& dialogs() { return g_dialogs.get(); }
void install_dialogs(Dialogs* implementation) { g_dialogs.set(implementation); }

}  // namespace contracts
