// What the other subsystems ask of the program's dialogs (the settings and
// version dialogs, the mode-switch failure dialog, each opening modally and
// answering when it closes) and the helpers of their controls.
#pragma once

#include <string>

#include "contracts/contract.h"
#include "platform/win32/types.h"

namespace contracts {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The settings dialog at `page`.
    virtual void OpenSettingsDialog(int page) = 0;
    virtual void ShowVersionDialog() = 0;
    // `windowed_failed` is 1 when the switch to windowed mode failed; 7 = quit the game.
    virtual int ShowModeFailureDialog(int windowed_failed) = 0;
    // The script's _OpenConfig: the settings dialog at its sound tab.
    virtual void OpenConfigFromScript() = 0;
    // For the launch dialog and the settings pages: a page made inside a tab
    // control moves up to the tab control's parent at the same place, with
    // the themed tab background; a combo box's list is widened to its widest
    // item (returns the width); a control gets its help tooltip (CP932 text).
    virtual void EmbedDialogPage(win::HWND page) = 0;
    virtual int FitComboDropWidth(win::HWND combo_box) = 0;
    virtual void AttachTooltip(win::HWND control, const std::string& help) = 0;
};

class DialogsStandIn : public Dialogs {
public:
    void OpenSettingsDialog(int page) override;
    void ShowVersionDialog() override;
    int ShowModeFailureDialog(int windowed_failed) override;
    void OpenConfigFromScript() override;
    void EmbedDialogPage(win::HWND page) override;
    int FitComboDropWidth(win::HWND combo_box) override;
    void AttachTooltip(win::HWND control, const std::string& help) override;
};

Dialogs& dialogs();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_dialogs(Dialogs* implementation);

}  // namespace contracts
