/*
 * Creates a font scaled to a control's screen, sends it to the control and keeps both handles, so
 * that releasing, which attaching does first, can undo the pair.
 */
#include "shell/control_font.h"

#include "platform/gdiplus/wingdi.h"
#include "platform/win32/window.h"

namespace shell {

namespace {

// The control's vertical dots per inch over 96; 1 when its screen cannot be asked.
double control_dpi_factor(win::HWND control) {
    win::HDC dc = win::GetDC(control);
    if (!dc) return 1.0;
    const int dpi = win::GetDeviceCaps(dc, win::LOGPIXELSY);
    win::ReleaseDC(control, dc);
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

}  // namespace

win::LRESULT ControlFont::Attach(win::HWND control, const win::LOGFONTA& font, int size, bool redraw) {
    Release();
    if (!win::IsWindow(control)) return 0;
    win::LOGFONTA description = font;
    // The product is cut to a whole number: size 13 at 120 dpi is 16.25 and becomes 16.
    description.lfHeight = win::LONG(size * control_dpi_factor(control));
    win::HFONT made = win::CreateFontIndirectA(&description);
    if (!made) return 0;
    font_ = made;
    control_ = control;
    return win::SendMessageA(control, win::WM_SETFONT, win::WPARAM(made), win::MAKELPARAM(redraw ? 1 : 0, 0));
}

void ControlFont::Release() {
    // The control drops the font before it is deleted; otherwise it would keep a dead handle.
    if (control_ && win::IsWindow(control_)) win::SendMessageA(control_, win::WM_SETFONT, 0, 0);
    if (font_) win::DeleteObject(font_);
    control_ = nullptr;
    font_ = nullptr;
}

}  // namespace shell
