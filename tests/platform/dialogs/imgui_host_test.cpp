// The Dear ImGui host drawn under the offscreen driver: its own window and
// OpenGL context, the controls drawn, a click fed as SDL mouse events.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/dialogs/real/imgui_dialog_host.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/text.h"

namespace {

using namespace win;

class ClickedOk : public DialogController {
public:
    void OnInit(Dialog& d, LPARAM) override {
        d.SetTitle(text::Utf8ToCp932("バージョン情報のテスト"));
        d.SetItemText(1000, text::Utf8ToCp932("二行の\r\nテキスト"));
    }
    void OnCommand(Dialog& d, int id, int) override {
        if (id == 1) d.End(1);
    }
};

void PushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    const Uint32 window = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = window;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

TEST(ImGuiDialogHost, DrawsTheDialogInItsOwnWindowAndTakesAClick) {
    dialogs_real::ImGuiDialogHost& host = dialogs_real::imgui_dialog_host();
    EXPECT_FALSE(host.Interactive()) << "the offscreen driver is no display a person sees";
    set_dialog_host(&host);
    uint32_t button_pixel = 0, background_pixel = 0;
    RECT ok{};
    bool drawn = false;
    int frames = 0;
    host.after_frame = [&](Dialog& d, int frame) {
        frames = frame + 1;
        if (frame == 1) {
            drawn = host.ControlRect(kVersionDialog, 1, &ok);
            if (!drawn) return d.End(-5);
            button_pixel = dialogs_real::ImGuiDialogHost::ReadPixel(int(ok.left) + 3, int(ok.top) + 3);
            background_pixel = dialogs_real::ImGuiDialogHost::ReadPixel(2, 2);
            const int x = int(ok.left + ok.right) / 2, y = int(ok.top + ok.bottom) / 2;
            PushMouse(SDL_MOUSEMOTION, x, y);
            PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
        } else if (frame == 3) {
            PushMouse(SDL_MOUSEBUTTONUP, int(ok.left + ok.right) / 2, int(ok.top + ok.bottom) / 2);
        } else if (frame > 60) {
            d.End(-6);  // the click never arrived
        }
    };
    ClickedOk controller;
    const INT_PTR result = DialogBoxParamA(nullptr, kVersionDialog, nullptr, controller, 0);
    host.after_frame = nullptr;
    set_dialog_host(nullptr);
    ASSERT_TRUE(drawn) << "the OK button was not drawn";
    EXPECT_EQ(result, 1) << "after " << frames << " frames";
    EXPECT_LT(frames, 10);
    EXPECT_NE(button_pixel, background_pixel) << "the button is drawn over the background";
    EXPECT_GT(ok.right - ok.left, 50);
}

}  // namespace
