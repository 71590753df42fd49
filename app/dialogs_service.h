// The program's dialogs as the other subsystems ask for them
// (contracts::Dialogs): the version dialog, the mode-switch failure dialog
// the settings dialog (also the script's _OpenConfig), and the helpers of the
// dialogs' controls.
#pragma once
#include "contracts/dialogs.h"

namespace app {

class DialogsService final : public contracts::DialogsStandIn {
public:
    void ShowVersionDialog() override;
    int ShowModeFailureDialog(int windowed_failed) override;
    void AttachTooltip(win::HWND control, const std::string& help) override;
    void OpenSettingsDialog(int page) override;
    void OpenConfigFromScript() override;
    void EmbedDialogPage(win::HWND page) override;
    int FitComboDropWidth(win::HWND combo_box) override;
};

DialogsService& dialogs_service();

}  // namespace app
