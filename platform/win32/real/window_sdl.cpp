// The real window backend: one SDL2 window per window handle, SDL events
// translated into window messages.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/debug.h"
#include "platform/win32/rawinput.h"
#include "platform/win32/real/instance_lock.h"
#include "platform/win32/real/sdl_keys.h"
#include "platform/win32/real/sdl_window.h"
#include "platform/win32/real/window_place.h"
#include "platform/win32/termination.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace win::backend {
namespace {

struct KeyInfo {
    BYTE vk;
    BYTE scan;  // set-1 scan code
    bool extended;
};

// SDL scancode -> virtual key and set-1 scan code.
KeyInfo KeyFor(SDL_Scancode sc) {
    static const BYTE kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                         0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return {BYTE('A' + (sc - SDL_SCANCODE_A)), kLetterScan[sc - SDL_SCANCODE_A], false};
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return {BYTE('1' + (sc - SDL_SCANCODE_1)), BYTE(0x02 + (sc - SDL_SCANCODE_1)), false};
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
        return {BYTE(VK_F1 + (sc - SDL_SCANCODE_F1)), BYTE(0x3B + (sc - SDL_SCANCODE_F1)), false};
    static const BYTE kPadScan[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return {BYTE(VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1)), kPadScan[sc - SDL_SCANCODE_KP_1], false};
    switch (sc) {
        case SDL_SCANCODE_0: return {'0', 0x0B, false};
        case SDL_SCANCODE_RETURN: return {BYTE(VK_RETURN), 0x1C, false};
        case SDL_SCANCODE_ESCAPE: return {BYTE(VK_ESCAPE), 0x01, false};
        case SDL_SCANCODE_BACKSPACE: return {BYTE(VK_BACK), 0x0E, false};
        case SDL_SCANCODE_TAB: return {BYTE(VK_TAB), 0x0F, false};
        case SDL_SCANCODE_SPACE: return {BYTE(VK_SPACE), 0x39, false};
        case SDL_SCANCODE_MINUS: return {BYTE(VK_OEM_MINUS), 0x0C, false};
        case SDL_SCANCODE_EQUALS: return {BYTE(VK_OEM_PLUS), 0x0D, false};
        case SDL_SCANCODE_LEFTBRACKET: return {BYTE(VK_OEM_4), 0x1A, false};
        case SDL_SCANCODE_RIGHTBRACKET: return {BYTE(VK_OEM_6), 0x1B, false};
        case SDL_SCANCODE_BACKSLASH: return {BYTE(VK_OEM_5), 0x2B, false};
        case SDL_SCANCODE_SEMICOLON: return {BYTE(VK_OEM_1), 0x27, false};
        case SDL_SCANCODE_APOSTROPHE: return {BYTE(VK_OEM_7), 0x28, false};
        case SDL_SCANCODE_GRAVE: return {BYTE(VK_OEM_3), 0x29, false};
        case SDL_SCANCODE_COMMA: return {BYTE(VK_OEM_COMMA), 0x33, false};
        case SDL_SCANCODE_PERIOD: return {BYTE(VK_OEM_PERIOD), 0x34, false};
        case SDL_SCANCODE_SLASH: return {BYTE(VK_OEM_2), 0x35, false};
        case SDL_SCANCODE_CAPSLOCK: return {BYTE(VK_CAPITAL), 0x3A, false};
        case SDL_SCANCODE_F11: return {BYTE(VK_F11), 0x57, false};
        case SDL_SCANCODE_F12: return {BYTE(VK_F12), 0x58, false};
        case SDL_SCANCODE_PRINTSCREEN: return {BYTE(VK_SNAPSHOT), 0x37, true};
        case SDL_SCANCODE_SCROLLLOCK: return {BYTE(VK_SCROLL), 0x46, false};
        case SDL_SCANCODE_PAUSE: return {BYTE(VK_PAUSE), 0x45, false};
        case SDL_SCANCODE_INSERT: return {BYTE(VK_INSERT), 0x52, true};
        case SDL_SCANCODE_HOME: return {BYTE(VK_HOME), 0x47, true};
        case SDL_SCANCODE_PAGEUP: return {BYTE(VK_PRIOR), 0x49, true};
        case SDL_SCANCODE_DELETE: return {BYTE(VK_DELETE), 0x53, true};
        case SDL_SCANCODE_END: return {BYTE(VK_END), 0x4F, true};
        case SDL_SCANCODE_PAGEDOWN: return {BYTE(VK_NEXT), 0x51, true};
        case SDL_SCANCODE_RIGHT: return {BYTE(VK_RIGHT), 0x4D, true};
        case SDL_SCANCODE_LEFT: return {BYTE(VK_LEFT), 0x4B, true};
        case SDL_SCANCODE_DOWN: return {BYTE(VK_DOWN), 0x50, true};
        case SDL_SCANCODE_UP: return {BYTE(VK_UP), 0x48, true};
        case SDL_SCANCODE_NUMLOCKCLEAR: return {BYTE(VK_NUMLOCK), 0x45, true};
        case SDL_SCANCODE_KP_DIVIDE: return {BYTE(VK_DIVIDE), 0x35, true};
        case SDL_SCANCODE_KP_MULTIPLY: return {BYTE(VK_MULTIPLY), 0x37, false};
        case SDL_SCANCODE_KP_MINUS: return {BYTE(VK_SUBTRACT), 0x4A, false};
        case SDL_SCANCODE_KP_PLUS: return {BYTE(VK_ADD), 0x4E, false};
        case SDL_SCANCODE_KP_ENTER: return {BYTE(VK_RETURN), 0x1C, true};
        case SDL_SCANCODE_KP_0: return {BYTE(VK_NUMPAD0), 0x52, false};
        case SDL_SCANCODE_KP_PERIOD: return {BYTE(VK_DECIMAL), 0x53, false};
        case SDL_SCANCODE_NONUSBACKSLASH: return {BYTE(VK_OEM_102), 0x56, false};
        case SDL_SCANCODE_APPLICATION: return {BYTE(VK_APPS), 0x5D, true};
        case SDL_SCANCODE_LCTRL: return {BYTE(VK_CONTROL), 0x1D, false};
        case SDL_SCANCODE_LSHIFT: return {BYTE(VK_SHIFT), 0x2A, false};
        case SDL_SCANCODE_LALT: return {BYTE(VK_MENU), 0x38, false};
        case SDL_SCANCODE_LGUI: return {BYTE(VK_LWIN), 0x5B, true};
        case SDL_SCANCODE_RCTRL: return {BYTE(VK_CONTROL), 0x1D, true};
        case SDL_SCANCODE_RSHIFT: return {BYTE(VK_SHIFT), 0x36, false};
        case SDL_SCANCODE_RALT: return {BYTE(VK_MENU), 0x38, true};
        case SDL_SCANCODE_RGUI: return {BYTE(VK_RWIN), 0x5C, true};
        case SDL_SCANCODE_INTERNATIONAL1: return {BYTE(VK_OEM_102), 0x73, false};
        case SDL_SCANCODE_INTERNATIONAL3: return {BYTE(VK_OEM_5), 0x7D, false};
        default: return {0, 0, false};
    }
}

WPARAM MouseKeys(Uint32 buttons) {
    WPARAM mk = 0;
    if (buttons & SDL_BUTTON_LMASK) mk |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) mk |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) mk |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) mk |= MK_SHIFT;
    if (mod & KMOD_CTRL) mk |= MK_CONTROL;
    return mk;
}

class SdlWindows final : public WindowSystem {
public:
    bool EnsureVideo() {
        std::lock_guard<std::mutex> g(init_lock_);
        if (tried_) return ok_;
        tried_ = true;
        // The program handles SIGINT and SIGTERM itself.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            log_printf("SDL_InitSubSystem(video): %s", SDL_GetError());
            ok_ = false;
            return false;
        }
        wake_event_ = SDL_RegisterEvents(1);
        sdl::WatchDisplayConnection();
        ok_ = true;
        return true;
    }

    bool CreateNativeWindow(HWND hwnd, const std::string& title, const RECT& rc, DWORD, DWORD) override {
        if (!EnsureVideo()) return false;
        std::string utf8 = text::Cp932ToUtf8(title);
        int w = std::max<LONG>(1, rc.right - rc.left), h = std::max<LONG>(1, rc.bottom - rc.top);
        sdl::UseProgramGLAttributes();
        SDL_Window* win = SDL_CreateWindow(utf8.c_str(), rc.left, rc.top, w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        if (!win) {
            log_printf("SDL_CreateWindow (OpenGL): %s", SDL_GetError());
            win = SDL_CreateWindow(utf8.c_str(), rc.left, rc.top, w, h, SDL_WINDOW_HIDDEN);
        }
        if (!win) {
            log_printf("SDL_CreateWindow: %s", SDL_GetError());
            return false;
        }
        // An OpenGL window has SDL load the GL driver.
        sdl::KeepGraphicsDriverLoaded();
        std::lock_guard<std::mutex> g(map_lock_);
        by_handle_[hwnd] = win;
        by_id_[SDL_GetWindowID(win)] = hwnd;
        unplaced_[hwnd] = rc;
        SDL_StartTextInput();
        return true;
    }

    bool TextCompositionOpen(HWND) override { return composing_; }
    // Stopping SDL's text input ends the input method's composition (and
    // hides its candidates); starting it again keeps typing on.
    void CloseTextComposition(HWND) override {
        SDL_StopTextInput();
        SDL_StartTextInput();
        composing_ = false;
    }

    void DestroyNativeWindow(HWND hwnd) override {
        SDL_Window* w = Take(hwnd);
        if (w) SDL_DestroyWindow(w);
    }

    void ShowNativeWindow(HWND hwnd, int command) override {
        SDL_Window* w = WindowOf(hwnd);
        if (!w) return;
        switch (command) {
            case SW_HIDE: SDL_HideWindow(w); return;
            case SW_SHOWMINIMIZED: case SW_MINIMIZE: case SW_SHOWMINNOACTIVE: SDL_MinimizeWindow(w); return;
            case SW_RESTORE: case SW_SHOWNORMAL: SDL_ShowWindow(w); SDL_RestoreWindow(w); break;
            case SW_SHOWMAXIMIZED: SDL_ShowWindow(w); SDL_MaximizeWindow(w); return;
            default: SDL_ShowWindow(w); break;
        }
        // Shown for the first time: the window manager has put its frame
        // where the window was asked to be, and the window a title bar lower.
        // Now that the frame is known the window goes where it was asked.
        RECT wanted;
        {
            std::lock_guard<std::mutex> g(map_lock_);
            auto it = unplaced_.find(hwnd);
            if (it == unplaced_.end()) return;
            wanted = it->second;
            unplaced_.erase(it);
        }
        Place(w, wanted, true);
    }

    void SetNativeTitle(HWND hwnd, const std::string& title) override {
        if (SDL_Window* w = WindowOf(hwnd)) SDL_SetWindowTitle(w, text::Cp932ToUtf8(title).c_str());
    }

    void SetNativeSizeLimits(HWND hwnd, SIZE min, SIZE max) override {
        SDL_Window* w = WindowOf(hwnd);
        if (!w) return;
        // Window systems keep sizes in 16 bits; "no limit" answers are larger.
        auto fit = [](LONG v) { return int(std::clamp<LONG>(v, 1, 32767)); };
        SDL_SetWindowMinimumSize(w, fit(min.cx), fit(min.cy));
        SDL_SetWindowMaximumSize(w, fit(max.cx), fit(max.cy));
    }

    // The window system offers no clipping of a plain window to a region; the
    // closest is to make the window see-through while a region leaves out part
    // of it (the one-pixel region that hides the window while a voice ends).
    // The window keeps its place, size and the input focus.
    void SetNativeRegion(HWND hwnd, const RECT* region) override {
        SDL_Window* w = WindowOf(hwnd);
        if (!w) return;
        int width = 0, height = 0;
        SDL_GetWindowSize(w, &width, &height);
        const bool whole = !region || (region->left <= 0 && region->top <= 0 && region->right >= width &&
                                       region->bottom >= height);
        SDL_SetWindowOpacity(w, whole ? 1.0f : 0.0f);
    }

    void SetNativeRect(HWND hwnd, const RECT& rc) override {
        SDL_Window* w = WindowOf(hwnd);
        if (!w) return;
        bool shown = false;
        {
            std::lock_guard<std::mutex> g(map_lock_);
            logical_[hwnd] = SIZE{std::max<LONG>(1, rc.right - rc.left), std::max<LONG>(1, rc.bottom - rc.top)};
            auto it = unplaced_.find(hwnd);
            if (it != unplaced_.end()) it->second = rc;
            else shown = true;
        }
        SDL_SetWindowSize(w, std::max<LONG>(1, rc.right - rc.left), std::max<LONG>(1, rc.bottom - rc.top));
        if (shown) Place(w, rc, false);
        else SDL_SetWindowPosition(w, rc.left, rc.top);
    }

    // A display a person sees (not the offscreen or dummy driver).
    bool RealDisplay() {
        const char* driver = EnsureVideo() ? SDL_GetCurrentVideoDriver() : nullptr;
        return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    }

    // The frame the window manager keeps around the window. It tells it a
    // moment after the window shows, and again after full screen, where the
    // window has none (SDL reads it from the events): when none is known
    // yet, events are read for a fifth of a second at most, on a first
    // showing or for a window that had a frame before (without a window
    // manager no frame comes).
    FrameExtents FrameOf(SDL_Window* w, bool first_showing) {
        for (int i = 0;; ++i) {
            FrameExtents f;
            if (SDL_GetWindowBordersSize(w, &f.top, &f.left, &f.bottom, &f.right) != 0) return FrameExtents{};
            const bool none = !f.top && !f.left && !f.bottom && !f.right;
            bool had_frame = false;
            {
                std::lock_guard<std::mutex> g(map_lock_);
                if (!none) framed_.insert(w);
                had_frame = framed_.count(w) != 0;
            }
            if (!none || i == 20 || !(first_showing || had_frame)) return f;
            SDL_PumpEvents();
            SDL_Delay(10);
        }
    }

    // Puts a shown window where `rc` asks, its frame and all on the work area
    // of its display: SDL places the window's inside, and with the frame
    // known the window manager puts it there. When the window ends elsewhere
    // than SDL last reported, the move is reported, so the window's rectangle
    // (which the game stores) is where the window is.
    void Place(SDL_Window* w, const RECT& rc, bool first_showing) {
        if (!RealDisplay() || (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED))) {
            SDL_SetWindowPosition(w, rc.left, rc.top);
            return;
        }
        const FrameExtents frame = FrameOf(w, first_showing);
        int width = 0, height = 0;
        SDL_GetWindowSize(w, &width, &height);
        const RECT wanted{rc.left, rc.top, rc.left + width, rc.top + height};
        POINT at{rc.left, rc.top};
        const int display = SDL_GetWindowDisplayIndex(w);
        SDL_Rect area{};
        if (display >= 0 && SDL_GetDisplayUsableBounds(display, &area) == 0 && area.w > 0 && area.h > 0)
            at = PlaceInWorkArea(wanted, frame, RECT{area.x, area.y, area.x + area.w, area.y + area.h});
        int before_x = 0, before_y = 0;
        SDL_GetWindowPosition(w, &before_x, &before_y);
        SDL_SetWindowPosition(w, int(at.x), int(at.y));
        int x = 0, y = 0;
        SDL_GetWindowPosition(w, &x, &y);
        if (x == rc.left && y == rc.top && before_x == rc.left && before_y == rc.top) return;
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.timestamp = SDL_GetTicks();
        e.window.windowID = SDL_GetWindowID(w);
        e.window.event = SDL_WINDOWEVENT_MOVED;
        e.window.data1 = x;
        e.window.data2 = y;
        SDL_PushEvent(&e);
    }

    void Pump(std::vector<MSG>& out) override {
        if (!tried_ || !ok_) return;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            Notify(e);
            Translate(e, out);
        }
    }

    void Wait(DWORD ms) override {
        if (!EnsureVideo()) {
            SDL_Delay(ms == INFINITE ? 100 : std::min<DWORD>(ms, 100));
            return;
        }
        // Slices, so that a termination signal is noticed.
        DWORD left = ms;
        for (;;) {
            DWORD slice = left == INFINITE ? 100 : std::min<DWORD>(left, 100);
            if (SDL_WaitEventTimeout(nullptr, int(slice))) return;
            if (window_detail::TerminationRequested()) return;
            if (left != INFINITE) {
                left -= slice;
                if (left == 0) return;
            }
        }
    }

    void Wake() override {
        if (!tried_ || !ok_) return;
        SDL_Event e{};
        e.type = wake_event_;
        SDL_PushEvent(&e);
    }

    SIZE ScreenSize() override {
        SIZE given{};
        if (HeadlessDisplaySize(&given)) return given;
        SDL_DisplayMode mode{};
        if (EnsureVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0) return SIZE{mode.w, mode.h};
        return SIZE{1024, 768};
    }

    // Without a display (the offscreen or dummy driver, whose one display is
    // 1024x768) ORVEN4_DISPLAY_SIZE=WxH gives the display's size, so a run
    // without a display can use a larger window. Ignored with a real display.
    bool HeadlessDisplaySize(SIZE* out) {
        const char* given = std::getenv("ORVEN4_DISPLAY_SIZE");
        if (!given || !*given) return false;
        const char* driver = EnsureVideo() ? SDL_GetCurrentVideoDriver() : nullptr;
        if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
        int w = 0, h = 0;
        char rest = 0;
        if (std::sscanf(given, "%dx%d%c", &w, &h, &rest) != 2 || w < 640 || h < 360 || w > 8192 || h > 8192)
            return false;
        *out = SIZE{w, h};
        return true;
    }

    // Each display's usable bounds (less its panels), less the largest frame
    // the window manager has put round one of the program's windows so far
    // (the launcher's own included): what a window's inside may take.
    std::vector<RECT> WorkAreas() override {
        std::vector<RECT> out;
        SIZE given{};
        if (HeadlessDisplaySize(&given) || !RealDisplay()) return Monitors();
        FrameExtents frame;
        for (Uint32 id = 1; id <= 64; ++id) {
            SDL_Window* w = SDL_GetWindowFromID(id);
            FrameExtents f;
            if (!w || SDL_GetWindowBordersSize(w, &f.top, &f.left, &f.bottom, &f.right) != 0) continue;
            frame.top = std::max(frame.top, f.top);
            frame.left = std::max(frame.left, f.left);
            frame.bottom = std::max(frame.bottom, f.bottom);
            frame.right = std::max(frame.right, f.right);
        }
        for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
            SDL_Rect r{};
            if (SDL_GetDisplayUsableBounds(i, &r) != 0) return Monitors();
            out.push_back(RECT{r.x + frame.left, r.y + frame.top, r.x + r.w - frame.right, r.y + r.h - frame.bottom});
        }
        if (out.size() != Monitors().size()) return Monitors();
        return out;
    }

    std::vector<RECT> Monitors() override {
        std::vector<RECT> out;
        SIZE given{};
        if (HeadlessDisplaySize(&given)) return {RECT{0, 0, given.cx, given.cy}};
        if (EnsureVideo())
            for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
                SDL_Rect r{};
                if (SDL_GetDisplayBounds(i, &r) == 0) out.push_back(RECT{r.x, r.y, r.x + r.w, r.y + r.h});
            }
        if (out.empty()) out.push_back(RECT{0, 0, ScreenSize().cx, ScreenSize().cy});
        return out;
    }

    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type,
                   bool& by_person) override {
        int def = MessageBoxDefaultButton(type);
        by_person = false;
        const char* driver = EnsureVideo() ? SDL_GetCurrentVideoDriver() : nullptr;
        bool display = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
        if (!display) {
            // Nobody sees it: the caller logs the answer it takes.
            log_printf("MessageBox \"%s\": %s (no display to show it on)", caption.c_str(), text.c_str());
            return def;
        }
        std::vector<SDL_MessageBoxButtonData> buttons;
        auto add = [&](int id, const char* label) {
            SDL_MessageBoxButtonData b{};
            b.buttonid = id;
            b.text = label;
            if (id == def) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (id == IDCANCEL || (id == IDNO && (type & MB_TYPEMASK) == MB_YESNO))
                b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            buttons.push_back(b);
        };
        switch (type & MB_TYPEMASK) {
            case MB_OKCANCEL: add(IDOK, "OK"); add(IDCANCEL, "キャンセル"); break;
            case MB_ABORTRETRYIGNORE: add(IDABORT, "中止"); add(IDRETRY, "再試行"); add(IDIGNORE, "無視"); break;
            case MB_YESNOCANCEL: add(IDYES, "はい"); add(IDNO, "いいえ"); add(IDCANCEL, "キャンセル"); break;
            case MB_YESNO: add(IDYES, "はい"); add(IDNO, "いいえ"); break;
            case MB_RETRYCANCEL: add(IDRETRY, "再試行"); add(IDCANCEL, "キャンセル"); break;
            default: add(IDOK, "OK"); break;
        }
        std::string utext = text::Cp932ToUtf8(text), ucaption = text::Cp932ToUtf8(caption);
        SDL_MessageBoxData data{};
        UINT icon = type & MB_ICONMASK;
        data.flags = icon == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                     : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
        data.window = WindowOf(owner);
        data.title = ucaption.c_str();
        data.message = utext.c_str();
        data.numbuttons = int(buttons.size());
        data.buttons = buttons.data();
        int pressed = 0;
        const HWND had_keys = sdl::WindowWithKeys();
        const int shown = SDL_ShowMessageBox(&data, &pressed);
        sdl::GiveKeysBack(had_keys);
        if (shown != 0 || pressed < 0) {
            log_printf("MessageBox \"%s\": %s (cannot be shown: %s)", caption.c_str(), text.c_str(), SDL_GetError());
            return def;
        }
        by_person = true;
        return pressed;
    }

    bool OtherInstanceRunning(const std::string&) override {
        std::lock_guard<std::mutex> g(map_lock_);
        if (lock_fd_ >= 0 || lock_failed_) return false;  // this process holds it, or cannot
        std::string why;
        switch (TakeInstanceLock(CurrentUserFolders(), &lock_fd_, &why)) {
            case InstanceLock::taken: return false;  // held until the process ends
            case InstanceLock::held_by_other: return true;
            case InstanceLock::failed: break;
        }
        // No lock possible: a second start is not detected, but this one runs.
        lock_failed_ = true;
        log_printf("Instance lock cannot be created (%s); a second start of the game is not detected",
                   text::Utf8ToCp932(why).c_str());
        return false;
    }

    void WarpCursor(HWND hwnd, POINT client) override {
        // Best effort: SDL moves the pointer only where the system lets it.
        if (SDL_Window* w = WindowOf(hwnd)) SDL_WarpMouseInWindow(w, int(client.x), int(client.y));
    }

    void CaptureMouse(bool on) override {
        // Best effort: some video drivers cannot capture the mouse.
        if (tried_ && ok_) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
    }

    void SetSystemCursor(bool arrow) override {
        if (!tried_ || !ok_) return;
        if (arrow) {
            SDL_SetCursor(SDL_GetDefaultCursor());
            SDL_ShowCursor(SDL_ENABLE);
        } else if (SDL_GetCursor() == SDL_GetDefaultCursor()) {
            // Only the arrow is ours to hide; a colour cursor set by the
            // device stays as the device left it.
            SDL_ShowCursor(SDL_DISABLE);
        }
    }

    // The event goes onto SDL's queue, where the event watches (the input
    // devices) see it at once and Pump translates it like any other.
    bool FeedInput(HWND hwnd, const TestInputEvent& in) override {
        if (!EnsureVideo()) return false;
        SDL_Window* w = WindowOf(hwnd);
        if (!w) return false;
        const Uint32 id = SDL_GetWindowID(w);
        using Kind = TestInputEvent::Kind;
        SDL_Event e{};
        switch (in.kind) {
            case Kind::key_down:
            case Kind::key_up: {
                const SDL_Scancode sc = SDL_GetScancodeFromName(in.key.c_str());
                if (sc == SDL_SCANCODE_UNKNOWN) return false;
                const bool down = in.kind == Kind::key_down;
                e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                e.key.timestamp = SDL_GetTicks();
                e.key.windowID = id;
                e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
                e.key.keysym.scancode = sc;
                e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
                e.key.keysym.mod = KMOD_NONE;
                break;
            }
            case Kind::mouse_move:
                e.type = SDL_MOUSEMOTION;
                e.motion.timestamp = SDL_GetTicks();
                e.motion.windowID = id;
                e.motion.x = in.x;
                e.motion.y = in.y;
                break;
            case Kind::button_down:
            case Kind::button_up: {
                if (in.button < SDL_BUTTON_LEFT || in.button > SDL_BUTTON_RIGHT) return false;
                const bool down = in.kind == Kind::button_down;
                e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.timestamp = SDL_GetTicks();
                e.button.windowID = id;
                e.button.button = Uint8(in.button);
                e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
                e.button.clicks = 1;
                e.button.x = in.x;
                e.button.y = in.y;
                break;
            }
            case Kind::window_move:
                // As a window manager moves it: the window system reports the move.
                SDL_SetWindowPosition(w, in.x, in.y);
                return true;
            case Kind::close:
                e.type = SDL_WINDOWEVENT;
                e.window.timestamp = SDL_GetTicks();
                e.window.windowID = id;
                e.window.event = SDL_WINDOWEVENT_CLOSE;
                break;
            case Kind::wheel:
                if (in.steps == 0) return false;
                e.type = SDL_MOUSEWHEEL;
                e.wheel.timestamp = SDL_GetTicks();
                e.wheel.windowID = id;
                e.wheel.y = in.steps;
                e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
                break;
        }
        return SDL_PushEvent(&e) == 1;
    }

    SDL_Window* WindowOf(HWND hwnd) {
        std::lock_guard<std::mutex> g(map_lock_);
        auto it = by_handle_.find(hwnd);
        return it == by_handle_.end() ? nullptr : it->second;
    }

    HWND HandleOf(Uint32 id) {
        std::lock_guard<std::mutex> g(map_lock_);
        auto it = by_id_.find(id);
        return it == by_id_.end() ? nullptr : it->second;
    }

    int AddListener(std::function<void(const SDL_Event&)> l) {
        std::lock_guard<std::mutex> g(map_lock_);
        listeners_.emplace_back(++next_listener_, std::move(l));
        return next_listener_;
    }

    void RemoveListener(int id) {
        std::lock_guard<std::mutex> g(map_lock_);
        std::erase_if(listeners_, [id](auto& p) { return p.first == id; });
    }

private:
    SDL_Window* Take(HWND hwnd) {
        std::lock_guard<std::mutex> g(map_lock_);
        auto it = by_handle_.find(hwnd);
        if (it == by_handle_.end()) return nullptr;
        SDL_Window* w = it->second;
        by_id_.erase(SDL_GetWindowID(w));
        by_handle_.erase(it);
        logical_.erase(hwnd);
        unplaced_.erase(hwnd);
        framed_.erase(w);
        return w;
    }

    void Notify(const SDL_Event& e) {
        std::vector<std::pair<int, std::function<void(const SDL_Event&)>>> copy;
        {
            std::lock_guard<std::mutex> g(map_lock_);
            copy = listeners_;
        }
        for (auto& [id, l] : copy) l(e);
    }

    static void Add(std::vector<MSG>& out, HWND h, UINT m, WPARAM wp, LPARAM lp) {
        MSG msg;
        msg.hwnd = h;
        msg.message = m;
        msg.wParam = wp;
        msg.lParam = lp;
        msg.time = SDL_GetTicks();
        out.push_back(msg);
    }

    // While a raw mouse is registered, a mouse event also gives WM_INPUT with
    // its record, ahead of the ordinary mouse message.
    static void AddRawMouse(std::vector<MSG>& out, HWND h, const SDL_Event& e) {
        RAWMOUSE m;
        if (!RawMouseRegistered() || !sdl::RawMouseFromEvent(e, &m)) return;
        Add(out, h, WM_INPUT, RIM_INPUT, reinterpret_cast<LPARAM>(QueueRawMouse(m)));
    }

    void Translate(const SDL_Event& e, std::vector<MSG>& out) {
        switch (e.type) {
            case SDL_WINDOWEVENT: {
                HWND h = HandleOf(e.window.windowID);
                if (!h) return;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        // A refused close (the quit question is open) still
                        // ends an Alt press: a window manager's Alt+F4 passes
                        // on Alt and the request, never the F4 between them,
                        // and Alt's release must not open the menu strip. The
                        // window gets WM_CANCELMODE in its place, in order.
                        Add(out, h, menu_detail::IsCloseGreyed(h) ? WM_CANCELMODE : WM_CLOSE, 0, 0);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        Add(out, h, WM_ACTIVATEAPP, TRUE, 0);
                        Add(out, h, WM_ACTIVATE, WA_ACTIVE, 0);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        Add(out, h, WM_ACTIVATEAPP, FALSE, 0);
                        Add(out, h, WM_ACTIVATE, WA_INACTIVE, 0);
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED: {
                        int w = 0, hh = 0;
                        SDL_GetWindowSize(WindowOf(h), &w, &hh);
                        if (SIZE logical; Logical(h, WindowOf(h), &logical)) {
                            w = logical.cx;
                            hh = logical.cy;
                        }
                        Add(out, h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(w), WORD(hh)));
                        break;
                    }
                    case SDL_WINDOWEVENT_MAXIMIZED: {
                        int w = 0, hh = 0;
                        SDL_GetWindowSize(WindowOf(h), &w, &hh);
                        Add(out, h, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(WORD(w), WORD(hh)));
                        break;
                    }
                    case SDL_WINDOWEVENT_MINIMIZED: Add(out, h, WM_SIZE, SIZE_MINIMIZED, 0); break;
                    case SDL_WINDOWEVENT_MOVED:
                        Add(out, h, WM_MOVE, 0, MAKELPARAM(WORD(e.window.data1), WORD(e.window.data2)));
                        break;
                    case SDL_WINDOWEVENT_EXPOSED: Add(out, h, WM_PAINT, 0, 0); break;
                    default: break;
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                HWND h = HandleOf(e.key.windowID);
                KeyInfo k = KeyFor(e.key.keysym.scancode);
                if (!h || !k.vk) return;
                bool up = e.type == SDL_KEYUP;
                bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || k.vk == VK_MENU;
                bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
                bool sys = (alt && !ctrl) || k.vk == VK_F10;
                DWORD lp = 1u | (DWORD(k.scan) << 16) | (k.extended ? 1u << 24 : 0u) | (alt && !up ? 1u << 29 : 0u);
                if (up) lp |= (1u << 30) | (1u << 31) | (alt ? 1u << 29 : 0u);
                else if (e.key.repeat) lp |= 1u << 30;
                UINT msg = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
                Add(out, h, msg, k.vk, LPARAM(LONG(lp)));
                // SDL sends no text for these keys.
                if (!up && !alt && !ctrl &&
                    (k.vk == VK_BACK || k.vk == VK_TAB || k.vk == VK_RETURN || k.vk == VK_ESCAPE))
                    Add(out, h, WM_CHAR, k.vk, LPARAM(LONG(lp)));
                break;
            }
            case SDL_TEXTEDITING:
                composing_ = e.edit.text[0] != '\0';
                break;
            case SDL_TEXTINPUT: {
                composing_ = false;
                HWND h = HandleOf(e.text.windowID);
                if (!h) return;
                std::string bytes = text::Utf8ToCp932(e.text.text);
                for (unsigned char c : bytes) Add(out, h, WM_CHAR, c, 1);
                break;
            }
            case SDL_MOUSEMOTION: {
                HWND h = HandleOf(e.motion.windowID);
                if (!h) return;
                AddRawMouse(out, h, e);
                int x = e.motion.x, y = e.motion.y;
                ToLogical(h, &x, &y);
                Add(out, h, WM_MOUSEMOVE, MouseKeys(e.motion.state), MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(y))));
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                HWND h = HandleOf(e.button.windowID);
                if (!h) return;
                AddRawMouse(out, h, e);
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                bool dbl = down && e.button.clicks == 2;
                UINT msg = 0;
                WPARAM extra = 0;
                switch (e.button.button) {
                    case SDL_BUTTON_LEFT: msg = down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP; break;
                    case SDL_BUTTON_RIGHT: msg = down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP; break;
                    case SDL_BUTTON_MIDDLE: msg = down ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP; break;
                    case SDL_BUTTON_X1:
                    case SDL_BUTTON_X2:
                        msg = down ? (dbl ? WM_XBUTTONDBLCLK : WM_XBUTTONDOWN) : WM_XBUTTONUP;
                        extra = WPARAM(e.button.button == SDL_BUTTON_X1 ? 1 : 2) << 16;
                        break;
                    default: return;
                }
                int x = e.button.x, y = e.button.y;
                ToLogical(h, &x, &y);
                // The buttons held after this event, its own button included
                // on a press (an event put on the queue by FeedInput leaves
                // SDL's own button state as it was).
                Uint32 held = SDL_GetMouseState(nullptr, nullptr);
                const Uint32 own = SDL_BUTTON(e.button.button);
                held = down ? (held | own) : (held & ~own);
                Add(out, h, msg, MouseKeys(held) | extra, MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(y))));
                break;
            }
            case SDL_MOUSEWHEEL: {
                HWND h = HandleOf(e.wheel.windowID);
                if (!h || e.wheel.y == 0) return;
                AddRawMouse(out, h, e);
                int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                int x = 0, yy = 0;
                SDL_GetGlobalMouseState(&x, &yy);
                WPARAM wp = MAKEWPARAM(WORD(MouseKeys(SDL_GetMouseState(nullptr, nullptr))), WORD(SHORT(y * WHEEL_DELTA)));
                Add(out, h, WM_MOUSEWHEEL, wp, MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(yy))));
                break;
            }
            default: break;
        }
    }

    std::mutex init_lock_, map_lock_;
    std::atomic<bool> tried_{false}, ok_{false};
    Uint32 wake_event_ = 0;
    // A window covering the display in full-screen operation shows its
    // picture fitted in (as Present draws it); messages keep the size the
    // program gave the window, and mouse positions are mapped into it.
    bool Logical(HWND h, SDL_Window* w, SIZE* size) {
        if (!w || (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP) return false;
        std::lock_guard<std::mutex> g(map_lock_);
        auto it = logical_.find(h);
        if (it == logical_.end()) return false;
        *size = it->second;
        return true;
    }
    void ToLogical(HWND h, int* x, int* y) {
        SDL_Window* w = WindowOf(h);
        SIZE logical;
        if (!Logical(h, w, &logical)) return;
        int dw = 0, dh = 0;
        SDL_GetWindowSize(w, &dw, &dh);
        const double s = std::min(double(dw) / logical.cx, double(dh) / logical.cy);
        if (!(s > 0)) return;
        const double x0 = (dw - std::floor(logical.cx * s + 0.5)) / 2, y0 = (dh - std::floor(logical.cy * s + 0.5)) / 2;
        *x = int(std::floor((*x - x0) / s));
        *y = int(std::floor((*y - y0) / s));
    }

    std::map<HWND, SIZE> logical_;
    // Where windows not yet shown were asked to be (their inside's place).
    std::map<HWND, RECT> unplaced_;
    // Windows the window manager was seen to put a frame around.
    std::set<SDL_Window*> framed_;
    std::map<HWND, SDL_Window*> by_handle_;
    // The input method holds text being composed (main thread only).
    bool composing_ = false;
    std::map<Uint32, HWND> by_id_;
    std::vector<std::pair<int, std::function<void(const SDL_Event&)>>> listeners_;
    int next_listener_ = 0;
    int lock_fd_ = -1;
    bool lock_failed_ = false;
};

SdlWindows& Sdl() {
    static SdlWindows s;
    return s;
}

}  // namespace

WindowSystem& real_windows() { return Sdl(); }

namespace sdl {
SDL_Window* WindowOf(HWND hwnd) { return Sdl().WindowOf(hwnd); }
HWND HandleOf(Uint32 id) { return Sdl().HandleOf(id); }
HWND WindowWithKeys() {
    SDL_Window* focused = SDL_GetKeyboardFocus();
    return focused ? HandleOf(SDL_GetWindowID(focused)) : nullptr;
}
void GiveKeysBack(HWND hwnd) {
    SDL_Window* w = hwnd ? WindowOf(hwnd) : nullptr;
    if (!w || SDL_GetKeyboardFocus() == w || !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) return;
    SDL_RaiseWindow(w);
    SDL_SetWindowInputFocus(w);
}
bool EnsureVideo() { return Sdl().EnsureVideo(); }

namespace {
// The X library's handler of a lost connection (its Display* argument unused).
int DisplayConnectionLost(void*) {
    EndForLostDisplay("The connection to the display was lost (the window system ended); the program ends");
}
}  // namespace

void WatchDisplayConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    // SDL loaded the X library; it is looked up, not loaded again.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"))) set(&DisplayConnectionLost);
    dlclose(x11);
}
int AddEventListener(std::function<void(const SDL_Event&)> l) { return Sdl().AddListener(std::move(l)); }
void RemoveEventListener(int id) { Sdl().RemoveListener(id); }
}  // namespace sdl

}  // namespace win::backend
