// The Dear ImGui host drawn under the offscreen driver: its own window and
// OpenGL context, the controls drawn, a click fed as SDL mouse events.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs/real/imgui_dialog_host.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/real/sdl_window.h"
#include "platform/win32/text.h"
#include "platform/win32/windows.h"
#include "tests/support/sdl_mouse.h"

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
    testsupport::PushMouseEvent(SDL_GetWindowID(SDL_GL_GetCurrentWindow()), type, x, y);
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

// ---- the keyboard: Return, Tab with a visible focus, Space

void PushKey(SDL_Scancode sc, bool shift = false) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
        SDL_PushEvent(&e);
    }
}

// Ends the dialog with the id of the button pressed.
class EndsWithButton : public DialogController {
public:
    void OnCommand(Dialog& d, int id, int) override {
        if (id == 1 || id == 2 || id == 7) d.End(id);
    }
};

// Pixels in the few columns left of a control that are the focus frame's
// blue (the navigation highlight of the light style).
int FocusPixelsLeftOf(const RECT& r) {
    int n = 0;
    for (int x = int(r.left) - 4; x < int(r.left); ++x)
        for (int y = int(r.top); y < int(r.bottom); ++y) {
            const uint32_t c = dialogs_real::ImGuiDialogHost::ReadPixel(x, y);
            n += (c & 0xFF) > 200 && (c >> 16 & 0xFF) < 120;
        }
    return n;
}

struct KeyCase {
    const char* name;
    std::vector<std::pair<SDL_Scancode, bool>> keys;  // pressed after the first frame (key, Shift held)
    INT_PTR result;
    int focused;  // the button that shows the focus frame after them (0: none)
};

class ImGuiDialogKeys : public ::testing::TestWithParam<KeyCase> {};

// The mode-switch failure dialog: Return presses its default button; Tab
// moves a frame a player sees from button to button; Space presses the one
// framed.
TEST_P(ImGuiDialogKeys, ReturnTabAndSpaceWorkTheDialog) {
    const KeyCase& c = GetParam();
    dialogs_real::ImGuiDialogHost& host = dialogs_real::imgui_dialog_host();
    set_dialog_host(&host);
    RECT resume{}, quit{};
    int frame_on_resume = -1, frame_on_quit = -1;
    host.after_frame = [&](Dialog& d, int frame) {
        if (frame == 1) {
            if (!host.ControlRect(kModeSwitchFailedDialog, 1, &resume) ||
                !host.ControlRect(kModeSwitchFailedDialog, 7, &quit))
                return d.End(-5);
            EXPECT_EQ(FocusPixelsLeftOf(resume), 0);
            EXPECT_EQ(FocusPixelsLeftOf(quit), 0);
            for (const auto& [key, shift] : c.keys) PushKey(key, shift);
        } else if (frame == 3) {
            frame_on_resume = FocusPixelsLeftOf(resume);
            frame_on_quit = FocusPixelsLeftOf(quit);
            PushKey(SDL_SCANCODE_SPACE);
        } else if (frame > 60) {
            d.End(-6);
        }
    };
    EndsWithButton controller;
    const INT_PTR result = DialogBoxParamA(nullptr, kModeSwitchFailedDialog, nullptr, controller, 0);
    host.after_frame = nullptr;
    set_dialog_host(nullptr);
    EXPECT_EQ(result, c.result);
    if (c.focused == 0) return;
    EXPECT_GT(c.focused == 7 ? frame_on_quit : frame_on_resume, 4) << "the focus frame shows";
    EXPECT_EQ(c.focused == 7 ? frame_on_resume : frame_on_quit, 0) << "on one button only";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ImGuiDialogKeys,
    ::testing::Values(KeyCase{"ReturnPressesTheDefaultButton", {{SDL_SCANCODE_RETURN, false}}, 1, 0},
                      KeyCase{"TabTwiceThenSpacePressesTheSecondButton",
                              {{SDL_SCANCODE_TAB, false}, {SDL_SCANCODE_TAB, false}},
                              7,
                              7},
                      KeyCase{"ShiftTabGoesBackToTheFirst",
                              {{SDL_SCANCODE_TAB, false}, {SDL_SCANCODE_TAB, false}, {SDL_SCANCODE_TAB, true}},
                              1,
                              1},
                      KeyCase{"TabThenReturnPressesTheFocusedButton",
                              {{SDL_SCANCODE_TAB, true}, {SDL_SCANCODE_RETURN, false}},
                              7,
                              0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the launcher's layout: every label whole, inside its panel

// Adds the launcher's two tabs and the page asked for. The news page shows
// either its browser's picture alone or, where none can run, its message
// (two lines) and the link below it, as the page leaves them.
class LaunchLayout : public DialogController {
public:
    explicit LaunchLayout(int page, bool browser = false) : page_(page), browser_(browser) {}
    void OnInit(Dialog& d, LPARAM) override {
        d.AddItem(1067, text::Utf8ToCp932("お知らせ"), 0);
        d.AddItem(1067, text::Utf8ToCp932("環境設定"), 1);
        d.SelectItem(1067, page_ == kNewsPage ? 0 : 1);
        d.SetItemText(1, text::Utf8ToCp932("データを読み込んでいます..."));
        Dialog* p = d.CreatePage(page_, silent_, 0);
        if (!p || page_ != kNewsPage) return;
        if (browser_) {
            p->DestroyItem(1000);
            p->DestroyItem(1001);
        } else {
            p->DestroyItem(1094);
            p->SetItemText(1000, text::Utf8ToCp932("お知らせのページをここに表示できません。\r\n"
                                                   "下のリンクからブラウザで開けます。"));
        }
    }

private:
    int page_;
    bool browser_;
    DialogController silent_;
};

struct DrawnBox {
    int template_id, id;
    RECT r;
};

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Each numbered control drawn in the dialog's window (the root's) or inside
// the panel of its tab strip (a page's), none over another, and each push
// button wide enough for its label.
void ExpectLaidOut(int page, bool browser = false) {
    dialogs_real::ImGuiDialogHost& host = dialogs_real::imgui_dialog_host();
    set_dialog_host(&host);
    std::vector<DrawnBox> boxes;
    std::vector<std::string> cut;
    const SIZE window = dialogs_real::ImGuiDialogHost::WindowSize(*FindDialogTemplate(kLaunchDialog));
    RECT panel{};
    host.after_frame = [&](Dialog& d, int frame) {
        if (frame < 1) return;
        for (Dialog* dialog : {&d, d.pages().empty() ? nullptr : d.pages()[0].get()}) {
            if (!dialog) continue;
            for (const DialogControl& c : dialog->controls()) {
                if (c.id == kUnnumbered || !c.visible) continue;
                RECT r{};
                if (!host.ControlRect(dialog->template_id(), c.id, &r)) continue;
                if (c.kind == ControlKind::Tab) {
                    panel = RECT{LONG(c.x * kDialogUnitPixels), LONG(c.y * kDialogUnitPixels),
                                 LONG((c.x + c.w) * kDialogUnitPixels), LONG((c.y + c.h) * kDialogUnitPixels)};
                    continue;
                }
                boxes.push_back(DrawnBox{dialog->template_id(), c.id, r});
                if (c.kind == ControlKind::Button) {
                    std::string label = text::Cp932ToUtf8(c.text);
                    label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
                    const float need = ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
                    if (need > float(r.right - r.left)) cut.push_back(label);
                }
            }
        }
        d.End(0);
    };
    LaunchLayout controller(page, browser);
    DialogBoxParamA(nullptr, kLaunchDialog, nullptr, controller, 0);
    host.after_frame = nullptr;
    set_dialog_host(nullptr);
    ASSERT_GT(panel.right, 0) << "the tab strip was drawn";
    ASSERT_GT(boxes.size(), 4u);
    EXPECT_EQ(cut, std::vector<std::string>{}) << "buttons too narrow for their labels";
    for (const DrawnBox& b : boxes) {
        const RECT inside = b.template_id == kLaunchDialog ? RECT{0, 0, window.cx, window.cy} : panel;
        EXPECT_TRUE(b.r.left >= inside.left && b.r.top >= inside.top && b.r.right <= inside.right &&
                    b.r.bottom <= inside.bottom)
            << b.template_id << ":" << b.id << " (" << b.r.left << "," << b.r.top << ")-(" << b.r.right << ","
            << b.r.bottom << ") leaves (" << inside.left << "," << inside.top << ")-(" << inside.right << ","
            << inside.bottom << ")";
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(Overlap(boxes[i].r, boxes[j].r))
                << boxes[i].template_id << ":" << boxes[i].id << " and " << boxes[j].template_id << ":" << boxes[j].id;
}

// A quick click (pressed and let go between two frames, as a quick click
// under a busy window system comes) on the launcher's second tab label
// chooses that tab, as does one on a push button.
TEST(ImGuiDialogHost, AClickShorterThanAFrameChoosesATab) {
    dialogs_real::ImGuiDialogHost& host = dialogs_real::imgui_dialog_host();
    set_dialog_host(&host);
    RECT tabs{};
    int chosen_at = -1;
    host.after_frame = [&](Dialog& d, int frame) {
        const DialogControl* strip = d.Item(1067);
        if (!strip) return d.End(-5);
        if (strip->selection == 1) {
            chosen_at = frame;
            return d.End(1);
        }
        if (frame == 1) {
            // The labels are a row of buttons along the strip's top; the
            // strip's drawn box is that of its last label, the second.
            if (!host.ControlRect(kLaunchDialog, 1067, &tabs)) return d.End(-5);
            const int x = int(tabs.left + tabs.right) / 2, y = int(tabs.top + tabs.bottom) / 2;
            PushMouse(SDL_MOUSEMOTION, x, y);
            PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
            PushMouse(SDL_MOUSEBUTTONUP, x, y);
        } else if (frame > 30) {
            d.End(-6);  // the click was lost
        }
    };
    LaunchLayout controller(kNewsPage);
    const INT_PTR result = DialogBoxParamA(nullptr, kLaunchDialog, nullptr, controller, 0);
    host.after_frame = nullptr;
    set_dialog_host(nullptr);
    ASSERT_NE(result, -5) << "the tab strip was not drawn";
    EXPECT_EQ(result, 1) << "the second tab was not chosen";
    EXPECT_LT(chosen_at, 6);
}

// A link shows its text whole (the news page's, here given an address): the
// '&' between the query's fields is no mnemonic there. Its drawn box is as
// wide as the whole text.
TEST(ImGuiDialogHost, TheNewsLinkKeepsTheAmpersandsOfItsQuery) {
    dialogs_real::ImGuiDialogHost& host = dialogs_real::imgui_dialog_host();
    set_dialog_host(&host);
    const char* kAddress = "index.html?product=orven4&type=release";
    float drawn = 0, whole = 0, without = 0;
    host.after_frame = [&](Dialog& d, int frame) {
        Dialog* page = d.pages().empty() ? nullptr : d.pages()[0].get();
        if (!page) return d.End(-5);
        if (frame == 0) return (void)page->SetItemText(1001, std::string("<a>") + kAddress + "</a>");
        RECT r{};
        if (!host.ControlRect(kNewsPage, 1001, &r)) return d.End(-5);
        drawn = float(r.right - r.left);
        whole = ImGui::CalcTextSize(kAddress).x;
        without = ImGui::CalcTextSize("index.html?product=orven4type=release").x;
        d.End(1);
    };
    LaunchLayout controller(kNewsPage);
    const INT_PTR result = DialogBoxParamA(nullptr, kLaunchDialog, nullptr, controller, 0);
    host.after_frame = nullptr;
    set_dialog_host(nullptr);
    ASSERT_EQ(result, 1) << "the link was not drawn";
    EXPECT_NEAR(drawn, whole, 1.0f);
    EXPECT_GT(whole - without, 3.0f);
}

TEST(ImGuiDialogHost, TheLauncherSettingsPageShowsEveryLabelWhole) { ExpectLaidOut(kLaunchSettingsPage); }

TEST(ImGuiDialogHost, TheLauncherNewsMessageAndLinkStayInsideTheirPanel) { ExpectLaidOut(kNewsPage); }

TEST(ImGuiDialogHost, TheLauncherNewsBrowserStaysInsideItsPanel) { ExpectLaidOut(kNewsPage, true); }

// ---- modeless dialogs: windows of the program's own, their input read from its queue

// An edit box with text and the caret at its end, focused; records what comes.
class TypedInto : public DialogController {
public:
    void OnInit(Dialog& d, LPARAM) override {
        d.SetItemText(1097, "ab\r\ncd");
        d.SetEditSelection(1097, -1, -1);
        d.ScrollToCaret(1097);
        d.FocusItem(1097);
    }
    void OnCommand(Dialog&, int id, int notify) override {
        commands.push_back(std::to_string(id) + " " + std::to_string(notify));
    }
    void OnDestroy(Dialog&) override { destroyed = true; }
    std::vector<std::string> commands;
    bool destroyed = false;
};

class ImGuiModelessTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_detail::ResetForTests();
        backend::set_windows(nullptr);  // the SDL windows
        if (!backend::sdl::EnsureVideo()) GTEST_SKIP() << "no SDL video";
        set_dialog_host(&dialogs_real::imgui_dialog_host());
    }
    void TearDown() override {
        for (HWND d : ModelessDialogs()) DestroyWindow(d);
        set_dialog_host(nullptr);
        window_detail::ResetForTests();
    }
    // The program's queue read (the SDL events reach the dialogs), then a
    // frame of each dialog, `n` times.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            dialogs_real::DrawModelessDialogs();
        }
    }
    static Uint32 WindowId(HWND dialog) { return SDL_GetWindowID(backend::sdl::WindowOf(dialog)); }
    static void Push(SDL_Event e) { SDL_PushEvent(&e); }
    static SDL_Event Key(HWND dialog, Uint32 type, SDL_Scancode sc) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = WindowId(dialog);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        return e;
    }
    static SDL_Event Text(HWND dialog, const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = WindowId(dialog);
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        return e;
    }
    static SDL_Event Mouse(HWND dialog, Uint32 type, int x, int y) {
        return testsupport::MouseEvent(WindowId(dialog), type, x, y);
    }
};

LRESULT PlainWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// A modal dialog shows in a window of its own, which takes the keys; when it
// is gone, the program's window that had them has them again (without a
// window manager nobody else gives them back, and the game would see neither
// keys nor its pointer after a settings dialog).
TEST_F(ImGuiModelessTest, AModalDialogGivesTheKeysBackToTheWindowThatHadThem) {
    WNDCLASSEXA wc{};
    wc.lpfnWndProc = PlainWindowProc;
    wc.lpszClassName = "keysback";
    RegisterClassExA(&wc);
    HWND main = CreateWindowExA(0, "keysback", "main", WS_VISIBLE, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    SDL_Window* native = backend::sdl::WindowOf(main);
    ASSERT_NE(native, nullptr);
    SDL_ShowWindow(native);
    SDL_SetWindowInputFocus(native);
    Frames(2);
    if (SDL_GetKeyboardFocus() != native) GTEST_SKIP() << "this video driver gives no window the keys";
    SDL_Window* dialog_window = nullptr;
    dialogs_real::ImGuiDialogHost& host = dialogs_real::imgui_dialog_host();
    host.after_frame = [&](Dialog& d, int frame) {
        dialog_window = SDL_GL_GetCurrentWindow();
        if (frame == 0) SDL_SetWindowInputFocus(dialog_window);  // as the window system gives a new window the keys
        if (frame >= 2) d.End(1);
    };
    EndsWithButton controller;
    EXPECT_EQ(DialogBoxParamA(nullptr, kVersionDialog, nullptr, controller, 0), 1);
    host.after_frame = nullptr;
    Frames(2);
    EXPECT_NE(dialog_window, nullptr);
    EXPECT_EQ(SDL_GetKeyboardFocus(), native) << "the keys are back with the program's window";
    DestroyWindow(main);
}

TEST_F(ImGuiModelessTest, TypedTextReachesTheFocusedEditAtItsCaret) {
    EXPECT_TRUE(dialogs_real::imgui_dialog_host().SupportsModeless());
    TypedInto controller;
    HWND d = CreateDialogParamA(nullptr, kDisguiseEditorWindowDialog, nullptr, controller, 0);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(backend::sdl::WindowOf(d), nullptr) << "a window of its own";
    Frames(2);  // the edit box takes the focus, then the caret
    // Text typed (as SDL gives it: the key, then its text), a new line and more.
    Push(Key(d, SDL_KEYDOWN, SDL_SCANCODE_E));
    Push(Text(d, "e"));
    Push(Key(d, SDL_KEYUP, SDL_SCANCODE_E));
    Push(Text(d, "\xE3\x81\x82"));  // あ
    Push(Key(d, SDL_KEYDOWN, SDL_SCANCODE_RETURN));
    Push(Key(d, SDL_KEYUP, SDL_SCANCODE_RETURN));
    Push(Text(d, "f"));
    Frames(8);
    Dialog* dialog = ModelessDialog(d);
    ASSERT_NE(dialog, nullptr);
    // Typed at the end, where the caret was put; the new line is "\r\n".
    EXPECT_EQ(dialog->ItemText(1097), "ab\r\ncde" + text::Utf8ToCp932("\xE3\x81\x82") + "\r\nf");
    ASSERT_FALSE(controller.commands.empty());
    EXPECT_EQ(controller.commands.back(), "1097 768") << "EN_CHANGE";
    // Another window's input is not the dialog's.
    Push(Text(d, "g"));
    SDL_Event other = Text(d, "h");
    other.text.windowID = WindowId(d) + 100;
    Push(other);
    Frames(3);
    EXPECT_EQ(dialog->ItemText(1097).back(), 'g');
    EXPECT_TRUE(DestroyModelessDialog(d));
    EXPECT_TRUE(controller.destroyed);
    Frames(1);
}

// Refuses a typed "z": the text before it comes back, the caret one back
// from where the typing left it; records that selection.
class RefusesZ : public TypedInto {
public:
    void OnCommand(Dialog& d, int id, int notify) override {
        TypedInto::OnCommand(d, id, notify);
        if (id != 1097 || notify != EN_CHANGE) return;
        const std::string now = d.ItemText(1097);
        if (now.find('z') == std::string::npos) {
            last = now;
            return;
        }
        const DialogControl* c = d.Item(1097);
        refused.emplace_back(c->selection_start, c->selection_end);
        d.SetItemText(1097, last);
        d.SetEditSelection(1097, c->selection_start - 1, c->selection_start - 1);
    }
    std::string last = "ab\r\ncd";
    std::vector<std::pair<int, int>> refused;
};

TEST_F(ImGuiModelessTest, ARefusedKeyIsTakenBackInTheWidgetAndTheCaretFollows) {
    RefusesZ controller;
    HWND d = CreateDialogParamA(nullptr, kDisguiseEditorWindowDialog, nullptr, controller, 0);
    ASSERT_NE(d, nullptr);
    Frames(2);
    Push(Text(d, "e"));
    Frames(2);
    Push(Text(d, "z"));
    Frames(3);
    Dialog* dialog = ModelessDialog(d);
    ASSERT_NE(dialog, nullptr);
    // "ab\r\ncdez": the caret after the "z" is at byte 8 of the dialog's text.
    ASSERT_EQ(controller.refused.size(), 1u);
    EXPECT_EQ(controller.refused[0], std::make_pair(8, 8));
    EXPECT_EQ(dialog->ItemText(1097), "ab\r\ncde");
    // The widget shows the text put back, its caret at the end of it.
    Push(Text(d, "f"));
    Frames(3);
    EXPECT_EQ(dialog->ItemText(1097), "ab\r\ncdef");
    EXPECT_EQ(controller.refused.size(), 1u);
    EXPECT_TRUE(DestroyModelessDialog(d));
    Frames(1);
}

TEST_F(ImGuiModelessTest, AClickOnAButtonReachesTheControllerAndAnEndDestroysTheDialog) {
    ClickedOk controller;  // ends with 1 on the button 1
    HWND d = CreateDialogParamA(nullptr, kVersionDialog, nullptr, controller, 0);
    ASSERT_NE(d, nullptr);
    Frames(2);
    RECT ok{};
    ASSERT_TRUE(dialogs_real::imgui_dialog_host().ControlRect(kVersionDialog, 1, &ok));
    const int x = int(ok.left + ok.right) / 2, y = int(ok.top + ok.bottom) / 2;
    Push(Mouse(d, SDL_MOUSEMOTION, x, y));
    Push(Mouse(d, SDL_MOUSEBUTTONDOWN, x, y));
    Push(Mouse(d, SDL_MOUSEBUTTONUP, x, y));  // in the same read: the release waits a frame
    Frames(4);
    EXPECT_EQ(ModelessDialog(d), nullptr) << "the click ended the dialog, which went";
    EXPECT_FALSE(IsWindow(d));
    Frames(1);
}

}  // namespace
