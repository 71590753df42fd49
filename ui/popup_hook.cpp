/*
 * Forwards each message unchanged to CFrameWindow::OnWindowMessage and returns its result.
 */
#include "ui/popup_hook.h"

#include "ui/frame_window.h"

win::LRESULT popup_message_hook(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    return CFrameWindow::OnWindowMessage(hwnd, msg, wp, lp);
}
