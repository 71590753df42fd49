// The system functions as scripts call them through the script host: metrics,
// the system flags and their side effects, text settings, the cancel label,
// message boxes, the log and the inline text icon.
#include <string>
#include <vector>

#include "contracts/menus.h"
#include "scenario/backlog.h"
#include "scenario/bindings/scenario_commands.h"
#include "scenario/message_text.h"
#include "scenario/message_window.h"
#include "scenario/scenario_state.h"
#include "scenario/skip_auto.h"
#include "scenario/system_functions.h"
#include "shell/process.h"
#include "shell/shell_state.h"
#include "foundation/system/settings.h"
#include "media/text/font_device.h"
#include "tests/media/text/memory_font_device.h"
#include "tests/support/script_fixture.h"
#include "ui/frame_window.h"

namespace {

using namespace win;

// The scenes the menus are told were seen.
class SeenScenes : public contracts::MenusStandIn {
public:
    std::vector<std::string> seen;
    void SetMeFlag(const char* name, bool save) override { seen.push_back(std::string(name) + (save ? " 1" : " 0")); }
};

std::vector<UINT>& sysfn_test_messages() {
    static std::vector<UINT> messages;
    return messages;
}
LRESULT CALLBACK SysfnRecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE || msg == scenario::kQuitDirectMessage) {
        sysfn_test_messages().push_back(msg);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

class SystemFunctions : public scripttest::ScriptTest {
protected:
    void SetUp() override {
        scenario::commands::install_script_bindings();
        ScriptTest::SetUp();
        scenario::scenario_state() = scenario::ScenarioState{};
        scenario::ResetTextQueue();
        scenario::ResetBacklog();
        scenario::ScriptReleaseUserIcon();
    }
    void TearDown() override {
        while (CFrameWindow::GetActive()) CFrameWindow::Delete(CFrameWindow::GetActive());
        scenario::ResetBacklog();
        scenario::ResetTextQueue();
        scenario::scenario_state() = scenario::ScenarioState{};
        ScriptTest::TearDown();
    }
    std::string ErrorOf(const std::string& call) { return Eval("select(2, pcall(function() " + call + " end))"); }
};

TEST_F(SystemFunctions, TheSystemFunctionsAreGlobalFunctions) {
    const char* names[] = {
        "_ClientWidth", "_ClientHeight", "_ClientWidthBase", "_ClientHeightBase", "_VisualWidth", "_VisualHeight",
        "_IsEffectSkip", "_IsHSceneSkip", "_IsFullScreen", "_SetSystemFlag", "_GetSystemFlag", "_SetMemory",
        "_InitVar", "_QuitGame", "_FromStartScript", "_ImportMenu", "_ExportMenu", "_IsAvailableImport",
        "_IsAvailableExport", "_LoadGameData", "_ChangeScreen", "_RecordLog", "_Message", "_SetEnterCursor",
        "_GetTextFontSizeBase", "_GetTextHeightBase", "_GetTextFontSize", "_GetTextHeight", "_SetTextDrawTime",
        "_SetTextDrawPoint", "_SetTextColumn", "_GetTextColumn", "_GetMsgLength", "_SetMenuPos", "_SetMenuColor",
        "_SetMenuDefaultFrame", "_SetCancelLabel", "_GetCancelLabel", "_IsCancelInput", "_DispDebugMsg",
        "_LoadUserIcon", "_ReleaseUserIcon", "_GetUserIconPath", "_GetUserIconInfo"};
    // With _GetVersion, _OpenConfig, _SaveGameFile, _LoadGameFile, _SaveMenu and
    // _LoadMenu (bound by the shell and the application) they are the 50.
    ASSERT_EQ(std::size(names), 44u);
    for (const char* n : names) EXPECT_EQ(Eval(std::string("type(") + n + ")"), "function") << n;
}

TEST_F(SystemFunctions, BaseSizesAreFixedAndArgumentsAreChecked) {
    EXPECT_EQ(Eval("_ClientWidthBase()"), "1024");
    EXPECT_EQ(Eval("_ClientHeightBase()"), "576");
    EXPECT_EQ(ErrorOf("_ClientWidth(1)"),
              "error in function '_ClientWidth'.\n     argument #1 is 'number'; '[no object]' expected.\n");
    EXPECT_EQ(ErrorOf("_SetSystemFlag('a', true)"),
              "error in function '_SetSystemFlag'.\n     argument #1 is 'string'; 'number' expected.\n");
}

TEST_F(SystemFunctions, FlagsOutsideTheRangeAndReadOnlyFlagsGiveFalseAndChangeNothing) {
    EXPECT_EQ(Eval("_GetSystemFlag(26)"), "false");
    EXPECT_EQ(Eval("_GetSystemFlag(-1)"), "false");
    EXPECT_EQ(Eval("_SetSystemFlag(26, true)"), "false");
    EXPECT_EQ(Eval("_SetSystemFlag(7, true)"), "false");
    EXPECT_EQ(Eval("_GetSystemFlag(7)"), "false");
    EXPECT_FALSE(scenario::scenario_state().systemFlags[7]);
}

// A first play starts with loading, saving and returning to the title
// allowed, as after the reset of a start or a load; every other flag is off.
TEST_F(SystemFunctions, TheFlagsStartAsTheResetLeavesThem) {
    for (int n = 0; n <= 25; ++n) {
        const std::string expected = n <= 2 ? "true" : "false";
        if (n == 9 || n == 10 || n == 15 || n == 22) continue;  // settings and the voice state
        EXPECT_EQ(Eval("_GetSystemFlag(" + std::to_string(n) + ")"), expected) << "flag " << n;
    }
}

TEST_F(SystemFunctions, SettingAFlagReturnsItsPreviousStateAndReachesTheEngineSwitches) {
    scenario::ScenarioState& s = scenario::scenario_state();
    // Loading is allowed at start.
    EXPECT_EQ(Eval("_GetSystemFlag(0)"), "true");
    EXPECT_EQ(Eval("_SetSystemFlag(0, false)"), "true");
    EXPECT_FALSE(s.loadEnabled);
    EXPECT_EQ(Eval("_SetSystemFlag(0, false)"), "false");
    // Flag 8 blocks input and turns auto and the skip request off.
    s.autoMode = s.skipMode = true;
    EXPECT_EQ(Eval("_SetSystemFlag(8, true)"), "false");
    EXPECT_TRUE(s.inputDisabled);
    EXPECT_FALSE(s.autoMode);
    EXPECT_FALSE(s.skipMode);
    // Flag 4 forbids skipping and turns the request off.
    s.skipMode = true;
    EXPECT_EQ(Eval("_SetSystemFlag(4, true)"), "false");
    EXPECT_TRUE(s.skipDisabled);
    EXPECT_FALSE(s.skipMode);
    // Flag 6: backlog recording off.
    EXPECT_TRUE(scenario::BacklogRecordingOn());
    EXPECT_EQ(Eval("_SetSystemFlag(6, true)"), "false");
    EXPECT_FALSE(scenario::BacklogRecordingOn());
    EXPECT_EQ(Eval("_GetSystemFlag(6)"), "true");
    // Flag 23 is a request: it answers false even when it was on.
    s.skipMode = true;
    EXPECT_EQ(Eval("_SetSystemFlag(23, true)"), "false");
}

// The start reads the effects and movie settings into flags 9 and 10; the
// scripts may change them later.
TEST_F(SystemFunctions, TheStartReadsTheEffectsAndMovieSettingsIntoFlags9And10) {
    struct Case {
        DWORD effects, movies;
        const char *flag9, *flag10;
    } cases[] = {{1, 0, "true", "false"}, {0, 1, "false", "true"}};
    for (const Case& c : cases) {
        write_setting_dword("main", "AdvEffectEnable", c.effects);
        write_setting_dword("main", "MovieSkip", c.movies);
        scenario::ReadSettingSwitches();
        EXPECT_EQ(Eval("_GetSystemFlag(9)"), c.flag9);
        EXPECT_EQ(Eval("_GetSystemFlag(10)"), c.flag10);
        EXPECT_EQ(Eval("_IsEffectSkip()"), c.effects ? "false" : "true");
    }
    EXPECT_EQ(Eval("_SetSystemFlag(9, true)"), "false");
    EXPECT_EQ(Eval("_IsEffectSkip()"), "false");
}

// Flag 15 is the setting "MsgSkipLowCancel": with it on, a curtain and a
// choice keep SKIP and AUTO; with it off they end them.
TEST_F(SystemFunctions, Flag15IsTheSettingThatKeepsSkipAndAutoThroughChoicesAndCurtains) {
    scenario::ScenarioState& s = scenario::scenario_state();
    for (DWORD on : {1u, 0u}) {
        write_setting_dword("main", "MsgSkipLowCancel", on);
        EXPECT_EQ(Eval("_GetSystemFlag(15)"), on ? "true" : "false");
        s.skipMode = s.skipActive = true;
        ASSERT_TRUE(Run("_curtain(true, 0)"));
        EXPECT_EQ(s.skipMode, on != 0) << on;
        s.autoMode = true;
        s.skipMode = s.skipActive = false;
        ASSERT_TRUE(Run("_select(1, false, 0, 'a', 'b', '', '', '', '', '', '', '', '', '', '', '', '', '', '')"));
        EXPECT_EQ(s.autoMode, on != 0) << on;
        while (CFrameWindow::GetActive()) CFrameWindow::Delete(CFrameWindow::GetActive());
    }
    EXPECT_EQ(Eval("_SetSystemFlag(15, true)"), "false");  // only read
}

// Flag 18 puts the faces on the right (the message window's face side);
// flag 16 asks the shell for a frame not drawn and one more at once.
TEST_F(SystemFunctions, Flags18And16ReachTheMessageWindowAndTheShell) {
    EXPECT_EQ(Eval("_SetSystemFlag(18, true)"), "false");
    EXPECT_EQ(scenario::message_globals().faceSide, 1);
    EXPECT_EQ(Eval("_GetSystemFlag(18)"), "true");
    EXPECT_EQ(Eval("_SetSystemFlag(18, false)"), "true");
    EXPECT_EQ(scenario::message_globals().faceSide, 0);
    shell::ShellState& shell = shell::shell_state();
    shell.draw_skip = shell.repeat_step = 0;
    EXPECT_EQ(Eval("_SetSystemFlag(16, true)"), "false");
    EXPECT_EQ(shell.draw_skip, 1);
    EXPECT_EQ(shell.repeat_step, 1);
    EXPECT_EQ(Eval("_GetSystemFlag(16)"), "true");
    shell.draw_skip = shell.repeat_step = 0;
}

// Flag 12 forbids the system menu: the window's MENU, SAVE and LOAD buttons
// cannot open it.
TEST_F(SystemFunctions, Flag12ForbidsTheSystemMenu) {
    EXPECT_TRUE(scenario::SystemMenuAllowed());
    EXPECT_EQ(Eval("_SetSystemFlag(12, true)"), "false");
    EXPECT_FALSE(scenario::SystemMenuAllowed());
    EXPECT_FALSE(scenario::SystemMenuMayOpen());
    EXPECT_EQ(Eval("_GetSystemFlag(12)"), "true");
}

// Flag 7 is on while the title or a save or load screen is up.
TEST_F(SystemFunctions, Flag7TellsWhetherTheTitleIsUp) {
    EXPECT_EQ(Eval("_GetSystemFlag(7)"), "false");
    {
        struct Title : CProcess {
            Title() : CProcess("Title") {}
        };
        Title* title = new Title;
        EXPECT_EQ(Eval("_GetSystemFlag(7)"), "true");
        title->Release();
    }
    EXPECT_EQ(Eval("_GetSystemFlag(7)"), "false");
}

TEST_F(SystemFunctions, BothWindowsFlagResetsTheWindowsOnlyWhenItChanges) {
    scenario::ScenarioState& s = scenario::scenario_state();
    s.windows[0] = {2, 3};
    EXPECT_EQ(Eval("_SetSystemFlag(19, true)"), "false");
    EXPECT_EQ(s.windows[0].display_state, 0);
    EXPECT_EQ(s.windows[0].line_count, -1);
    s.windows[0] = {2, 3};
    EXPECT_EQ(Eval("_SetSystemFlag(19, true)"), "true");
    EXPECT_EQ(s.windows[0].display_state, 2);
    EXPECT_EQ(s.windows[0].line_count, 3);
}

TEST_F(SystemFunctions, TextColumnAndDrawPoint) {
    ASSERT_TRUE(Run("_SetTextColumn(12)"));
    EXPECT_EQ(Eval("_GetTextColumn()"), "12");
    ASSERT_TRUE(Run("_SetTextColumn(0)"));
    EXPECT_EQ(Eval("_GetTextColumn()"), "31");
    ASSERT_TRUE(Run("_SetTextDrawPoint(-20000, 5)"));
    EXPECT_EQ(scenario::text_queue().drawPointX, scenario::kNoDrawPoint);
    EXPECT_EQ(scenario::text_queue().drawPointY, 5);
    ASSERT_TRUE(Run("_SetTextDrawPoint(-10000, -10001)"));
    EXPECT_EQ(scenario::text_queue().drawPointX, -10000);
    EXPECT_EQ(scenario::text_queue().drawPointY, scenario::kNoDrawPoint);
}

TEST_F(SystemFunctions, MenuColourPacksTheFourParts) {
    struct Case {
        int a, r, g, b;
        uint32_t colour;
    } cases[] = {
        {0xFF, 0x12, 0x34, 0x56, 0xFF123456u},
        {0x80, 0x1FF, 0x12, 0x34, 0x80FF1234u},   // red cut to 8 bits
        {0xFF, 0x01, 0x1FF, 0x1FF, 0xFF01FFFFu},  // green's 9th bit dropped, blue cut to 8 bits
        {0, 0, 0, 0, 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(scenario::MenuColourOf(c.a, c.r, c.g, c.b), c.colour) << c.r;
}

TEST_F(SystemFunctions, ImportAndExportOpenNothing) {
    EXPECT_EQ(Eval("_IsAvailableImport()"), "false");
    EXPECT_EQ(Eval("_IsAvailableExport()"), "false");
    EXPECT_EQ(Eval("_ImportMenu()"), "false");
    EXPECT_EQ(Eval("_ExportMenu()"), "false");
    EXPECT_EQ(CFrameWindow::GetActive(), nullptr);
}

TEST_F(SystemFunctions, CancelLabelIsNilWithoutAScenarioProcess) {
    EXPECT_EQ(Eval("type(_GetCancelLabel())"), "nil");
    EXPECT_EQ(Eval("_IsCancelInput()"), "false");
}

TEST_F(SystemFunctions, MessageLengthCountsTheShownBytes) {
    EXPECT_EQ(Eval("_GetMsgLength('{ab/cd}xy[ff0000]z[]')"), "5");
    EXPECT_EQ(Eval("_GetMsgLength('')"), "0");
    // Brackets that are no colour tag stay.
    EXPECT_EQ(Eval("_GetMsgLength('[a]')"), "3");
}

TEST_F(SystemFunctions, DebugMessagesAreWrittenAsTheyStand) {
    ClearLog();
    ASSERT_TRUE(Run("_DispDebugMsg('100%s %d %n done')"));
    EXPECT_NE(Log().find("100%s %d %n done"), std::string::npos) << Log();
}

TEST_F(SystemFunctions, UserIconEmptyPathReleasesAndGivesABoolObjectThatIsTrueInConditions) {
    EXPECT_EQ(Eval("_GetUserIconPath()"), "");
    EXPECT_EQ(Eval("tolua.type(_LoadUserIcon('', 4, 4, 16))"), "BOOL");
    EXPECT_EQ(Eval("(function() if _LoadUserIcon('', 4, 4, 16) then return 'yes' end return 'no' end)()"), "yes");
    EXPECT_EQ(Eval("_GetUserIconPath()"), "");
    // A name that is no bare resource name loads nothing.
    ClearLog();
    ASSERT_TRUE(Run("_LoadUserIcon('../outside.png', 4, 4, 16)"));
    EXPECT_EQ(Eval("_GetUserIconPath()"), "");
    EXPECT_NE(Log().find("refused name"), std::string::npos) << Log();
    EXPECT_EQ(Eval("tolua.type(_GetUserIconInfo())"), "USERICONINF");
}

// The icon sheet is named by its bare name in the skin folder; the loader is
// handed the name below the program folder (it refuses absolute paths).
TEST_F(SystemFunctions, UserIconLoadsFromTheSkinFolderByItsBareName) {
    fonttest::MemoryFontDevice device;
    // No file is there, so the key's chain ends at its last extension.
    device.images_["bmp\\icons\\sheet.jpg"] = {64, 64};
    set_font_device(&device);
    ASSERT_TRUE(Run("ok = _LoadUserIcon([[icons\\sheet]], 4, 4, 16)"));
    EXPECT_EQ(Eval("(function() if _GetUserIconPath() ~= '' then return 'loaded' end return 'none' end)()"), "loaded");
    EXPECT_EQ(Eval("_GetUserIconPath()"), "icons\\sheet");
    scenario::ScriptReleaseUserIcon();
    EXPECT_EQ(Eval("_GetUserIconPath()"), "");
    set_font_device(nullptr);
}

TEST_F(SystemFunctions, MessageBoxLinesAndTheirBacklogCopy) {
    const auto lines = scenario::MessageBoxLines("*first/second\r\n+third");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "first");
    EXPECT_EQ(lines[0].colour, 0xFF0090FFu);
    EXPECT_EQ(lines[0].itemFlags, 10u);
    EXPECT_EQ(lines[1].text, "second");
    EXPECT_EQ(lines[1].colour, 0xFFFFFFFFu);
    EXPECT_EQ(lines[1].itemFlags, 2u);
    EXPECT_EQ(lines[2].text, "third");
    EXPECT_EQ(lines[2].itemFlags, 6u);
    EXPECT_EQ(scenario::MessageBoxBacklogText(lines), "first\nsecond\nthird\n");
    EXPECT_EQ(scenario::MessageBoxBacklogText(scenario::MessageBoxLines("a{bc}d")), "ad\n");
    // "/" separates lines even inside braces.
    EXPECT_EQ(scenario::MessageBoxLines("{b/c}").size(), 2u);
}

TEST_F(SystemFunctions, MessageShowsABoxAndRecordsItInTheBacklog) {
    ASSERT_TRUE(Run("_Message('*first/second', true, 0.5)"));
    CFrameWindow* box = CFrameWindow::GetActive();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->item_count(), 2);
    ASSERT_EQ(scenario::GetBacklog().pages.size(), 1u);
    // While a saved game is restored no box is shown.
    CFrameWindow::Delete(box);
    scenario::scenario_state().replayMode = true;
    ASSERT_TRUE(Run("_Message('x', false, 0.5)"));
    EXPECT_EQ(CFrameWindow::GetActive(), nullptr);
}

TEST_F(SystemFunctions, RecordLogAddsAPage) {
    ASSERT_TRUE(Run("_RecordLog('line', 'name', '', '')"));
    ASSERT_EQ(scenario::GetBacklog().pages.size(), 1u);
}

TEST_F(SystemFunctions, SetMemoryMarksTheSceneSeen) {
    SeenScenes seen;
    contracts::install_menus(&seen);
    ASSERT_TRUE(Run("_SetMemory('scene01')"));
    contracts::install_menus(nullptr);
    EXPECT_EQ(seen.seen, (std::vector<std::string>{"scene01 1"}));
}

TEST_F(SystemFunctions, QuitGameSendsTheDirectQuitOrAClose) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SysfnRecordingProc;
    wc.lpszClassName = "system functions test";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "system functions test", "", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_TRUE(window);
    shell::shell_state().main_window = window;
    sysfn_test_messages().clear();
    ASSERT_TRUE(Run("_QuitGame(true) _QuitGame(false)"));
    shell::shell_state().main_window = nullptr;
    DestroyWindow(window);
    EXPECT_EQ(sysfn_test_messages(), (std::vector<UINT>{1034u, UINT(WM_CLOSE)}));
}

}  // namespace
