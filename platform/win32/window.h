// Windows, the message queue, timers and accelerators with the Win32 shape
// (message boxes and termination signals have headers of their own). One queue for the process: the main thread reads it, any thread
// may post to it.
#pragma once
#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "platform/win32/message_box.h"
#include "platform/win32/termination.h"
#include "platform/win32/types.h"

namespace win {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Messages.
inline constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETFONT = 0x0030, WM_GETFONT = 0x0031;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C, WM_CANCELMODE = 0x001F, WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_NCDESTROY = 0x0082, WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1, WM_INPUT = 0x00FF;
inline constexpr UINT WM_KEYFIRST = 0x0100, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_KEYLAST = 0x0109;
inline constexpr UINT WM_IME_NOTIFY = 0x0282;
inline constexpr UINT WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MOUSEFIRST = 0x0200, WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A, WM_XBUTTONDOWN = 0x020B, WM_XBUTTONUP = 0x020C;
inline constexpr UINT WM_XBUTTONDBLCLK = 0x020D, WM_MOUSELAST = 0x020D;
inline constexpr UINT WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231, WM_EXITSIZEMOVE = 0x0232;
inline constexpr UINT WM_USER = 0x0400, WM_APP = 0x8000;
inline constexpr UINT MM_MCINOTIFY = 0x03B9;

// WM_SIZE, WM_ACTIVATE parameters.
inline constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
inline constexpr WORD WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
// WM_SYSCOMMAND codes.
inline constexpr WPARAM SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060, SC_KEYMENU = 0xF100, SC_RESTORE = 0xF120;
inline constexpr WPARAM SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170, SC_MOUSEMENU = 0xF090;
// Mouse key-state flags in wParam.
inline constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;
inline constexpr int WHEEL_DELTA = 120;

// PeekMessage flags.
inline constexpr UINT PM_NOREMOVE = 0, PM_REMOVE = 1, PM_NOYIELD = 2;

// Virtual keys.
inline constexpr UINT VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04;
inline constexpr UINT VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14;
inline constexpr UINT VK_KANA = 0x15, VK_KANJI = 0x19, VK_ESCAPE = 0x1B, VK_CONVERT = 0x1C, VK_NONCONVERT = 0x1D;
inline constexpr UINT VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;
inline constexpr UINT VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E;
inline constexpr UINT VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D;
inline constexpr UINT VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F;
inline constexpr UINT VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75;
inline constexpr UINT VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B;
inline constexpr UINT VK_NUMLOCK = 0x90, VK_SCROLL = 0x91;
inline constexpr UINT VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3;
inline constexpr UINT VK_LMENU = 0xA4, VK_RMENU = 0xA5;
inline constexpr UINT VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD;
inline constexpr UINT VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB;
inline constexpr UINT VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u, WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_MINIMIZE = 0x20000000u, WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u, WS_DLGFRAME = 0x00400000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u, WS_THICKFRAME = 0x00040000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u, WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u, WS_EX_APPWINDOW = 0x00040000u;
inline constexpr DWORD CS_DBLCLKS = 0x0008, CS_HREDRAW = 0x0002, CS_VREDRAW = 0x0001;
inline constexpr int CW_USEDEFAULT = int(0x80000000u);

// Window longs.
inline constexpr int GWLP_WNDPROC = -4, GWLP_HINSTANCE = -6, GWLP_ID = -12, GWL_STYLE = -16, GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWMAXIMIZED = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9, SW_SHOWDEFAULT = 10;

// SetWindowPos.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));
inline constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOACTIVATE = 0x10;
inline constexpr UINT SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80;

// System metrics.
inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYCAPTION = 4;
inline constexpr int SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CYMENU = 15;
inline constexpr int SM_CMONITORS = 80;

// Accelerators: virtual key with modifier flags.
inline constexpr BYTE FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

struct WNDCLASSEXA {
    UINT cbSize = sizeof(WNDCLASSEXA);
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0, cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    LPCSTR lpszMenuName = nullptr;
    LPCSTR lpszClassName = nullptr;
    HICON hIconSm = nullptr;
};

struct CREATESTRUCTA {
    LPVOID lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = nullptr;
    HWND hwndParent = nullptr;
    int cy = 0, cx = 0, y = 0, x = 0;
    LONG style = 0;
    LPCSTR lpszName = nullptr, lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

struct MINMAXINFO {
    POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

struct ACCEL {
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};

// A resource id in place of a name, as MAKEINTRESOURCE does.
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(uintptr_t(id)); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (uintptr_t(p) >> 16) == 0; }

// Classes and windows.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance);
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// A window of that class (and title, when given) exists, in this process or in
// another instance of the program.
HWND FindWindowA(LPCSTR class_name, LPCSTR title);

BOOL ShowWindow(HWND hwnd, int command);
// Regions: rectangles only. A region given to a window belongs to the window
// from then on (the window deletes it); one that was not given away is deleted
// with DeleteObject. Coordinates are relative to the window's top-left corner.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
// Null region: the whole window again. Non-zero on success.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// The window's region box and SIMPLEREGION (2); ERROR (0) when it has none.
int GetWindowRgnBox(HWND hwnd, RECT* rc);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL UpdateWindow(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// The client area leaves out the menu strip of a window with a menu bar.
BOOL GetClientRect(HWND hwnd, RECT* rc);
BOOL GetWindowRect(HWND hwnd, RECT* rc);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Frames take no room here; a menu bar adds its strip above the client area.
BOOL AdjustWindowRectEx(RECT* rc, DWORD style, BOOL menu, DWORD ex_style);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);

BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);

// AnimateWindow flags. No animation is played: the window is shown (or
// hidden with AW_HIDE) at once, activated with AW_ACTIVATE.
inline constexpr DWORD AW_HOR_POSITIVE = 0x1, AW_HOR_NEGATIVE = 0x2, AW_VER_POSITIVE = 0x4, AW_VER_NEGATIVE = 0x8;
inline constexpr DWORD AW_CENTER = 0x10, AW_HIDE = 0x10000, AW_ACTIVATE = 0x20000, AW_SLIDE = 0x40000;
inline constexpr DWORD AW_BLEND = 0x80000;
BOOL AnimateWindow(HWND hwnd, DWORD time_ms, DWORD flags);

// A disabled window takes no keyboard or mouse input from the person (its
// owner's modal dialogs disable it meanwhile). Returns whether it was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Icons: the program's icon resources (1 the program's own, 237 and 243),
// null for any other name. The icon of a window's class is read and replaced
// through the class long GCLP_HICON (the previous icon is returned).
inline constexpr int GCLP_HICON = -14, GCLP_HICONSM = -34;
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// The resource id of an icon from LoadIconA; 0 for none.
int IconResourceId(HICON icon);
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);

HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetFocus();
HWND SetFocus(HWND hwnd);

int GetSystemMetrics(int index);

// Monitors: the displays' rectangles in screen coordinates, the first primary.
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1, MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;
struct MONITORINFO {
    DWORD cbSize = sizeof(MONITORINFO);
    RECT rcMonitor, rcWork;
    DWORD dwFlags = 0;
};
HMONITOR MonitorFromRect(const RECT* rc, DWORD flags);
// rcWork is the display's work area: less its panels and the frame a window
// manager puts round a window, so a window's client area and menu strip
// (AdjustWindowRectEx) that fit inside it show whole.
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
// SPI_GETWORKAREA: the primary display's work area (as rcWork) into the RECT
// at `param`.
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
BOOL SystemParametersInfoA(UINT action, UINT ui_param, void* param, UINT win_ini);

// The queue.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove);
// > 0 a message, 0 WM_QUIT, -1 error (null msg).
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT min, UINT max);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);  // any thread
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void PostQuitMessage(int exit_code);
DWORD GetMessageTime();
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);

// The mouse cursor. The position is in screen coordinates: the last one the
// native mouse events reported, or the last SetCursorPos (moving the native
// pointer is best effort, so callers read back what they set).
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCEA(32512);
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
// Mouse capture: the window that keeps getting the mouse while a button is
// held, even with the pointer outside it. SetCapture returns the previous
// holder; a destroyed window loses the capture.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// The system cursors: only the arrow exists; any other name gives null.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Null hides the system cursor. Returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Timers: WM_TIMER only when nothing else waits, at most one pending per timer.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// The input method of a window: its status is open while the native text
// input composes text (not yet committed); setting it closed drops that
// composition. Text input itself stays on.
struct HIMC__;
using HIMC = HIMC__*;
inline constexpr WPARAM IMN_SETOPENSTATUS = 0x0008, IMN_OPENSTATUSWINDOW = 0x0002;
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC imc);
BOOL ImmGetOpenStatus(HIMC imc);
BOOL ImmSetOpenStatus(HIMC imc, BOOL open);

// Accelerator tables 104 (the main window's) and 257 (the disguise window's).
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
int TranslateAcceleratorA(HWND hwnd, HACCEL table, const MSG* msg);
std::vector<ACCEL> AcceleratorEntries(HACCEL table);

// Input scripted by a test run of the program (ORVEN4_INPUT): one event of
// the person's keyboard or mouse, fed to the native side so that it takes the
// same road as theirs (translation into window messages, the input devices).
struct TestInputEvent {
    // close: the window system's request to close the window (its close box,
    // or a window manager's Alt+F4); window_move: the window system moves the
    // window to (x, y) of the screen (a window manager, the player dragging it).
    enum class Kind { key_down, key_up, mouse_move, button_down, button_up, wheel, close, window_move };
    Kind kind = Kind::key_down;
    std::string key;   // key kinds: the key's name ("Return", "Down", "Escape", "A", "F6")
    int button = 1;    // button kinds: 1 left, 2 middle, 3 right
    int x = 0, y = 0;  // mouse kinds: the position in the window's client area
    int steps = 0;     // wheel: steps, positive away from the person
};
// False when the backend cannot feed input, the window has no native side or
// the key name is unknown.
bool FeedTestInput(HWND hwnd, const TestInputEvent& event);

namespace backend {

// The native side of windows and input events.
struct WindowSystem {
    virtual ~WindowSystem() = default;
    // Creates the native window for `hwnd`; title in CP932.
    virtual bool CreateNativeWindow(HWND hwnd, const std::string& title, const RECT& rc, DWORD style,
                                    DWORD ex_style) = 0;
    virtual void DestroyNativeWindow(HWND hwnd) = 0;
    virtual void ShowNativeWindow(HWND hwnd, int command) = 0;
    virtual void SetNativeTitle(HWND hwnd, const std::string& title) = 0;
    virtual void SetNativeRect(HWND hwnd, const RECT& rc) = 0;
    // Appends the messages translated from the native events that arrived.
    virtual void Pump(std::vector<MSG>& out) = 0;
    // Waits up to ms for a native event or a Wake (0: no wait).
    virtual void Wait(DWORD ms) = 0;
    // Any thread: ends a Wait early.
    virtual void Wake() = 0;
    virtual SIZE ScreenSize() = 0;
    // The displays' rectangles, primary first; by default the screen alone.
    virtual std::vector<RECT> Monitors() { return {RECT{0, 0, ScreenSize().cx, ScreenSize().cy}}; }
    // The part of each display (as Monitors) that a window's inside and the
    // program's menu strip may take: the display less its panels and less
    // the frame the window manager puts round a window; by default the
    // whole display.
    virtual std::vector<RECT> WorkAreas() { return Monitors(); }
    // Returns the pressed button. by_person tells whether a person pressed it
    // (false: nobody could answer and the default button stands).
    virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type,
                           bool& by_person) = 0;
    // True when another instance of the program holds its window.
    virtual bool OtherInstanceRunning(const std::string& class_name) = 0;
    // Every PostMessageA, for the record (fakes).
    virtual void NotePosted(const MSG& msg) {}
    // Window calls, for the record (fakes).
    virtual void NoteCall(const std::string& call) {}
    // Moves the native pointer to a client position of the window (best effort).
    virtual void WarpCursor(HWND hwnd, POINT client) {}
    // Shows the system arrow or hides the system cursor.
    virtual void SetSystemCursor(bool arrow) {}
    // Keeps the native mouse reported to the program outside its window (on)
    // or lets it go (off).
    virtual void CaptureMouse(bool on) {}
    // The part of the window that shows, relative to its top-left corner;
    // null: the whole window.
    virtual void SetNativeRegion(HWND hwnd, const RECT* region) {}
    // The smallest and largest outer size the person may give the window
    // (the window procedure's WM_GETMINMAXINFO answer).
    virtual void SetNativeSizeLimits(HWND hwnd, SIZE min, SIZE max) {}
    // A scripted event of the person's keyboard or mouse (FeedTestInput); false
    // when the backend has no native input.
    virtual bool FeedInput(HWND hwnd, const TestInputEvent& event) { return false; }
    // The notification area (Shell_NotifyIconA): adds, changes or removes the
    // window's icon; false when there is no notification area (the default).
    virtual bool TrayIcon(DWORD message, HWND hwnd, UINT id, int icon_resource, const std::string& tip) {
        return false;
    }
    // The class icon of the window changed to the icon resource (0: none).
    virtual void SetNativeIcon(HWND hwnd, int icon_resource) {}
    // The input method: true while text typed into the window is being
    // composed (not yet committed); closing drops the composition and its
    // candidate window, while text input itself stays on.
    virtual bool TextCompositionOpen(HWND hwnd) { return false; }
    virtual void CloseTextComposition(HWND hwnd) {}
};

WindowSystem& windows();
void set_windows(WindowSystem* ws);  // nullptr restores the real backend
WindowSystem& real_windows();

}  // namespace backend

namespace window_detail {
// Windows kept elsewhere (the controls of dialogs, which have no window of
// their own here): IsWindow and SendMessageA ask them about a handle that is
// no window of this module. `send` is true when it took the message.
struct ForeignWindows {
    bool (*exists)(HWND) = nullptr;
    bool (*send)(HWND, UINT, WPARAM, LPARAM, LRESULT*) = nullptr;
};
void set_foreign_windows(const ForeignWindows& foreign);
// Tests: forget every window, class, timer, posted message and quit request.
void ResetForTests();
// DeleteObject of a region that was not given to a window; false for any other handle.
bool DeleteRegion(void* object);
// Tests: forget the enabled states and class icons.
void ResetShellWindowsForTests();
}

}  // namespace win
