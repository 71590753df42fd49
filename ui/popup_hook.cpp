#include "ui/popup_hook.h"

#include "foundation/system/seam_log.h"

// No pop-up window exists until the window toolkit lands.
win::LRESULT popup_message_hook(win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
    foundation::seam_called("popup_message_hook");
    return 0;
}
