// The main window's menu: every command, the greyed and checked states of the
// popups, the full-screen menu on the top row, the wait message and the
// typed words the subsystems see.
#include <string>
#include <vector>

#include "app/dialogs_service.h"
#include "app/main_window.h"
#include "app/script_commands.h"
#include "app/wiring.h"
#include "contracts/dialogs.h"
#include "platform/dialogs/fake/fake_dialog_host.h"
#include "shell/window_mode.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "menus/title_screen.h"
#include "contracts/menus.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/fake_windows.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/text.h"
#include "rlib/mode_services.h"
#include "rlib/pre_shared.h"
#include "tests/rlib/bare_core.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/message_table.h"
#include "shell/shell_state.h"
#include "shell/small_services.h"
#include "shell/window_services.h"
#include "tests/support/fake_application.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;
using platform::fake::Windows;

class MainWindowMenuTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        scenario::scenario_state() = scenario::ScenarioState{};
        // The window's commands are checked against the menus' stand-in, which
        // records what it is asked.
        contracts::install_menus(nullptr);
        contracts::menus_seam::ClearSaveLoadCalls();
        testsupport::MakeFakeDevice();
        hwnd_ = app::create_main_window();
        ASSERT_NE(hwnd_, nullptr);
        shell::shell_state().main_window = hwnd_;
        shell::shell_state().windowed = 1;
        app::attach_window_menu(true);
        menu_ = GetMenu(hwnd_);
        ASSERT_NE(menu_, nullptr);
        ASSERT_EQ(menu_, app::main_window_menu());
        platform::fake::D3D9().ClearCalls();
        foundation::clear_traced_steps();
    }
    void TearDown() override {
        contracts::menus_seam::SetDisguiseActive(false);
        scenario::scenario_state() = scenario::ScenarioState{};
        ShellTest::TearDown();
    }
    LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(hwnd_, msg, wp, lp); }
    LRESULT Command(WORD id, WORD notify = 0) { return Send(WM_COMMAND, MAKEWPARAM(id, notify)); }
    // Opens popup `index` of the menu bar as the menu loop does.
    HMENU InitPopup(int index) {
        HMENU popup = GetSubMenu(menu_, index);
        Send(WM_INITMENUPOPUP, WPARAM(reinterpret_cast<uintptr_t>(popup)), MAKELPARAM(WORD(index), FALSE));
        return popup;
    }
    UINT State(UINT item, UINT by = MF_BYCOMMAND, int popup = -1) {
        return GetMenuState(popup < 0 ? menu_ : GetSubMenu(menu_, popup), item, by);
    }
    bool Greyed(UINT item, UINT by = MF_BYCOMMAND, int popup = -1) { return (State(item, by, popup) & MF_GRAYED) != 0; }
    bool Checked(UINT item) { return (State(item) & MF_CHECKED) != 0; }
    std::string Text(UINT item) {
        char buf[200] = {};
        GetMenuStringA(menu_, item, buf, sizeof buf, MF_BYCOMMAND);
        return buf;
    }
    // A text value of section "net" (the maker's addresses).
    static void SetNet(const char* name, const std::string& value) {
        ASSERT_TRUE(write_setting(shell::kNetSection, name, REG_SZ, value.c_str(), DWORD(value.size() + 1)));
    }
    HWND hwnd_ = nullptr;
    HMENU menu_ = nullptr;
};

struct CommandCase {
    WORD id, notify;
    std::vector<std::string> calls;  // the services called, in this order
    int load_save_command, first, second;  // the dispatcher's call; 0 = none
};

class MenuCommandTest : public MainWindowMenuTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(MenuCommandTest, CallsItsServices) {
    const CommandCase& c = GetParam();
    Command(c.id, c.notify);
    EXPECT_TRUE(InOrder(foundation::traced_steps(), c.calls)) << c.id;
    const auto& calls = contracts::menus_seam::SaveLoadCalls();
    if (!c.load_save_command) {
        EXPECT_TRUE(calls.empty()) << c.id;
        return;
    }
    ASSERT_EQ(calls.size(), 1u) << c.id;
    EXPECT_EQ(calls[0].command, c.load_save_command);
    EXPECT_EQ(calls[0].first, c.first);
    EXPECT_EQ(calls[0].second, c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuCommandTest,
    ::testing::Values(
        // Quick load and save go to slot 0's entries.
        CommandCase{41000, 0, {"save and load dispatcher"}, 40200, 1, -1},
        CommandCase{41001, 0, {"save and load dispatcher"}, 40400, -1, -1},
        // Slots from the menu, from scripts (0x7F01 negative, 0x7F00 positive) and F2.
        CommandCase{40215, 0, {}, 40215, 0, 0}, CommandCase{40307, 0x7F01, {}, 40307, -1, 0},
        CommandCase{40499, 0x7F00, {}, 40499, 1, 0}, CommandCase{41020, 1, {}, 41020, 0, 0},
        CommandCase{41002, 0, {"ask and return to the title"}, 0, 0, 0},
        CommandCase{41004, 1, {"save window placement", "toggle window mode"}, 0, 0, 0},
        CommandCase{41005, 0, {}, 0, 0, 0}, CommandCase{41006, 0, {}, 0, 0, 0},
        CommandCase{41011, 1, {"settings dialog"}, 0, 0, 0}, CommandCase{41012, 0, {"settings dialog"}, 0, 0, 0},
        CommandCase{41015, 1, {"settings dialog"}, 0, 0, 0},
        CommandCase{41016, 1, {"toggle frame-rate overlay"}, 0, 0, 0},
        CommandCase{41021, 1, {"RefreshButtons"}, 0, 0, 0},
        CommandCase{41022, 1, {"RefreshButtons"}, 0, 0, 0},
        CommandCase{41023, 1, {"LogAction"}, 0, 0, 0},
        CommandCase{41024, 1, {"ToggleSystemMenu"}, 0, 0, 0},
        CommandCase{41025, 0, {"open web site"}, 0, 0, 0}, CommandCase{41029, 0, {"open web site"}, 0, 0, 0},
        CommandCase{41032, 0, {"support mail"}, 0, 0, 0},
        CommandCase{41033, 1, {"CanToggleDisguise"}, 0, 0, 0},
        CommandCase{41035, 0, {"EnableDialogBox", "version dialog (dialog 105)", "EnableDialogBox"}, 0, 0, 0},
        // The disguise's own commands do nothing here.
        CommandCase{41036, 0, {}, 0, 0, 0}, CommandCase{41038, 0, {}, 0, 0, 0}),
    [](const auto& info) { return "command" + std::to_string(info.param.id) + "_" + std::to_string(info.index); });

// F2 (41020) has no command of its own: on the title as anywhere it goes to
// the save and load dispatcher (which refuses it with "se003"), and no menu
// pops up at the pointer.
TEST_F(MainWindowMenuTest, TheLoadKeyOnTheTitleGoesToTheSaveAndLoadDispatcher) {
    shell::WindowModeHooks hooks;
    hooks.window_menu = [] { return app::main_window_menu(); };
    shell::install_window_mode_hooks(hooks);
    HMENU shown = nullptr;
    backend::SetPopupTracker([&](HWND, HMENU popup, POINT, UINT) {
        shown = popup;
        return UINT(0);
    });
    menus::ScriptInitTitle();
    menus::ScriptExecTitle();  // an empty title on top
    ASSERT_TRUE(is_top_process("Title"));
    Command(41020);
    MSG m{};
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(shown, nullptr) << "no load menu pops up";
    ASSERT_EQ(contracts::menus_seam::SaveLoadCalls().size(), 1u);
    EXPECT_EQ(contracts::menus_seam::SaveLoadCalls()[0].command, 41020);
    EXPECT_EQ(contracts::menus_seam::SaveLoadCalls()[0].first, 0);
    menus::ScriptInitTitle();  // the title process ends
    backend::SetPopupTracker(nullptr);
    shell::install_window_mode_hooks({});
}

TEST_F(MainWindowMenuTest, UnderTheDisguiseOnlyItsOwnCommandsRun) {
    contracts::menus_seam::SetDisguiseActive(true);
    for (WORD id : {WORD(41000), WORD(41002), WORD(41004), WORD(41010), WORD(41012), WORD(41016), WORD(41021),
                    WORD(41024), WORD(41025), WORD(41035), WORD(40201)})
        Command(id);
    for (const std::string& step : foundation::traced_steps())
        if (step != "popup_message_hook") ADD_FAILURE() << step;
    EXPECT_TRUE(contracts::menus_seam::SaveLoadCalls().empty());
    // Not refused: the support mail, the disguise and its restore item.
    Command(41032);
    Command(41038);
    EXPECT_TRUE(InOrder(foundation::traced_steps(), {"support mail", "CanToggleDisguise"}));
}

TEST_F(MainWindowMenuTest, UnderTheDisguiseAPopupOffersOnlyExitDisguiseAndTheWindowMode) {
    contracts::menus_seam::SetDisguiseActive(true);
    for (int popup = 0; popup < 4; ++popup) {
        HMENU p = InitPopup(popup);
        for (int i = 0; i < GetMenuItemCount(p); ++i) {
            UINT id = GetMenuItemID(p, i);
            UINT state = GetMenuState(p, UINT(i), MF_BYPOSITION);
            if (state & MF_SEPARATOR) continue;
            bool open = id == 41003 || id == 41033 || id == 41004;
            EXPECT_EQ((state & MF_GRAYED) == 0, open) << popup << "/" << i;
        }
    }
    EXPECT_TRUE(Checked(41033));
    // Back without the disguise, every item of a popup is enabled again first.
    contracts::menus_seam::SetDisguiseActive(false);
    SetNet("SupportMail", "support@example.org");
    InitPopup(3);
    EXPECT_FALSE(Greyed(41035));
    EXPECT_FALSE(Greyed(41032));
}

// A game that ships no manual shows the item greyed; one that ships it, enabled.
TEST_F(MainWindowMenuTest, TheManualItemIsGreyedWithoutTheManual) {
    const UINT kManual = 41034;
    InitPopup(3);
    EXPECT_TRUE(Greyed(kManual));
    platform::fake::Files().WriteFile(make_path(4, "manual.pdf"), "%PDF-1.4\n");
    InitPopup(3);
    EXPECT_FALSE(Greyed(kManual));
}

// The web pages and the support mail go somewhere only with an address in
// section "net": without one their items are greyed (a click would do
// nothing), with one enabled; an address of another kind counts as none.
TEST_F(MainWindowMenuTest, WebPageAndSupportMailItemsAreGreyedWithoutAnAddress) {
    const UINT kMaker = 41025, kProduct = 41026, kShop = 41029, kMail = 41032;
    InitPopup(3);
    for (UINT id : {kMaker, kProduct, kShop, kMail}) EXPECT_TRUE(Greyed(id)) << id;
    SetNet("HomePage", "https://maker.example.org/");
    SetNet("ShopPage", "file:///etc/passwd");
    SetNet("SupportMail", "help@example.org");
    InitPopup(3);
    EXPECT_FALSE(Greyed(kMaker));
    EXPECT_TRUE(Greyed(kProduct));
    EXPECT_TRUE(Greyed(kShop));
    EXPECT_FALSE(Greyed(kMail));
    SetNet("SupportMail", "not an address");
    SetNet("ProductPage", "http://maker.example.org/orven4/");
    InitPopup(3);
    EXPECT_FALSE(Greyed(kProduct));
    EXPECT_TRUE(Greyed(kMail));
}

struct MessageCase {
    const char* what;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    bool movie;
    std::vector<std::string> calls;
    std::vector<std::string> not_called;
};

class MainWindowMessageTest : public MainWindowMenuTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MainWindowMessageTest, CallsItsServices) {
    const MessageCase& c = GetParam();
    if (c.movie) PlayTestMovie(hwnd_);
    foundation::clear_traced_steps();
    shell::shell_state().main_loop_running = 1;
    Send(c.msg, c.wp, c.lp);
    EXPECT_TRUE(InOrder(foundation::traced_steps(), c.calls)) << c.what;
    for (const std::string& n : c.not_called) EXPECT_FALSE(Contains(foundation::traced_steps(), n)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MainWindowMessageTest,
    ::testing::Values(
        MessageCase{"mode-switch failure", app::kMsgModeSwitchFailed, 0, 1, false,
                    {"EnableDialogBox", "mode-switch failure dialog (dialog 256)", "EnableDialogBox"}, {}},
        MessageCase{"disguise with a movie", WM_COMMAND, 41033, 0, true,
                    {"CanToggleDisguise"}, {"CloseMovie"}},  // no disguise may be toggled yet
        MessageCase{"mode-switch failure, full screen", app::kMsgModeSwitchFailed, 0, 0, false,
                    {"EnableDialogBox", "mode-switch failure dialog (dialog 256)", "EnableDialogBox"}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MainWindowMenuTest, PrintScreenTakesAShotOrWritesTheStateReport) {
    auto hold = [&](UINT vk, bool down) {
        Windows().Inject(hwnd_, down ? WM_KEYDOWN : WM_KEYUP, vk, 0);
        MSG m;
        while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) {}
    };
    auto posted_command = [&]() -> WPARAM {
        MSG m;
        WPARAM cmd = 0;
        while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE))
            if (m.message == WM_COMMAND) cmd = m.wParam;
        return cmd;
    };
    Send(WM_KEYUP, VK_SNAPSHOT);
    EXPECT_EQ(posted_command(), WPARAM(41005));
    hold(VK_CONTROL, true);
    Send(WM_KEYUP, VK_SNAPSHOT);
    EXPECT_EQ(posted_command(), WPARAM(41006));
    hold(VK_CONTROL, false);
    hold(VK_SHIFT, true);
    EXPECT_EQ(Send(WM_KEYUP, VK_SNAPSHOT), 0);
    EXPECT_EQ(posted_command(), WPARAM(0));
    EXPECT_TRUE(Contains(foundation::traced_steps(), "DumpScenarioState"));  // the state report began
    hold(VK_SHIFT, false);
}

TEST_F(MainWindowMenuTest, ExitClosesTheWindowThroughTheQuitConfirmation) {
    Command(41003);
    MSG m;
    bool quit_posted = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == app::kMsgQuitNow) quit_posted = true;
    EXPECT_TRUE(quit_posted);
}

TEST_F(MainWindowMenuTest, CaptureFormatIsChosenAndStored) {
    Command(41008);
    EXPECT_EQ(shell::game_settings().CaptureFormat, 3);
    EXPECT_EQ(read_setting_dword("main", "CaptureFormat"), 3u);
    InitPopup(1);
    EXPECT_TRUE(Checked(41008));
    EXPECT_FALSE(Checked(41007));
    Command(41007);
    EXPECT_EQ(shell::game_settings().CaptureFormat, 1);
    InitPopup(1);
    EXPECT_TRUE(Checked(41007));
    EXPECT_FALSE(Checked(41008));
}

TEST_F(MainWindowMenuTest, FullScreenAsksBeforeOpeningAFolderOrAPage) {
    shell::shell_state().windowed = 0;
    Windows().AnswerMessageBox(IDNO);
    Command(41010);
    auto boxes = Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, shell::message_text(115));
    EXPECT_EQ(boxes[0].caption, shell::message_text(1));
    EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    EXPECT_FALSE(Contains(foundation::traced_steps(), "toggle window mode"));
    EXPECT_TRUE(InOrder(foundation::traced_steps(), {"EnableDialogBox", "EnableDialogBox"}));
    // Yes: back to a window first, then the folder is made.
    Windows().AnswerMessageBox(IDYES);
    Command(41010);
    EXPECT_TRUE(Contains(foundation::traced_steps(), "toggle window mode"));
    EXPECT_NE(GetFileAttributesA("\\documents\\Quellmoor\\orven4\\ss"), INVALID_FILE_ATTRIBUTES);
    shell::shell_state().windowed = 0;  // no device here: the switch restyled the window but did not hold
    // A page: asked, declined, nothing opened.
    foundation::clear_traced_steps();
    Windows().AnswerMessageBox(IDNO);
    Command(41026);
    EXPECT_FALSE(Contains(foundation::traced_steps(), "open web site"));
    // In a window nothing is asked.
    shell::shell_state().windowed = 1;
    Command(41026);
    EXPECT_EQ(Windows().message_boxes().size(), 3u);
    EXPECT_TRUE(Contains(foundation::traced_steps(), "open web site"));
}

struct FileStateCase {
    const char* what;
    bool load, save, posting_flag;
    int connect;
    // Greyed: positions 0 load, 1 save, 3 quick load, 4 quick save, 6 title, 8 exit; then 41006.
    bool grey[6];
    bool grey_post;
};

class FileMenuStateTest : public MainWindowMenuTest, public ::testing::WithParamInterface<FileStateCase> {};

TEST_P(FileMenuStateTest, FollowsTheScenario) {
    const FileStateCase& c = GetParam();
    scenario::scenario_state().loadEnabled = c.load;
    scenario::scenario_state().saveEnabled = c.save;
    scenario::scenario_state().systemFlags[13] = c.posting_flag;
    scenario::scenario_state().systemFlags[2] = false;  // returning to the title not allowed in these cases
    shell::game_settings().ConnectNetwork = c.connect;
    InitPopup(0);
    const UINT positions[6] = {0, 1, 3, 4, 6, 8};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Greyed(positions[i], MF_BYPOSITION, 0), c.grey[i]) << c.what << " " << i;
    InitPopup(1);
    EXPECT_EQ(Greyed(41006), c.grey_post) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileMenuStateTest,
    ::testing::Values(
        // No slot is in use yet and the title cannot be asked for: quick load and title stay grey.
        FileStateCase{"all allowed", true, true, true, 1, {false, false, true, false, true, false}, false},
        FileStateCase{"no loading", false, true, false, 1, {true, false, true, false, true, false}, true},
        FileStateCase{"no saving", true, false, true, 0, {false, true, true, true, true, false}, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MainWindowMenuTest, SettingsAndViewPopupStates) {
    auto& sc = scenario::scenario_state();
    sc.skipMode = true;
    sc.backlogDisabled = true;
    InitPopup(2);
    EXPECT_TRUE(Checked(41021));
    EXPECT_FALSE(Checked(41022));
    EXPECT_TRUE(Greyed(41023));
    EXPECT_FALSE(Greyed(41024));
    EXPECT_FALSE(Greyed(41012));
    sc = scenario::ScenarioState{};
    sc.skipDisabled = true;
    sc.autoMode = true;
    new TestProcess("SystemMenu");
    InitPopup(2);
    EXPECT_TRUE(Greyed(41021));
    EXPECT_TRUE(Checked(41022));
    // The backlog needs the scene free (no system menu) and a page in it.
    EXPECT_TRUE(Greyed(41023));
    EXPECT_TRUE(Greyed(41024));

    // The window-mode item names the mode it switches to.
    InitPopup(1);
    EXPECT_EQ(Text(41004), std::string(shell::message_text(127)) + "\tAlt+Enter");
    EXPECT_FALSE(Greyed(41004));
    shell::shell_state().windowed = 0;
    PlayTestMovie(hwnd_);
    InitPopup(1);
    EXPECT_EQ(Text(41004), std::string(shell::message_text(126)) + "\tAlt+Enter");
    EXPECT_TRUE(Greyed(41004));
}

TEST_F(MainWindowMenuTest, WithoutTheAddOnArchiveItsPageItemGoes) {
    HMENU web = GetSubMenu(GetSubMenu(menu_, 3), 0);
    ASSERT_EQ(GetMenuItemCount(web), 4);
    InitPopup(3);
    EXPECT_EQ(GetMenuItemCount(web), 3);
    EXPECT_EQ(State(41027), 0xFFFFFFFFu);
    InitPopup(3);  // no second deletion
    EXPECT_EQ(GetMenuItemCount(web), 3);
}

TEST_F(MainWindowMenuTest, FullScreenMenuAppearsOnTheTopRow) {
    shell::shell_state().windowed = 0;
    app::attach_window_menu(false);
    // A button held: nothing.
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 0));
    EXPECT_EQ(GetMenu(hwnd_), nullptr);
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(300, 1));
    EXPECT_EQ(GetMenu(hwnd_), nullptr);
    foundation::clear_traced_steps();
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(300, 0));
    EXPECT_EQ(GetMenu(hwnd_), menu_);
    EXPECT_TRUE(Contains(foundation::traced_steps(), "EnableDialogBox"));
    EXPECT_EQ(shell::cursor_debug_state().hardware_wish, 0);  // the system's pointer over the menu
    // Back over the picture: the menu goes and dialog-box mode ends.
    foundation::clear_traced_steps();
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(300, 40));
    EXPECT_EQ(GetMenu(hwnd_), nullptr);
    EXPECT_TRUE(Contains(foundation::traced_steps(), "EnableDialogBox"));
    EXPECT_EQ(shell::cursor_debug_state().hardware_wish, 1);
    EXPECT_EQ(testsupport::D3DCallCount("SetDialogBoxMode", "1"), 1);  // the dialog-box mode entered once
}

struct WaitCase {
    DWORD ms;
    int mode;  // second parameter
    bool lose_foreground;
    int64_t expect_ms;
};

class WaitMessageTest : public MainWindowMenuTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitMessageTest, SleepsAsAsked) {
    const WaitCase& c = GetParam();
    SetForegroundWindow(hwnd_);
    if (c.lose_foreground) {
        WNDCLASSEXA wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "other program";
        RegisterClassExA(&wc);
        SetForegroundWindow(CreateWindowExA(0, "other program", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    }
    int64_t before = platform::fake::Clock().sleeps_ms();
    EXPECT_EQ(Send(app::kMsgWait, c.ms, c.mode), 0);
    EXPECT_EQ(platform::fake::Clock().sleeps_ms() - before, c.expect_ms);
}

INSTANTIATE_TEST_SUITE_P(Table, WaitMessageTest,
                         ::testing::Values(WaitCase{250, 0, false, 250}, WaitCase{250, 1, false, 320},
                                           WaitCase{160, 1, false, 160}, WaitCase{250, 1, true, 80},
                                           WaitCase{0, 1, false, 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MainWindowMenuTest, TypedWordsReachTheSubsystems) {
    for (char ch : std::string("xxMagic")) Send(WM_CHAR, WPARAM(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(ronsel::core::mode_services().typed_word("MAGIC", false));
    EXPECT_TRUE(scenario::neighbours().TypedWordEntered("magic"));
    EXPECT_FALSE(shell::typed_word_entered("magic"));  // emptied by the match
    EXPECT_EQ(scenario::neighbours().MainWindow(), hwnd_);
}

TEST_F(MainWindowMenuTest, InputMethodNotificationsCloseIt) {
    Send(WM_IME_NOTIFY, IMN_SETOPENSTATUS);
    MSG m;
    bool close_posted = false;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE))
        if (m.message == app::kMsgCloseIme) close_posted = true;
    EXPECT_TRUE(close_posted);
    EXPECT_EQ(Send(app::kMsgCloseIme), 1);
    EXPECT_FALSE(ImmGetOpenStatus(ImmGetContext(hwnd_)));
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// The program's dialogs service answers the settings commands: the dialog
// opens at the command's tab, and the running mode is told afterwards.
TEST_F(MainWindowMenuTest, TheSettingsCommandsOpenTheSettingsDialogAtTheirTab) {
    contracts::install_dialogs(&app::dialogs_service());
    platform::fake::FakeDialogHost& host = platform::fake::InstallFakeDialogHost();
    std::vector<int> tabs;
    host.on_run = [&](Dialog& d) {
        tabs.push_back(d.ItemSelection(1067));
        EXPECT_EQ(shell::dialog_box_depth(), 1) << "the game is paused meanwhile";
        d.Click(1);
    };
    // The running mode: a bare mode that counts the messages telling it
    // the settings may have changed.
    struct counting_mode_t : rlibtest::bare_core_t {
        explicit counting_mode_t(const std::shared_ptr<counting_mode_t>& self) : bare_core_t(self, "Camp") {}
        void on_user_message() override { ++told; }
        int told = 0;
    };
    auto mode = ronsel::pre_shared_make<counting_mode_t>();
    auto phase = std::make_shared<int>(0);  // a phase keeps the mode running
    mode->liveness.push_back(phase);
    ronsel::core::process_t::create(mode);
    ASSERT_TRUE(mode->run());
    ASSERT_EQ(top_process(), mode->process());
    MSG m;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) {}
    Command(41014);
    EXPECT_EQ(mode->told, 0) << "posted, not sent";
    int posted = 0;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) {
        if (m.message == 0x400 + 22) ++posted;
        DispatchMessageA(&m);
    }
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(mode->told, 1) << "the main window hands the message to the running mode";
    pop_all_processes();
    Command(41015);
    app::script_open_config();
    EXPECT_EQ(tabs, (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(shell::dialog_box_depth(), 0);
    EXPECT_FALSE(Contains(foundation::traced_steps(), "settings dialog"));
    platform::fake::UninstallFakeDialogHost();
    contracts::install_dialogs(nullptr);
}

// The program's voice page lists the game's characters from the scenario's
// table: those always shown by name, the secret ones as "？？？" (checked and
// greyed) until their voice value exists.
TEST_F(MainWindowMenuTest, TheVoicePageShowsTheGameCharacters) {
    app::wire_services();
    contracts::install_dialogs(&app::dialogs_service());
    write_setting_dword("voice", "ELOWEN", 100);
    platform::fake::FakeDialogHost& host = platform::fake::InstallFakeDialogHost();
    std::vector<std::string> captions;
    host.on_run = [&](Dialog& d) {
        ASSERT_EQ(d.pages().size(), 1u);
        Dialog& page = *d.pages()[0];
        EXPECT_EQ(page.template_id(), 253);
        for (int id : {1303, 1304, 1312, 1313, 1301, 1305, 1322, 1302})
            captions.push_back(text::Cp932ToUtf8(page.ItemText(id)));
        EXPECT_FALSE(page.IsItemEnabled(1312));
        EXPECT_TRUE(page.IsItemChecked(1312));
        EXPECT_TRUE(page.IsItemEnabled(1322));
        EXPECT_TRUE(page.IsItemEnabled(1301));
        d.Click(1);
    };
    Command(41015);
    EXPECT_EQ(captions, (std::vector<std::string>{"BRANDEL", "BRANDEL_H", "？？？", "？？？", "MENS", "？？？",
                                                  "ELOWEN", "LADIES"}));
    platform::fake::UninstallFakeDialogHost();
    app::unwire_services();
}

}  // namespace
}  // namespace shelltest
