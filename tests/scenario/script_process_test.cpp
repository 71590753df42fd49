// The scenario frame of the top "Script" process: the mode under it, the
// waits and strict waits on the virtual clock, advance and cancel input, the
// return guard, the variable viewer's word, and the wheel messages.
#include "foundation/system/clock.h"
#include "foundation/system/settings.h"
#include "media/input/di_application.h"
#include "platform/win32/dik.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/windows.h"
#include "scenario/message_window.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "scenario/script_process.h"
#include "scenario/script_stack.h"
#include "tests/scenario/scenario_fixture.h"

namespace {

using namespace win;
using scenario::scenario_state;
using scenariotest::CountingProcess;
using scenariotest::ScenarioTest;

class FrameTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        AnswerScript("a", "{}");
        ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
        Events();
    }
    void TearDown() override {
        DIApplication::Destroy();
        ScenarioTest::TearDown();
    }
    // How many script steps ran since the last call.
    int Steps() {
        std::string e = Events();
        int n = 0;
        for (size_t at = 0; (at = e.find("a:loop:", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    // The input object with one key pressed on this frame.
    DIApplication* PressKey(BYTE key) {
        if (!g_DIApplication) {
            EXPECT_EQ(DIApplication::Create(nullptr), S_OK);
        }
        std::fill(std::begin(g_DIApplication->keys), std::end(g_DIApplication->keys), 0);
        std::fill(std::begin(g_DIApplication->prevKeys), std::end(g_DIApplication->prevKeys), 0);
        if (key) g_DIApplication->keys[key] = 0x80;
        return g_DIApplication;
    }
};

TEST_F(FrameTest, OneScriptStepPerFrame) {
    Frame();
    Frame();
    EXPECT_EQ(Steps(), 2);
}

TEST_F(FrameTest, WaitCountsDownInFrameMillisecondsAtLeastOnePerFrame) {
    auto& s = scenario_state();
    s.waitMs = 100;
    s.waitingForClick = false;
    Frame(0.03);
    Frame(0.03);
    Frame(0.03);
    EXPECT_EQ(s.waitMs, 10u);
    EXPECT_EQ(Steps(), 0);
    Frame(0.0004);  // a short frame still counts one millisecond
    EXPECT_EQ(s.waitMs, 9u);
    Frame(0);  // a frame without time counts none
    EXPECT_EQ(s.waitMs, 9u);
    EXPECT_EQ(Steps(), 0);
    Frame(0.03);  // runs out: the step comes in the same frame
    EXPECT_EQ(s.waitMs, 0u);
    EXPECT_EQ(Steps(), 1);
}

TEST_F(FrameTest, StrictWaitHoldsUntilTheClockPassesIt) {
    auto& s = scenario_state();
    s.waitUntil = get_time_seconds() + 0.5;
    s.strictWaitState = 1;
    Frame(0.3);
    EXPECT_EQ(Steps(), 0);
    platform::fake::Clock().AdvanceSeconds(0.4);
    Frame(0.3);
    EXPECT_EQ(Steps(), 0);
    EXPECT_EQ(s.strictWaitState, 1);
    platform::fake::Clock().AdvanceSeconds(0.1);
    Frame(0.3);
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(s.waitUntil, 0);
    EXPECT_EQ(s.strictWaitState, 0);
}

TEST_F(FrameTest, SystemFlag21RunsTheSceneOnTheClock) {
    auto e = std::make_unique<scenario::SceneEntry>();
    e->layer = new scenario::CLayer;
    scenario::CLayer* layer = e->layer;
    scenario::scene_list().push_back(std::move(e));
    std::vector<scenario::SceneAction> move{scenario::MakeAction(scenario::kActMoveTo, 100, 0, 1.0, 0)};
    scenario::AddLayerActions(layer, move, 0);
    scenario_state().systemFlags[21] = true;
    Frame(5.0);  // starts the move; the frame time is not used
    const double t0 = get_time_seconds();
    platform::fake::Clock().AdvanceSeconds(0.25);
    const double t1 = get_time_seconds();
    Frame(5.0);
    EXPECT_LT(layer->x, 100.0f);
    EXPECT_NEAR(layer->x, 100 * (t1 - t0), 0.5);
    scenario_state().systemFlags[21] = false;
    scenario::RemoveSceneEntries(nullptr);
}

TEST_F(FrameTest, SkipClearsEveryWaitAndCutsTheStrictWait) {
    auto& s = scenario_state();
    s.skipMode = true;
    s.waitMs = 5000;
    s.waitUntil = get_time_seconds() + 60;
    s.strictWaitState = 1;
    Frame();
    EXPECT_EQ(s.waitMs, 0u);
    EXPECT_EQ(s.waitUntil, 0);
    EXPECT_EQ(s.strictWaitState, -1);
    EXPECT_EQ(Steps(), 1);
}

TEST_F(FrameTest, AutoModeTurnsAWaitingPageIntoTheAutoInterval) {
    auto& s = scenario_state();
    write_setting_dword("main", "MsgAutoInterval", 700);
    s.autoMode = true;
    s.waitingForClick = true;
    Frame();
    EXPECT_FALSE(s.waitingForClick);
    EXPECT_EQ(s.waitMs, 700u);
    EXPECT_EQ(Steps(), 0);
}

TEST_F(FrameTest, NothingStepsWhileSomethingHoldsTheGate) {
    struct Case {
        const char* what;
        std::function<void()> hold;
    };
    const Case cases[] = {
        {"curtain", [] { scenario_state().curtainTime = 1; }},
        {"link animation", [] { scenario_state().linkAnimationsRunning = 1; }},
        {"modal window", [this] { fake.modal_window = true; }},
        {"system menu", [this] { fake.system_menu = true; }},
        {"waiting page", [] { scenario_state().waitingForClick = true; }},
    };
    for (const Case& c : cases) {
        scenario_state() = scenario::ScenarioState{};
        fake = scenariotest::RecordingNeighbours{};
        c.hold();
        Frame();
        EXPECT_EQ(Steps(), 0) << c.what;
    }
}

TEST_F(FrameTest, OnlyTheFirstModeUnderTheScriptsGetsTheExtraUpdate) {
    auto* dungeon = new CountingProcess("Dungeon");
    auto* below = new CountingProcess("Below");
    // The dungeon goes under the script; a second script goes on top.
    send_process_to_bottom(below);
    send_process_to_bottom(dungeon);
    send_process_to_bottom(below);
    AnswerScript("b", "{}");
    ASSERT_TRUE(CallScript(PathOf("b").c_str(), "x", true));
    // Bottom up: Below, Dungeon, Script, Script.
    Frame();
    EXPECT_EQ(dungeon->updates, 1);
    EXPECT_EQ(below->updates, 0);
    // A process whose update switch is off stops the walk.
    dungeon->update_enabled = 0;
    Frame();
    EXPECT_EQ(dungeon->updates, 1);
    EXPECT_EQ(below->updates, 0);
}

TEST_F(FrameTest, AModeStartedByTheScriptSetsTheReturnGuardUntilTheKeysAreQuiet) {
    AnswerScript("a", "{top = function() if not started then started = true mode() end end}");
    ResetScenarioState();
    ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
    script_host()->RegisterFunction("mode", [](lua_State*) {
        new CountingProcess("Battle");
        return 0;
    });
    // A battle keeps the scene for its return; the refreshed capture stops.
    scenario::scene_list().push_back(std::make_unique<scenario::SceneEntry>());
    scenario::live_capture() = {"CAP", 0.5, 0};
    ClearCalls();
    Frame();
    EXPECT_TRUE(scenario_state().returnGuard);
    EXPECT_EQ(scenario::scene_list().size(), 1u);
    EXPECT_EQ(scenario::live_capture().interval, 0);
    scenario::RemoveSceneEntries(nullptr);
    CProcess* battle = top_process();
    ASSERT_EQ(battle->name(), "Battle");
    battle->Release();

    DIApplication* in = PressKey(DIK_LEFT);
    in->prevKeys[DIK_LEFT] = 0x80;  // still held from the battle
    Frame();
    EXPECT_TRUE(scenario_state().returnGuard);
    PressKey(0);
    Frame();
    EXPECT_FALSE(scenario_state().returnGuard);
}

TEST_F(FrameTest, ReturnEndsAWaitingShownPage) {
    auto& s = scenario_state();
    s.waitingForClick = true;
    s.windows[0].display_state = 2;
    s.windows[0].line_count = 3;
    s.waitMs = 0;
    s.autoMode = true;
    PressKey(DIK_RETURN);
    ClearCalls();
    Frame();
    EXPECT_FALSE(s.waitingForClick);
    EXPECT_EQ(s.windows[0].line_count, -1);
    EXPECT_FALSE(s.skipMode || s.autoMode);
    // The windows were hidden at once.
    EXPECT_EQ(s.windows[0].display_state, 0);
    EXPECT_EQ(s.fadeTimer, 0);
    // The page ended in this frame, so the script goes on at once.
    EXPECT_EQ(Steps(), 1);
}

// The click-wait mark goes with the page it marks: a page ended by Return,
// or one that closes by itself after its pause, leaves no mark behind for
// the menu or scene the script opens next.
TEST_F(FrameTest, APageThatEndsTakesItsClickWaitMarkAlong) {
    auto& s = scenario_state();
    auto& g = scenario::message_globals();
    s.waitingForClick = true;
    s.windows[0].display_state = 2;
    s.windows[0].line_count = 3;
    g.waitState |= 2u;
    PressKey(DIK_RETURN);
    Frame();
    EXPECT_FALSE(s.waitingForClick);
    EXPECT_EQ(g.waitState & 2u, 0u) << "ended by Return";

    s.waitingForClick = true;
    s.windows[0].display_state = 2;
    s.windows[0].line_count = 3;
    g.waitState |= 2u;
    s.waitMs = 50;
    PressKey(0);
    Frame(0.03);
    EXPECT_NE(g.waitState & 2u, 0u) << "the page still waits";
    Frame(0.03);
    EXPECT_FALSE(s.waitingForClick);
    EXPECT_EQ(g.waitState & 2u, 0u) << "closed by itself";
}

TEST_F(FrameTest, EscapeWithACancelLabelCancelsTheWaitingPage) {
    auto& s = scenario_state();
    auto* top = scenario::top_script_process();
    ASSERT_NE(top, nullptr);
    s.waitingForClick = true;
    s.windows[0].display_state = 2;
    PressKey(DIK_ESCAPE);
    Frame();
    EXPECT_FALSE(top->cancelInput);  // no cancel label: nothing to cancel towards
    top->cancelLabel = "cancelled";
    s.waitingForClick = true;
    s.windows[0].display_state = 2;
    PressKey(DIK_ESCAPE);
    ClearCalls();
    Frame();
    EXPECT_TRUE(top->cancelInput);
    EXPECT_FALSE(s.waitingForClick);
    EXPECT_EQ(fake.sounds_played, std::vector<std::string>{"se002"});
    auto calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RefreshInput"), calls.end());
    EXPECT_EQ(s.windows[0].display_state, 2) << "the windows stay shown";
}

TEST_F(FrameTest, TheVariableViewerWordComesFromTheSettings) {
    Frame();
    EXPECT_EQ(fake.typed_words_asked.back(), "quiltdow");
    write_setting("main", "VariableViewerWord", REG_SZ, "peek", 5);
    Frame();
    EXPECT_EQ(fake.typed_words_asked.back(), "peek");
    // An empty word switches the viewer off.
    fake.typed_words_asked.clear();
    write_setting("main", "VariableViewerWord", REG_SZ, "", 1);
    Frame();
    EXPECT_TRUE(fake.typed_words_asked.empty());
    // In full screen the viewer is not offered.
    write_setting("main", "VariableViewerWord", REG_SZ, "peek", 5);
    fake.fullscreen = true;
    Frame();
    EXPECT_TRUE(fake.typed_words_asked.empty());
}

TEST(WheelMessages, RemaindersTurnIntoKeys) {
    struct Case {
        std::vector<int> deltas;
        std::vector<unsigned> keys;
        int remainder;
    };
    const Case cases[] = {
        {{360}, {VK_UP}, 0},
        {{40, 40, 40, 40}, {0, 0, VK_UP, 0}, 40},
        {{-120}, {VK_DOWN}, 0},
        {{-130, -50}, {VK_DOWN, 0}, -60},
        {{100, -30, -200}, {0, 0, VK_DOWN}, -10},
    };
    for (const Case& c : cases) {
        int remainder = 0;
        std::vector<unsigned> keys;
        for (int d : c.deltas) keys.push_back(scenario::wheel_to_key(d, &remainder));
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(remainder, c.remainder);
    }
}

TEST_F(FrameTest, TheWheelMessageIsConsumedAndPostsAKey) {
    HWND h = scenariotest::MakePlainWindow("scenario-test");
    CProcess* top = top_process();
    EXPECT_FALSE(top->WndProc(h, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-360)), 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, h, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.wParam, WPARAM(VK_DOWN));
    EXPECT_FALSE(PeekMessageA(&msg, h, 0, 0, PM_REMOVE));
    EXPECT_TRUE(top->WndProc(h, WM_KEYDOWN, 'A', 0));  // other keys go on to the shell
    DestroyWindow(h);
}

}  // namespace
