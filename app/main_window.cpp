#include "app/main_window.h"

#include <cstring>
#include <string>

#include "app/frame_step.h"
#include "app/pending_services.h"
#include "app/screenshot.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/version.h"
#include "media/input/di_application.h"
#include "media/sound/direct_sound.h"
#include "media/sound/music.h"
#include "media/sound/sound_names.h"
#include "menus/menu_services.h"
#include "platform/win32/windows.h"
#include "scenario/scenario_services.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/process.h"
#include "shell/shell_state.h"
#include "shell/small_services.h"
#include "shell/window_mode.h"
#include "ui/popup_hook.h"

namespace app {

using namespace shell;
using foundation::seam_called;
using foundation::seam_log_start;
using foundation::trace_step;

namespace {

inline constexpr DWORD kWindowedStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x00CA0000
inline constexpr WORD kCmdExit = 41003;
inline constexpr WORD kCmdWindowMode = 41004;
inline constexpr WORD kCmdFrameRateOverlay = 41016;
inline constexpr WORD kCmdSystemMenu = 41024;

int g_click_activation = 0;
std::string g_typed;  // at most 79 characters
bool g_pointer_seen = false;
int g_pointer_x = 0, g_pointer_y = 0;

// The 10 ms timer of message 1044: once the application is active again, all
// input devices are acquired and refreshed and the timer stops.
void ReacquireInputTimer(HWND, UINT, UINT_PTR id, DWORD) {
    if (!g_DIApplication) {
        KillTimer(nullptr, id);
        return;
    }
    if (!shell_state().active) return;
    DIApplication::SetAcquire(kInputAll, true);
    g_DIApplication->Refresh();
    KillTimer(nullptr, id);
}

void RefreshInput() {
    if (g_DIApplication) g_DIApplication->Refresh();
}

void RunPaintFrame() {
    frame_step(0);
    if (shell_state().repeat_step) {
        shell_state().repeat_step = 0;
        frame_step(0);
    }
}

LRESULT QuitNow(HWND hwnd) {
    ShellState& s = shell_state();
    s.quitting = 1;
    if (s.devices_ready && s.windowed) {
        if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
        if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOWNA);
    }
    save_window_rect();
    ShowWindow(hwnd, SW_HIDE);
    DestroyWindow(hwnd);
    return 0;
}

void Activation(HWND hwnd, bool active) {
    ShellState& s = shell_state();
    if (!pending::pending_state().d3d_application) return;
    bool counted;
    if (s.windowed) {
        counted = !(!active && (game_settings().PauseInactive || IsIconic(hwnd)));
    } else if (active) {
        if (IsIconic(hwnd)) ShowWindow(hwnd, SW_SHOW);
        counted = true;
    } else {
        ShowWindow(hwnd, DisguiseShowCommand(SW_SHOWMINIMIZED));
        counted = false;
    }
    store_safety_pause(counted && !active ? 1 : 0);
    s.active = counted ? 1 : 0;
    if (!counted) s.paused = 1;
    else if (!IsDisguiseActive()) s.paused = 0;
    Music_Pause(s.paused != 0);
    if (g_DIApplication) {
        DIApplication::SetAcquire(kInputAll, active);
        if (active) g_DIApplication->Refresh();
    }
}

bool TypedMatch(const char* word, bool clear) {
    if (!word) {
        g_typed.clear();
        return false;
    }
    size_t n = std::strlen(word);
    if (n > g_typed.size()) return false;
    const char* tail = g_typed.c_str() + (g_typed.size() - n);
    for (size_t i = 0; i < n; ++i) {
        char a = tail[i], b = word[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    if (clear) g_typed.clear();
    return true;
}

}  // namespace

bool typed_word_entered(const char* word) { return TypedMatch(word, true); }
bool typed_word_matches(const char* word, int clear) { return TypedMatch(word, clear != 0); }

bool main_window_pointer(int* x, int* y) {
    if (!g_pointer_seen) return false;
    *x = g_pointer_x;
    *y = g_pointer_y;
    return true;
}

bool other_instance_running() {
    return FindWindowA(kMainWindowClass, get_product_description().c_str()) != nullptr;
}

HWND create_main_window() {
    const std::string& title = get_product_description();
    if (other_instance_running()) return nullptr;
    WNDCLASSEXA wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = shell_state().instance;
    wc.lpszClassName = kMainWindowClass;
    if (!RegisterClassExA(&wc)) {
        log_printf("RegisterClassEx: %s", ErrorName(GetLastError()).c_str());
        return nullptr;
    }
    // Stored values can be anything: the arithmetic is 64-bit and the results
    // are held to what a window can have.
    int32_t size_w = game_settings().ScreenWidth, size_h = game_settings().ScreenHeight;
    clamp_screen_size(&size_w, &size_h, kMaxWindowSide, kMaxWindowSide);
    RECT rc{0, 0, size_w, size_h};
    AdjustWindowRectEx(&rc, kWindowedStyle, FALSE, WS_EX_APPWINDOW);
    const int64_t width = int64_t(rc.right) - rc.left, height = int64_t(rc.bottom) - rc.top;
    const int64_t monitor_w = GetSystemMetrics(SM_CXSCREEN), monitor_h = GetSystemMetrics(SM_CYSCREEN);
    int64_t left = (monitor_w - width) / 2, top = (monitor_h - height) / 2;
    if (read_window_rect_setting()) {
        left = game_settings().WindowRect.left;
        top = game_settings().WindowRect.top;
    }
    left = std::min<int64_t>(std::max<int64_t>(left, 0), monitor_w - width);
    top = std::min<int64_t>(std::max<int64_t>(top, 0), monitor_h - height);
    HWND hwnd = CreateWindowExA(WS_EX_APPWINDOW, kMainWindowClass, title.c_str(), kWindowedStyle, int(left),
                                int(top), int(width), int(height), nullptr, nullptr, shell_state().instance, nullptr);
    if (!hwnd) {
        log_printf("CreateWindowEx: %s", ErrorName(GetLastError()).c_str());
        UnregisterClassA(kMainWindowClass, shell_state().instance);
        return nullptr;
    }
    ShowWindow(hwnd, SW_SHOW);
    SetCursor(nullptr);
    return hwnd;
}

LRESULT main_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ShellState& s = shell_state();

    // The window disguise first.
    if (!DisguiseWndProc(hwnd, msg, wp, lp)) return 0;

    // Early handling.
    switch (msg) {
        case WM_SIZE:
            if (wp == SIZE_MINIMIZED) {
                SendMessageA(hwnd, kMsgActivation, 0, 0);
            } else if (wp == SIZE_RESTORED) {
                SendMessageA(hwnd, kMsgActivation, 1, 0);
                PostMessageA(hwnd, kMsgRestoreSize, 0, 0);
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_CLICKACTIVE) g_click_activation = 1;
            break;
        case WM_ACTIVATEAPP:
            SendMessageA(hwnd, kMsgActivation, wp ? 1 : 0, 0);
            break;
        case WM_GETMINMAXINFO:
            if (auto* mm = reinterpret_cast<MINMAXINFO*>(lp)) {
                mm->ptMaxSize = POINT{0x7FFFFFFF, 0x7FFFFFFF};
                mm->ptMaxTrackSize = POINT{0x7FFFFFFF, 0x7FFFFFFF};
            }
            return 0;
        case WM_NCMOUSEMOVE:
            shell::cursor_over_frame();
            return 0;
        case WM_INPUT:
            if (g_DIApplication)
                if (LRESULT r = g_DIApplication->OnRawInput(reinterpret_cast<HRAWINPUT>(lp))) return r;
            break;
        case WM_SYSCOMMAND: {
            WPARAM cmd = wp & 0xFFF0;
            if (cmd == SC_SCREENSAVE || cmd == SC_MONITORPOWER) return 0;
            if (!s.windowed && IsWindowVisible(hwnd) && !IsIconic(hwnd) && cmd != SC_CLOSE && cmd != SC_MOUSEMENU)
                return 0;
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (g_click_activation) {
                g_click_activation = 0;
                RefreshInput();
                return 0;
            }
            break;
        case WM_ENTERSIZEMOVE:
            s.paused = 1;
            break;
        case WM_EXITSIZEMOVE:
            if (!IsDisguiseActive()) s.paused = 0;
            break;
        case kMsgActivation:
            Activation(hwnd, wp != 0);
            break;
        case kMsgRestoreSize:
            if (s.windowed) {
                int32_t w = game_settings().ScreenWidth, h = game_settings().ScreenHeight;
                clamp_screen_size(&w, &h, kMaxWindowSide, kMaxWindowSide);
                RECT want{0, 0, w, h};
                AdjustWindowRectEx(&want, kWindowedStyle, TRUE, WS_EX_APPWINDOW);
                RECT now;
                GetWindowRect(hwnd, &now);
                if (now.right - now.left != want.right - want.left || now.bottom - now.top != want.bottom - want.top)
                    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, want.right - want.left, want.bottom - want.top,
                                 SWP_NOMOVE | SWP_FRAMECHANGED);
            }
            break;
        case kMsgReacquireInput:
            if (g_DIApplication) SetTimer(nullptr, 0, 10, ReacquireInputTimer);
            return 0;
        case kMsgCloseIme:
            return 1;
        default:
            break;
    }

    // The pop-up windows, then the top process.
    popup_message_hook(hwnd, msg, wp, lp);
    if (CProcess* top = top_process())
        if (!top->WndProc(hwnd, msg, wp, lp)) return 0;

    // Late handling.
    switch (msg) {
        case WM_DESTROY:
            s.quitting = 1;
            PostQuitMessage(0);
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            if (s.main_loop_running) {
                if (pending::is_movie_playing()) seam_called("RepaintMovie");
                else RunPaintFrame();
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_CLOSE: {
            int answer = DisguiseAskQuit();
            if (answer == 1) return 0;
            if (answer == 2) {
                if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
                if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOWNA);
                OpenQuitConfirmation(hwnd);
                return 0;
            }
            return QuitNow(hwnd);
        }
        case kMsgQuitNow:
            return QuitNow(hwnd);
        case WM_KEYDOWN:
            if (wp == VK_PAUSE) {
                if (!IsDisguiseActive()) {
                    frame_clock().single_step = 0;
                    s.paused = s.paused ? 0 : 1;
                }
                return 0;
            }
            if (wp == VK_SPACE) {
                if (s.paused && !IsDisguiseActive()) {
                    frame_clock().single_step = 1;
                    s.paused = 0;
                }
                return 0;
            }
            break;
        case WM_KEYUP:
            if (wp == VK_SNAPSHOT) {
                if (GetKeyState(VK_SHIFT) < 0) {
                    DumpStateToLog();
                    return 0;
                }
                PostMessageA(hwnd, WM_COMMAND, GetKeyState(VK_CONTROL) < 0 ? kCmdSaveAndPostScreenshot : kCmdSaveScreenshot,
                             0);
            }
            break;
        case WM_MOUSEMOVE:
            shell::cursor_mouse_moved();
            g_pointer_seen = true;
            g_pointer_x = GET_X_LPARAM(lp);
            g_pointer_y = GET_Y_LPARAM(lp);
            break;
        case WM_CHAR:
            if (g_typed.size() >= 79) g_typed.erase(0, 1);
            g_typed.push_back(char(wp & 0xFF));
            return 0;
        case WM_COMMAND:
            if (LOWORD(wp) == kCmdExit) {
                SendMessageA(hwnd, WM_CLOSE, 0, 0);
                return 0;
            }
            if (LOWORD(wp) == kCmdSystemMenu) {
                if (IsDisguiseActive()) break;  // refused under the disguise
                bool opened = ToggleSystemMenu();
                std::string sound = make_path(ronsel::sound::kSoundPathKey, opened ? "se001" : "se003");
                DS_PlaySound(resource_path_t::program_built(sound), ronsel::sound::effective_sound_volume() - 10000, nullptr,
                             DSBCAPS_CTRLVOLUME, 1.0f);
                return 0;
            }
            if (LOWORD(wp) == kCmdSaveScreenshot || LOWORD(wp) == kCmdSaveAndPostScreenshot) {
                take_screenshot(LOWORD(wp) == kCmdSaveAndPostScreenshot);
                return 0;
            }
            if (LOWORD(wp) == kCmdCaptureJpeg || LOWORD(wp) == kCmdCapturePng) {
                select_capture_format(LOWORD(wp) == kCmdCapturePng ? 3 : 1);
                return 0;
            }
            if (LOWORD(wp) == kCmdWindowMode || LOWORD(wp) == kCmdFrameRateOverlay) {
                if (IsDisguiseActive()) break;  // refused under the disguise
                if (LOWORD(wp) == kCmdFrameRateOverlay) {
                    fps_overlay_switch() = fps_overlay_switch() ? 0 : 1;
                } else {
                    save_window_rect();
                    toggle_window_mode();
                }
                break;
            }
            seam_called("window menu commands");
            break;
        case kMsgWait: {
            DWORD ms = DWORD(wp);
            if (lp == 1) {
                for (DWORD done = 0; done < ms; done += 80) {
                    Sleep(80);
                    if (GetForegroundWindow() != hwnd) break;
                }
            } else {
                Sleep(ms);
            }
            return 0;
        }
        case WM_ENTERMENULOOP:
            s.paused = 1;
            DIApplication::SetAcquire(kInputAll, false);
            seam_called("redraw menu bar and frame");
            return 0;
        case WM_EXITMENULOOP:
            if (!IsDisguiseActive()) s.paused = 0;
            RefreshInput();
            return 0;
        case kMsgModeSwitchFailed:
            seam_called("mode-switch failure dialog (dialog 256)");
            return 0;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

namespace detail {
void ResetMainWindow() {
    g_click_activation = 0;
    g_typed.clear();
    g_pointer_seen = false;
}
}  // namespace detail

}  // namespace app
