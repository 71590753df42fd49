// The message hook of the pop-up windows; the main window offers it every message.
#pragma once
#include "platform/win32/types.h"

// Always 0: it never consumes a message.
win::LRESULT popup_message_hook(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
