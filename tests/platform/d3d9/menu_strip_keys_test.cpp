// The window menu worked from the keyboard on the real device and strip
// (offscreen video): F10 or Alt opens the first menu on its first item, the
// arrows move, Return chooses and Escape leaves.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/real/sdl_window.h"
#include "platform/win32/windows.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace win;

class MenuStripKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::fake::Uninstall();
        window_detail::ResetForTests();
        if (!backend::sdl::EnsureVideo()) GTEST_SKIP() << "no SDL video";
        WNDCLASSEXA wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "menukeys";
        RegisterClassExA(&wc);
        hwnd_ = CreateWindowExA(0, "menukeys", "keys", WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        ASSERT_TRUE(SetMenu(hwnd_, LoadMenuA(nullptr, MAKEINTRESOURCEA(102))));
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS pp = testsupport::WindowedBackBuffer(640, 480 - kMenuStripHeight, false);
        pp.hDeviceWindow = hwnd_;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_), D3D_OK);
        Drain();
    }
    void TearDown() override {
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
        if (hwnd_) DestroyWindow(hwnd_);
        window_detail::ResetForTests();
    }
    std::vector<MSG> Drain() {
        std::vector<MSG> out;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) out.push_back(m);
        return out;
    }
    void PushKey(SDL_Scancode code, SDL_Keycode sym) {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = SDL_GetWindowID(backend::sdl::WindowOf(hwnd_));
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = code;
            e.key.keysym.sym = sym;
            SDL_PushEvent(&e);
        }
    }
    // The command the keyboard's menu loop sent, 0 for none.
    WPARAM Chosen() {
        // Escape last, so that a key that chose nothing ends the loop.
        PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
        SendMessageA(hwnd_, WM_SYSCOMMAND, SC_KEYMENU, 0);
        for (const MSG& m : Drain())
            if (m.message == WM_COMMAND) return m.wParam;
        return 0;
    }
    HWND hwnd_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
};

TEST_F(MenuStripKeysTest, ArrowsMoveAndReturnChooses) {
    // File opens on Load; past Save (sub-menus) to quick load.
    for (int i = 0; i < 2; ++i) PushKey(SDL_SCANCODE_DOWN, SDLK_DOWN);
    PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_EQ(Chosen(), MAKEWPARAM(41000, 0));
}

TEST_F(MenuStripKeysTest, LeftAndRightMoveBetweenMenusAndSubMenus) {
    const SDL_Keycode down = SDLK_DOWN, left = SDLK_LEFT, right = SDLK_RIGHT, enter = SDLK_RETURN;
    const struct {
        const char* what;
        std::vector<SDL_Keycode> keys;
        WPARAM chosen;
    } cases[] = {
        // File on quick load (no sub-menu): Right opens View on its first
        // item, Right again Settings.
        {"right from a plain item", {down, down, right, right, enter}, 41012},
        {"right then return", {down, down, right, enter}, 41004},
        // File opens on Load, a sub-menu: Right opens it, and its first
        // group, and Return chooses the first slot.
        {"right into sub-menus", {right, right, enter}, 40200},
        // Left in a sub-menu closes it; Left in File wraps to Help.
        {"left closes a sub-menu", {right, left, down, down, enter}, 41000},
        {"left wraps to the last menu", {left, down, enter}, 41032},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (SDL_Keycode k : c.keys) PushKey(SDL_GetScancodeFromKey(k), k);
        EXPECT_EQ(Chosen(), MAKEWPARAM(c.chosen, 0));
    }
}

TEST_F(MenuStripKeysTest, EscapeLeavesWithoutACommand) {
    PushKey(SDL_SCANCODE_DOWN, SDLK_DOWN);
    PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_EQ(Chosen(), 0u);
}

}  // namespace
