// The font of a dialog control: made from a font description at a point size
// scaled to the control's screen, handed to the control with WM_SETFONT and
// deleted again when the control lets go of it.
#pragma once
#include "platform/win32/gdi.h"
#include "platform/win32/types.h"

namespace shell {

class ControlFont {
public:
    ControlFont() = default;
    ~ControlFont() { Release(); }
    ControlFont(const ControlFont&) = delete;
    ControlFont& operator=(const ControlFont&) = delete;

    // Gives the control a font of `size` (scaled by its vertical dots per inch
    // over 96); the result of WM_SETFONT, or 0 when the control is no window
    // or no font could be made. A font held before is released first.
    win::LRESULT Attach(win::HWND control, const win::LOGFONTA& font, int size, bool redraw);
    // Takes the font back from the control (when it is still a window) and deletes it.
    void Release();

    win::HWND control() const { return control_; }
    win::HFONT font() const { return font_; }

private:
    win::HWND control_ = nullptr;
    win::HFONT font_ = nullptr;
};

}  // namespace shell
