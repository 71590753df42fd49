// The script stack seen from the scenario: the host callback codes of every
// push, replace, jump and return, the processes they make and release, the
// script starts and their failures, the reset order and the replay after a load.
#include <cmath>
#include <utility>

#include "contracts/menus.h"
#include "foundation/system/clock.h"
#include "platform/win32/fake/virtual_clock.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "scenario/save_snapshot.h"
#include "scenario/scene_list.h"
#include "scenario/script_process.h"
#include "scenario/script_stack.h"
#include "scenario/system_functions.h"
#include "scenario/text_commands.h"
#include "tests/scenario/message_fixture.h"
#include "tests/scenario/scenario_fixture.h"
#include "tests/support/fake_application.h"

namespace {

using scenario::scenario_state;
using scenariotest::CountingProcess;
using scenariotest::ScenarioTest;

// The host's callback codes with the number of "Script" processes after each.
std::vector<std::pair<int, int>>* g_codes = nullptr;

int ScriptProcesses() {
    int n = 0;
    for (unsigned i = 0; CProcess* p = process_from_top(i); ++i) n += p->name() == "Script";
    return n;
}

int32_t RecordAndForward(LuaScript* host, int32_t code, int32_t result, int32_t user) {
    int32_t answer = scenario::ScriptHostCallback(host, code, result, user);
    g_codes->emplace_back(code, ScriptProcesses());
    return answer;
}

class StackTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        g_codes = &codes;
    }
    void TearDown() override {
        g_codes = nullptr;
        ScenarioTest::TearDown();
    }
    // Starts the script `a` at "top" and records the callback codes from then on.
    void StartRecording() {
        ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
        script_host()->SetHostCallback(RecordAndForward, 0);
        Events();
    }
    std::vector<std::pair<int, int>> codes;
};

TEST_F(StackTest, StackChangesCreateAndReleaseProcessesThroughTheCallbackCodes) {
    struct Case {
        const char* what;
        const char* a_answers;
        std::vector<std::pair<int, int>> codes;  // (code, "Script" processes after it)
        int depth;
        const char* events;
    };
    const std::vector<Case> cases = {
        {"call", "{top = {'c', 'b', 'x'}}", {{4, 2}, {1, 2}}, 2, "a:loop:top b:jump:x b:loop:x"},
        {"exchange", "{top = {'e', 'b', 'x'}}", {{5, 0}, {4, 1}, {0, 1}}, 1, "a:loop:top b:jump:x b:loop:x"},
        {"jump", "{top = {'j', '', 'y'}}", {{5, 0}, {4, 1}, {2, 1}}, 1, "a:loop:top a:jump:y a:loop:y"},
        // A call whose callee returns in the same frame: the caller resumes at its label.
        {"call and return in one frame",
         "{top = function() if called then return nil end called = true return {'c', 'b', 'r'} end}",
         {{4, 2}, {1, 2}, {5, 1}, {3, 1}, {5, 0}, {4, 1}},
         1,
         "a:loop:top b:jump:r b:loop:r a:jump:top a:loop:top"},
        {"unknown code", "{top = {'z', '', ''}}", {}, 1, "a:loop:top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerScript("a", c.a_answers);
        AnswerScript("b", "{r = {'r', '', ''}}");
        StartRecording();
        Frame();
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(script_host()->GetDepth(), c.depth);
        EXPECT_EQ(ScriptProcesses(), c.depth);
        EXPECT_EQ(Events(), c.events);
        codes.clear();
        ResetScenarioState();
    }
}

// The scenes the menus are told were seen.
class SeenScenes : public contracts::MenusStandIn {
public:
    std::vector<std::string> seen;
    void SetMeFlag(const char* name, bool save) override { seen.push_back(std::string(name) + (save ? " 1" : " 0")); }
};

// _SetMemory("") names the running script: the one on top of the stack, not
// the one that called it.
TEST_F(StackTest, AnEmptyMemoryNameIsTheRunningScriptsName) {
    AnswerScript("a", "{top = {'c', 'b', 'x'}}");
    AnswerScript("b", "{}");
    StartRecording();
    Frame();
    ASSERT_EQ(script_host()->GetDepth(), 2);
    SeenScenes seen;
    contracts::install_menus(&seen);
    scenario::ScriptSetMemory("");
    contracts::install_menus(nullptr);
    EXPECT_EQ(seen.seen, (std::vector<std::string>{"b 1"}));
}

TEST_F(StackTest, ReturnToAnEmptyStackReleasesTheLastProcess) {
    AnswerScript("a", "{top = {'r', '', ''}}");
    StartRecording();
    Frame();
    EXPECT_EQ(codes, (std::vector<std::pair<int, int>>{{5, 0}, {3, 0}}));
    EXPECT_TRUE(IsScriptStackEmpty());
    EXPECT_TRUE(IsScriptIdle());
}

TEST_F(StackTest, APoppedEntryReleasesItsOwnProcessEvenUnderAMode) {
    AnswerScript("a", "{top = {'c', 'b', 'x'}}");
    AnswerScript("b", "{}");
    StartRecording();
    Frame();
    auto* battle = new CountingProcess("Battle");
    battle->AddRef();  // kept alive to look at it afterwards
    // The callee leaves while the battle it started is on top: its own process goes,
    // and the caller waits (code 3 answers 0) until the battle has left.
    EXPECT_EQ(scenario::ScriptHostCallback(script_host(), 5, 0, 0), 1);
    EXPECT_EQ(ScriptProcesses(), 1);
    EXPECT_EQ(top_process(), battle);
    EXPECT_EQ(battle->ref_count(), 2);
    EXPECT_EQ(scenario::ScriptHostCallback(script_host(), 3, 0, 0), 0);
    battle->Release();
}

TEST_F(StackTest, ExecScriptWithoutANameNeedsARunningScript) {
    EXPECT_FALSE(ExecScript(nullptr, "x", 1));
    EXPECT_EQ(process_count(), 0u);
    EXPECT_NE(Log().find("script:ExecScript:: no script is running."), std::string::npos) << Log();
}

TEST_F(StackTest, AFailedStartIsLoggedAndWithNothingLeftTheProgramEnds) {
    ASSERT_FALSE(ExecScript(PathOf("start").c_str(), "top", 1));
    const std::string log = Log();
    EXPECT_NE(log.find("script:ExecScript:: /game/script/start.scb is not found."), std::string::npos) << log;
    EXPECT_NE(log.find("script: no script is running; the program ends."), std::string::npos) << log;
    auto calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RequestQuit"), calls.end());

    // With another mode on the list the program goes on.
    ClearCalls();
    CountingProcess title("Title");
    EXPECT_FALSE(CallScript(PathOf("missing").c_str(), "top", true));
    calls = Calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "RequestQuit"), calls.end());
    EXPECT_NE(Log().find("script:CallScript:: /game/script/missing.scb is not found."), std::string::npos);
    process_stack.clear();
}

TEST_F(StackTest, RestartRunsTheStartScriptAtRestartAfterAReset) {
    AnswerScript("start", "{top = {'c', 'b', 'x'}, restart = {}}");
    AnswerScript("b", "{}");
    ASSERT_TRUE(ExecScript(PathOf("start").c_str(), "top", 1));
    Frame();
    ASSERT_EQ(ScriptProcesses(), 2);
    scenario_state().restartRequested = true;
    Frame();  // the restart comes at the end of the frame
    EXPECT_EQ(ScriptProcesses(), 1);
    EXPECT_STREQ(GetScriptName(0), "start");
    EXPECT_STREQ(GetScriptLabel(0), "restart");
    EXPECT_EQ(GetScriptName(1), nullptr);
    EXPECT_FALSE(scenario_state().restartRequested);
    EXPECT_EQ(Events(), "start:jump:restart");
}

TEST_F(StackTest, RestartWithoutAStartScriptSaysSo) {
    RestartFromStartScript();
    EXPECT_NE(Log().find("script:RestartFromStartScript:: /game/script/start.scb is not found."), std::string::npos)
        << Log();
}

TEST_F(StackTest, AHostAfterAResetReloadsButDoesNotInitAgain) {
    ASSERT_TRUE(StartScriptHost());
    ResetScenarioState();
    EXPECT_EQ(Log(), "reload\ninit\nreload\ninitialized\ttrue\n");
    ClearLog();
    InitScriptHost(0);
    EXPECT_EQ(Log(), "initialized\tfalse\n");
}

// A game whose _global.scb leaves the events out: none is called, and each is
// said once in the run, as information, however often the host is made.
TEST_F(StackTest, EventsAGameLeavesOutAreSaidOnceAsInformation) {
    AddScript("_global", "events = {}\nfunction ev(s) events[#events + 1] = s end\n");
    ASSERT_TRUE(StartScriptHost());
    ResetScenarioState();
    InitScriptHost(0);
    ResetScenarioState();
    const std::string log = Log();
    for (const char* event : {"reload", "init", "initialized"}) {
        const std::string told = std::string("script: information: the scripts define no ") + event +
                                 "() (it is optional)\n";
        size_t n = 0;
        for (size_t at = log.find(told); at != std::string::npos; at = log.find(told, at + 1)) ++n;
        EXPECT_EQ(n, 1u) << event << "\n" << log;
    }
    EXPECT_EQ(log.find("the function not found"), std::string::npos) << log;
}

TEST_F(StackTest, ResetRunsItsStepsInOrderAndClearsTheState) {
    auto& s = scenario_state();
    AnswerScript("a", "{}");
    ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
    fake.mesh_pending = true;
    fake.movie_playing = true;
    s.restartRequested = s.skipMode = s.autoMode = s.inputDisabled = s.waitingForClick = true;
    s.loadEnabled = s.saveEnabled = false;
    s.waitMs = 500;
    s.waitUntil = 3;
    s.strictWaitState = 1;
    s.curtainTime = 2;
    s.pagesSinceSavePoint = 4;
    s.choiceHistory.push_back({1, 2});
    s.backgroundColour = 0;
    scenario::scene_list().push_back(std::make_unique<scenario::SceneEntry>());
    scenario::save_snapshot().caption = "saved";
    scenario::save_snapshot().pendingSlots = {101};
    ClearCalls();
    ResetScenarioState();
    EXPECT_EQ(scenario::save_snapshot().caption, "");
    EXPECT_TRUE(scenario::save_snapshot().pendingSlots.empty());
    EXPECT_TRUE(scenario::scene_list().empty());
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "ResetScenarioState", "MeshUpdatesPending", "WaitMeshUpdates", "ResetTopLevelMenus",
                           "ClearScriptVariables", "ClearCommandWaitState",
                           "ResetBacklog", "DeleteClickLinks", "DeleteMessageBalloon", "DropCachedTextFonts", "ReleaseAllProcesses",
                           "DeleteAllEffects", "ResetBattleData", "ResetDungeonState", "CloseAllListMenus",
                           "DestroyAllFrameWindows", "CloseMovie", "StopMusic", "StopVoices", "StopLoopingSounds",
                           "RegisterFindFunctions", "BindBattlePort", "ClearScriptVariables",
                           "ReloadSystemSaveVariables", "ResetBattleData", "ClearReadMarks", "ClearImageCache",
                           "SetScenarioResetFlag"}));
    EXPECT_EQ(process_count(), 0u);
    EXPECT_TRUE(IsScriptStackEmpty());
    EXPECT_FALSE(s.restartRequested || s.skipMode || s.autoMode || s.inputDisabled || s.waitingForClick);
    EXPECT_TRUE(s.loadEnabled && s.saveEnabled);
    EXPECT_EQ(s.waitMs, 0u);
    EXPECT_EQ(s.waitUntil, 0);
    EXPECT_EQ(s.strictWaitState, -1);
    EXPECT_EQ(s.curtainTime, 0);
    EXPECT_EQ(s.pagesSinceSavePoint, 0);
    EXPECT_TRUE(s.choiceHistory.empty());
    EXPECT_EQ(s.backgroundColour, 0xFF000000u);
    EXPECT_EQ(Log(), "reload\ninit\nreload\ninitialized\ttrue\n");
}

TEST_F(StackTest, ScriptNamesInCp932ReachTheirFunctions) {
    const std::string name = "\x82\xa0\x8e\x9a";  // two double-byte characters: identifier "____"
    AddScript(name, "function ______jump_(label) print('jump', label) end\n"
                    "function ______loop_(label) print('loop', label) end\n"
                    "function ______exist_(label) return true end\n");
    ASSERT_TRUE(ExecScript(PathOf(name).c_str(), "top", 1));
    Frame();
    EXPECT_EQ(GetScriptName(0), name);
    EXPECT_EQ(Log(), "reload\ninit\njump\ttop\nloop\ttop\n");
}

TEST_F(StackTest, TheStateReportListsProcessesWithTheirScripts) {
    AnswerScript("a", "{top = {'c', 'b', 'x'}}");
    AnswerScript("b", "{}");
    ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
    Frame();
    CountingProcess dungeon("Dungeon");
    ClearLog();
    DumpStateToLog();
    const std::string log = Log();
    const std::string dashes(44, '-');
    const std::string expected = "ProcessStack: 3\nScriptStack: 2\n" + dashes +
                                 "\n|- Script \"a\" [top]\n  |- Script \"b\" [x]\n    |- Dungeon\n\nScreenInfo\n" +
                                 dashes + "\n<none>\n\n";
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(log.substr(log.size() - expected.size()), expected) << log;
    EXPECT_EQ(log.rfind("\nAutoSave   : ", 0), 0u) << log;
    process_stack.erase(process_stack.end() - 1);
}

TEST(SkippedTime, LayersAdvanceInTenthsWithTheCountCapped) {
    struct Case {
        double skipped;
        int calls;
        double total;
    };
    const Case cases[] = {
        {0, 1, 0.1},
        {0.25, 3, 0.3},
        {-1, 0, 0},
        {NAN, 0, 0},
        {9.95, 100, 10.0},
        {1e12, scenario::kMaxLayerSteps, 1e12},
    };
    for (const Case& c : cases) {
        int calls = 0;
        double total = 0;
        scenario::advance_for_skipped_time(c.skipped, [&](double t) {
            ++calls;
            total += t;
        });
        EXPECT_EQ(calls, c.calls) << c.skipped;
        EXPECT_NEAR(total, c.total, 1e-6 * (1 + c.total)) << c.skipped;
    }
}

// The replay counts pages through a function the test gives the scripts.
int CountPage(lua_State*) {
    ++scenario_state().pagesSinceSavePoint;
    return 0;
}

class ReplayTest : public StackTest {
protected:
    void Start(const std::string& answers, int pages) {
        AnswerScript("a", answers);
        ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
        script_host()->RegisterFunction("page", CountPage);
        scenario_state().pagesSinceSavePoint = pages;
        Events();
        ClearCalls();
    }
};

TEST_F(ReplayTest, RunsSilentlyUntilThePageTargetAndRestoresTheVolume) {
    Start("{top = function() page() end}", 3);
    EXPECT_TRUE(ResumeSavedPages());
    EXPECT_EQ(scenario_state().pagesSinceSavePoint, 3);
    EXPECT_EQ(Events(), "a:loop:top a:loop:top a:loop:top");
    EXPECT_EQ(fake.volumes_set, (std::vector<int32_t>{-10000, -300}));
    EXPECT_FALSE(scenario_state().replayMode);
    auto calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StopMusic"), calls.end());
}

TEST_F(ReplayTest, NoPagesMeansNoReplayAndNoSilence) {
    Start("{}", 0);
    EXPECT_TRUE(ResumeSavedPages());
    EXPECT_TRUE(fake.volumes_set.empty());
    EXPECT_EQ(Events(), "");
}

TEST_F(ReplayTest, EndsWhenTheStackEmptiesBeforeTheTarget) {
    Start("{top = {'r', '', ''}}", 5);
    EXPECT_TRUE(ResumeSavedPages());
    EXPECT_TRUE(IsScriptStackEmpty());
    EXPECT_EQ(fake.volumes_set, (std::vector<int32_t>{-10000, -300}));
    EXPECT_NE(Log().find("the replay stopped at page 0 of 5."), std::string::npos) << Log();
}

TEST_F(ReplayTest, EndsWhenTheHostStopsOnAnError) {
    Start("{top = function() error('broken page') end}", 2);
    EXPECT_TRUE(ResumeSavedPages());
    EXPECT_EQ(Events(), "a:loop:top");
    EXPECT_EQ(fake.volumes_set, (std::vector<int32_t>{-10000, -300}));
    EXPECT_NE(Log().find("broken page"), std::string::npos);
}

TEST_F(ReplayTest, EndsAfterTheStepBoundWhenNoPageComes) {
    Start("{}", 1);
    EXPECT_TRUE(ResumeSavedPages());
    EXPECT_EQ(scenario_state().pagesSinceSavePoint, 0);
    EXPECT_EQ(fake.volumes_set, (std::vector<int32_t>{-10000, -300}));
    EXPECT_NE(Log().find("no page after 10000 steps"), std::string::npos) << Log();
}

TEST_F(ReplayTest, InterruptEndsTheReplay) {
    Start("{top = function() page() interrupt() end}", 4);
    script_host()->RegisterFunction("interrupt", [](lua_State*) {
        InterruptSkip();
        return 0;
    });
    EXPECT_TRUE(ResumeSavedPages());
    EXPECT_EQ(scenario_state().pagesSinceSavePoint, 1);
    EXPECT_EQ(fake.volumes_set.back(), -300);
}

// Each step of these scripts takes a millisecond of the virtual clock.
int g_slow_steps = 0;
int SlowStep(lua_State*) {
    ++g_slow_steps;
    platform::fake::Clock().Advance(1000000);
    return 0;
}

TEST_F(ReplayTest, ALongReplayGoesOnInTheNextFramesAndStopsWithoutPages) {
    // 1,000 pages to replay and a script that only waits: each frame runs
    // at most its 50 ms of steps, and the replay stops 10,000 steps after its
    // last page (not after 1,000 x 10,000 steps in one frame).
    Start("{top = function() slow() end}", 1000);
    script_host()->RegisterFunction("slow", SlowStep);
    g_slow_steps = 0;
    EXPECT_TRUE(ResumeSavedPages());
    const int per_frame = int(scenario::kReplaySecondsPerFrame * 1000) + 1;
    EXPECT_LE(g_slow_steps, per_frame);
    EXPECT_TRUE(scenario_state().replayMode) << "the replay goes on in the next frame";
    EXPECT_EQ(fake.volumes_set, std::vector<int32_t>{-10000});
    int frames = 1;
    for (int before = g_slow_steps; ContinueSavedPages(); before = g_slow_steps) {
        ASSERT_LE(g_slow_steps - before, per_frame) << "frame " << frames;
        ASSERT_LT(++frames, 1000);
    }
    EXPECT_EQ(g_slow_steps, scenario::kMaxReplayStepsPerPage);
    EXPECT_FALSE(scenario_state().replayMode);
    EXPECT_EQ(fake.volumes_set, (std::vector<int32_t>{-10000, -300}));
    EXPECT_NE(Log().find("no page after 10000 steps; the replay stopped at page 0 of 1000."), std::string::npos)
        << Log();
    EXPECT_FALSE(ContinueSavedPages()) << "nothing runs once it ended";
}

TEST_F(ReplayTest, PagesOfALongReplayComeFrameByFrameThroughTheScriptProcess) {
    // A page every step, each step a millisecond: 1,000 pages over about 20
    // frames, each frame's update running the replay and nothing else.
    Start("{top = function() slow() page() end}", 1000);
    script_host()->RegisterFunction("slow", SlowStep);
    g_slow_steps = 0;
    EXPECT_TRUE(ResumeSavedPages());
    CProcess* script = find_process("Script");
    ASSERT_NE(script, nullptr);
    int frames = 1;
    while (scenario_state().replayMode) {
        const int before = g_slow_steps;
        script->Update(1.0 / 60);
        ASSERT_GT(g_slow_steps, before) << "frame " << frames;
        ASSERT_LE(g_slow_steps - before, int(scenario::kReplaySecondsPerFrame * 1000) + 1);
        ASSERT_LT(++frames, 100);
    }
    EXPECT_GE(frames, 10);
    EXPECT_EQ(scenario_state().pagesSinceSavePoint, 1000);
    EXPECT_EQ(g_slow_steps, 1000);
    EXPECT_EQ(fake.volumes_set, (std::vector<int32_t>{-10000, -300}));
}

// The text commands the replayed script calls, as the scenario gives them.
int NameCommand(lua_State* L) {
    scenario::ScriptName(lua_tostring(L, 1));
    return 0;
}
int TextCommand(lua_State* L) {
    scenario::ScriptText(lua_tostring(L, 1));
    return 0;
}
int SelectCommand(lua_State*) {
    const char* items[16] = {"Go to the gate", "Stay inside"};
    scenario::ScriptSelect(1, false, 0, items);
    return 0;
}
int PageCommand(lua_State* L) {
    scenario::ScriptPage(int(lua_tointeger(L, 1)), 0, true);
    return 0;
}

// The replay on the fake device with the message window and its fonts.
class ReplayedPages : public ReplayTest {
protected:
    void SetUp() override {
        ReplayTest::SetUp();
        ASSERT_NE(testsupport::MakeFakeDevice(), nullptr);
        ASSERT_TRUE(fonts_.Start(D3DApplication::Get()->device));
        shell::ShellState& s = shell::shell_state();
        s.view_rect = win::RECT{0, 0, 1024, 576};
        s.view_scale = 1.0;
        s.base_font_size = 20;
        scenario::install_later_parts(&peers_);
        scenario::ForgetNameTable();
        scenario::ResetMessageWindows(false);
        scenario::ResetTextQueue();
    }
    void TearDown() override {
        scenario::ResetMessageWindows(false);
        scenario::ResetTextQueue();
        scenario::ForgetNameTable();
        scenario::install_later_parts(nullptr);
        fonts_.Stop();
        D3DApplication::Delete();
        foundation::reset_state("shell.shell_state");
        ReplayTest::TearDown();
    }
    // The gate's pages: a page of Ilse's, Bram's question under a choice,
    // then Ilse's page that was saved (the second page since the save point).
    void StartAtTheGate() {
        Start("{top = function()\n"
              "  step = (step or 0) + 1\n"
              "  if step == 1 then name('Ilse') text('The lantern is lit.') page(1)\n"
              "  elseif step == 2 then name('Bram') text('Will you go?') choose()\n"
              "  elseif step == 3 then name('Ilse') text('Two shades rise.') page(3) end\n"
              "end}",
              0);
        script_host()->RegisterFunction("name", NameCommand);
        script_host()->RegisterFunction("text", TextCommand);
        script_host()->RegisterFunction("choose", SelectCommand);
        script_host()->RegisterFunction("page", PageCommand);
        scenario_state().choiceHistory = {{0, 0}};
        scenario_state().pagesSinceSavePoint = 2;
    }
    messagetest::Peers peers_;
    fonttest::DeviceFonts fonts_;
};

TEST_F(ReplayedPages, TheSavedPagesSpeakerIsDrawnWhetherOrNotTheCallerIsInAScene) {
    // A load chosen in a menu comes before the frame's scene begins; one a
    // script asks for comes inside it. Either way the page comes back with
    // its speaker drawn, and the frame's scene is as the caller had it.
    for (const bool in_scene : {false, true}) {
        SCOPED_TRACE(in_scene ? "inside the frame's scene" : "outside any scene");
        StartAtTheGate();
        IDirect3DDevice9* device = D3DApplication::Get()->device;
        if (in_scene) {
            ASSERT_EQ(device->BeginScene(), D3D_OK);
        }
        ClearLog();
        EXPECT_TRUE(ResumeSavedPages());
        EXPECT_FALSE(scenario_state().replayMode);
        EXPECT_EQ(scenario_state().pagesSinceSavePoint, 2);
        // The saved page holds its one line, and every name plate and line
        // drawn at once reached the texture (Ilse's name above that line).
        EXPECT_EQ(scenario::current_window().line_count, 1);
        EXPECT_EQ(Log().find("D3DFont::Draw"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("INVALIDCALL"), std::string::npos) << Log();
        // The caller's scene is still open, or none is left open.
        EXPECT_EQ(device->EndScene(), in_scene ? D3D_OK : D3DERR_INVALIDCALL);
        ReleaseScriptHost();
        pop_all_processes();
        scenario::ResetMessageWindows(false);
        scenario::ResetTextQueue();
    }
}

TEST_F(ReplayTest, NoHostNoReplay) {
    scenario_state().pagesSinceSavePoint = 2;
    EXPECT_FALSE(ResumeSavedPages());
}

TEST(ScriptTypeName, ReleaseIgnoringCase) {
    EXPECT_TRUE(CheckTypeName("release"));
    EXPECT_TRUE(CheckTypeName("ReLeAsE"));
    EXPECT_FALSE(CheckTypeName("releases"));
    EXPECT_FALSE(CheckTypeName("releas"));
    EXPECT_FALSE(CheckTypeName(nullptr));
}

}  // namespace
