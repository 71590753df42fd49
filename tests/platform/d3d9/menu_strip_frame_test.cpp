// The window menu's strip on a real (offscreen) window: drawn above the
// picture, which fills only the client area below it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/kept_frames.h"
#include "platform/dialogs/real/menu_strip.h"
#include "platform/fake/install.h"
#include "platform/win32/real/sdl_window.h"
#include "platform/win32/windows.h"
#include "tests/support/rendered_frame.h"
#include "tests/support/sdl_mouse.h"

namespace {

using namespace win;

constexpr UINT kWidth = 640, kHeight = 360;
constexpr const char* kClass = "menu-strip-test";

std::vector<UINT> g_messages;
std::vector<WPARAM> g_strip_commands;

LRESULT StripRecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_ENTERMENULOOP || m == WM_INITMENUPOPUP || m == WM_EXITMENULOOP) g_messages.push_back(m);
    if (m == WM_COMMAND) g_strip_commands.push_back(w);
    return DefWindowProcA(h, m, w, l);
}

void PushMouse(SDL_Window* window, Uint32 type, int x, int y) {
    testsupport::PushMouseEvent(SDL_GetWindowID(window), type, x, y);
}

class MenuStripFrameTest : public testsupport::OffscreenApplicationTest {
protected:
    MenuStripFrameTest() : OffscreenApplicationTest(kWidth, kHeight) {}
    void SetUp() override {
        platform::fake::Uninstall();
        WNDCLASSEXA wc;
        wc.lpfnWndProc = StripRecordingProc;
        g_messages.clear();
        g_strip_commands.clear();
        wc.lpszClassName = kClass;
        ASSERT_NE(RegisterClassExA(&wc), 0);
        RECT rc{0, 0, LONG(kWidth), LONG(kHeight)};
        AdjustWindowRectEx(&rc, WS_CAPTION | WS_SYSMENU, TRUE, 0);
        hwnd_ = CreateWindowExA(0, kClass, "strip", WS_CAPTION | WS_SYSMENU, 0, 0, rc.right - rc.left,
                                rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        menu_ = LoadMenuA(nullptr, MAKEINTRESOURCEA(102));
        ASSERT_TRUE(SetMenu(hwnd_, menu_));
        ShowWindow(hwnd_, SW_SHOW);
        device_window_ = hwnd_;
        OffscreenApplicationTest::SetUp();
    }
    void TearDown() override {
        OffscreenApplicationTest::TearDown();
        if (hwnd_) DestroyWindow(hwnd_);
        if (menu_) DestroyMenu(menu_);
        UnregisterClassA(kClass, nullptr);
    }

    // The window's own pixels as presented (0x00RRGGBB, rows top down).
    std::vector<uint32_t> ReadWindow(int* w, int* h) {
        SDL_Window* window = backend::sdl::WindowOf(hwnd_);
        SDL_GL_GetDrawableSize(window, w, h);
        std::vector<uint32_t> rows(size_t(*w) * size_t(*h));
        if (!d3d9gl::MakeCurrent(window)) return {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, *w, *h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        // GL's row 0 is the bottom one.
        std::vector<uint32_t> out(rows.size());
        for (int y = 0; y < *h; ++y)
            for (int x = 0; x < *w; ++x) out[size_t(y) * *w + x] = rows[size_t(*h - 1 - y) * *w + x] & 0x00FFFFFF;
        return out;
    }

    HWND hwnd_ = nullptr;
    HMENU menu_ = nullptr;
};

TEST_F(MenuStripFrameTest, TheStripSitsAboveThePictureAndOutsideTheClientArea) {
    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd_, &client));
    EXPECT_EQ(client.right, LONG(kWidth));
    EXPECT_EQ(client.bottom, LONG(kHeight));  // the strip is not client area
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    RECT outer;
    GetWindowRect(hwnd_, &outer);
    EXPECT_EQ(origin.y - outer.top, kMenuStripHeight);

    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    int w = 0, h = 0;
    std::vector<uint32_t> px = ReadWindow(&w, &h);
    ASSERT_EQ(w, int(kWidth));
    ASSERT_EQ(h, int(kHeight) + kMenuStripHeight);
    ASSERT_FALSE(px.empty());
    auto at = [&](int x, int y) { return px[size_t(y) * w + x]; };
    // The picture fills the client area, first row to last.
    EXPECT_TRUE(testsupport::Near(at(5, kMenuStripHeight), 0xFF0000));
    EXPECT_TRUE(testsupport::Near(at(kWidth - 5, h - 1), 0xFF0000));
    EXPECT_TRUE(testsupport::Near(at(kWidth / 2, kMenuStripHeight + kHeight / 2), 0xFF0000));
    // The strip: a light grey bar with no red in it, the menu titles in dark
    // text from its left edge and nothing on its last 150 pixels.
    int dark_left = 0, dark_right = 0, light = 0;
    for (int y = 0; y < kMenuStripHeight; ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            uint32_t c = at(x, y);
            int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            EXPECT_FALSE(r > g + 40) << "red in the strip at " << x << "," << y;
            if (r < 100 && g < 100 && b < 100) ++(x < int(kWidth) - 150 ? dark_left : dark_right);
            if (r > 180 && g > 180 && b > 180) ++light;
        }
    EXPECT_GT(dark_left, 50);
    EXPECT_EQ(dark_right, 0);
    EXPECT_GT(light, int(kWidth) * kMenuStripHeight / 2);
    // The titles are letters, not the solid boxes of their glyphs: within the
    // box the dark pixels span, most pixels stay light.
    int x0 = int(kWidth), y0 = kMenuStripHeight, x1 = -1, y1 = -1;
    for (int y = 0; y < kMenuStripHeight; ++y)
        for (int x = 0; x < int(kWidth); ++x)
            if ((at(x, y) & 0xFF) < 100) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    EXPECT_LT(dark_left * 2, (x1 - x0 + 1) * (y1 - y0 + 1));
    dev_->BeginScene();
}

// The window has no depth or stencil buffer of its own: the device draws
// into its own targets and only copies the picture to the window.
TEST_F(MenuStripFrameTest, TheWindowHasNoDepthOrStencilBufferOfItsOwn) {
    ASSERT_TRUE(d3d9gl::MakeCurrent(backend::sdl::WindowOf(hwnd_)));
    GLint colour = -1, depth = -1, stencil = -1;
    glGetNamedFramebufferAttachmentParameteriv(0, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &colour);
    glGetNamedFramebufferAttachmentParameteriv(0, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depth);
    glGetNamedFramebufferAttachmentParameteriv(0, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencil);
    EXPECT_EQ(colour, GL_FRAMEBUFFER_DEFAULT);
    EXPECT_EQ(depth, GL_NONE);
    EXPECT_EQ(stencil, GL_NONE);
}

// The picture reaches the window below the strip pixel for pixel, its first
// row at the top: the edges and the quadrants' corners keep their colours.
TEST_F(MenuStripFrameTest, ThePictureReachesTheWindowPixelForPixel) {
    IDirect3DSurface9* bb = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &bb), D3D_OK);
    const LONG w2 = LONG(kWidth) / 2, h2 = LONG(kHeight) / 2, right = LONG(kWidth), bottom = LONG(kHeight);
    const struct { RECT r; D3DCOLOR c; } fills[] = {
        {{0, 0, w2, h2}, 0xFFFF0000u},          {{w2, 0, right, h2}, 0xFF00FF00u},
        {{0, h2, w2, bottom}, 0xFF0000FFu},     {{w2, h2, right, bottom}, 0xFFFFFFFFu},
        {{0, 0, right, 1}, 0xFFFFFF00u},        {{0, bottom - 1, right, bottom}, 0xFF00FFFFu},
        {{0, 1, 1, bottom - 1}, 0xFFFF00FFu},
    };
    for (const auto& f : fills) ASSERT_EQ(dev_->ColorFill(bb, &f.r, f.c), D3D_OK);
    bb->Release();
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    int w = 0, h = 0;
    std::vector<uint32_t> px = ReadWindow(&w, &h);
    ASSERT_EQ(h, int(kHeight) + kMenuStripHeight);
    auto at = [&](LONG x, LONG y) { return px[size_t(y + kMenuStripHeight) * size_t(w) + size_t(x)]; };
    for (LONG x = 0; x < right; ++x) {
        ASSERT_EQ(at(x, 0), 0xFFFF00u) << x;
        ASSERT_EQ(at(x, bottom - 1), 0x00FFFFu) << x;
    }
    for (LONG y = 1; y < bottom - 1; ++y) ASSERT_EQ(at(0, y), 0xFF00FFu) << y;
    EXPECT_EQ(at(w2 - 1, h2 - 1), 0xFF0000u);
    EXPECT_EQ(at(w2, h2 - 1), 0x00FF00u);
    EXPECT_EQ(at(w2 - 1, h2), 0x0000FFu);
    EXPECT_EQ(at(w2, h2), 0xFFFFFFu);
    EXPECT_EQ(at(right - 1, 1), 0x00FF00u);
    EXPECT_EQ(at(right - 1, bottom - 2), 0xFFFFFFu);
    dev_->BeginScene();
}

// A page whose last draw, a mark, moves now and then (a click-wait mark):
// from its second move on, a frame starts from the kept page and gives the
// window only the box where the mark was and is now. The window shows, pixel
// for pixel, the page with the mark where it is, below the strip; a strip
// that changes has the whole window drawn again.
TEST_F(MenuStripFrameTest, AMovingMarkReachesTheWindowAsTheWholePictureWould) {
    struct Box {
        int x0, y0, x1, y1;
        bool Has(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    };
    const D3DCOLOR bands[4] = {0xFF800000u, 0xFF008000u, 0xFF000080u, 0xFF808000u};
    // Marks on the background, across two bands, and at the picture's corners.
    const Box marks[4] = {{20, 20, 60, 60}, {300, 110, 340, 170}, {0, 0, 12, 12}, {620, 340, 640, 360}};
    auto quad = [&](const Box& b, D3DCOLOR c) {
        const float x0 = float(b.x0) - 0.5f, y0 = float(b.y0) - 0.5f, x1 = float(b.x1) - 0.5f, y1 = float(b.y1) - 0.5f;
        const testsupport::ScreenVertex v[4] = {{x0, y0, 0.5f, 1.0f, c, 0.0f, 0.0f}, {x1, y0, 0.5f, 1.0f, c, 1.0f, 0.0f},
                                                {x0, y1, 0.5f, 1.0f, c, 0.0f, 1.0f}, {x1, y1, 0.5f, 1.0f, c, 1.0f, 1.0f}};
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    };
    // The page: a black clear, four bands 40 rows high from row 100, the mark in white.
    auto frame = [&](int mark) {
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        dev_->SetFVF(testsupport::kScreenFVF);
        dev_->SetTexture(0, nullptr);
        for (int i = 0; i < 4; ++i) quad({0, 100 + 40 * i, int(kWidth), 140 + 40 * i}, bands[i]);
        quad(marks[mark], 0xFFFFFFFFu);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    };
    auto expected = [&](int mark, int x, int y) -> uint32_t {
        if (marks[mark].Has(x, y)) return 0xFFFFFF;
        if (y >= 100 && y < 260) return bands[(y - 100) / 40] & 0xFFFFFF;
        return 0;
    };
    // The strip's rows, and whether the page below it is as expected.
    auto check = [&](int mark) {
        int w = 0, h = 0;
        std::vector<uint32_t> px = ReadWindow(&w, &h);
        EXPECT_EQ(w, int(kWidth));
        EXPECT_EQ(h, int(kHeight) + kMenuStripHeight);
        if (w != int(kWidth) || h != int(kHeight) + kMenuStripHeight) return std::vector<uint32_t>{};
        int wrong = 0;
        for (int y = 0; y < int(kHeight); ++y)
            for (int x = 0; x < int(kWidth); ++x)
                if (px[size_t(y + kMenuStripHeight) * w + size_t(x)] != expected(mark, x, y) && ++wrong <= 3)
                    ADD_FAILURE() << "mark " << mark << " at " << x << "," << y << ": " << std::hex
                                  << px[size_t(y + kMenuStripHeight) * w + size_t(x)];
        EXPECT_EQ(wrong, 0) << "mark " << mark;
        px.resize(size_t(w) * kMenuStripHeight);
        return px;
    };
    // Drawn, found equal, kept; then moves, each shown for three frames.
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(frame(0));
    const std::vector<uint32_t> strip = check(0);
    const unsigned restores = d3d9gl::FrameStartRestoreCount(), partial = d3d9gl::PartialPresentCount();
    for (int mark : {1, 2, 3, 0, 2}) {
        for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(frame(mark));
        EXPECT_EQ(check(mark), strip) << "mark " << mark;
    }
    // The first move draws the page and keeps it; the four after it start
    // from it and reach the window as a box.
    EXPECT_EQ(d3d9gl::FrameStartRestoreCount() - restores, 4u);
    EXPECT_EQ(d3d9gl::PartialPresentCount() - partial, 4u);
    // A greyed title: the move's frame starts from the kept page, but the
    // window gets the whole picture and the strip drawn anew.
    EnableMenuItem(menu_, 0, MF_BYPOSITION | MF_GRAYED);
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(frame(1));
    EXPECT_NE(check(1), strip);
    EXPECT_EQ(d3d9gl::FrameStartRestoreCount() - restores, 5u);
    EXPECT_EQ(d3d9gl::PartialPresentCount() - partial, 4u);
}

TEST_F(MenuStripFrameTest, AnUnchangedStripIsDrawnAgainFromItsKeptPicture) {
    auto present = [&] {
        EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
        EXPECT_EQ(dev_->EndScene(), D3D_OK);
        EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        dev_->BeginScene();
        int w = 0, h = 0;
        std::vector<uint32_t> px = ReadWindow(&w, &h);
        px.resize(size_t(w) * kMenuStripHeight);  // the strip's rows
        return px;
    };
    present();
    const std::vector<uint32_t> second = present();
    const unsigned built = dialogs_real::MenuStripFramesBuilt();
    present();
    const std::vector<uint32_t> fourth = present();
    EXPECT_EQ(dialogs_real::MenuStripFramesBuilt(), built);
    EXPECT_EQ(fourth, second);
    // A greyed title changes the strip: it is drawn anew.
    EnableMenuItem(menu_, 0, MF_BYPOSITION | MF_GRAYED);
    const std::vector<uint32_t> greyed = present();
    EXPECT_GT(dialogs_real::MenuStripFramesBuilt(), built);
    EXPECT_NE(greyed, second);
    // Enabled again, it is drawn anew and looks as before.
    present();
    const unsigned before_resize = dialogs_real::MenuStripFramesBuilt();
    EnableMenuItem(menu_, 0, MF_BYPOSITION | MF_ENABLED);
    const std::vector<uint32_t> again = present();
    EXPECT_GT(dialogs_real::MenuStripFramesBuilt(), before_resize);
    EXPECT_EQ(again, second);
}

// A menu bar set while the program presents nothing (a disguise stops its
// frames) is on the window as soon as the queue is read: the last frame goes
// to the window again under the new strip. Not while a scene is being drawn.
TEST_F(MenuStripFrameTest, AChangedMenuBarShowsWithoutAFrameOfTheProgram) {
    auto strip_and_picture = [&](uint32_t* picture) {
        int w = 0, h = 0;
        std::vector<uint32_t> px = ReadWindow(&w, &h);
        if (px.empty()) return px;
        *picture = px[size_t(h - 10) * size_t(w) + 10];
        px.resize(size_t(w) * kMenuStripHeight);  // the strip's rows
        return px;
    };
    auto read_queue = [] {
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    };
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    // Twice: the strip as it looks once the library has laid it out.
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    uint32_t picture = 0;
    const std::vector<uint32_t> game = strip_and_picture(&picture);
    ASSERT_FALSE(game.empty());
    EXPECT_TRUE(testsupport::Near(picture, 0x00FF00));

    // The next frame is drawn but not presented.
    dev_->BeginScene();
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    HMENU editor = LoadMenuA(nullptr, MAKEINTRESOURCEA(241));
    ASSERT_TRUE(SetMenu(hwnd_, editor));
    read_queue();  // inside the scene: nothing yet
    EXPECT_EQ(strip_and_picture(&picture), game);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    read_queue();
    const std::vector<uint32_t> shown = strip_and_picture(&picture);
    EXPECT_NE(shown, game);
    EXPECT_TRUE(testsupport::Near(picture, 0x0000FF));  // the back buffer as drawn
    // What a frame of the program would show.
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(strip_and_picture(&picture), shown);

    // Back to the window menu: once, and nothing more to paint after.
    const unsigned built = dialogs_real::MenuStripFramesBuilt();
    ASSERT_TRUE(SetMenu(hwnd_, menu_));
    read_queue();
    read_queue();
    EXPECT_EQ(strip_and_picture(&picture), game);
    EXPECT_EQ(dialogs_real::MenuStripFramesBuilt(), built + 1);
    DestroyMenu(editor);
    dev_->BeginScene();
}

TEST_F(MenuStripFrameTest, AClickOnTheStripOpensAMenuAndChoosesAnItem) {
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDL_Window* window = backend::sdl::WindowOf(hwnd_);
    ASSERT_NE(window, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The settings menu is the third title; its first item, below the strip, is 41012.
    PushMouse(window, SDL_MOUSEMOTION, 220, kMenuStripHeight + 16);
    PushMouse(window, SDL_MOUSEBUTTONDOWN, 220, kMenuStripHeight + 16);
    PushMouse(window, SDL_MOUSEBUTTONUP, 220, kMenuStripHeight + 16);
    POINT click{210, kMenuStripHeight / 2};
    ClientToScreen(hwnd_, &click);
    click.y -= kMenuStripHeight;  // the strip lies above the client area
    SendMessageA(hwnd_, WM_SYSCOMMAND, SC_MOUSEMENU, MAKELPARAM(WORD(click.x), WORD(click.y)));
    EXPECT_EQ(g_messages, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP}));
    MSG m;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(g_strip_commands, std::vector<WPARAM>{MAKEWPARAM(41012, 0)});
    dev_->BeginScene();
}

TEST_F(MenuStripFrameTest, APopupMenuOpensAtItsPointAndAClickChoosesAnItem) {
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDL_Window* window = backend::sdl::WindowOf(hwnd_);
    ASSERT_NE(window, nullptr);
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 601, "first entry");
    AppendMenuA(popup, MF_STRING, 602, "second entry");
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Opened centred on client (320, 100): the items run down from there, one
    // strip-high row each, so the second lies near y = 100 + 1.5 rows.
    const int second_y = kMenuStripHeight + 100 + kMenuStripHeight * 3 / 2;
    PushMouse(window, SDL_MOUSEMOTION, 320, second_y);
    PushMouse(window, SDL_MOUSEBUTTONDOWN, 320, second_y);
    PushMouse(window, SDL_MOUSEBUTTONUP, 320, second_y);
    POINT at{320, 100};
    ClientToScreen(hwnd_, &at);
    EXPECT_TRUE(TrackPopupMenuEx(popup, TPM_CENTERALIGN, at.x, at.y, hwnd_, nullptr));
    EXPECT_EQ(g_messages, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP}));
    MSG m;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(g_strip_commands, std::vector<WPARAM>{MAKEWPARAM(602, 0)});

    // Escape dismisses it: nothing is chosen.
    g_strip_commands.clear();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(window);
    key.key.keysym.sym = SDLK_ESCAPE;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&key);
    EXPECT_FALSE(TrackPopupMenuEx(popup, TPM_CENTERALIGN, at.x, at.y, hwnd_, nullptr));
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_TRUE(g_strip_commands.empty());
    DestroyMenu(popup);
    dev_->BeginScene();
}

}  // namespace
