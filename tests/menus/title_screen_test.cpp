// The process "Title": the click protocol of its window messages, the input
// lock, the hand-over of a choice to the script (Result and the item's
// script), stepping aside and ending.
#include <cstring>
#include <string>
#include <vector>

#include "contracts/scenario.h"
#include "media/sound/direct_sound.h"
#include "media/sound/sound_names.h"
#include "menus/title_data.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/memory_files.h"
#include "menus/title_items.h"
#include "menus/title_screen.h"
#include "foundation/system/settings.h"
#include "platform/win32/registry.h"
#include "platform/win32/menu.h"
#include "platform/win32/window.h"
#include "shell/shell_state.h"
#include "shell/window_mode.h"
#include "shell/window_services.h"
#include "shell/process.h"
#include "tests/support/fake_platform.h"
#include "tests/ui/ui_fixture.h"
#include "ui/frame_window.h"

namespace {

using namespace menus;

// Records what the title asks of the scenario.
class RecordingScenario : public contracts::ScenarioStandIn {
public:
    bool CallScript(const char* path, const char* entry) override {
        calls.push_back(std::string(path) + "@" + entry);
        return true;
    }
    int32_t CaptureLayer(const char* name, const char*, int32_t, float) override {
        captures.push_back(name ? name : "BG");
        return 0;
    }
    std::vector<std::string> calls, captures;
};

bool NoScreenPictures(CTitleItem&) { return true; }

class TitleScreen : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        contracts::install_scenario(&scenario);
        CTitleItemList::pictureLoader = NoScreenPictures;
        ScriptInitTitle();
        // A at (0,0)-(10,10) "a"@"la" value 1; B at (20,0)-(30,10) "b" without a
        // label, value 2, right value 7; C at (40,0)-(50,10) not clickable.
        std::vector<STitleItemRecord> records = {Record(1, 0, "a", "la", 1, -1), Record(2, 20, "b", "", 2, 7),
                                                 Record(3, 40, "c", "lc", -1, -1)};
        title_items()->AddRecords(records, {});
        title_items()->EndAdd();
        ScriptExecTitle();
        process = title_state().process;
    }
    void TearDown() override {
        if (title_state().process) title_state().process->Release();
        CTitleItemList::pictureLoader = LoadTitleItemPictures;
        contracts::install_scenario(nullptr);
        FakePlatformTest::TearDown();
    }
    static STitleItemRecord Record(int id, int x, const char* script, const char* label, int left, int right) {
        STitleItemRecord r{};
        r.id = id, r.columns = r.rows = r.maxCells = r.layout = 1;
        r.width = r.height = 10, r.x = x;
        std::strcpy(r.script, script);
        std::strcpy(r.label, label);
        r.leftBase = left, r.rightBase = right, r.flagMode = -1;
        return r;
    }
    win::BOOL At(int x, int y, win::UINT msg) {
        win::SetCursorPos(x, y);
        return process->WndProc(nullptr, msg, 0, 0);
    }
    int Result() { return contracts::scenario().GetScriptVariable("Result"); }
    CTitleItemList& list() { return *title_items(); }

    RecordingScenario scenario;
    CTitleProcess* process = nullptr;
};

TEST_F(TitleScreen, StartsAsTheTopProcessWithResultZero) {
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(is_top_process("Title"));
    EXPECT_EQ(Result(), 0);
    // A second start changes nothing.
    contracts::scenario().SetScriptVariable("Result", 5);
    ScriptExecTitle();
    EXPECT_EQ(title_state().process, process);
    EXPECT_EQ(Result(), 5);
}

TEST_F(TitleScreen, AClickIsAPressAndAReleaseOnTheSameItem) {
    EXPECT_EQ(At(5, 5, win::WM_LBUTTONDOWN), win::FALSE);
    EXPECT_EQ(list().pressCandidate, 0);
    // Released on another item: no click; the hover follows the release point.
    At(25, 5, win::WM_LBUTTONUP);
    EXPECT_EQ(list().chosen, -1);
    EXPECT_EQ(list().hover, 1);
    EXPECT_EQ(Result(), 0);
    At(25, 5, win::WM_LBUTTONDOWN);
    At(25, 5, win::WM_LBUTTONUP);
    EXPECT_EQ(list().chosen, 1);
    EXPECT_EQ(list().pressed, 1);
    EXPECT_EQ(Result(), 2);
    // B has no label: the update starts nothing and the choice stays.
    process->Update(0.016);
    EXPECT_TRUE(scenario.calls.empty());
    EXPECT_EQ(list().chosen, 1);
    // A starts its script at its label and the title captures its picture.
    At(5, 5, win::WM_LBUTTONDOWN);
    At(5, 5, win::WM_LBUTTONUP);
    EXPECT_EQ(Result(), 1);
    process->Update(0.016);
    ASSERT_EQ(scenario.calls.size(), 1u);
    EXPECT_NE(scenario.calls[0].find("script"), std::string::npos);
    EXPECT_NE(scenario.calls[0].find("a.scb@la"), std::string::npos);
    EXPECT_EQ(list().chosen, -1);
    EXPECT_EQ(list().lastChosen, 0);
    EXPECT_EQ(scenario.captures, std::vector<std::string>({"BG"}));
}

// A chosen item is drawn pressed while its script runs (a settings dialog,
// a question); when the script gives the title the input again it is drawn
// hovered, no longer pressed.
TEST_F(TitleScreen, ActiveMouseEndsThePressedLookOfTheChoice) {
    At(5, 5, win::WM_LBUTTONDOWN);
    At(5, 5, win::WM_LBUTTONUP);
    EXPECT_EQ(list().pressed, 0);
    process->Update(0.016);
    ASSERT_EQ(scenario.calls.size(), 1u);
    ScriptActiveMouse();
    EXPECT_EQ(list().pressed, -1);
    EXPECT_EQ(list().hover, 0);
}

TEST_F(TitleScreen, RightClicksOnlyOnItemsWithARightValue) {
    At(5, 5, win::WM_RBUTTONDOWN);
    EXPECT_EQ(list().chosen, -1);
    At(25, 5, win::WM_RBUTTONDOWN);
    EXPECT_EQ(list().chosen, 1);
    EXPECT_EQ(Result(), 7);
    // While suppressed (a cancelled title menu) until the button goes up.
    list().chosen = -1;
    list().rightSuppress = true;
    At(25, 5, win::WM_RBUTTONDOWN);
    EXPECT_EQ(list().chosen, -1);
    At(25, 5, win::WM_RBUTTONUP);
    At(25, 5, win::WM_RBUTTONDOWN);
    EXPECT_EQ(list().chosen, 1);
}

TEST_F(TitleScreen, TheInputLockSwallowsPressesButNotMovesOrReleases) {
    ScriptActiveMouse();
    EXPECT_EQ(At(5, 5, win::WM_LBUTTONDOWN), win::TRUE);
    EXPECT_EQ(list().pressCandidate, -1);
    EXPECT_EQ(At(5, 5, win::WM_MOUSEMOVE), win::FALSE);
    EXPECT_EQ(list().hover, 0);
    EXPECT_EQ(At(45, 5, win::WM_MOUSEMOVE), win::FALSE);
    EXPECT_EQ(list().hover, 2) << "any item hovers, clickable or not";
    process->Update(0.02);
    EXPECT_EQ(At(5, 5, win::WM_LBUTTONDOWN), win::FALSE);
    EXPECT_EQ(list().pressCandidate, 0);
}

TEST_F(TitleScreen, StepsAsideUnderAnotherProcessAndEndsOnExit) {
    CProcess* other = new CProcess("Script");
    process->Update(0.016);
    EXPECT_EQ(process->update_enabled, 0);
    EXPECT_EQ(process->draw_enabled, 0);
    EXPECT_EQ(scenario.captures, std::vector<std::string>({"BG"}));
    ScriptActiveMouse();
    EXPECT_EQ(process->update_enabled, 1);
    ScriptExitTitle();
    process->Update(0.016);
    EXPECT_EQ(title_state().process, nullptr);
    EXPECT_EQ(title_items(), nullptr);
    EXPECT_EQ(find_process("Title"), nullptr);
    EXPECT_EQ(scenario.captures.size(), 2u);
    other->Release();
}

win::HMENU g_title_test_window_menu = nullptr;

// The load message shows the window menu's load menu (File's first sub-menu)
// as a popup centred at the pointer, owned by the main window, while the game
// is held in dialog-box mode.
TEST_F(TitleScreen, TheLoadMessageShowsTheLoadMenuAsAPopupAtThePointer) {
    win::WNDCLASSEXA wc;
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "title-main";
    ASSERT_NE(win::RegisterClassExA(&wc), 0);
    const win::HWND main = win::CreateWindowExA(0, "title-main", "main", win::WS_VISIBLE, 0, 0, 640, 360, nullptr,
                                                nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    shell::shell_state().main_window = main;
    g_title_test_window_menu = win::LoadMenuA(nullptr, win::MAKEINTRESOURCEA(102));
    shell::WindowModeHooks hooks;
    hooks.window_menu = [] { return g_title_test_window_menu; };
    shell::install_window_mode_hooks(hooks);

    win::HMENU shown = nullptr;
    win::HWND owner = nullptr;
    win::POINT at{};
    win::UINT flags = 0;
    int depth = -1;
    win::backend::SetPopupTracker([&](win::HWND h, win::HMENU popup, win::POINT pt, win::UINT f) {
        owner = h, shown = popup, at = pt, flags = f;
        depth = shell::dialog_box_depth();
        return win::UINT(0);
    });
    win::POINT pointer{0, 0};
    win::ClientToScreen(main, &pointer);
    win::SetCursorPos(pointer.x + 200, pointer.y + 120);
    EXPECT_EQ(process->WndProc(main, win::WM_USER, 0, 0), win::FALSE);
    EXPECT_EQ(shown, win::GetSubMenu(win::GetSubMenu(g_title_test_window_menu, 0), 0));
    EXPECT_EQ(owner, main);
    EXPECT_EQ(at.x, 200);
    EXPECT_EQ(at.y, 120);
    EXPECT_EQ(flags, win::TPM_CENTERALIGN);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(shell::dialog_box_depth(), 0);

    win::backend::SetPopupTracker(nullptr);
    shell::install_window_mode_hooks({});
    shell::shell_state().main_window = nullptr;
    win::DestroyMenu(g_title_test_window_menu);
    win::DestroyWindow(main);
    win::UnregisterClassA("title-main", nullptr);
}

}  // namespace

namespace {

using namespace menus;

class TitleGallery : public TitleScreen {
protected:
    void SetUp() override {
        TitleScreen::SetUp();
        STitleData& d = title_data();
        d.names = {"solo", "cg1+cg2+cg3", "n0+n1+n2+n3+n4+n5+n6+n7+n8"};
        d.flags = {0, 0b101, 0};
    }
    static void Type(const char* word) {
        for (; *word; ++word) shell::typed_word_append(*word);
    }
};

TEST_F(TitleGallery, AnEntryWithOneNameAnswersAtOnce) {
    const char* texts[8] = {};
    ScriptMeMenu(0, texts);
    EXPECT_EQ(title_state().menu.window, nullptr);
    EXPECT_EQ(title_state().menu.result, 0);
    contracts::scenario().SetScriptVariable("Result", 9);
    process->Update(0.016);
    EXPECT_EQ(Result(), 0);
    EXPECT_EQ(scenario.calls.size(), 1u);
    EXPECT_NE(scenario.calls[0].find("title.scb@_mecall"), std::string::npos);
    EXPECT_EQ(title_state().menu.result, -1);
}

TEST_F(TitleGallery, MoreThanEightNamesOpenNothing) {
    const char* texts[8] = {};
    ScriptMeMenu(2, texts);
    EXPECT_EQ(title_state().menu.window, nullptr);
    EXPECT_EQ(title_state().menu.result, -1);
    ScriptMeMenu(7, texts);
    EXPECT_EQ(title_data().menuEntry, 7);
    EXPECT_EQ(ScriptMeCall(0, "top"), 0) << "no such entry";
}

TEST_F(TitleGallery, MeCallStartsTheChosenNamesScript) {
    title_data().menuEntry = 1;
    EXPECT_EQ(ScriptMeCall(2, "play"), 1);
    ASSERT_EQ(scenario.calls.size(), 1u);
    EXPECT_NE(scenario.calls[0].find("cg3.scb@play"), std::string::npos);
    EXPECT_EQ(ScriptMeCall(3, "play"), 0);
}

// "quasbird" typed while the title shows opens every gallery entry, in
// memory only; the setting "TitleUnlockWord" names another word, and stored
// empty it switches the word off.
TEST_F(TitleGallery, TheTypedWordQuasbirdOpensEveryEntry) {
    const std::vector<uint8_t> locked = {0, 0b101, 0}, open = {0xFF, 0xFF, 0xFF};
    // Types the word and runs a title update; the gallery's flags after it.
    auto typed = [&](const char* word) {
        Type(word);
        process->Update(0.016);
        return title_data().flags;
    };
    EXPECT_EQ(typed("quas"), locked) << "half the word";
    EXPECT_EQ(typed("bird"), open);

    // A new title run after the setting is stored.
    auto restart = [&](const char* word, size_t size) {
        title_data().flags = locked;
        write_setting("main", "TitleUnlockWord", win::REG_SZ, word, win::DWORD(size));
        process->Release();
        title_state().process = nullptr;
        ScriptExecTitle();
        process = title_state().process;
    };
    const char other[] = "opensesame";
    restart(other, sizeof other);
    EXPECT_EQ(typed("quasbird"), locked) << "another word named";
    EXPECT_EQ(typed("opensesame"), open);
    restart("", 1);
    EXPECT_EQ(typed("quasbird"), locked) << "switched off";
}

}  // namespace

namespace {

using namespace menus;

TEST_F(TitleGallery, TheMenuOffersTheSeenNamesAndHandsTheChoiceToTheScript) {
    const char* texts[8] = {"first", "second", "third"};
    ScriptMeMenu(1, texts);
    CFrameWindow* window = title_state().menu.window;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(title_state().menu.count, 3);
    EXPECT_EQ(title_state().menu.entries[1].flags, FrameWindowItem::kDisabled);
    EXPECT_EQ(title_state().menu.entries[2].colour, 0xFFFFFFFFu);
    // While the menu is open the title leaves the input to it.
    EXPECT_EQ(At(5, 5, win::WM_LBUTTONDOWN), win::TRUE);
    // A name not seen yet is refused; a seen one is the answer.
    CFrameWindow::SendEvent(window, CFrameWindow::kEvDecide, 1);
    EXPECT_TRUE(CFrameWindow::Exists(window));
    EXPECT_EQ(title_state().menu.result, -1);
    CFrameWindow::SendEvent(window, CFrameWindow::kEvDecide, 2);
    EXPECT_FALSE(CFrameWindow::Exists(window));
    EXPECT_EQ(title_state().menu.result, 2);
    process->Update(0.016);
    EXPECT_EQ(Result(), 2);
    ASSERT_EQ(scenario.calls.size(), 1u);
    EXPECT_NE(scenario.calls[0].find("title.scb@_mecall"), std::string::npos);
}

// A press on a line not open yet plays the refusal sound and keeps the menu;
// a press elsewhere plays nothing.
TEST_F(TitleGallery, APressOnAClosedLineIsRefusedWithItsSound) {
    win::WNDCLASSEXA wc;
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "gallery-main";
    ASSERT_NE(win::RegisterClassExA(&wc), 0);
    const win::HWND main = win::CreateWindowExA(0, "gallery-main", "main", win::WS_VISIBLE, 0, 0, 1024, 576,
                                                nullptr, nullptr, nullptr, nullptr);
    shell::shell_state().main_window = main;
    shell::shell_state().windowed = 1;
    win::SetForegroundWindow(main);
    static char owner;
    ASSERT_EQ(DirectSound::Create(reinterpret_cast<win::HWND>(&owner), nullptr), win::S_OK);
    ronsel::sound::set_effective_volumes(10000, 10000);
    platform::fake::Files().WriteFile("\\game\\sound\\se003.wav", uitest::TestWave('\x03'));

    const char* texts[8] = {"first", "second", "third"};
    ScriptMeMenu(1, texts);  // the second line is not open yet
    CFrameWindow* window = title_state().menu.window;
    ASSERT_NE(window, nullptr);
    // Without fonts the window has no width of its own: give it its rows' place.
    window->inner = win::RECT{100, 100, 300, 100 + 3 * window->line_height};
    win::RECT closed{}, open{};
    ASSERT_TRUE(CFrameWindow::GetItemRect(window, &closed, 1));
    ASSERT_TRUE(CFrameWindow::GetItemRect(window, &open, 2));
    ASSERT_LT(closed.top, closed.bottom);
    auto press_at = [&](const win::RECT& r) {
        win::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        win::ClientToScreen(main, &p);
        win::SetCursorPos(p.x, p.y);
        return process->WndProc(main, win::WM_LBUTTONDOWN, 0, 0);
    };
    const int before = platform::fake::DSound().buffer_count();
    EXPECT_EQ(press_at(closed), win::TRUE);
    EXPECT_EQ(platform::fake::DSound().buffer_count(), before + 1);
    EXPECT_TRUE(CFrameWindow::Exists(window));
    EXPECT_EQ(press_at(open), win::TRUE);
    EXPECT_EQ(platform::fake::DSound().buffer_count(), before + 1);

    CloseTitleMenu();
    DirectSound::Destroy();
    shell::shell_state().main_window = nullptr;
    win::DestroyWindow(main);
    win::UnregisterClassA("gallery-main", nullptr);
}

TEST_F(TitleGallery, CancellingTheMenuSuppressesTheRightClick) {
    const char* texts[8] = {};
    ScriptMeMenu(1, texts);
    ASSERT_NE(title_state().menu.window, nullptr);
    CFrameWindow::SendEvent(title_state().menu.window, CFrameWindow::kEvCancel, 0);
    EXPECT_EQ(title_state().menu.result, -1);
    EXPECT_TRUE(list().rightSuppress);
}

}  // namespace
