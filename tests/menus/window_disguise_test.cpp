// The window disguise over the fake platform: which disguise starts for each
// setting and screen mode, what each does to the window, the sound and the
// music and puts back, its questions, the tray icon's menu, the editor's memo
// file in its encodings, and the full-screen editor's own message loop.
#include <gtest/gtest.h>

#include <SDL.h>

#include <deque>
#include <string>
#include <vector>

#include "media/sound/music.h"
#include "menus/disguise_memo.h"
#include "menus/window_disguise.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/fake/fake_dialog_host.h"
#include "platform/dialogs/real/imgui_dialog_host.h"
#include "platform/win32/fake/fake_windows.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/menu.h"
#include "platform/win32/real/sdl_window.h"
#include "platform/win32/text.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "tests/support/fake_platform.h"
#include "tests/support/shell_fixture.h"

namespace {

using namespace win;
using platform::fake::Files;
using platform::fake::Windows;

constexpr char kMemoPath[] = "\\documents\\Quellmoor\\orven4\\memo.txt";

std::string Sj(const char* utf8) { return text::Utf8ToCp932(utf8); }

class WindowDisguiseTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        testsupport::MakeUserFolder();
        main_ = MakeMainWindow();
        shell::shell_state().windowed = 1;
        host_ = &platform::fake::InstallFakeDialogHost();
        // The questions are answered from `answers_` (6 yes, 7 no), else No.
        host_->on_run = [this](Dialog& d) {
            ++questions_;
            last_question_ = d.ItemText(1095);
            int answer = IDNO;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            d.Click(answer);
        };
    }
    void TearDown() override {
        backend::SetPopupTracker(nullptr);
        platform::fake::UninstallFakeDialogHost();
        ShellTest::TearDown();
    }
    void Type(int window_type, int full_screen_type) {
        shell::game_settings().WindowDisguiseType = window_type;
        shell::game_settings().FullScreenDisguiseType = full_screen_type;
    }
    std::string Title() {
        char t[256] = {};
        GetWindowTextA(main_, t, sizeof t);
        return t;
    }
    int Icon() { return IconResourceId(reinterpret_cast<HICON>(GetClassLongPtrA(main_, GCLP_HICON))); }
    HWND main_ = nullptr;
    platform::fake::FakeDialogHost* host_ = nullptr;
    std::deque<int> answers_;
    int questions_ = 0;
    std::string last_question_;
    Dialog* editor_ = nullptr;
};

TEST_F(WindowDisguiseTest, TheSettingOfTheScreenModeChoosesTheDisguise) {
    struct Case {
        bool windowed;
        int type;
        bool tray, modeless;
        bool started;
        int kind;  // 0 none, 1 black, 2 editor, 3 hidden window
    } cases[] = {
        {true, 0, true, true, false, 0},   {true, 1, true, true, true, 1},   {true, 7, true, true, true, 1},
        {true, -1, true, true, true, 1},   {true, 2, true, true, true, 2},   {true, 2, true, false, true, 1},
        {true, 3, true, true, true, 3},    {true, 3, false, true, true, 1},  {false, 0, true, true, false, 0},
        {false, 1, true, true, true, 1},   {false, 3, true, true, true, 3},  {false, 3, false, true, true, 1},
        // The full-screen editor without its dialog ends at once: started,
        // yet no black screen follows.
        {false, 2, true, false, true, 0},
    };
    for (const Case& c : cases) {
        shell::shell_state().windowed = c.windowed ? 1 : 0;
        // The other mode's setting must not count.
        Type(c.windowed ? c.type : 1, c.windowed ? 1 : c.type);
        Windows().SetTrayAvailable(c.tray);
        host_->modeless = c.modeless;
        EXPECT_EQ(menus::IsDisguiseAvailable(), c.type != 0) << c.windowed << " " << c.type;
        EXPECT_EQ(menus::ToggleWindowDisguise(), c.started) << c.windowed << " " << c.type;
        EXPECT_EQ(menus::ActiveDisguiseKind(), c.kind) << c.windowed << " " << c.type;
        EXPECT_EQ(menus::IsDisguiseActive(), c.kind != 0);
        // Back to the game (asking only where the disguise asks).
        answers_ = {IDYES};
        if (c.kind) {
            EXPECT_TRUE(menus::ToggleWindowDisguise());
        }
        EXPECT_FALSE(menus::IsDisguiseActive());
        answers_.clear();
    }
}

// The program's own hosts: without a display the dialogs are cancelled and
// show nothing modeless, so the editor falls back to the black screen; the
// Dear ImGui host (here on the offscreen video driver) shows modeless dialogs
// and takes their input, so the editor starts.
TEST_F(WindowDisguiseTest, TheEditorStartsWhereTheDialogHostShowsModelessDialogs) {
    Type(2, 2);
    struct Case {
        DialogHost* host;
        int kind;
    } cases[] = {
        {&cancelling_dialog_host(), 1},
        {&dialogs_real::imgui_dialog_host(), 2},
    };
    for (const Case& c : cases) {
        set_dialog_host(c.host);
        EXPECT_TRUE(menus::ToggleWindowDisguise());
        EXPECT_EQ(menus::ActiveDisguiseKind(), c.kind);
        // Gone with the main window, without a question.
        menus::DisguiseWndProc(main_, WM_DESTROY, 0, 0);
        EXPECT_FALSE(menus::IsDisguiseActive());
        EXPECT_TRUE(ModelessDialogs().empty());
    }
    EXPECT_EQ(questions_, 0);
}

TEST_F(WindowDisguiseTest, TheBlackScreenSilencesAndAsksBeforeItGivesTheGameBack) {
    Type(1, 1);
    menus::stored_master_volume() = -300;  // no sound device: the stored volume
    Music_SetVolumeCap(7000);
    EXPECT_EQ(Title(), "test");
    EXPECT_EQ(Icon(), 1);
    ASSERT_TRUE(menus::ToggleWindowDisguise());
    EXPECT_EQ(Title(), "");
    EXPECT_EQ(Icon(), menus::kDisguiseIcon);
    EXPECT_EQ(menus::stored_master_volume(), -10000);
    EXPECT_EQ(Music_GetVolumeCap(), 0);
    EXPECT_TRUE(menus::DisguisePresentFrame());
    EXPECT_EQ(menus::DisguiseShowCommand(SW_SHOWMINIMIZED), SW_SHOWMINIMIZED);

    // F1 again, answered No: it stays.
    answers_ = {IDNO};
    EXPECT_FALSE(menus::ToggleWindowDisguise());
    EXPECT_EQ(last_question_, Sj("戻しますか？"));
    EXPECT_TRUE(menus::IsDisguiseActive());
    EXPECT_EQ(menus::stored_master_volume(), -10000);
    // Yes: everything comes back as it was.
    answers_ = {IDYES};
    EXPECT_TRUE(menus::ToggleWindowDisguise());
    EXPECT_FALSE(menus::IsDisguiseActive());
    EXPECT_EQ(Title(), "test");
    EXPECT_EQ(Icon(), 1);
    EXPECT_EQ(menus::stored_master_volume(), -300);
    EXPECT_EQ(Music_GetVolumeCap(), 7000);
    EXPECT_EQ(questions_, 2);
}

TEST_F(WindowDisguiseTest, QuittingFromADisguiseAsksFirst) {
    EXPECT_EQ(menus::DisguiseAskQuit(), 2);  // none: the game's own question
    Type(1, 1);
    ASSERT_TRUE(menus::ToggleWindowDisguise());
    answers_ = {IDNO, IDYES};
    EXPECT_EQ(menus::DisguiseAskQuit(), 1);
    EXPECT_EQ(last_question_, Sj("終了しますか？"));
    EXPECT_EQ(menus::DisguiseAskQuit(), 0);
}

TEST_F(WindowDisguiseTest, TheHiddenWindowFromFullScreenReturnsAndQuitsWithoutQuestions) {
    shell::shell_state().windowed = 0;
    Type(1, 3);
    ASSERT_TRUE(menus::ToggleWindowDisguise());
    EXPECT_FALSE(IsWindowVisible(main_));
    EXPECT_EQ(Windows().tray_icon(), menus::kDisguiseIcon);
    EXPECT_EQ(menus::DisguiseShowCommand(SW_SHOWMINIMIZED), SW_HIDE);
    EXPECT_EQ(menus::DisguiseAskQuit(), 0);
    EXPECT_TRUE(menus::ToggleWindowDisguise());
    EXPECT_EQ(questions_, 0);
    EXPECT_TRUE(IsWindowVisible(main_));
    EXPECT_EQ(Windows().tray_icon(), 0);
}

TEST_F(WindowDisguiseTest, TheHiddenWindowFromWindowModeAsksBoth) {
    Type(3, 1);
    ASSERT_TRUE(menus::ToggleWindowDisguise());
    EXPECT_EQ(Windows().tray_tip().empty(), false);
    answers_ = {IDNO};
    EXPECT_EQ(menus::DisguiseAskQuit(), 1);
    answers_ = {IDNO};
    EXPECT_FALSE(menus::ToggleWindowDisguise());
    EXPECT_FALSE(IsWindowVisible(main_));
    answers_ = {IDYES};
    EXPECT_TRUE(menus::ToggleWindowDisguise());
    EXPECT_TRUE(IsWindowVisible(main_));
    EXPECT_EQ(questions_, 3);
}

TEST_F(WindowDisguiseTest, QuittingFromTheIconMenuLeavesTheWindowHiddenAndQuitsAtOnce) {
    Type(3, 1);
    ASSERT_TRUE(menus::ToggleWindowDisguise());
    UINT shown_popup_first = 0;
    backend::SetPopupTracker([&](HWND, HMENU popup, POINT, UINT) {
        shown_popup_first = GetMenuItemID(popup, 0);
        return UINT(menus::kCmdTrayExit);
    });
    // A refused quit: nothing more.
    answers_ = {IDNO};
    EXPECT_FALSE(menus::DisguiseWndProc(main_, menus::kTrayCallbackMessage, 1, WM_RBUTTONUP));
    EXPECT_EQ(shown_popup_first, UINT(menus::kCmdTrayRestore));
    EXPECT_EQ(Windows().tray_icon(), menus::kDisguiseIcon);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, main_, menus::kQuitNowMessage, menus::kQuitNowMessage, PM_NOREMOVE));
    // Confirmed: the quit message is posted and the icon goes; the window stays hidden.
    answers_ = {IDYES};
    EXPECT_FALSE(menus::DisguiseWndProc(main_, menus::kTrayCallbackMessage, 1, WM_RBUTTONUP));
    EXPECT_TRUE(PeekMessageA(&m, main_, menus::kQuitNowMessage, menus::kQuitNowMessage, PM_REMOVE));
    EXPECT_EQ(Windows().tray_icon(), 0);
    menus::DisguiseWndProc(main_, WM_DESTROY, 0, 0);  // the program quits
    EXPECT_FALSE(menus::IsDisguiseActive());
    EXPECT_FALSE(IsWindowVisible(main_));
    // Other messages are not the icon's.
    EXPECT_TRUE(menus::DisguiseWndProc(main_, WM_LBUTTONUP, 0, 0));
}

// ---- the memo's encodings ------------------------------------------------------------

struct MemoCase {
    const char* name;
    std::string bytes;
    const char* utf8;
    menus::MemoEncoding encoding;
    bool damaged;
};

TEST(DisguiseMemoText, FilesDecodeByTheirMark) {
    using E = menus::MemoEncoding;
    const MemoCase cases[] = {
        {"utf8 mark", "\xEF\xBB\xBF" "a\xC3\xA9\nb", "a\xC3\xA9\r\nb", E::Utf8Bom, false},
        {"utf16le", std::string("\xFF\xFE" "a\0\xE9\0\n\0", 8), "a\xC3\xA9\r\n", E::Utf16Le, false},
        {"utf16be", std::string("\xFE\xFF\0a\0\r\0\r\0\n", 10), "a\r\n\r\n", E::Utf16Be, false},
        // A pair of surrogates: U+1F600.
        {"utf16 pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80", E::Utf16Le, false},
        {"cp932", "\x82\xA0\r\x82\xA2", "\xE3\x81\x82\r\n\xE3\x81\x84", E::Cp932, false},
        {"ascii", "abc\n", "abc\r\n", E::Cp932, false},
        {"utf8 no mark", "\xE3\x81\x82", "\xE3\x81\x82", E::Utf8, false},
        {"empty", "", "", E::Cp932, false},
        // Broken: a half unit at the end, a lone surrogate, bad UTF-8 after the mark.
        {"odd utf16", std::string("\xFF\xFE" "a\0b", 5), "a", E::Utf16Le, true},
        {"lone surrogate", std::string("\xFF\xFE\x00\xD8" "a\0", 6), "\xEF\xBF\xBD" "a", E::Utf16Le, true},
        {"bad utf8", "\xEF\xBB\xBF" "a\xFF" "b", "a\xEF\xBF\xBD" "b", E::Utf8Bom, true},
        // A UTF-32 mark is no mark here: the bytes are read as CP932.
        {"utf32", std::string("\xFF\xFE\0\0", 4), "", E::Cp932, false},
    };
    for (const MemoCase& c : cases) {
        menus::DecodedMemo m = menus::DecodeMemo(c.bytes.data(), c.bytes.size());
        if (std::string(c.name) != "utf32") {
            EXPECT_EQ(m.utf8, c.utf8) << c.name;
        }
        EXPECT_EQ(m.encoding, c.encoding) << c.name;
        EXPECT_EQ(m.damaged, c.damaged) << c.name;
    }
}

TEST(DisguiseMemoText, EncodingWritesTheMarkAndTheUnits) {
    using E = menus::MemoEncoding;
    const std::string text = "a\xC3\xA9\r\n";  // "aé" and a line end
    EXPECT_EQ(menus::EncodeMemo(text, E::Utf8Bom), "\xEF\xBB\xBF" "a\xC3\xA9\r\n");
    EXPECT_EQ(menus::EncodeMemo(text, E::Utf8), text);
    EXPECT_EQ(menus::EncodeMemo(text, E::Utf16Le), std::string("\xFF\xFE" "a\0\xE9\0\r\0\n\0", 10));
    EXPECT_EQ(menus::EncodeMemo(text, E::Utf16Be), std::string("\xFE\xFF\0a\0\xE9\0\r\0\n", 10));
    EXPECT_EQ(menus::EncodeMemo("\xE3\x81\x82", E::Cp932), "\x82\xA0");
    // Round trips of every Unicode form.
    for (E e : {E::Utf8Bom, E::Utf16Le, E::Utf16Be}) {
        std::string bytes = menus::EncodeMemo("x\xF0\x9F\x98\x80\r\n", e);
        menus::DecodedMemo m = menus::DecodeMemo(bytes.data(), bytes.size());
        EXPECT_EQ(m.utf8, "x\xF0\x9F\x98\x80\r\n");
        EXPECT_EQ(m.encoding, e);
    }
    EXPECT_EQ(menus::NormaliseMemoLineEnds("a\rb\nc\r\nd\n\r"), "a\r\nb\r\nc\r\nd\r\n\r\n");
}

// ---- the editor and its memo file -------------------------------------------------

class EditorMemoTest : public WindowDisguiseTest {
protected:
    void SetUp() override {
        WindowDisguiseTest::SetUp();
        Type(2, 2);
        host_->on_show = [this](Dialog& d) { editor_ = &d; };
    }
    // Opens the editor and returns its edit text.
    std::string Open() {
        editor_ = nullptr;
        EXPECT_TRUE(menus::ToggleWindowDisguise());
        EXPECT_EQ(menus::ActiveDisguiseKind(), 2);
        return editor_ ? editor_->ItemText(menus::kEditBox) : std::string("(no editor)");
    }
    void Close() {
        answers_ = {IDYES};
        EXPECT_TRUE(menus::ToggleWindowDisguise());
        EXPECT_FALSE(menus::IsDisguiseActive());
    }
    std::string Memo() { return Files().ReadFile(kMemoPath).value_or("(missing)"); }
};

TEST_F(EditorMemoTest, AMemoFromAnotherEditorKeepsItsEncodingAndItsCharacters) {
    // UTF-8 with a mark, a character CP932 lacks (é) and a lone "\n".
    Files().WriteFile(kMemoPath, "\xEF\xBB\xBF" "caf\xC3\xA9\nline");
    EXPECT_EQ(Open(), "caf?\r\nline");
    EXPECT_EQ(Title(), Sj("無題 - メモ帳"));
    EXPECT_EQ(Icon(), menus::kEditorIcon);
    EXPECT_FALSE(menus::DisguisePresentFrame());
    ASSERT_NE(GetMenu(main_), nullptr);
    Close();
    // Untouched: the same text, line ends made "\r\n".
    EXPECT_EQ(Memo(), "\xEF\xBB\xBF" "caf\xC3\xA9\r\nline");
    EXPECT_EQ(Title(), "test");
    // Typed text goes back as UTF-8 with its mark.
    Open();
    ASSERT_NE(editor_, nullptr);
    editor_->Type(menus::kEditBox, Sj("あ\nい"));
    Close();
    EXPECT_EQ(Memo(), "\xEF\xBB\xBF\xE3\x81\x82\r\n\xE3\x81\x84");
}

TEST_F(EditorMemoTest, TheEditorCoversTheClientAreaWithTheCaretAtTheEndOfTheMemo) {
    Files().WriteFile(kMemoPath, "\xEF\xBB\xBF" "ab\ncd");
    EXPECT_EQ(Open(), "ab\r\ncd");
    ASSERT_NE(editor_, nullptr);
    const HWND dialog = editor_->handle();
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(editor_->focused_item(), menus::kEditBox);
    // The window over the main window's client area.
    RECT client{}, placed{};
    GetClientRect(main_, &client);
    POINT corner{0, 0};
    ClientToScreen(main_, &corner);
    GetWindowRect(dialog, &placed);
    EXPECT_EQ(placed.left, corner.x);
    EXPECT_EQ(placed.top, corner.y);
    EXPECT_EQ(placed.right - placed.left, client.right);
    EXPECT_EQ(placed.bottom - placed.top, client.bottom);
    // The caret goes to the end of the text by the message the dialog posted itself.
    const DialogControl* edit = editor_->Item(menus::kEditBox);
    EXPECT_FALSE(edit->caret_requested);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, dialog, menus::kEditorCaretMessage, menus::kEditorCaretMessage, PM_NOREMOVE));
    while (PeekMessageA(&m, dialog, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_TRUE(edit->caret_requested);
    EXPECT_EQ(edit->selection_start, 6);
    EXPECT_EQ(edit->selection_end, 6);
    // F1 in the editor (the accelerator's command to the dialog) goes on to the main window.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(menus::kCmdDisguiseToggle, 1), 0);
    ASSERT_TRUE(PeekMessageA(&m, main_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM(menus::kCmdDisguiseToggle));
    Close();
    EXPECT_FALSE(IsWindow(dialog));
}

// The editor's menu bar shows on the main window's strip as soon as the
// queue is read, though the game presents no frame while the editor covers
// it; the game's menu shows again as the editor goes.
TEST_F(EditorMemoTest, TheMainWindowsStripShowsTheEditorsMenuAtOnce) {
    HMENU game = LoadMenuA(nullptr, MAKEINTRESOURCEA(102));
    ASSERT_TRUE(SetMenu(main_, game));
    std::vector<std::string> painted;  // the bar's titles at each painting
    backend::SetMenuBarPainter([&](HWND h) {
        std::string titles;
        for (const MenuItemView& it : MenuItems(GetMenu(h))) titles += text::Cp932ToUtf8(it.text) + "|";
        painted.push_back(titles);
        backend::MenuBarPainted(h);
    });
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    painted.clear();
    Open();
    EXPECT_FALSE(menus::DisguisePresentFrame());
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(painted, (std::vector<std::string>{"ファイル(&F)|編集(&E)|書式(&O)|表示(&V)|ヘルプ(&H)|"}));
    Close();
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_EQ(painted[1], "ファイル(&F)|表示(&V)|設定(&C)|ヘルプ(&H)|");
    EXPECT_EQ(GetMenu(main_), game);
    backend::SetMenuBarPainter(nullptr);
}

// The main window moved, resized, minimised and restored by the person: the
// editor keeps covering its client area, and hides and shows with it.
TEST_F(EditorMemoTest, TheEditorFollowsTheMainWindow) {
    Open();
    ASSERT_NE(editor_, nullptr);
    const HWND dialog = editor_->handle();
    // The window's messages as the program's window procedure sees them: the
    // disguise first.
    auto deliver = [&] {
        MSG m;
        while (PeekMessageA(&m, main_, 0, 0, PM_REMOVE)) {
            if (menus::DisguiseWndProc(m.hwnd, m.message, m.wParam, m.lParam)) DispatchMessageA(&m);
        }
    };
    auto placed = [&] {
        RECT r{};
        GetWindowRect(dialog, &r);
        return r;
    };
    // 1024 x 576 at (0, 0) with the editor's menu strip: the client area is 1024 x 554 from (0, 22).
    RECT r = placed();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, kMenuStripHeight);
    EXPECT_EQ(r.right, 1024);
    EXPECT_EQ(r.bottom, 576);
    const SIZE edit_before = editor_->ItemPixelSize(menus::kEditBox);

    Windows().Inject(main_, WM_MOVE, 0, MAKELPARAM(200, 100));
    deliver();
    r = placed();
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 100 + kMenuStripHeight);
    EXPECT_EQ(r.right, 1224);
    EXPECT_EQ(r.bottom, 676);

    // The outer size 800 x 600: the client area 800 x 578.
    Windows().Inject(main_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    deliver();
    r = placed();
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 100 + kMenuStripHeight);
    EXPECT_EQ(r.right, 1000);
    EXPECT_EQ(r.bottom, 700);
    // The edit box took the change in size.
    const SIZE edit_after = editor_->ItemPixelSize(menus::kEditBox);
    EXPECT_EQ(edit_after.cx - edit_before.cx, 800 - 1024);
    EXPECT_EQ(edit_after.cy - edit_before.cy, 578 - 554);

    Windows().Inject(main_, WM_SIZE, SIZE_MINIMIZED, 0);
    deliver();
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_TRUE(menus::IsDisguiseActive());
    Windows().Inject(main_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    deliver();
    EXPECT_TRUE(IsWindowVisible(dialog));
    r = placed();
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 100 + kMenuStripHeight);
    EXPECT_EQ(r.right, 1000);
    EXPECT_EQ(r.bottom, 700);
    Close();
}

// On the SDL windows (offscreen driver) with the Dear ImGui host, where the
// editor is a native window of its own: it follows the game window's native
// moves and sizes.
class EditorOnSdlWindowsTest : public EditorMemoTest {
protected:
    void SetUp() override {
        EditorMemoTest::SetUp();
        DestroyWindow(main_);
        window_detail::ResetForTests();
        backend::set_windows(nullptr);
        main_ = nullptr;
        if (!backend::sdl::EnsureVideo()) GTEST_SKIP() << "no SDL video";
        main_ = MakeMainWindow();
        set_dialog_host(&dialogs_real::imgui_dialog_host());
    }
    void TearDown() override {
        if (main_) menus::DisguiseWndProc(main_, WM_DESTROY, 0, 0);  // the editor goes without a question
        for (HWND d : ModelessDialogs()) DestroyWindow(d);
        if (main_) DestroyWindow(main_);
        window_detail::ResetForTests();
        EditorMemoTest::TearDown();
    }
};

TEST_F(EditorOnSdlWindowsTest, TheEditorsWindowFollowsTheGameWindow) {
    ASSERT_TRUE(menus::ToggleWindowDisguise());
    ASSERT_EQ(menus::ActiveDisguiseKind(), 2);
    ASSERT_EQ(ModelessDialogs().size(), 1u);
    SDL_Window* editor = backend::sdl::WindowOf(ModelessDialogs().front());
    SDL_Window* game = backend::sdl::WindowOf(main_);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(game, nullptr);
    // The game window moved and sized by the person, as the native side reports it.
    auto native = [&](Uint8 event, int a, int b) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(game);
        e.window.event = event;
        e.window.data1 = a;
        e.window.data2 = b;
        SDL_PushEvent(&e);
        MSG m;
        while (PeekMessageA(&m, main_, 0, 0, PM_REMOVE))
            if (menus::DisguiseWndProc(m.hwnd, m.message, m.wParam, m.lParam)) DispatchMessageA(&m);
    };
    auto editor_rect = [&] {
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(editor, &x, &y);
        SDL_GetWindowSize(editor, &w, &h);
        return std::vector<int>{x, y, w, h};
    };
    SDL_SetWindowPosition(game, 300, 200);
    native(SDL_WINDOWEVENT_MOVED, 300, 200);
    // The client area of the 1024 x 576 window lies below the editor's menu strip.
    EXPECT_EQ(editor_rect(), (std::vector<int>{300, 200 + kMenuStripHeight, 1024, 576 - kMenuStripHeight}));
    SDL_SetWindowSize(game, 800, 600);
    native(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
    EXPECT_EQ(editor_rect(), (std::vector<int>{300, 200 + kMenuStripHeight, 800, 600 - kMenuStripHeight}));
}

TEST_F(EditorMemoTest, EachEncodingIsWrittenBackAsItWasRead) {
    using E = menus::MemoEncoding;
    for (E e : {E::Utf16Le, E::Utf16Be, E::Cp932, E::Utf8}) {
        Files().WriteFile(kMemoPath, menus::EncodeMemo("\xE3\x81\x82", e));
        EXPECT_EQ(Open(), "\x82\xA0");
        editor_->Type(menus::kEditBox, "\x82\xA0" "b");
        Close();
        EXPECT_EQ(Memo(), menus::EncodeMemo("\xE3\x81\x82" "b", e));
    }
}

TEST_F(EditorMemoTest, ANewMemoIsUtf8WithAMark) {
    EXPECT_EQ(Open(), "");
    editor_->Type(menus::kEditBox, "x\ry");
    Close();
    EXPECT_EQ(Memo(), "\xEF\xBB\xBFx\r\ny");
}

TEST_F(EditorMemoTest, AMemoThatCannotBeWrittenIsKeptForTheNextEditor) {
    Files().WriteFile(kMemoPath, "\xEF\xBB\xBF" "old");
    Open();
    editor_->Type(menus::kEditBox, "new");
    Files().Fail(platform::fake::MemoryFiles::Op::Write, 1);
    Close();
    EXPECT_EQ(Memo(), "\xEF\xBB\xBF" "old");  // the last good memo stays
    EXPECT_NE(testsupport::LogText().find("Error: TDISGUISE_NOTEPAD: The memo cannot be written."), std::string::npos);
    EXPECT_TRUE(menus::disguise_memo().kept());
    EXPECT_EQ(Open(), "new");
    Close();
    EXPECT_EQ(Memo(), "\xEF\xBB\xBF" "new");
    EXPECT_FALSE(menus::disguise_memo().kept());
}

TEST_F(EditorMemoTest, AMemoThatCannotBeReadIsNeverWrittenOver) {
    Files().WriteFile(kMemoPath, "precious");
    Files().Fail(platform::fake::MemoryFiles::Op::Read, 1);
    EXPECT_EQ(Open(), "");
    editor_->Type(menus::kEditBox, "typed");
    Close();
    EXPECT_EQ(Memo(), "precious");
    EXPECT_TRUE(menus::disguise_memo().kept());
}

// ---- the full-screen editor's own loop ------------------------------------------------

TEST_F(EditorMemoTest, AQuitRequestThatEndsTheFullScreenEditorReachesTheMainLoop) {
    shell::shell_state().windowed = 0;
    Files().WriteFile(kMemoPath, "\xEF\xBB\xBF" "m");
    PostQuitMessage(3);
    EXPECT_TRUE(menus::ToggleWindowDisguise());
    EXPECT_FALSE(menus::IsDisguiseActive());
    EXPECT_EQ(Icon(), 1);
    EXPECT_EQ(shell::shell_state().dialog_box_mode, 0);
    // The memo was saved as the dialog went.
    EXPECT_EQ(Memo(), "\xEF\xBB\xBF" "m");
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM(3));
}

TEST_F(EditorMemoTest, F1InsideTheFullScreenEditorAsksAndReturns) {
    shell::shell_state().windowed = 0;
    Windows().SetQuitWhenIdle(false);
    int idles = 0;
    Windows().OnIdle([&] {
        ++idles;
        if (idles == 1) {
            editor_->Type(menus::kEditBox, "typed");
            answers_ = {IDNO};  // stays
            Windows().Inject(main_, WM_KEYDOWN, VK_F1);
        } else if (idles == 2) {
            EXPECT_TRUE(menus::IsDisguiseActive());
            answers_ = {IDYES};
            Windows().Inject(main_, WM_KEYDOWN, VK_F1);
        } else {
            PostQuitMessage(0);  // a test never hangs
        }
    });
    EXPECT_TRUE(menus::ToggleWindowDisguise());
    EXPECT_EQ(idles, 2);
    EXPECT_EQ(questions_, 2);
    EXPECT_FALSE(menus::IsDisguiseActive());
    EXPECT_EQ(Memo(), "\xEF\xBB\xBFtyped");
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

}  // namespace
