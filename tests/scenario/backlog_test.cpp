#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "scenario/backlog.h"
#include "media/sound/sound_names.h"
#include "scenario/character_voices.h"
#include "scenario/inspection.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "shell/process.h"
#include "shell/process_names.h"
#include "tests/scenario/message_fixture.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace scenario;

using messagetest::SoundNeighbours;

class BacklogTest : public messagetest::MessageTest {
protected:
    void SetUp() override {
        MessageTest::SetUp();
        set_neighbours(&sounds);
    }
    void TearDown() override {
        ResetBacklog();
        set_neighbours(nullptr);
        MessageTest::TearDown();
    }
    // Records n pages "p0" .. "p(n-1)".
    static void AddPages(int n) {
        for (int i = 0; i < n; ++i) {
            AddBacklogLine(("p" + std::to_string(i)).c_str());
            CommitBacklogPage();
        }
    }
    // The first line of each row's page, "-" for an empty row.
    static std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (const BacklogPage* page : GetBacklog().view->rows) out.push_back(page ? page->lines.front() : "-");
        return out;
    }
    static int Selected() { return GetBacklog().view->highlight; }
    SoundNeighbours sounds;
};

TEST_F(BacklogTest, APageIsKeptWhenItHasAVoiceOrAVisibleCharacter) {
    struct Case {
        std::vector<std::string> lines;
        const char* voice;
        bool kept;
    };
    const Case cases[] = {
        {{" \t", "\r\n", "\x81\x40"}, nullptr, false},  // spaces, tab, line ends, full-width space
        {{" ", "\x81\x40x"}, nullptr, true},
        {{"  "}, "v001", true},
        {{}, nullptr, false},
    };
    for (const Case& c : cases) {
        ResetBacklog();
        for (const std::string& line : c.lines) AddBacklogLine(line.c_str());
        if (c.voice) AddBacklogVoice(c.voice);
        CommitBacklogPage();
        EXPECT_EQ(GetBacklog().pages.size(), c.kept ? 1u : 0u) << c.lines.size();
        // The page being built is emptied either way.
        EXPECT_TRUE(GetBacklog().current.lines.empty());
    }
}

TEST_F(BacklogTest, NothingIsRecordedWhileRecordingIsOffOrTheViewIsOpen) {
    scenario_state().systemFlags[6] = true;
    AddPages(1);
    EXPECT_TRUE(GetBacklog().pages.empty());
    scenario_state().systemFlags[6] = false;
    // The silent replay of a load does not record either.
    scenario_state().backlogRecordOff = true;
    AddBacklogLine("replayed");
    CommitBacklogPage();
    EXPECT_TRUE(GetBacklog().pages.empty());
    scenario_state().backlogRecordOff = false;
    AddPages(2);
    // A page shown while recording was off does not run into the next one.
    ASSERT_EQ(GetBacklog().pages.size(), 2u);
    EXPECT_EQ(GetBacklog().pages[0]->lines, std::vector<std::string>{"p0"});
    OpenBacklogView(false);
    AddBacklogLine("later");
    CommitBacklogPage();
    EXPECT_EQ(GetBacklog().pages.size(), 2u);
    EXPECT_TRUE(GetBacklog().current.lines.empty());
}

TEST_F(BacklogTest, AStandAlonePageLeavesThePageBeingBuiltAsItWas) {
    SetBacklogName("Alda");
    SetBacklogFace("f01");
    AddBacklogVoice("v7");
    AddBacklogLine("half");
    AddBacklogPage("box", "other", true, "v9", false, "g", true);
    ASSERT_EQ(GetBacklog().pages.size(), 1u);
    const BacklogPage& page = *GetBacklog().pages.front();
    EXPECT_EQ(page.name, "Alda");
    EXPECT_EQ(page.face, "f01");
    EXPECT_EQ(page.voices, std::vector<std::string>{"v9"});
    EXPECT_EQ(page.lines, std::vector<std::string>{"box"});
    const BacklogPage& current = GetBacklog().current;
    EXPECT_EQ(current.lines, std::vector<std::string>{"half"});
    EXPECT_EQ(current.voices, std::vector<std::string>{"v7"});
}

TEST_F(BacklogTest, ThreePagesFillTheLowerThreeRowsWithoutScrollBar) {
    AddPages(3);
    OpenBacklogView(false);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"-", "p0", "p1", "p2"}));
    EXPECT_EQ(Selected(), 3);
    EXPECT_FALSE(GetBacklog().view->scrollBar.shown);
    EXPECT_FALSE(GetBacklog().view->upButton.shown);
    EXPECT_FALSE(GetBacklog().view->downButton.shown);
}

TEST_F(BacklogTest, MovingDownPastTheNewestPageClosesTheView) {
    AddPages(6);
    OpenBacklogView(false);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"p2", "p3", "p4", "p5"}));
    EXPECT_FALSE(ScrollBacklogForward(1));
    EXPECT_FALSE(IsBacklogViewOpen());
    EXPECT_TRUE(sounds.sounds.empty());
}

TEST_F(BacklogTest, StepsMoveTheSelectionFirstAndTheWindowAtItsEdge) {
    AddPages(6);
    OpenBacklogView(true);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"p0", "p1", "p2", "p3"}));
    EXPECT_EQ(Selected(), 0);
    // By key the selection moves down the rows; by wheel the window moves.
    EXPECT_TRUE(ScrollBacklogForward(0));
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(ScrollBacklogForward(1));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
    EXPECT_EQ(Selected(), 1);
    // The end key: the newest pages with the last row selected.
    EXPECT_TRUE(ScrollBacklogForward(3));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"p2", "p3", "p4", "p5"}));
    EXPECT_EQ(Selected(), 3);
    // The home key: the oldest pages with the first row selected.
    EXPECT_TRUE(ScrollBacklogBack(3));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"p0", "p1", "p2", "p3"}));
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(sounds.sounds, std::vector<std::string>(4, "se004"));
}

TEST_F(BacklogTest, PageUpNearTheOldestPageMovesTheSelectionRowByRow) {
    AddPages(6);
    OpenBacklogView(true);
    ScrollBacklogForward(0);
    ScrollBacklogForward(0);
    ASSERT_EQ(Selected(), 2);
    // The window cannot move up by three: the selection goes 2, 1, 0, and
    // the third step finds the top.
    EXPECT_FALSE(ScrollBacklogBack(2));
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(GetBacklog().view->top, 0u);
}

TEST_F(BacklogTest, TheBackStepOpensTheViewOnlyWhileAPageWaits) {
    AddPages(2);
    EXPECT_FALSE(ScrollBacklogBack(1));
    EXPECT_FALSE(IsBacklogViewOpen());
    ScenarioState& s = scenario_state();
    s.waitingForClick = true;
    s.windows[0].display_state = 2;
    new CProcess(process_names::kScript);  // the process list owns it
    EXPECT_FALSE(ScrollBacklogBack(1));
    EXPECT_TRUE(IsBacklogViewOpen());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"-", "-", "p0", "p1"}));
    // Opening hid the shown window; closing shows it again.
    EXPECT_TRUE(GetBacklog().view->windowWasShown[0]);
    CloseBacklogView();
    EXPECT_FALSE(IsBacklogViewOpen());
    EXPECT_DOUBLE_EQ(s.inputLockTime, 0.2);
    pop_all_processes();
}

TEST_F(BacklogTest, TheRowUnderTheMouseIsAQuarterOfTheScreenHigh) {
    AddPages(3);
    OpenBacklogView(false);
    // 1024 x 576 at scale 1: rows of 144 pixels, x below 1024 - 166.
    EXPECT_EQ(BacklogRowAt({100, 300}), 2);
    EXPECT_EQ(BacklogRowAt({100, 575}), 3);
    EXPECT_EQ(BacklogRowAt({857, 150}), 1);
    EXPECT_EQ(BacklogRowAt({858, 150}), -1);
    EXPECT_EQ(BacklogRowAt({100, 20}), -1);  // row 0 is empty
}

TEST_F(BacklogTest, DraggingTheThumbFarToTheSideReturnsItToWhereTheDragBegan) {
    AddPages(8);
    OpenBacklogView(false);
    BacklogScrollBar& bar = GetBacklog().view->scrollBar;
    bar.shown = true;
    bar.range = 4;
    bar.value = 2;
    bar.trackTop = 40;
    bar.trackLength = 400;
    bar.hitRect = {1000, 240, 1020, 280};  // the thumb at 400 * 2 / 4 + 40
    EXPECT_EQ(BacklogDragPosition({1010, 250}, true), -1);
    EXPECT_EQ(bar.dragStart, 240);
    // 100 pixels down: round((100 + 240 - 40) * 4 / 400) = 3.
    EXPECT_EQ(BacklogDragPosition({1010, 350}, true), 3);
    // 400 pixels to the side: the offset drops to 0, back at position 2.
    EXPECT_EQ(BacklogDragPosition({600, 350}, true), -1);
    EXPECT_EQ(bar.dragOffset, 0);
    EXPECT_EQ(BacklogDragPosition({600, 350}, false), -1);
    EXPECT_EQ(bar.dragStart, kNotDragging);
}

TEST_F(BacklogTest, ARowWhoseVoicesAreMutedPlaysNothing) {
    const int sound_volume = ronsel::sound::effective_sound_volume();
    const int voice_volume = ronsel::sound::effective_voice_volume();
    ronsel::sound::set_effective_volumes(10000, 10000);
    // The first character's voices ("BR...") switched off at volume 50.
    SetCharacterVoice(1303, 50, false);
    AddBacklogVoice("BR0001");
    AddBacklogLine("a");
    CommitBacklogPage();
    OpenBacklogView(false);
    EXPECT_FALSE(CanReplayVoice(3));
    EXPECT_FALSE(ReplayBacklogRowVoices(3));
    EXPECT_FALSE(backlog_voice_playing());
    // Switched on again it can replay.
    SetCharacterVoice(1303, 50, true);
    EXPECT_TRUE(CanReplayVoice(3));
    ronsel::sound::set_effective_volumes(sound_volume, voice_volume);
}

TEST_F(BacklogTest, FontsOfEarlierPagesAreKeptUntilTheMessageWindowsReset) {
    EnsureWindowFont();
    D3DFontDesc bigger = message_window().fontMadeFrom;
    bigger.logfont.lfHeight *= 2;
    // The window's own font is not cached; another one is made once and kept.
    EXPECT_EQ(BacklogFontFor(message_window().fontMadeFrom), message_window().font);
    EXPECT_EQ(FontCacheSize(), 0u);
    D3DFont* made = BacklogFontFor(bigger);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(BacklogFontFor(bigger), made);
    EXPECT_EQ(FontCacheSize(), 1u);
    // The program's later parts drop it when the message windows reset.
    install_later_parts(&built_later_parts());
    ResetMessageWindows(false);
    install_later_parts(&peers);
    EXPECT_EQ(FontCacheSize(), 0u);
}

TEST_F(BacklogTest, APageOfAWindowWithoutAFontCommandTakesTheFontTheWindowDrawsWith) {
    // As at the start of the program: no font command has given the window a description.
    message_window().fontDesc = D3DFontDesc{};
    EnsureWindowFont();
    AddBacklogLine("a");
    SetBacklogFont(nullptr);
    CommitBacklogPage();
    AddBacklogPage("b", "", false, "", false, "", false);
    ASSERT_EQ(GetBacklog().pages.size(), 2u);
    for (const auto& page : GetBacklog().pages) {
        EXPECT_TRUE(SameFontDesc(page->fontDesc, message_window().fontMadeFrom));
        EXPECT_EQ(BacklogFontFor(page->fontDesc), message_window().font) << "no font of its own";
    }
    EXPECT_EQ(FontCacheSize(), 0u);
}

// The calls of one DrawBacklog by name.
int CallsNamed(const std::vector<std::string>& names, const std::string& name) {
    return int(std::count(names.begin(), names.end(), name));
}

TEST_F(BacklogTest, WithoutItsRenderTargetTheViewIsDrawnLiveEveryFrame) {
    AddBacklogLine("a");
    CommitBacklogPage();
    OpenBacklogView(false);
    BacklogView& view = *GetBacklog().view;
    view.fadeTime = 0.1;  // half way through the opening fade: f = 0.5
    auto& d3d = platform::fake::D3D9();
    d3d.FailAlways("CreateTexture", win::D3DERR_OUTOFVIDEOMEMORY);
    for (int frame = 0; frame < 2; ++frame) {
        d3d.ClearCalls();
        DrawBacklog();
        EXPECT_EQ(view.messagePlane, nullptr);
        EXPECT_EQ(view.snapshot, nullptr);
        const auto names = d3d.call_names();
        EXPECT_EQ(CallsNamed(names, "SetRenderTarget"), 0) << "frame " << frame;
        // The dim quad at int(128 x 0.5) = 64, then the row's text (shadow, halo, text): drawn each frame.
        EXPECT_EQ(view.dimPlane->color >> 24, 64u);
        EXPECT_GE(CallsNamed(names, "DrawPrimitiveUP"), 2) << "frame " << frame;
    }
    // Once a render target can be made, the rows are drawn into it once and the frame shows it.
    d3d.FailAlways("CreateTexture", S_OK);
    DrawBacklog();
    ASSERT_NE(view.messagePlane, nullptr);
    EXPECT_EQ(view.snapshot, view.messagePlane);
    d3d.ClearCalls();
    DrawBacklog();
    EXPECT_EQ(CallsNamed(d3d.call_names(), "SetRenderTarget"), 0) << "the snapshot is current";
}

// The rows are drawn into the snapshot inside the backlog's state scope: the
// stage-0 alpha arguments 1 and 2 are taken from the current colour
// (D3DTA_CURRENT = 1) and selected (D3DTOP_SELECTARG1 = 2) once the snapshot
// is the target, so the dim quad is as dark as its own alpha; the three come
// back in reverse order before the back buffer is the target again.
TEST_F(BacklogTest, TheSnapshotTakesTheStageAlphaFromTheCurrentColour) {
    AddBacklogLine("a");
    CommitBacklogPage();
    OpenBacklogView(false);
    GetBacklog().view->fadeTime = 0;
    win::IDirect3DDevice9* dev = D3D_CurrentDevice();
    ASSERT_NE(dev, nullptr);
    dev->SetTextureStageState(0, win::D3DTSS_ALPHAOP, win::D3DTOP_MODULATE);
    dev->SetTextureStageState(0, win::D3DTSS_ALPHAARG1, win::D3DTA_TEXTURE);
    dev->SetTextureStageState(0, win::D3DTSS_ALPHAARG2, win::D3DTA_DIFFUSE);
    auto& d3d = platform::fake::D3D9();
    d3d.ClearCalls();
    DrawBacklog();
    ASSERT_EQ(GetBacklog().view->snapshot, GetBacklog().view->messagePlane);
    // The target changes, the stage-0 alpha states and the draws, in order.
    std::vector<std::string> seen;
    for (const platform::fake::D3DCall& c : d3d.calls()) {
        const bool alpha_state = c.args.rfind("0, 4, ", 0) == 0 || c.args.rfind("0, 5, ", 0) == 0 ||
                                 c.args.rfind("0, 6, ", 0) == 0;
        if (c.name == "SetRenderTarget") seen.push_back("target");
        if (c.name == "SetTextureStageState" && alpha_state) seen.push_back(c.args);
        if (c.name.rfind("Draw", 0) == 0) seen.push_back("draw");
    }
    // The snapshot's target, the scope, then its first quad (the dim quad).
    const auto first_draw = std::find(seen.begin(), seen.end(), "draw");
    EXPECT_EQ(std::vector<std::string>(seen.begin(), first_draw),
              (std::vector<std::string>{"target", "0, 5, 1", "0, 6, 1", "0, 4, 2"}));
    // Before the back buffer is the target again the scope ends: operation,
    // argument 2 and argument 1 back to modulate, diffuse and texture.
    const auto back = std::find(first_draw, seen.end(), "target");
    ASSERT_NE(back, seen.end());
    ASSERT_GE(back - first_draw, 3);
    EXPECT_EQ(std::vector<std::string>(back - 3, back), (std::vector<std::string>{"0, 4, 4", "0, 6, 0", "0, 5, 2"}));
}

// The view's draws sample clamped and unfiltered whatever the scene left set
// (the same drawing states in every frame of the view and in the unseen one
// at start), and the scene's states come back after it. Sampler 0: address
// u and v (1, 2) clamp (3) instead of wrap (1), magnification and
// minification (5, 6) point (1) instead of linear (2).
TEST_F(BacklogTest, TheViewIsDrawnClampedAndUnfilteredWhateverTheSceneLeftSet) {
    AddBacklogLine("a");
    CommitBacklogPage();
    OpenBacklogView(false);
    win::IDirect3DDevice9* dev = D3D_CurrentDevice();
    ASSERT_NE(dev, nullptr);
    dev->SetSamplerState(0, win::D3DSAMP_ADDRESSU, win::D3DTADDRESS_WRAP);
    dev->SetSamplerState(0, win::D3DSAMP_ADDRESSV, win::D3DTADDRESS_WRAP);
    dev->SetSamplerState(0, win::D3DSAMP_MAGFILTER, win::D3DTEXF_LINEAR);
    dev->SetSamplerState(0, win::D3DSAMP_MINFILTER, win::D3DTEXF_LINEAR);
    auto& d3d = platform::fake::D3D9();
    d3d.ClearCalls();
    for (int frame = 0; frame < 2; ++frame) DrawBacklog();
    std::map<std::string, std::string> state{{"1", "1"}, {"2", "1"}, {"5", "2"}, {"6", "2"}};
    int draws = 0;
    for (const platform::fake::D3DCall& c : d3d.calls()) {
        if (c.name == "SetSamplerState" && c.args.rfind("0, ", 0) == 0) {
            const size_t comma = c.args.find(", ", 3);
            state[c.args.substr(3, comma - 3)] = c.args.substr(comma + 2);
        }
        if (c.name.rfind("Draw", 0) != 0) continue;
        ++draws;
        EXPECT_EQ(state["1"], "3") << "draw " << draws;
        EXPECT_EQ(state["2"], "3") << "draw " << draws;
        EXPECT_EQ(state["5"], "1") << "draw " << draws;
        EXPECT_EQ(state["6"], "1") << "draw " << draws;
    }
    EXPECT_GE(draws, 3);
    EXPECT_EQ(state["1"] + state["2"] + state["5"] + state["6"], "1122");
}

TEST(BacklogPlainText, TagsRubyAndWordsBecomeThePlainText) {
    EXPECT_EQ(BacklogPlainText("[ff0000]red[] {base/ruby}!"), "red base!    ");
}

// The situation dump reads the stored pages: the newest page, and the rows of
// an open view before it.
TEST_F(BacklogTest, TheSituationDumpShowsTheStoredPages) {
    SetBacklogName("Mira");
    AddBacklogLine("first");
    AddBacklogLine("second");
    CommitBacklogPage();
    platform::fake::Files().WriteFile(get_log_path(), "");
    DumpBacklog();
    EXPECT_NE(testsupport::LogText().find(" name  : Mira\n msg   : first\n         second\n"), std::string::npos)
        << testsupport::LogText();
}

}  // namespace

