// The clipboard: text only (CF_TEXT, CP932), handed to the desktop as UTF-8.
#pragma once
#include <string>

#include "platform/win32/types.h"

namespace win {

inline constexpr UINT CF_TEXT = 1;

// One owner at a time; FALSE while it is open elsewhere.
BOOL OpenClipboard(HWND owner);
// Only while open: forgets what was put on the clipboard.
BOOL EmptyClipboard();
// Only while open and only CF_TEXT: `data` is a GlobalAlloc block holding
// zero-terminated CP932 text; the clipboard owns it from a successful call on.
// Returns `data`, or null (and the block stays the caller's).
HANDLE SetClipboardData(UINT format, HANDLE data);
BOOL CloseClipboard();

namespace backend {

struct Clipboard {
    virtual ~Clipboard() = default;
    // Replaces the desktop's clipboard text; "" empties it. False on failure.
    virtual bool SetText(const std::string& utf8) = 0;
};

Clipboard& clipboard();
void set_clipboard(Clipboard* c);  // nullptr restores the desktop's clipboard
Clipboard& real_clipboard();

}  // namespace backend
}  // namespace win
