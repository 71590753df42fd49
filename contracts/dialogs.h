// What the other subsystems ask of the program's dialogs (the settings and
// version dialogs, the mode-switch failure dialog): each opens modally and
// answers when it closes.
#pragma once

#include "contracts/contract.h"

namespace contracts {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The settings dialog at `page`.
    virtual void OpenSettingsDialog(int page) = 0;
    virtual void ShowVersionDialog() = 0;
    // `windowed_failed` is 1 when the switch to windowed mode failed; 7 = quit the game.
    virtual int ShowModeFailureDialog(int windowed_failed) = 0;
};

class DialogsStandIn : public Dialogs {
public:
    void OpenSettingsDialog(int page) override;
    void ShowVersionDialog() override;
    int ShowModeFailureDialog(int windowed_failed) override;
};

Dialogs& dialogs();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_dialogs(Dialogs* implementation);

}  // namespace contracts
