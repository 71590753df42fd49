// The dialog host with a display: each modal dialog gets a window of its own
// with its own OpenGL context (the launcher runs before the main window
// exists) and its own Dear ImGui context, drawn from the dialog's control set
// every frame. Texts are CP932 in the controls and UTF-8 on screen, drawn
// with the IPA gothic face (an atlas of the characters in use, rebuilt when
// new ones appear). Help tooltips show after the control's delay. Message
// boxes of a dialog are modal pop-ups in its window. A termination signal
// cancels the dialog as its close box does.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/dialog.h"

struct SDL_Window;

namespace win::dialogs_real {

class ImGuiDialogHost final : public DialogHost {
public:
    void Run(Dialog& dialog) override;
    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption, UINT type) override;
    // A display that is not the offscreen or dummy driver.
    bool Interactive() const override;
    // Modeless dialogs (where SDL's video runs): each shows in its window
    // with frames of its own, driven by a timer of that window, so they go on
    // while the program draws nothing. The SDL events of the window (the
    // mouse over it, the keys and the text typed while it has the focus) go to
    // its controls; what the player does acts after the frame is shown.
    bool SupportsModeless() const override;
    void ShowModeless(Dialog& dialog) override;
    void HideModeless(Dialog& dialog) override;

    // Tests: called after each frame is drawn (before the swap), with the
    // frame's number from 0; the dialog may be acted on.
    std::function<void(Dialog& dialog, int frame)> after_frame;
    // The pixel rectangle (window coordinates) a control of the dialog (or
    // of one of its pages) was last drawn at; false when it was not drawn.
    bool ControlRect(int template_id, int id, RECT* rect) const;
    // The lines (UTF-8) of the help tooltip drawn last in the dialog running
    // now; empty before any.
    std::vector<std::string> TooltipLines() const;
    // The colour (0xRRGGBB) of a pixel of the last frame drawn (read in after_frame).
    static uint32_t ReadPixel(int x, int y);
    // The window's size in pixels for a template (dialog units scaled).
    static SIZE WindowSize(const DialogTemplate& t);
};

ImGuiDialogHost& imgui_dialog_host();

// Draws a frame of each shown modeless dialog into its own window (a context
// of its own for each); the current OpenGL and ImGui contexts are put back
// after. The frame timer of each dialog does the same for its own; tests
// call this to draw frames without waiting for it.
void DrawModelessDialogs();

}  // namespace win::dialogs_real
