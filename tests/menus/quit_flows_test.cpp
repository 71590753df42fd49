// The quit and return-to-title confirmations around the scripts' system
// voices: present, failing or missing.
#include <gtest/gtest.h>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <string>
#include <vector>

#include "foundation/values/lua_helpers.h"
#include "menus/messagebox.h"
#include "menus/quit_flows.h"
#include "platform/win32/fake/fake_windows.h"
#include "platform/win32/menu.h"
#include "script/lua_message_handler.h"
#include "tests/support/fake_platform.h"
#include "tests/ui/ui_fixture.h"

namespace {

using namespace menus;

// Drives the quit and return-to-title boxes by finishing them with an answer, 6 for yes and 7 for
// no, then reads what was posted to the main window or noted by the peer. Scripts run in a Lua
// state made fresh for each test and define the system_voice table, whose functions can claim a
// step. The scenario peer lends that state to the flows, so it must be installed before a flow
// starts and taken away before the state is closed.
class QuitFlows : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        L = luaL_newstate();
        luaL_openlibs(L);
        ScenarioPeer peer;
        peer.lua_state = [this] { return L; };
        // Notes whether a system menu is still active once the menus are closed, so a false entry
        // means the restart left none behind.
        peer.restart = [this] {
            CloseAllTopLevelMenus(1);
            restarts.push_back(IsSystemMenuActive());
        };
        // In seconds; the flow posts it in milliseconds, so 2.5 arrives as a wParam of 2500.
        peer.longest_voice_left = [] { return 2.5; };
        SetScenarioPeer(peer);
        platform::fake::Windows().posted();
    }
    // The order matters: the menus close while the peer still works, and the peer goes before
    // lua_close because its lambda would hand out the closed state.
    void TearDown() override {
        CloseAllTopLevelMenus(1);
        SetScenarioPeer({});
        lua_close(L);
        UiTest::TearDown();
    }
    // A failed assertion here leaves only Run, not the test that called it, so the test goes on
    // with whatever the script had set up. The message printed is the error Lua left on top of the
    // stack.
    void Run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }
    // Keeps the posting order and only the two messages of the quit flow, 1036 to wait and 1034 to
    // quit, so a test can check that the wait comes first and ignore other traffic.
    std::vector<win::UINT> PostedToMain() {
        std::vector<win::UINT> out;
        for (const auto& m : platform::fake::Windows().posted())
            if (m.hwnd == shell::shell_state().main_window && (m.message == 1034 || m.message == 1036))
                out.push_back(m.message);
        return out;
    }
    // Returns whole messages because the length of the wait is in wParam.
    std::vector<win::MSG> Waits() {
        std::vector<win::MSG> out;
        for (const auto& m : platform::fake::Windows().posted())
            if (m.message == 1036) out.push_back(m);
        return out;
    }
    // The text is copied before the pop, since Lua guarantees the pointer only while the value is
    // on the stack. A value that is neither a string nor a number reads as "nil".
    std::string Global(const char* name) {
        lua_getglobal(L, name);
        std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
        lua_pop(L, 1);
        return s;
    }
    lua_State* L = nullptr;
    std::vector<bool> restarts;
};

// Only the last result decides, and any true value in Lua's sense counts: "true, false" does not
// claim, "false, 1" does. No result, an error or a missing function counts as unclaimed.
TEST_F(QuitFlows, SystemVoiceClaimsOnlyWithATrueLastResult) {
    struct Case {
        const char* script;
        bool claimed;
    } cases[] = {
        {"system_voice = nil", false},
        {"system_voice = 3", false},
        {"system_voice = {}", false},
        {"system_voice = {pre_quit = 'x'}", false},
        {"system_voice = {pre_quit = function() return true end}", true},
        {"system_voice = {pre_quit = function() return true, false end}", false},
        {"system_voice = {pre_quit = function() return false, 1 end}", true},
        {"system_voice = {pre_quit = function() end}", false},
        {"system_voice = {pre_quit = function() error('boom') end}", false},
    };
    for (const Case& c : cases) {
        Run(c.script);
        // The depth must be the same after every case, the raised error included, or repeated
        // voices would slowly fill the Lua stack.
        const int top = lua_gettop(L);
        EXPECT_EQ(PlaySystemVoice("pre_quit", "se001"), c.claimed) << c.script;
        EXPECT_EQ(lua_gettop(L), top) << c.script;
    }
}

// A failing voice's error goes through the script host's message handler
// (which adds the script call stack) before it is logged.
int QuitFlowsTestHandler(lua_State* L) {
    // Index 1 is the error value; the pushed string replaces it, so the log shows both the mark
    // and the original "boom".
    lua_pushfstring(L, "[handled] %s", lua_tostring(L, 1));
    return 1;
}

TEST_F(QuitFlows, AFailingSystemVoiceIsReportedThroughTheHostsMessageHandler) {
    ronsel::lua::set_message_handler_source([]() -> lua_CFunction { return &QuitFlowsTestHandler; });
    Run("system_voice = {pre_quit = function() error('boom') end}");
    EXPECT_FALSE(PlaySystemVoice("pre_quit", "se001"));
    // The source is shared by the whole program, so the usual one is put back before the log is
    // checked.
    ronsel::lua::set_message_handler_source(&GetLuaMessageHandler);
    EXPECT_NE(testsupport::LogText().find("system_voice.pre_quit: [handled] "), std::string::npos)
        << testsupport::LogText();
    EXPECT_NE(testsupport::LogText().find("boom"), std::string::npos);
}

// The second request must find the open box and leave it alone, or the player would have to answer
// twice.
TEST_F(QuitFlows, QuitAskedTwiceOpensOneBoxAndGreysTheCloseCommand) {
    ConfirmQuit();
    ConfirmQuit();
    EXPECT_EQ(toplevel_menu_stack().size(), 1u);
    EXPECT_TRUE(IsQuitConfirmationOpen());
    EXPECT_TRUE(win::menu_detail::IsCloseGreyed(shell::shell_state().main_window));
}

TEST_F(QuitFlows, NoKeepsTheGameAndGivesTheCloseCommandBack) {
    ConfirmQuit();
    auto box = FindTopLevelMenu<end_messagebox_t>();
    ASSERT_TRUE(box);
    // 7 is the No button's code in Windows.
    box->Finish(7);
    EXPECT_FALSE(IsQuitConfirmationOpen());
    EXPECT_FALSE(win::menu_detail::IsCloseGreyed(shell::shell_state().main_window));
    EXPECT_TRUE(PostedToMain().empty());
}

TEST_F(QuitFlows, YesWithoutAVoiceQuitsAtOnce) {
    Run("system_voice = nil");
    ConfirmQuit();
    FindTopLevelMenu<end_messagebox_t>()->Finish(6);
    // A lone 1034 also shows that no wait was posted before it.
    EXPECT_EQ(PostedToMain(), std::vector<win::UINT>{1034});
}

// An error in the voice counts as no claim, so a broken script cannot keep the player from
// quitting.
TEST_F(QuitFlows, YesWithAFailingVoiceQuitsAtOnce) {
    Run("system_voice = {post_quit = function() error('no voice') end}");
    ConfirmQuit();
    FindTopLevelMenu<end_messagebox_t>()->Finish(6);
    EXPECT_EQ(PostedToMain(), std::vector<win::UINT>{1034});
}

TEST_F(QuitFlows, YesWithAClaimingVoiceWaitsForItThenQuits) {
    Run("system_voice = {post_quit = function() said = 'bye' return true end}");
    ConfirmQuit();
    FindTopLevelMenu<end_messagebox_t>()->Finish(6);
    EXPECT_EQ(Global("said"), "bye");
    // Both are posted at once; the wait works only because it is ahead of the quit in the queue.
    EXPECT_EQ(PostedToMain(), (std::vector<win::UINT>{1036, 1034}));
    auto waits = Waits();
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].wParam, 2500u);
    EXPECT_EQ(waits[0].lParam, 1);
    // In a window the window is hidden behind a one-pixel region.
    win::RECT box{};
    // 2 is SIMPLEREGION, a region of a single rectangle.
    EXPECT_EQ(win::GetWindowRgnBox(shell::shell_state().main_window, &box), 2);
    EXPECT_EQ(box.right - box.left, 1);
    EXPECT_EQ(box.bottom - box.top, 1);
}

TEST_F(QuitFlows, AClaimingVoiceInFullScreenKeepsTheWindowWhole) {
    shell::shell_state().windowed = 0;
    Run("system_voice = {post_quit = function() return true end}");
    ConfirmQuit();
    FindTopLevelMenu<end_messagebox_t>()->Finish(6);
    win::RECT box{};
    // 0 means that the window has no region at all, so nothing of it was cut away.
    EXPECT_EQ(win::GetWindowRgnBox(shell::shell_state().main_window, &box), 0);
    EXPECT_EQ(PostedToMain(), (std::vector<win::UINT>{1036, 1034}));
}

// This peer replaces the fixture's whole and leaves longest_voice_left unset. The claimed quit
// still posts its wait, with a length of zero.
TEST_F(QuitFlows, WithoutAPeerTheWaitIsAsLongAsTheScenarioSaysTheVoicesPlay) {
    ScenarioPeer peer;
    peer.lua_state = [this] { return L; };
    SetScenarioPeer(peer);
    Run("system_voice = {post_quit = function() return true end}");
    ConfirmQuit();
    FindTopLevelMenu<end_messagebox_t>()->Finish(6);
    auto waits = Waits();
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].wParam, 0u);  // the stand-in: no voice plays
}

TEST_F(QuitFlows, ReturnToTitleRestartsThenRunsPostRestartAfterTheMenusClosed) {
    // post_restart appends to the global that pre_restart set, so "pre,post" proves both the order
    // and that each ran once.
    Run("system_voice = {pre_restart = function() order = 'pre' return true end,"
        " post_restart = function() order = order .. ',post' return true end}");
    ConfirmReturnToTitle();
    // pre_restart speaks when the question opens, before any answer.
    EXPECT_EQ(Global("order"), "pre");
    auto box = FindTopLevelMenu<messagebox_t>();
    ASSERT_TRUE(box);
    EXPECT_FALSE(IsQuitConfirmationOpen());
    // Drops the test's own reference, so that the box is not kept alive by the test when the
    // restart closes the menus.
    box.reset();
    FindTopLevelMenu<messagebox_t>()->Finish(6);
    EXPECT_EQ(restarts, std::vector<bool>{false});
    EXPECT_EQ(Global("order"), "pre,post");
    EXPECT_FALSE(IsSystemMenuActive());
}

// No must end the flow without the peer's restart being called.
TEST_F(QuitFlows, ReturnToTitleAnsweredNoDoesNotRestart) {
    Run("system_voice = nil");
    ConfirmReturnToTitle();
    FindTopLevelMenu<messagebox_t>()->Finish(7);
    EXPECT_TRUE(restarts.empty());
}

}  // namespace
