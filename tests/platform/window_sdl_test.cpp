// The SDL2 backend of the window layer, run on the offscreen video driver:
// the mapping of SDL events to window messages.
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/win32/rawinput.h"
#include "platform/win32/real/sdl_window.h"
#include "platform/win32/windows.h"

namespace {

using namespace win;

// Feeds hand-made SDL events through the window layer and checks which window messages come out. A
// test pushes events carrying the SDL id of its window, then calls Drain: peeking pulls them in as
// messages, and dispatching hands these to Proc, which appends them to g_msgs. Only then picks out
// the range of messages under test. Real events of the window land in the same list, so it is
// cleared after creation and again before any later step that counts messages.
std::vector<MSG> g_msgs;
// Recording in the procedure catches messages sent straight to the window as well as those
// dispatched from the queue.
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    MSG msg;
    msg.hwnd = h;
    msg.message = m;
    msg.wParam = w;
    msg.lParam = l;
    g_msgs.push_back(msg);
    return DefWindowProcA(h, m, w, l);
}

class WindowSdlTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_detail::ResetForTests();
        // With no backend set the layer uses its SDL one, which the tests need in order to reach
        // the native window through WindowOf.
        backend::set_windows(nullptr);
        if (!backend::sdl::EnsureVideo()) GTEST_SKIP() << "no SDL video";
        WNDCLASSEXA wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "sdltest";
        RegisterClassExA(&wc);
        hwnd_ = CreateWindowExA(0, "sdltest", "sdl", WS_VISIBLE, 0, 0, 1024, 576, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        Drain();
        g_msgs.clear();
    }
    void TearDown() override {
        // A test that stops early can leave its raw input registration behind, with this window as
        // target, so it is dropped before the window goes.
        backend::ResetRawInput();
        // The handle is null when SetUp skipped for lack of video, since TearDown still runs then,
        // and after the close test.
        if (hwnd_) DestroyWindow(hwnd_);
        window_detail::ResetForTests();
    }
    // Unlike a bare peek loop this dispatches, without which queued messages would not reach Proc.
    // It returns as soon as the queue is empty.
    void Drain() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    Uint32 Id() { return SDL_GetWindowID(backend::sdl::WindowOf(hwnd_)); }
    // Both ends are included and the order of arrival is kept; equal ends pick a single message.
    std::vector<MSG> Only(UINT lo, UINT hi) {
        std::vector<MSG> out;
        for (auto& m : g_msgs)
            if (m.message >= lo && m.message <= hi) out.push_back(m);
        return out;
    }
    HWND hwnd_ = nullptr;
};

TEST_F(WindowSdlTest, WindowHasTheClientSizeAsked) {
    int w = 0, h = 0;
    SDL_GetWindowSize(backend::sdl::WindowOf(hwnd_), &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 576);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
}

LRESULT SdlLimitsProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<MINMAXINFO*>(l);
        info->ptMinTrackSize = POINT{320, 200};
        info->ptMaxTrackSize = POINT{0x7FFFFFFF, 0x7FFFFFFF};
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

TEST_F(WindowSdlTest, TheMinMaxAnswerBoundsTheNativeWindow) {
    WNDCLASSEXA wc;
    wc.lpfnWndProc = SdlLimitsProc;
    wc.lpszClassName = "sdllimits";
    RegisterClassExA(&wc);
    HWND h = CreateWindowExA(0, "sdllimits", "limits", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    SDL_Window* w = backend::sdl::WindowOf(h);
    ASSERT_NE(w, nullptr);
    int x = 0, y = 0;
    // Asks SDL itself, so this shows that the procedure's answer reached the native window during
    // creation.
    SDL_GetWindowMinimumSize(w, &x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 200);
    // "No limit" is as large as a window system takes.
    SDL_GetWindowMaximumSize(w, &x, &y);
    EXPECT_EQ(x, 32767);
    EXPECT_EQ(y, 32767);
    DestroyWindow(h);
}

TEST_F(WindowSdlTest, KeysCarryVirtualKeyAndScanCodeBits) {
    // The lParam holds a repeat count of 1 in its low word, the scan code from bit 16, the
    // extended-key flag in bit 24, Alt in bit 29, "was already down" in bit 30 and release in bit
    // 31. So A, scan code 0x1E, gives 0x001E0001, its repeat adds 0x40000000 and its release
    // 0xC0000000. F10 is a system key even without Alt, so its bit 29 stays clear.
    struct { SDL_Scancode sc; Uint16 mod; bool up; bool repeat; UINT msg; WPARAM vk; DWORD lp; } cases[] = {
        {SDL_SCANCODE_A, 0, false, false, WM_KEYDOWN, 'A', 0x001E0001u},
        {SDL_SCANCODE_A, 0, false, true, WM_KEYDOWN, 'A', 0x401E0001u},
        {SDL_SCANCODE_A, 0, true, false, WM_KEYUP, 'A', 0xC01E0001u},
        {SDL_SCANCODE_LEFT, 0, false, false, WM_KEYDOWN, VK_LEFT, 0x014B0001u},
        {SDL_SCANCODE_F4, KMOD_LALT, false, false, WM_SYSKEYDOWN, VK_F4, 0x203E0001u},
        {SDL_SCANCODE_F10, 0, false, false, WM_SYSKEYDOWN, VK_F10, 0x00440001u},
        {SDL_SCANCODE_PAUSE, 0, false, false, WM_KEYDOWN, VK_PAUSE, 0x00450001u},
    };
    for (auto& c : cases) {
        g_msgs.clear();
        SDL_Event e{};
        e.type = c.up ? SDL_KEYUP : SDL_KEYDOWN;
        e.key.windowID = Id();
        e.key.repeat = c.repeat;
        e.key.keysym.scancode = c.sc;
        e.key.keysym.mod = c.mod;
        SDL_PushEvent(&e);
        Drain();
        // WM_CHAR lies inside this range, so a count of one also shows that a key press such as A
        // makes no character by itself.
        auto keys = Only(WM_KEYDOWN, WM_SYSKEYUP);
        ASSERT_EQ(keys.size(), 1u) << c.sc;
        EXPECT_EQ(keys[0].message, c.msg) << c.sc;
        EXPECT_EQ(keys[0].wParam, c.vk) << c.sc;
        // Compared as 32 bits, so that the set top bit of a release cannot differ by sign
        // extension in a wider LPARAM.
        EXPECT_EQ(DWORD(keys[0].lParam), c.lp) << std::hex << c.sc;
    }
}

TEST_F(WindowSdlTest, ReturnAlsoGivesACharAndTextGivesCp932Bytes) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = Id();
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    SDL_PushEvent(&e);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = Id();
    std::strcpy(t.text.text, "aあ");
    SDL_PushEvent(&t);
    Drain();
    auto chars = Only(WM_CHAR, WM_CHAR);
    // Return gets its character from the key event, as no text event is pushed for it. SDL's text
    // is UTF-8, where the kana takes three bytes; in code page 932 it takes two, each sent as its
    // own WM_CHAR, which makes 1 + 1 + 2.
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[0].wParam, 13u);
    EXPECT_EQ(chars[1].wParam, WPARAM('a'));
    EXPECT_EQ(chars[2].wParam, 0x82u);  // lead byte first
    EXPECT_EQ(chars[3].wParam, 0xA0u);
}

TEST_F(WindowSdlTest, MouseButtonsDoubleClicksAndWheel) {
    auto button = [&](Uint8 b, bool down, Uint8 clicks) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = Id();
        e.button.button = b;
        e.button.clicks = clicks;
        e.button.x = 30;
        e.button.y = 40;
        SDL_PushEvent(&e);
    };
    button(SDL_BUTTON_LEFT, true, 1);
    button(SDL_BUTTON_LEFT, false, 1);
    // A click count of 2 turns the press into WM_LBUTTONDBLCLK, which replaces the second
    // WM_LBUTTONDOWN and does not follow it.
    button(SDL_BUTTON_LEFT, true, 2);
    button(SDL_BUTTON_RIGHT, true, 1);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.windowID = Id();
    w.wheel.y = -1;
    w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&w);
    Drain();
    auto mouse = Only(WM_LBUTTONDOWN, WM_MOUSEWHEEL);
    ASSERT_EQ(mouse.size(), 5u);
    EXPECT_EQ(mouse[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(mouse[0].lParam, MAKELPARAM(30, 40));
    EXPECT_EQ(mouse[1].message, WM_LBUTTONUP);
    EXPECT_EQ(mouse[2].message, WM_LBUTTONDBLCLK);
    EXPECT_EQ(mouse[3].message, WM_RBUTTONDOWN);
    EXPECT_EQ(mouse[4].message, WM_MOUSEWHEEL);
    // One notch is 120, and turning towards the user is negative. Without the cast to SHORT the
    // high word would read 65416.
    EXPECT_EQ(SHORT(HIWORD(mouse[4].wParam)), -120);
}

TEST_F(WindowSdlTest, RegisteredRawMouseAlsoGivesWmInputRecords) {
    RAWINPUTDEVICE mouse;
    mouse.usUsagePage = 1;
    mouse.usUsage = 2;
    mouse.hwndTarget = hwnd_;
    ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof mouse));
    // One round of motion, right press, wheel and touch motion, kept as a lambda so the same input
    // can be replayed once the registration is gone.
    auto push = [&] {
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.windowID = Id();
        m.motion.x = 10;
        m.motion.y = 20;
        m.motion.xrel = 5;
        m.motion.yrel = -3;
        SDL_PushEvent(&m);
        SDL_Event b{};
        b.type = SDL_MOUSEBUTTONDOWN;
        b.button.windowID = Id();
        b.button.button = SDL_BUTTON_RIGHT;
        b.button.clicks = 1;
        SDL_PushEvent(&b);
        SDL_Event w{};
        w.type = SDL_MOUSEWHEEL;
        w.wheel.windowID = Id();
        w.wheel.y = 2;
        // Flipped means that SDL gives the wheel with its sign reversed, so 2 here stands for -2
        // notches and becomes -240 in the raw record.
        w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
        SDL_PushEvent(&w);
        SDL_Event t = m;  // a touch seen as a mouse: no raw record
        t.motion.which = SDL_TOUCH_MOUSEID;
        SDL_PushEvent(&t);
    };
    push();
    Drain();
    std::vector<MSG> seen;
    for (auto& m : g_msgs)
        if (m.message == WM_INPUT || (m.message >= WM_MOUSEMOVE && m.message <= WM_MOUSEWHEEL)) seen.push_back(m);
    std::vector<UINT> order;
    for (auto& m : seen) order.push_back(m.message);
    // Each raw record comes just before its ordinary message. The last move is the touch, which
    // has no record in front of it.
    EXPECT_EQ(order, (std::vector<UINT>{WM_INPUT, WM_MOUSEMOVE, WM_INPUT, WM_RBUTTONDOWN, WM_INPUT, WM_MOUSEWHEEL,
                                        WM_MOUSEMOVE}));
    // Raw motion is the relative step (5, -3), not the position (10, 20).
    struct { LONG x, y; USHORT flags; SHORT data; } want[] = {
        {5, -3, 0, 0}, {0, 0, RI_MOUSE_RIGHT_BUTTON_DOWN, 0}, {0, 0, RI_MOUSE_WHEEL, -240}};
    int n = 0;
    for (auto& m : seen) {
        // The bound keeps want[n] inside its three rows should more records arrive; the count
        // after the loop catches too few.
        if (m.message != WM_INPUT || n >= 3) continue;
        EXPECT_EQ(m.hwnd, hwnd_);
        EXPECT_EQ(m.wParam, RIM_INPUT);
        RAWINPUT r;
        UINT size = sizeof r;
        // The records are fetched after the whole queue has been dispatched, so the layer must
        // keep them readable that long. The size goes in as the buffer's capacity, and the return
        // value is the number of bytes copied.
        ASSERT_EQ(GetRawInputData(reinterpret_cast<HRAWINPUT>(m.lParam), RID_INPUT, &r, &size,
                                  sizeof(RAWINPUTHEADER)),
                  UINT(sizeof r));
        EXPECT_EQ(r.header.dwType, RIM_TYPEMOUSE);
        EXPECT_EQ(r.data.mouse.lLastX, want[n].x) << n;
        EXPECT_EQ(r.data.mouse.lLastY, want[n].y) << n;
        EXPECT_EQ(r.data.mouse.usButtonFlags, want[n].flags) << n;
        EXPECT_EQ(SHORT(r.data.mouse.usButtonData), want[n].data) << n;
        ++n;
    }
    EXPECT_EQ(n, 3);

    // Unregistered: the ordinary mouse messages alone.
    mouse.dwFlags = RIDEV_REMOVE;
    ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof mouse));
    g_msgs.clear();
    push();
    Drain();
    EXPECT_TRUE(Only(WM_INPUT, WM_INPUT).empty());
    // The motion, the press, the wheel and the touch motion, as in the first round but without
    // records.
    EXPECT_EQ(Only(WM_MOUSEMOVE, WM_MOUSEWHEEL).size(), 4u);
}

TEST_F(WindowSdlTest, FullScreenMouseIsMappedIntoTheProgramsSizeOfTheWindow) {
    SDL_Window* w = backend::sdl::WindowOf(hwnd_);
    SetWindowPos(hwnd_, nullptr, 0, 0, 512, 288, SWP_NOZORDER);
    ASSERT_EQ(SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP), 0) << SDL_GetError();
    int dw = 0, dh = 0;
    SDL_GetWindowSize(w, &dw, &dh);
    // At equal sizes the scale would be 1 with no margins, and the mapping would go untested.
    if (dw == 512 && dh == 288) GTEST_SKIP() << "the display is the window's size";
    Drain();
    g_msgs.clear();
    // The fitted picture: scale min(dw / 512, dh / 288), centred.
    const double s = std::min(dw / 512.0, dh / 288.0);
    // On a 1024 x 768 display, for example, s is min(2, 2.67) = 2 and the picture is 1024 x 576,
    // so x0 is 0 and y0 is (768 - 576) / 2 = 96.
    const double x0 = (dw - std::floor(512 * s + 0.5)) / 2, y0 = (dh - std::floor(288 * s + 0.5)) / 2;
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.windowID = Id();
    // The extra half step aims at the middle of the program's pixel, away from rounding at its
    // edge. In the 1024 x 768 example the event is at (201, 197), and (197 - 96) / 2 = 50.5 falls
    // in row 50.
    m.motion.x = int(x0 + 100 * s + s / 2);
    m.motion.y = int(y0 + 50 * s + s / 2);
    SDL_PushEvent(&m);
    Drain();
    auto moves = Only(WM_MOUSEMOVE, WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 100);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 50);
    SDL_SetWindowFullscreen(w, 0);
}

TEST_F(WindowSdlTest, CloseRequestBecomesWmClose) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    Drain();
    ASSERT_EQ(Only(WM_CLOSE, WM_CLOSE).size(), 1u);
    EXPECT_FALSE(IsWindow(hwnd_));  // the default procedure destroyed it
    // The handle is dead, so TearDown must not destroy it again.
    hwnd_ = nullptr;
}

// Alt+F4 while the quit question is open (the window's close greyed): the
// window manager passes on Alt and its close request, which is refused; Alt's
// release then must not open the menu strip.
TEST_F(WindowSdlTest, ARefusedCloseRequestEndsTheAltPress) {
    HMENU bar = CreateMenu(), file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 100, "quit");
    AppendMenuA(bar, MF_POPUP, UINT_PTR(file), "file");
    // The window needs a menu bar here: without one, Alt's release would have nothing to open and
    // the check would prove little.
    ASSERT_TRUE(SetMenu(hwnd_, bar));
    // The greyed Close item is what refuses the request, so no WM_CLOSE may reach the procedure.
    EnableMenuItem(GetSystemMenu(hwnd_, FALSE), UINT(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED);
    auto push = [this](Uint32 type, Uint8 event, bool alt) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_WINDOWEVENT) {
            e.window.windowID = Id();
            e.window.event = event;
        } else {
            e.key.windowID = Id();
            e.key.keysym.scancode = SDL_SCANCODE_LALT;
            e.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
        }
        SDL_PushEvent(&e);
    };
    g_msgs.clear();
    push(SDL_KEYDOWN, 0, true);
    push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, true);
    push(SDL_KEYUP, 0, false);
    Drain();
    // The release itself still arrives as a message; only the menu command that would normally
    // follow it must be absent.
    ASSERT_EQ(Only(WM_SYSKEYUP, WM_SYSKEYUP).size(), 1u);
    EXPECT_TRUE(Only(WM_CLOSE, WM_CLOSE).empty());
    // The low four bits of a system command's wParam are reserved for the system, so they are
    // masked off before comparing.
    for (const MSG& m : Only(WM_SYSCOMMAND, WM_SYSCOMMAND)) EXPECT_NE(m.wParam & 0xFFF0, SC_KEYMENU);
    EXPECT_TRUE(IsWindow(hwnd_));
}

TEST_F(WindowSdlTest, PostFromAnotherThreadWakesTheWait) {
    std::thread t([this] {
        // Gives the main thread time to be waiting inside GetMessageA already, so that the post
        // has to wake it and is not simply found in the queue.
        SDL_Delay(20);
        PostMessageA(hwnd_, WM_USER + 3, 0, 0);
    });
    MSG m;
    do {
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    } while (m.message != WM_USER + 3);  // other native events may come first
    t.join();
}

}  // namespace
