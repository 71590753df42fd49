#include "ui/popup_hook.h"

#include "shell/seam_log.h"

// No pop-up window exists until the window toolkit lands.
win::LRESULT popup_message_hook(win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
    shell::seam_called("popup_message_hook");
    return 0;
}
