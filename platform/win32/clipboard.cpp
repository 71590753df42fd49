/*
 * Hands text to the desktop through a replaceable backend. Opening sets a flag that emptying,
 * setting and closing check, so a caller opens first and closes last. One mutex guards the flag
 * and is held through the backend calls too.
 */
#include "platform/win32/clipboard.h"

#include <cstring>
#include <mutex>

#include "platform/win32/backend_switch.h"
#include "platform/win32/memory.h"
#include "platform/win32/text.h"

namespace win {
namespace backend {
namespace {
BackendSwitch<Clipboard, real_clipboard> g_clipboard;
}
Clipboard& clipboard() { return g_clipboard.get(); }
void set_clipboard(Clipboard* c) { g_clipboard.set(c); }
}  // namespace backend

namespace {
std::mutex g_clipboard_lock;
bool g_open = false;
}  // namespace

// A second open fails until the close, even from the same thread.
BOOL OpenClipboard(HWND) {
    std::lock_guard<std::mutex> g(g_clipboard_lock);
    if (g_open) return FALSE;
    g_open = true;
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard<std::mutex> g(g_clipboard_lock);
    if (!g_open) return FALSE;
    return backend::clipboard().SetText("") ? TRUE : FALSE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    std::lock_guard<std::mutex> g(g_clipboard_lock);
    if (!g_open || format != CF_TEXT || !data) return nullptr;
    const char* text = static_cast<const char*>(data);
    // GlobalSize bounds the scan, so a block without a terminator is not read past its end.
    std::string utf8 = text::Cp932ToUtf8(std::string_view(text, strnlen(text, GlobalSize(data))));
    if (!backend::clipboard().SetText(utf8)) return nullptr;
    // Freed only after the backend took the text; on failure the caller still owns the block.
    GlobalFree(data);  // the text is the desktop's now
    return data;
}

BOOL CloseClipboard() {
    std::lock_guard<std::mutex> g(g_clipboard_lock);
    if (!g_open) return FALSE;
    g_open = false;
    return TRUE;
}

}  // namespace win
