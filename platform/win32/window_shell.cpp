// Window animation, enabling, class icons and the notification area.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/win32/debug.h"
#include "platform/win32/shell.h"
#include "platform/win32/window.h"

namespace win {

namespace {

// The program's icon resources; a handle is its resource id in disguise.
constexpr int kIconResources[] = {1, 237, 243};

// What the functions below remember about windows, guarded by the one lock. A window absent from
// either container has the default: enabled, and showing icon resource 1.
struct WindowShellState {
    std::recursive_mutex lock;
    std::set<HWND> disabled;
    std::map<HWND, HICON> class_icons;
};

WindowShellState& ShellWindows() {
    static WindowShellState s;
    return s;
}

// Adds the id to a fixed base, so 237 becomes 0x1C0000ED. IconResourceId compares against the same
// base; change both together.
HICON IconHandleFor(int id) { return reinterpret_cast<HICON>(uintptr_t(0x1C000000u + unsigned(id))); }

}  // namespace

// Does not animate: the window is shown or hidden at once, and the time and flags only reach the
// call record.
BOOL AnimateWindow(HWND hwnd, DWORD time_ms, DWORD flags) {
    if (!IsWindow(hwnd)) return FALSE;
    backend::windows().NoteCall("AnimateWindow " + std::to_string(time_ms) + " " + std::to_string(flags));
    if (flags & AW_HIDE) {
        ShowWindow(hwnd, SW_HIDE);
        return TRUE;
    }
    // Without AW_ACTIVATE the window appears but the active window stays as it was.
    ShowWindow(hwnd, (flags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA);
    return TRUE;
}

// Returns whether the window was disabled before the call, not whether the call worked; FALSE also
// stands for a handle that is no window.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (!IsWindow(hwnd)) return FALSE;
    WindowShellState& s = ShellWindows();
    bool was_disabled;
    {
        std::lock_guard<std::recursive_mutex> g(s.lock);
        was_disabled = s.disabled.count(hwnd) != 0;
        if (enable)
            s.disabled.erase(hwnd);
        else
            s.disabled.insert(hwnd);
    }
    // Only a real change is recorded. Enabling a disabled window compares true with false and is
    // noted; enabling it again compares false with false and is not.
    if (was_disabled != !enable) backend::windows().NoteCall(enable ? "EnableWindow 1" : "EnableWindow 0");
    return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    WindowShellState& s = ShellWindows();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    return s.disabled.count(hwnd) ? FALSE : TRUE;
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    // Icons are known by number only, so a name given as a string finds nothing.
    if (!name || !IS_INTRESOURCE(name)) return nullptr;
    int id = int(reinterpret_cast<uintptr_t>(name));
    for (int known : kIconResources)
        if (known == id) return IconHandleFor(id);
    return nullptr;
}

// The way back from a handle to its id; null or a handle LoadIconA could not have made gives 0.
int IconResourceId(HICON icon) {
    if (!icon) return 0;
    uintptr_t v = reinterpret_cast<uintptr_t>(icon);
    for (int known : kIconResources)
        if (v == 0x1C000000u + unsigned(known)) return known;
    return 0;
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
    if (!IsWindow(hwnd) || (index != GCLP_HICON && index != GCLP_HICONSM)) return 0;
    WindowShellState& s = ShellWindows();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    auto it = s.class_icons.find(hwnd);
    // A window whose icon was never set shows the program's own.
    return reinterpret_cast<ULONG_PTR>(it == s.class_icons.end() ? IconHandleFor(1) : it->second);
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    if (!IsWindow(hwnd) || (index != GCLP_HICON && index != GCLP_HICONSM)) return 0;
    // Read before the new icon is stored, since the caller is owed the old one.
    ULONG_PTR previous = GetClassLongPtrA(hwnd, index);
    HICON icon = reinterpret_cast<HICON>(value);
    {
        WindowShellState& s = ShellWindows();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        s.class_icons[hwnd] = icon;
    }
    if (index == GCLP_HICON) {
        backend::windows().NoteCall("SetClassIcon " + std::to_string(IconResourceId(icon)));
        backend::windows().SetNativeIcon(hwnd, IconResourceId(icon));
    }
    return previous;
}

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
    // The upper bound on the message also keeps the kNames index below within its three entries.
    if (!data || !IsWindow(data->hWnd) || message > NIM_DELETE) return FALSE;
    std::string tip;
    // The tip may fill its array with no terminator, so the length is bounded by the array and not
    // by a NUL.
    if (data->uFlags & NIF_TIP) tip.assign(data->szTip, strnlen(data->szTip, sizeof data->szTip - 1));
    int icon = (data->uFlags & NIF_ICON) ? IconResourceId(data->hIcon) : 0;
    bool done = backend::windows().TrayIcon(message, data->hWnd, data->uID, icon, tip);
    static const char* const kNames[] = {"add", "modify", "delete"};
    if (!done) log_printf("Shell_NotifyIconA %s: no notification area", kNames[message]);
    return done ? TRUE : FALSE;
}

namespace window_detail {
void ResetShellWindowsForTests() {
    WindowShellState& s = ShellWindows();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    s.disabled.clear();
    s.class_icons.clear();
}
}  // namespace window_detail

}  // namespace win
