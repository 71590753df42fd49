// Windows, the queue, timers and accelerators: the backend-independent part.
// The native side (SDL2 or the fake) creates native windows and turns native
// events into messages; everything else lives here.
#include "platform/win32/window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/win32/backend_switch.h"
#include "platform/win32/menu.h"
#include "platform/win32/rect.h"
#include "platform/win32/results.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"

namespace win {

namespace backend {
namespace {
BackendSwitch<WindowSystem, real_windows> g_windows;
}
WindowSystem& windows() { return g_windows.get(); }
void set_windows(WindowSystem* ws) { g_windows.set(ws); }
}  // namespace backend

namespace {

inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;

// Lookups compare name, the key made by ClassKey. The copied wc still holds the caller's own
// pointers, so its class name string may be gone later.
struct WindowClass {
    std::string name;
    WNDCLASSEXA wc;
};

// The record behind an HWND. The visible and iconic flags stand in for WS_VISIBLE and WS_MINIMIZE:
// CreateWindowExA keeps the first out of style, SetWindowLongPtrA masks both, and
// GetWindowLongPtrA adds them back from the flags.
struct Window {
    std::string class_name;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    DWORD style = 0, ex_style = 0;
    RECT rect;  // screen coordinates; frames take no room: the client area is this less the menu strip
    std::string title;
    bool visible = false, iconic = false, needs_paint = false;
    // Both start at zero, while UpdateSizeLimits computes a minimum of at least 1x1, so its first
    // call always sees a change and passes the limits on.
    SIZE min_track{0, 0}, max_track{0, 0};  // the size limits the native window has
    LONG_PTR user_data = 0;
    LONG_PTR id = 0;
    bool has_region = false;
    RECT region{};
};

// A timer puts nothing in the queue when it falls due. Take compares due_ns with the monotonic
// clock and builds the WM_TIMER at that moment, so several missed periods come out as one message.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval_ms;
    TIMERPROC proc;
    int64_t due_ns;
    bool pending;  // a WM_TIMER of it waits to be removed
};

// Functions here release this lock before they send a message or call a window procedure, because
// a procedure may call back into any of them or block for a long time. Keep that order when adding
// code.
std::recursive_mutex g_lock;  // windows, classes, queue, timers
std::map<HWND, Window> g_windows;
std::vector<WindowClass> g_classes;
std::deque<MSG> g_posted;
std::vector<Timer> g_timers;
// Quitting is a flag rather than a queued message, so messages already posted are still read
// before WM_QUIT.
bool g_quit_pending = false;
int g_quit_code = 0;
// Handles are plain numbers stepped by 0x10. ResetForTests leaves the counter running, so a handle
// kept from before a reset does not match a later window.
uintptr_t g_next_hwnd = 0x10010;
UINT_PTR g_next_timer_id = 0x7F00;
HWND g_foreground = nullptr;
HWND g_capture = nullptr;
HWND g_focus = nullptr;
DWORD g_message_time = 0;
// Indexed by virtual key: 0x80 is set while the key is down and 0x01 is the toggle state. It
// changes when a key message is removed from the queue, so it reflects what the program has read
// so far.
BYTE g_key_state[256] = {};
POINT g_cursor_pos{0, 0};
HCURSOR g_cursor = nullptr;
// SetWindowRgn removes the entry when a window takes the region over; DeleteRegion removes one
// that was not given away.
std::map<HRGN, RECT> g_regions;  // regions not given to a window
uintptr_t g_next_region = 0x20010;

// Ignores case for ASCII letters alone, so the result does not depend on the locale. A null b
// matches nothing.
bool SameAscii(const std::string& a, const char* b) {
    if (!b) return false;
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A class may be named by a small integer instead of a string: number 5 becomes the key "#5", so
// the integer and the text "#5" name the same class.
std::string ClassKey(LPCSTR name) {
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(uintptr_t(name));
    return name;
}

// The caller must hold g_lock, and the pointer is good only until the lock is released or the
// window erased. Look the window up again after sending it a message.
Window* Find(HWND h) {
    auto it = g_windows.find(h);
    return it == g_windows.end() ? nullptr : &it->second;
}

int64_t NowNs() { return backend::clock().MonotonicNs(); }

// A null hwnd accepts messages for any window and for none; a given hwnd leaves out messages
// posted without a window. Zero for both min and max means no filter on the message number.
bool Matches(const MSG& m, HWND hwnd, UINT min, UINT max) {
    if (hwnd && m.hwnd != hwnd) return false;
    if (min == 0 && max == 0) return true;
    return m.message >= min && m.message <= max;
}

void NoteKey(const MSG& m) {
    UINT vk = UINT(m.wParam) & 0xFF;
    auto set = [](UINT k, bool down) {
        BYTE& s = g_key_state[k];
        if (down) {
            // Auto-repeat sends further key-downs without a release, and the test keeps them from
            // flipping the toggle. From 0x00 a press gives 0x81, a repeat stays 0x81, release
            // leaves 0x01; the next press gives 0x80 and its release 0x00.
            if (!(s & 0x80)) s ^= 0x01;  // toggle state flips on each press
            s |= 0x80;
        } else {
            s &= 0x01;
        }
    };
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) set(vk, true);
    else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) set(vk, false);
}

// Native events into the queue. Window state follows the size messages.
void PumpNative() {
    // The native events are collected into a local list first, so the backend is pumped without
    // g_lock held.
    std::vector<MSG> in;
    backend::windows().Pump(in);
    if (in.empty()) return;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    for (MSG& m : in) {
        Window* w = Find(m.hwnd);
        // Paint requests become a flag, so several of them merge into one WM_PAINT, which Take
        // hands out after the posted messages.
        if (m.message == WM_PAINT) {
            if (w) w->needs_paint = true;
            continue;
        }
        const int strip = w ? MenuStripHeight(m.hwnd) : 0;
        if (w && m.message == WM_SIZE) {
            // Minimising leaves rect alone, so the window keeps its former size for when it comes
            // back.
            if (m.wParam == SIZE_MINIMIZED) {
                w->iconic = true;
            } else {
                w->iconic = false;
                // The native size covers the whole window, strip included. With a strip of 20, a
                // native 640x480 gives a rect 480 high while the program is told 640x460.
                w->rect.right = w->rect.left + LOWORD(DWORD_PTR(m.lParam));
                w->rect.bottom = w->rect.top + HIWORD(DWORD_PTR(m.lParam));
                // The message carries the client size.
                int client_h = std::max(0, int(HIWORD(DWORD_PTR(m.lParam))) - strip);
                m.lParam = MAKELPARAM(LOWORD(DWORD_PTR(m.lParam)), WORD(client_h));
            }
        } else if (w && m.message == WM_MOVE) {
            // Width and height are taken before the edges move; otherwise the new left and top
            // would change the size. The signed coordinate macros keep positions left of or above
            // the origin negative.
            LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
            w->rect.left = GET_X_LPARAM(m.lParam);
            w->rect.top = GET_Y_LPARAM(m.lParam);
            w->rect.right = w->rect.left + width;
            w->rect.bottom = w->rect.top + height;
        } else if (m.message == WM_ACTIVATE) {
            g_foreground = LOWORD(m.wParam) == WA_INACTIVE ? nullptr : m.hwnd;
            g_focus = g_foreground;
        } else if (w && m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONDBLCLK) {
            // This must come before the strip is taken off below: the position still counts from
            // the window's top, so adding the window's origin gives the screen position.
            g_cursor_pos = POINT{w->rect.left + GET_X_LPARAM(m.lParam), w->rect.top + GET_Y_LPARAM(m.lParam)};
        }
        // The wheel message is left out because on Windows it carries screen coordinates, not
        // client ones.
        if (w && strip && m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST && m.message != WM_MOUSEWHEEL) {
            // Native positions count from the window's top; the client area
            // starts below the strip. Over the strip the mouse is non-client.
            int x = GET_X_LPARAM(m.lParam), y = GET_Y_LPARAM(m.lParam) - strip;
            if (y < 0) {
                // Over the strip just moves and left presses are passed on; other buttons,
                // releases and double clicks there are dropped without reaching the queue.
                if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONDOWN) continue;
                m.message = m.message == WM_MOUSEMOVE ? WM_NCMOUSEMOVE : WM_NCLBUTTONDOWN;
                m.wParam = HTMENU;
                x += w->rect.left;
                // Non-client messages carry screen coordinates, so the strip taken off above is
                // added back. With top 100, strip 20 and native y 5, y was -15 and becomes 105.
                y += w->rect.top + strip;
            }
            m.lParam = MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(y)));
        }
        // A zero time means the backend gave none, so the monotonic clock in milliseconds is used.
        // It wraps after about 49.7 days, so compare times by unsigned difference.
        if (m.time == 0) m.time = DWORD(NowNs() / 1000000);
        g_posted.push_back(m);
    }
}

// Finds the next message in a fixed order: posted messages, then quit, then paint, then timers.
// With remove false the message found stays where it is and the key state, message time, paint
// flag and due time are left unchanged. Native events are pumped first, outside g_lock, so input
// that has just arrived is considered too.
bool Take(MSG* out, HWND hwnd, UINT min, UINT max, bool remove) {
    window_detail::PostPendingTermination();
    PumpNative();
    // A menu bar that changed is painted as the queue is read, as a window's
    // frame is; the program's own frames may have stopped meanwhile.
    if (min == 0 && max == 0 ? true : (WM_PAINT >= min && WM_PAINT <= max)) menu_detail::PaintChangedMenuBars(hwnd);
    std::lock_guard<std::recursive_mutex> g(g_lock);
    for (auto it = g_posted.begin(); it != g_posted.end(); ++it) {
        if (!Matches(*it, hwnd, min, max)) continue;
        *out = *it;
        if (remove) {
            // The message was copied out above because erasing invalidates the iterator; the loop
            // is left right after for the same reason.
            g_posted.erase(it);
            NoteKey(*out);
            menu_detail::NoteInputForKeyMenu(*out);
            g_message_time = out->time;
        }
        return true;
    }
    // The quit flag ignores both the window and the range filter, so a loop that reads a narrow
    // range still learns of it. Peeking without removal leaves it pending.
    if (g_quit_pending) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = WPARAM(g_quit_code);
        if (remove) g_quit_pending = false;
        return true;
    }
    if (min == 0 && max == 0 ? true : (WM_PAINT >= min && WM_PAINT <= max)) {
        for (auto& [h, w] : g_windows) {
            // A hidden or minimised window keeps its flag, so the paint comes once it is shown
            // again.
            if (!w.needs_paint || !w.visible || w.iconic || (hwnd && h != hwnd)) continue;
            *out = MSG{};
            out->hwnd = h;
            out->message = WM_PAINT;
            // The flag falls here already, not just in BeginPaint, so a procedure that does not
            // call BeginPaint is not handed the same WM_PAINT without end.
            if (remove) w.needs_paint = false;
            return true;
        }
    }
    if (min == 0 && max == 0 ? true : (WM_TIMER >= min && WM_TIMER <= max)) {
        int64_t now = NowNs();
        for (Timer& t : g_timers) {
            if (t.due_ns > now || (hwnd && t.hwnd != hwnd)) continue;
            *out = MSG{};
            out->hwnd = t.hwnd;
            out->message = WM_TIMER;
            out->wParam = t.id;
            out->lParam = LPARAM(reinterpret_cast<intptr_t>(t.proc));
            out->time = DWORD(now / 1000000);
            // The next due time counts from now, not from the old due time. A 100 ms timer due at
            // 300 but read at 350 is next due at 450, and lost ticks are not made up.
            if (remove) t.due_ns = now + int64_t(t.interval_ms) * 1000000;
            return true;
        }
    }
    return false;
}

// Milliseconds until the next timer, INFINITE when there is none.
DWORD NextTimerWait() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (g_timers.empty()) return INFINITE;
    int64_t now = NowNs(), best = INT64_MAX;
    for (const Timer& t : g_timers) best = std::min(best, t.due_ns);
    if (best <= now) return 0;
    // Rounds up to whole milliseconds. With 1 ns left, rounding down would give 0 and GetMessageA
    // would spin until the timer came due; this gives 1.
    int64_t ms = (best - now + 999999) / 1000000;
    // A very long wait is capped just below INFINITE, which would mean that no timer exists.
    return ms >= int64_t(INFINITE) ? INFINITE - 1 : DWORD(ms);
}

// Returns the pointer by value so that SendMessageA can call the procedure after the lock is
// released.
WNDPROC ProcOf(HWND h) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(h);
    return w ? w->proc : nullptr;
}

// Callbacks for windows that are not in g_windows: IsWindow asks exists and SendMessageA tries
// send when its own lookup fails.
window_detail::ForeignWindows g_foreign;

}  // namespace

// ---- classes and windows ----

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> g(g_lock);
    std::string key = ClassKey(wc->lpszClassName);
    for (auto& c : g_classes)
        if (SameAscii(c.name, key.c_str())) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    g_classes.push_back({key, *wc});
    backend::windows().NoteCall("RegisterClassExA " + key);
    return ATOM(0xC000 + g_classes.size());
}

// Windows already created from the class keep working, since each took its own copy of the
// procedure and class name.
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    std::string key = ClassKey(class_name);
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it)
        if (SameAscii(it->name, key.c_str())) {
            g_classes.erase(it);
            return TRUE;
        }
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
}

namespace {
// Asks the window procedure for its size limits (WM_GETMINMAXINFO, starting
// from the screen's size) and hands them to the native window when they changed.
void UpdateSizeLimits(HWND hwnd) {
    SIZE screen = backend::windows().ScreenSize();
    MINMAXINFO info{};
    info.ptMaxSize = POINT{screen.cx, screen.cy};
    info.ptMinTrackSize = POINT{1, 1};
    info.ptMaxTrackSize = POINT{screen.cx, screen.cy};
    // The procedure edits info in place. SendMessageA returns only after the procedure has run, so
    // a pointer to a local is enough.
    SendMessageA(hwnd, WM_GETMINMAXINFO, 0, LPARAM(reinterpret_cast<intptr_t>(&info)));
    // Unusable answers are corrected: the minimum is at least 1x1 and the maximum at least the
    // minimum. A minimum width of 800 with a maximum of 640 gives 800 for both.
    SIZE min{std::max<LONG>(1, info.ptMinTrackSize.x), std::max<LONG>(1, info.ptMinTrackSize.y)};
    SIZE max{std::max(min.cx, info.ptMaxTrackSize.x), std::max(min.cy, info.ptMaxTrackSize.y)};
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        // The window is looked up after the message because its procedure may have destroyed it.
        Window* w = Find(hwnd);
        if (!w || (w->min_track.cx == min.cx && w->min_track.cy == min.cy && w->max_track.cx == max.cx &&
                   w->max_track.cy == max.cy))
            return;
        w->min_track = min;
        w->max_track = max;
    }
    backend::windows().SetNativeSizeLimits(hwnd, min, max);
}
}  // namespace

// Works in two halves. Under g_lock it finds the class, settles the geometry, makes the native
// window and stores the record; after releasing the lock it asks for size limits, sends WM_CREATE
// and shows the window. The procedure can therefore use the new handle from its first message.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    HWND h;
    CREATESTRUCTA cs;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        std::string key = ClassKey(class_name);
        const WindowClass* cls = nullptr;
        for (auto& c : g_classes)
            if (SameAscii(c.name, key.c_str())) cls = &c;
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        SIZE screen = backend::windows().ScreenSize();
        if (width == CW_USEDEFAULT) width = 640;
        if (height == CW_USEDEFAULT) height = 480;
        // Centres the window, so the default width must be settled first: 640 on a screen 1920
        // wide gives x = 640.
        if (x == CW_USEDEFAULT) x = (screen.cx - width) / 2;
        if (y == CW_USEDEFAULT) y = (screen.cy - height) / 2;
        Window w;
        w.class_name = cls->name;
        w.proc = cls->wc.lpfnWndProc;
        w.instance = instance;
        // WS_VISIBLE is held back until ShowWindow runs at the end, so during WM_CREATE the window
        // still counts as hidden.
        w.style = style & ~WS_VISIBLE;
        w.ex_style = ex_style;
        w.rect = RECT{x, y, x + width, y + height};
        w.title = title ? title : "";
        h = reinterpret_cast<HWND>(g_next_hwnd);
        g_next_hwnd += 0x10;
        // The native window comes before the record, so a failure leaves nothing to undo but a
        // used-up handle number.
        if (!backend::windows().CreateNativeWindow(h, w.title, w.rect, style, ex_style)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // The record has to exist before the first message, as SendMessageA takes the procedure
        // from it.
        g_windows.emplace(h, std::move(w));
        backend::windows().NoteCall("CreateWindowExA " + key + " " + std::to_string(width) + "x" +
                                    std::to_string(height));
        // The structure holds the resolved position and size, not CW_USEDEFAULT. Its strings and
        // lpCreateParams are the caller's pointers, so a procedure that needs them after creation
        // must copy them.
        cs.lpCreateParams = param;
        cs.hInstance = instance;
        cs.hMenu = menu;
        cs.hwndParent = parent;
        cs.cx = width;
        cs.cy = height;
        cs.x = x;
        cs.y = y;
        cs.style = LONG(style);
        cs.lpszName = title;
        cs.lpszClass = class_name;
        cs.dwExStyle = ex_style;
    }
    UpdateSizeLimits(h);
    if (SendMessageA(h, WM_CREATE, 0, LPARAM(reinterpret_cast<intptr_t>(&cs))) == -1) {
        DestroyWindow(h);
        // Set after DestroyWindow, whose own handlers could otherwise leave a different error code
        // behind.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
    return h;
}

// Both messages go out while the record still exists, so the procedure can read its user data and
// rectangle during them. The clean-up then runs under the lock.
BOOL DestroyWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    backend::windows().NoteCall("DestroyWindow");
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    menu_detail::DropWindowMenu(hwnd);
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // Nothing is left to erase when a handler above already destroyed the window, or when it is
    // one of the foreign windows. Returning here keeps the native window from being destroyed
    // twice.
    if (!Find(hwnd)) return TRUE;
    g_windows.erase(hwnd);
    // Timers and queued messages go with the window, so a later read cannot hand out a message for
    // a dead handle.
    std::erase_if(g_timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(g_posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
    if (g_foreground == hwnd) g_foreground = nullptr;
    if (g_capture == hwnd) {
        g_capture = nullptr;
        backend::windows().CaptureMouse(false);
    }
    if (g_focus == hwnd) g_focus = nullptr;
    window_detail::ForgetTerminationTarget(hwnd);
    backend::windows().DestroyNativeWindow(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (Find(hwnd)) return TRUE;
    }
    // The callback is asked after g_lock is released, so it runs without this lock.
    return hwnd && g_foreign.exists && g_foreign.exists(hwnd) ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT: {
            std::lock_guard<std::recursive_mutex> g(g_lock);
            // Clears the flag for a procedure that leaves painting to the default; otherwise each
            // UpdateWindow would send WM_PAINT again.
            if (Window* w = Find(hwnd)) w->needs_paint = false;
            return 0;
        }
        case WM_NCLBUTTONDOWN:
            // The click becomes a WM_SYSCOMMAND instead of opening the menu directly, so the
            // window's own procedure sees the command first and can swallow it. lp stays in screen
            // coordinates.
            if (wp == HTMENU) SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU, lp);
            return 0;
        case WM_SYSKEYDOWN:
        case WM_KEYDOWN:
            // Bit 30 of lParam is set when the key was already down, so auto-repeat of F10 does
            // not count as a new press.
            if (wp == VK_F10 && !(DWORD(lp) & (1u << 30))) menu_detail::NoteF10Down(hwnd);
            return 0;
        case WM_SYSKEYUP:
        case WM_KEYUP:
            if (menu_detail::KeyMenuReleased(hwnd, msg, wp)) SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of wParam are reserved for the system in this message and must be
            // masked off: 0xF061 is still SC_CLOSE, 0xF060.
            if ((wp & 0xFFF0) == SC_MOUSEMENU) {
                POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
                // A click on the strip gets a negative y here: screen y 105 with window top 100
                // and strip 20 gives -15.
                ScreenToClient(hwnd, &pt);
                menu_detail::RunMenuLoop(hwnd, pt);
            } else if ((wp & 0xFFF0) == SC_KEYMENU) {
                menu_detail::RunMenuLoop(hwnd, kKeyboardMenuPoint);
            } else if ((wp & 0xFFF0) == SC_CLOSE) {
                // Closing goes through WM_CLOSE, so the program can ask or refuse before anything
                // is destroyed.
                if (!menu_detail::IsCloseGreyed(hwnd)) SendMessageA(hwnd, WM_CLOSE, 0, 0);
            }
            else if ((wp & 0xFFF0) == SC_MINIMIZE) ShowWindow(hwnd, SW_MINIMIZE);
            else if ((wp & 0xFFF0) == SC_RESTORE) ShowWindow(hwnd, SW_RESTORE);
            return 0;
        case WM_CREATE:
        default:
            return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return proc ? proc(hwnd, msg, wp, lp) : 0;
}

// A null class or title matches anything. The class ignores ASCII case while the title must match
// exactly. Windows are tried in handle order, so the earliest created match wins.
HWND FindWindowA(LPCSTR class_name, LPCSTR title) {
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        for (auto& [h, w] : g_windows) {
            if (class_name && !SameAscii(w.class_name, ClassKey(class_name).c_str())) continue;
            if (title && w.title != title) continue;
            return h;
        }
    }
    // The handle returned for another process lies below 0x10010, the first number given out here,
    // so it cannot be mistaken for one of our windows.
    if (class_name && !IS_INTRESOURCE(class_name) && backend::windows().OtherInstanceRunning(class_name))
        return reinterpret_cast<HWND>(uintptr_t(0xFFF0));  // a window of another process
    return nullptr;
}

// Returns whether the window was visible before, not whether the call worked: showing a hidden
// window answers FALSE.
BOOL ShowWindow(HWND hwnd, int command) {
    bool was_visible;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Window* w = Find(hwnd);
        if (!w) return FALSE;
        was_visible = w->visible;
        switch (command) {
            case SW_HIDE: w->visible = false; break;
            case SW_SHOWMINIMIZED: case SW_MINIMIZE: case SW_SHOWMINNOACTIVE:
                w->visible = true; w->iconic = true; break;
            // A minimised window stays minimised here; commands that reach the default branch,
            // such as SW_RESTORE, bring it back.
            case SW_SHOW: case SW_SHOWNA: w->visible = true; break;
            default: w->visible = true; w->iconic = false; break;
        }
        if (w->visible && !w->iconic) w->needs_paint = true;
        // The commands listed leave the foreground and focus as they are; other commands make this
        // window the active one.
        if (command != SW_HIDE && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
            command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE)
            g_foreground = g_focus = hwnd;
    }
    backend::windows().NoteCall("ShowWindow " + std::to_string(command));
    backend::windows().ShowNativeWindow(hwnd, command);
    return was_visible ? TRUE : FALSE;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    HRGN region = reinterpret_cast<HRGN>(g_next_region);
    g_next_region += 0x10;
    // The corners are sorted, so (30, 40, 10, 20) is stored as left 10, top 20, right 30, bottom
    // 40.
    g_regions[region] = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                             std::max(top, bottom)};
    return region;
}

// Passing a region hands it over to the window, and a null region removes the window's shape. The
// box is copied under the lock and given to the backend after it is released.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL) {
    RECT box{};
    bool whole = true;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Window* w = Find(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (region) {
            auto it = g_regions.find(region);
            if (it == g_regions.end()) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            box = it->second;
            // From here the handle is unknown: DeleteRegion answers false for it, and using it for
            // a second window fails with ERROR_INVALID_PARAMETER.
            g_regions.erase(it);  // the window's own from now on
            whole = false;
        }
        w->has_region = !whole;
        w->region = box;
    }
    backend::windows().NoteCall(whole ? std::string("SetWindowRgn none")
                                      : "SetWindowRgn " + std::to_string(box.left) + "," + std::to_string(box.top) +
                                            " " + std::to_string(box.right - box.left) + "x" +
                                            std::to_string(box.bottom - box.top));
    backend::windows().SetNativeRegion(hwnd, whole ? nullptr : &box);
    return 1;
}

int GetWindowRgnBox(HWND hwnd, RECT* rc) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(hwnd);
    if (!w || !w->has_region || !rc) return 0;
    *rc = w->region;
    return 2;
}

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(hwnd);
    return w && w->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(hwnd);
    return w && w->iconic ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    bool paint;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Window* w = Find(hwnd);
        if (!w) return FALSE;
        paint = w->needs_paint && w->visible && !w->iconic;
    }
    // Sent straight to the procedure, ahead of anything in the queue, and only when a paint is
    // due. The decision was made under the lock, the call happens outside it.
    if (paint) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// The rectangle is not used: the whole window is marked, and BeginPaint reports the full client
// area to match.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Window* w = Find(hwnd);
        if (!w) return FALSE;
        w->needs_paint = true;
    }
    // Another thread may invalidate (a movie picture coming due): a waiting
    // GetMessageA wakes up to paint.
    backend::windows().Wake();
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    w->needs_paint = false;
    if (ps) {
        *ps = PAINTSTRUCT{};
        // A fixed non-null value that satisfies a caller's null test. It names no object, so
        // EndPaint has nothing to release.
        ps->hdc = reinterpret_cast<HDC>(uintptr_t(0x1000));
        ps->rcPaint = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top - MenuStripHeight(hwnd)};
    }
    return reinterpret_cast<HDC>(uintptr_t(0x1000));
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

BOOL GetClientRect(HWND hwnd, RECT* rc) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(hwnd);
    if (!w || !rc) return FALSE;
    *rc = RECT{0, 0, w->rect.right - w->rect.left, std::max<LONG>(0, w->rect.bottom - w->rect.top - MenuStripHeight(hwnd))};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rc) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(hwnd);
    if (!w || !rc) return FALSE;
    *rc = w->rect;
    return TRUE;
}

// Without SWP_NOMOVE the rectangle moves, and without SWP_NOSIZE it is resized from its top left
// corner. The record changes under the lock; the native window follows after.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    RECT rc;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Window* w = Find(hwnd);
        if (!w) return FALSE;
        rc = w->rect;
        if (!(flags & SWP_NOMOVE)) {
            // The far edges shift before left and top are overwritten, because the distance is
            // taken from the old values. Left 10, right 110 and x 50 give right 150, so the width
            // stays 100.
            rc.right += x - rc.left;
            rc.bottom += y - rc.top;
            rc.left = x;
            rc.top = y;
        }
        if (!(flags & SWP_NOSIZE)) {
            rc.right = rc.left + cx;
            rc.bottom = rc.top + cy;
        }
        w->rect = rc;
    }
    backend::windows().NoteCall("SetWindowPos " + std::to_string(rc.left) + "," + std::to_string(rc.top) + " " +
                                std::to_string(rc.right - rc.left) + "x" + std::to_string(rc.bottom - rc.top));
    // Limits are asked for again before the native rectangle is set, so the native window has the
    // current ones when the new size arrives.
    if (!(flags & SWP_NOSIZE)) UpdateSizeLimits(hwnd);
    backend::windows().SetNativeRect(hwnd, rc);
    // SW_SHOWNA shows the window without changing the foreground or focus.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL AdjustWindowRectEx(RECT* rc, DWORD, BOOL menu, DWORD) {
    if (!rc) return FALSE;
    // Frames take no room, so the menu strip is all that is added. GetClientRect takes the same
    // height off again, which gives the caller the client size it asked for.
    if (menu) rc->top -= kMenuStripHeight;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(hwnd);
    if (!w || !pt) return FALSE;
    pt->x += w->rect.left;
    // The client origin lies below the menu strip, so the strip is added here and taken off in
    // ScreenToClient; the two must stay exact inverses.
    pt->y += w->rect.top + MenuStripHeight(hwnd);
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(hwnd);
    if (!w || !pt) return FALSE;
    pt->x -= w->rect.left;
    pt->y -= w->rect.top + MenuStripHeight(hwnd);
    return TRUE;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        // The step through LONG keeps the sign of 32-bit Windows, so a style with its top bit set
        // comes back negative on 64-bit builds too.
        case GWL_STYLE: return LONG_PTR(LONG(w->style | (w->visible ? WS_VISIBLE : 0) | (w->iconic ? WS_MINIMIZE : 0)));
        case GWL_EXSTYLE: return LONG_PTR(LONG(w->ex_style));
        case GWLP_USERDATA: return w->user_data;
        case GWLP_WNDPROC: return LONG_PTR(reinterpret_cast<intptr_t>(w->proc));
        case GWLP_HINSTANCE: return LONG_PTR(reinterpret_cast<intptr_t>(w->instance));
        case GWLP_ID: return w->id;
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

// Returns the former value, or 0 with an error code set on failure. Since 0 is also a valid former
// value, the result alone does not show failure.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
        case GWL_STYLE:
            old = LONG_PTR(LONG(w->style));
            // Visibility and minimising cannot be changed through the style; those bits are
            // dropped and ShowWindow remains the way to do it.
            w->style = DWORD(value) & ~(WS_VISIBLE | WS_MINIMIZE);
            backend::windows().NoteCall("SetWindowLong GWL_STYLE");
            break;
        case GWL_EXSTYLE: old = LONG_PTR(LONG(w->ex_style)); w->ex_style = DWORD(value); break;
        case GWLP_USERDATA: old = w->user_data; w->user_data = value; break;
        case GWLP_WNDPROC:
            old = LONG_PTR(reinterpret_cast<intptr_t>(w->proc));
            // Takes effect with the next message, since SendMessageA reads the procedure each
            // time. The old pointer is returned so that the new procedure can pass messages on
            // through CallWindowProcA.
            w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_ID: old = w->id; w->id = value; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    return old;
}

// The result is cut to 32 bits, so on 64-bit builds a pointer has to go through the Ptr form
// instead.
LONG GetWindowLongA(HWND hwnd, int index) { return LONG(GetWindowLongPtrA(hwnd, index)); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return LONG(SetWindowLongPtrA(hwnd, index, value)); }

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    std::string t = text ? text : "";
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Window* w = Find(hwnd);
        if (!w) return FALSE;
        w->title = t;
    }
    backend::windows().SetNativeTitle(hwnd, t);
    return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Window* w = Find(hwnd);
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    if (!w) return 0;
    // One byte is kept for the terminator: the title "Hello" with size 4 gives "Hel" and returns
    // 3.
    size_t n = std::min(w->title.size(), size_t(size - 1));
    std::memcpy(buffer, w->title.data(), n);
    buffer[n] = 0;
    return int(n);
}

HWND GetForegroundWindow() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_foreground;
}
// Changes the recorded foreground and focus without asking the backend to raise anything. An
// unknown handle changes neither.
BOOL SetForegroundWindow(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!Find(hwnd)) return FALSE;
    g_foreground = g_focus = hwnd;
    return TRUE;
}
HWND GetActiveWindow() { return GetForegroundWindow(); }
HWND SetActiveWindow(HWND hwnd) {
    HWND old = GetForegroundWindow();
    SetForegroundWindow(hwnd);
    return old;
}
HWND GetFocus() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_focus;
}
HWND SetFocus(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    HWND old = g_focus;
    // Null clears the focus, while an unknown handle leaves it as it was; the previous focus is
    // returned either way.
    if (!hwnd || Find(hwnd)) g_focus = hwnd;
    return old;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN: case SM_CXFULLSCREEN: return backend::windows().ScreenSize().cx;
        case SM_CYSCREEN: case SM_CYFULLSCREEN: return backend::windows().ScreenSize().cy;
        case SM_CXVSCROLL: return 17;
        // There is no caption height to report because frames take no room in this model.
        case SM_CYCAPTION: return 0;
        case SM_CYMENU: return kMenuStripHeight;
        case SM_CMONITORS: return 1;  // the window's own display
        default: return 0;
    }
}

// ---- monitors ----
// A monitor handle is its index + 1.
HMONITOR MonitorFromRect(const RECT* rc, DWORD flags) {
    std::vector<RECT> monitors = backend::windows().Monitors();
    if (!rc || monitors.empty()) return flags == MONITOR_DEFAULTTONULL ? nullptr : reinterpret_cast<HMONITOR>(uintptr_t(1));
    size_t best = 0;
    int64_t best_area = -1, best_distance = INT64_MAX;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const RECT& m = monitors[i];
        // Width of the overlap; zero or negative means there is none. 64-bit arithmetic keeps the
        // differences and the area from overflowing on extreme rectangles.
        int64_t w = std::min<int64_t>(rc->right, m.right) - std::max<int64_t>(rc->left, m.left);
        int64_t h = std::min<int64_t>(rc->bottom, m.bottom) - std::max<int64_t>(rc->top, m.top);
        // The largest overlap wins, and on a tie the earlier monitor stays. Rectangles that merely
        // touch have width or height 0 and do not count.
        if (w > 0 && h > 0 && w * h > best_area) {
            best_area = w * h;
            best = i;
        }
    }
    if (best_area < 0) {
        if (flags == MONITOR_DEFAULTTONULL) return nullptr;
        if (flags == MONITOR_DEFAULTTOPRIMARY) return reinterpret_cast<HMONITOR>(uintptr_t(1));
        // Nearest: the smallest gap between the rectangles.
        for (size_t i = 0; i < monitors.size(); ++i) {
            const RECT& m = monitors[i];
            // At most one of the two differences is positive for ordinary rectangles, and zero
            // means they overlap on this axis. A rectangle starting at x 2000 beside a monitor
            // ending at 1920 gives dx 80.
            int64_t dx = std::max<int64_t>({0, int64_t(m.left) - rc->right, int64_t(rc->left) - m.right});
            int64_t dy = std::max<int64_t>({0, int64_t(m.top) - rc->bottom, int64_t(rc->top) - m.bottom});
            // The squared distance orders the monitors just as the true one would, so no root is
            // needed.
            int64_t d = dx * dx + dy * dy;
            if (d < best_distance) {
                best_distance = d;
                best = i;
            }
        }
    }
    return reinterpret_cast<HMONITOR>(uintptr_t(best + 1));
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
    std::vector<RECT> monitors = backend::windows().Monitors();
    uintptr_t index = reinterpret_cast<uintptr_t>(monitor);
    // Rejects null and a handle whose index is past the end, as may happen when a monitor has been
    // removed since.
    if (!info || index == 0 || index > monitors.size()) return FALSE;
    info->rcMonitor = info->rcWork = monitors[index - 1];
    const std::vector<RECT> work = backend::windows().WorkAreas();
    // Work areas are used only if there is one for each monitor; otherwise the full monitor
    // rectangle set above stands.
    if (work.size() == monitors.size()) info->rcWork = work[index - 1];
    info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL SystemParametersInfoA(UINT action, UINT, void* param, UINT) {
    if (action != SPI_GETWORKAREA || !param) return FALSE;
    MONITORINFO info;
    if (!GetMonitorInfoA(reinterpret_cast<HMONITOR>(uintptr_t(1)), &info)) return FALSE;
    *static_cast<RECT*>(param) = info.rcWork;
    return TRUE;
}

// ---- the queue ----

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
    if (!msg) return FALSE;
    return Take(msg, hwnd, min, max, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT min, UINT max) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // This -1 is neither TRUE nor FALSE, so a loop that just tests for nonzero keeps running
        // on it.
        return -1;
    }
    for (;;) {
        if (Take(msg, hwnd, min, max, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        // The wait ends by the next timer at the latest. Waking with nothing to read does no harm,
        // as the loop looks again and waits anew.
        backend::windows().Wait(NextTimerWait());
    }
}

BOOL TranslateMessage(const MSG* msg) {
    // Characters come from the native text input as WM_CHAR messages already.
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // Checked before the window test because a timer may have a procedure and no window. The
    // window procedure does not see such a WM_TIMER.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), msg->time);
        return 0;
    }
    if (!msg->hwnd) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// A null hwnd is accepted and queues a message without a window, which DispatchMessageA later
// ignores unless it is a timer call. Foreign windows are refused, as only g_windows is searched.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wp;
    m.lParam = lp;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (hwnd && !Find(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        m.time = DWORD(NowNs() / 1000000);
        g_posted.push_back(m);
    }
    backend::windows().NotePosted(m);
    // The caller may be on another thread while the reader sleeps in GetMessageA; without this the
    // message could wait for the next timer or native event.
    backend::windows().Wake();
    return TRUE;
}

// Runs the procedure at once on the calling thread, past the queue and without g_lock. A 0 result
// may be the procedure's own answer or mean that the window was not found.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC proc = ProcOf(hwnd);
    if (!proc) {
        LRESULT result = 0;
        if (hwnd && g_foreign.send && g_foreign.send(hwnd, msg, wp, lp, &result)) return result;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return proc(hwnd, msg, wp, lp);
}

void PostQuitMessage(int exit_code) {
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        // A second call before the quit is read just replaces the exit code; one WM_QUIT comes
        // out.
        g_quit_pending = true;
        g_quit_code = exit_code;
    }
    backend::windows().Wake();
}

DWORD GetMessageTime() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_message_time;
}

SHORT GetKeyState(int vk) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (vk < 0 || vk > 255) return 0;
    BYTE s = g_key_state[vk];
    if (vk == int(VK_SHIFT) || vk == int(VK_CONTROL) || vk == int(VK_MENU)) {
        // Either side counts.
        UINT l = vk == int(VK_SHIFT) ? VK_LSHIFT : vk == int(VK_CONTROL) ? VK_LCONTROL : VK_LMENU;
        // The right-hand key code follows the left-hand one, hence l + 1. Only the down bit is
        // merged; the toggle bit stays that of the general key.
        s = BYTE(s | (g_key_state[l] & 0x80) | (g_key_state[l + 1] & 0x80));
    }
    // The 0x8000 bit makes the SHORT negative, which is why callers test for a value below 0.
    return SHORT((s & 0x80 ? 0x8000 : 0) | (s & 0x01));
}

// Reads the same table as GetKeyState, so a key pressed but not yet read from the queue does not
// show.
SHORT GetAsyncKeyState(int vk) { return SHORT(GetKeyState(vk) & 0x8000); }

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return FALSE;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    *pt = g_cursor_pos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    HWND target = nullptr;
    POINT client{x, y};
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        // The position is recorded even when no window lies under it and the native pointer stays
        // put.
        g_cursor_pos = POINT{x, y};
        // The native pointer moves only inside one of our windows.
        HWND order[2] = {g_foreground, nullptr};
        // The foreground window gets the first chance; the null entry then accepts any visible
        // window that contains the point.
        for (HWND h : order) {
            for (auto& [handle, w] : g_windows) {
                if (h && handle != h) continue;
                if (w.visible && PtInRect(&w.rect, g_cursor_pos)) {
                    target = handle;
                    // Measured from the window's top rather than from below the menu strip, the
                    // same way native mouse positions are counted.
                    client = POINT{x - w.rect.left, y - w.rect.top};
                    break;
                }
            }
            if (target) break;
        }
    }
    backend::windows().NoteCall("SetCursorPos " + std::to_string(x) + "," + std::to_string(y));
    if (target) backend::windows().WarpCursor(target, client);
    return TRUE;
}

HWND SetCapture(HWND hwnd) {
    HWND previous;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (hwnd && !g_windows.count(hwnd)) return nullptr;
        previous = g_capture;
        g_capture = hwnd;
    }
    // Setting the capture to the window that already has it does not reach the backend.
    if (previous != hwnd) {
        backend::windows().NoteCall(hwnd ? "SetCapture" : "ReleaseCapture");
        backend::windows().CaptureMouse(hwnd != nullptr);
    }
    return previous;
}

BOOL ReleaseCapture() {
    SetCapture(nullptr);
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_capture;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    static int arrow_marker;
    if (instance || name != IDC_ARROW) return nullptr;
    // The address of a static gives a stable, unique, non-null handle. SetCursor only tells null
    // from non-null, so nothing is stored behind it.
    return reinterpret_cast<HCURSOR>(&arrow_marker);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        previous = g_cursor;
        g_cursor = cursor;
    }
    if (previous != cursor) backend::windows().NoteCall(cursor ? "SetCursor arrow" : "SetCursor none");
    backend::windows().SetSystemCursor(cursor != nullptr);
    return previous;
}

bool FeedTestInput(HWND hwnd, const TestInputEvent& event) {
    return hwnd && backend::windows().FeedInput(hwnd, event);
}

HCURSOR GetCursor() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_cursor;
}

// ---- timers ----

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (hwnd && !Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (elapse_ms < 10) elapse_ms = 10;  // USER_TIMER_MINIMUM
    // The requested id is ignored without a window. Each such call gets a fresh id, which the
    // caller must keep for KillTimer.
    if (!hwnd) id = g_next_timer_id++;
    int64_t due = NowNs() + int64_t(elapse_ms) * 1000000;
    for (Timer& t : g_timers)
        if (t.hwnd == hwnd && t.id == id) {
            // Setting a timer again with the same window and id restarts it with the new interval
            // and procedure instead of adding a second one.
            t.interval_ms = elapse_ms;
            t.proc = proc;
            t.due_ns = due;
            return hwnd ? 1 : id;
        }
    g_timers.push_back(Timer{hwnd, id, elapse_ms, proc, due, false});
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    size_t before = g_timers.size();
    std::erase_if(g_timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    // Timers themselves are not queued by Take, so this removes WM_TIMER messages that were posted
    // into the queue with this id.
    std::erase_if(g_posted, [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; });
    return g_timers.size() != before ? TRUE : FALSE;
}

// ---- input method ----
// Text arrives through the native text input; a window's context is the
// window itself, open while the native input composes text.
HIMC ImmGetContext(HWND hwnd) { return IsWindow(hwnd) ? reinterpret_cast<HIMC>(hwnd) : nullptr; }
BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }
BOOL ImmGetOpenStatus(HIMC imc) {
    HWND hwnd = reinterpret_cast<HWND>(imc);
    return imc && IsWindow(hwnd) && backend::windows().TextCompositionOpen(hwnd) ? TRUE : FALSE;
}
BOOL ImmSetOpenStatus(HIMC imc, BOOL open) {
    HWND hwnd = reinterpret_cast<HWND>(imc);
    if (!imc || !IsWindow(hwnd)) return FALSE;
    // Only closing has an effect. Asking to open changes nothing and still answers TRUE, because
    // composition starts from the native text input.
    if (!open && backend::windows().TextCompositionOpen(hwnd)) backend::windows().CloseTextComposition(hwnd);
    return TRUE;
}

// ---- accelerators ----

namespace {
// One key may appear with different modifiers: F4 alone sends 41022 and Alt+F4 sends 41003.
// TranslateAcceleratorA needs an exact modifier match, so their order does not matter.
const ACCEL kAccel104[] = {
    {FVIRTKEY, WORD(VK_F1), 41033},          {FVIRTKEY, WORD(VK_F2), 41020},
    {FVIRTKEY, WORD(VK_F3), 41021},          {FVIRTKEY, WORD(VK_F4), 41022},
    {FVIRTKEY, WORD(VK_F5), 41023},          {FVIRTKEY | FALT, WORD(VK_F4), 41003},
    {FVIRTKEY, WORD(VK_F6), 41024},          {FVIRTKEY, WORD(VK_F7), 41011},
    {FVIRTKEY, WORD(VK_F8), 41012},          {FVIRTKEY, WORD(VK_F9), 41013},
    {FVIRTKEY, WORD(VK_F10), 41014},         {FVIRTKEY, WORD(VK_F11), 41015},
    {FVIRTKEY | FSHIFT, WORD('I'), 41016},   {FVIRTKEY | FALT, WORD(VK_RETURN), 41004},
};
const ACCEL kAccel257[] = {{FVIRTKEY, WORD(VK_F1), 41033}};
}  // namespace

HACCEL LoadAcceleratorsA(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    uintptr_t id = uintptr_t(name);
    if (id != 104 && id != 257) return nullptr;
    // The handle is the table's number itself, which AcceleratorEntries turns back into entries.
    // Nothing is allocated, so there is nothing to free.
    return reinterpret_cast<HACCEL>(id);
}

std::vector<ACCEL> AcceleratorEntries(HACCEL table) {
    uintptr_t id = reinterpret_cast<uintptr_t>(table);
    if (id == 104) return {std::begin(kAccel104), std::end(kAccel104)};
    if (id == 257) return {std::begin(kAccel257), std::end(kAccel257)};
    return {};
}

int TranslateAcceleratorA(HWND hwnd, HACCEL table, const MSG* msg) {
    if (!hwnd || !table || !msg) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    bool shift = GetKeyState(int(VK_SHIFT)) < 0;
    bool ctrl = GetKeyState(int(VK_CONTROL)) < 0;
    // Bit 29 of lParam says that Alt was held when the key went down, which helps when the
    // recorded key state does not show it.
    bool alt = (msg->lParam & (LPARAM(1) << 29)) != 0 || GetKeyState(int(VK_MENU)) < 0;
    for (const ACCEL& a : AcceleratorEntries(table)) {
        if (a.key != WORD(msg->wParam)) continue;
        // Modifiers must match exactly, both present and absent: Shift+F4 fits neither F4 entry of
        // table 104 and falls through to normal handling.
        if (bool(a.fVirt & FSHIFT) != shift || bool(a.fVirt & FCONTROL) != ctrl || bool(a.fVirt & FALT) != alt)
            continue;
        // A command of the window menu follows its item: greyed, nothing is sent.
        if (menu_detail::CommandAllowedByMenu(hwnd, a.cmd)) SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        // The key counts as used even when its menu item is greyed, so the caller does not go on
        // to dispatch it as an ordinary key press.
        return 1;
    }
    return 0;
}

namespace window_detail {

void set_foreign_windows(const ForeignWindows& foreign) { g_foreign = foreign; }

// Answers false for a handle that is not a free region, including one already handed to a window.
bool DeleteRegion(void* object) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_regions.erase(static_cast<HRGN>(object)) != 0;
}

// Clears the shared state without sending messages or destroying native windows. The handle,
// region and timer counters and the foreign window callbacks keep their values.
void ResetForTests() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_windows.clear();
    g_regions.clear();
    g_classes.clear();
    g_posted.clear();
    g_timers.clear();
    g_quit_pending = false;
    g_quit_code = 0;
    g_foreground = g_focus = nullptr;
    g_capture = nullptr;
    g_message_time = 0;
    std::memset(g_key_state, 0, sizeof g_key_state);
    g_cursor_pos = POINT{0, 0};
    g_cursor = nullptr;
    ResetTerminationForTests();
    menu_detail::ResetForTests();
    ResetShellWindowsForTests();
}

}  // namespace window_detail
}  // namespace win
