// The program's dialogs as the other subsystems ask for them
// (contracts::Dialogs): the version dialog, the mode-switch failure dialog
// and the help tooltips. The settings dialog is not built yet: its requests
// still go to the stand-in.
#pragma once
#include "contracts/dialogs.h"

namespace app {

class DialogsService final : public contracts::DialogsStandIn {
public:
    void ShowVersionDialog() override;
    int ShowModeFailureDialog(int windowed_failed) override;
    void AttachTooltip(win::HWND control, const std::string& help) override;
};

DialogsService& dialogs_service();

}  // namespace app
