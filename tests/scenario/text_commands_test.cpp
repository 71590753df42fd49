// The scenario commands of text and flow, skip and auto, and the save
// snapshot, on the fake device with recording peers for the parts that come
// later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "contracts/scenario.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/clock.h"
#include "foundation/system/key_config.h"
#include "media/input/di_application.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/d3dx/image_codec.h"
#include "scenario/later_hooks.h"
#include "scenario/neighbours.h"
#include "scenario/save_snapshot.h"
#include "scenario/scene_list.h"
#include "scenario/script_variables.h"
#include "scenario/skip_auto.h"
#include "scenario/text_commands.h"
#include "shell/process.h"
#include "shell/process_names.h"
#include "ui/frame_window.h"
#include "tests/scenario/message_fixture.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace scenario;

class RecordingPeers : public messagetest::Peers {
public:
    bool voice_playing = false;
    int backlog_pages = 0;
    std::vector<std::string> calls;
    bool FirstVoicePlaying() override { return voice_playing; }
    int BacklogPageCount() override { return backlog_pages; }
    void RefreshButtonBar() override { calls.push_back("RefreshButtonBar"); }
};

class TextCommands : public messagetest::MessageTest {
protected:
    void SetUp() override {
        MessageTest::SetUp();
        install_later_parts(&peers_);
        foundation::reset_state("scenario.save_snapshot");
        foundation::reset_state("scenario.text_commands");
        testsupport::MakeUserFolder();
    }
    void TearDown() override {
        RemoveSceneEntries(nullptr);
        foundation::reset_state("scenario.save_snapshot");
        foundation::reset_state("scenario.text_commands");
        MessageTest::TearDown();
    }
    RecordingPeers peers_;
};

TEST_F(TextCommands, PageWaitsForAClickAfterItsPauseOrTheAutoDelay) {
    Option("MsgAutoInterval", 700);
    struct Case {
        double seconds;
        bool automatic, voice, no_voice_to_skip;
        uint32_t auto_wait;
        uint32_t wait_ms;
    } cases[] = {
        {2.0, false, false, false, 0, 2000},   // the page's own pause (nothing typed: t = 0)
        {2.0, true, true, false, 0, 2000},     // it holds in auto mode too
        {0, false, false, false, 5000, 0},     // by hand: no time
        {0, true, true, false, 5000, 700},     // auto with a voice: the interval alone
        {0, true, false, false, 5000, 5000},   // auto: the longer of the message's wait ...
        {0, true, false, false, 100, 700},     // ... and typing end + interval
        {0, true, false, true, 100, 100},      // without the second term
    };
    for (const Case& c : cases) {
        ScenarioState& s = scenario_state();
        s = ScenarioState{};
        s.autoMode = c.automatic;
        peers_.voice_playing = c.voice;
        Option("MsgAutoNoVoiceToSkip", c.no_voice_to_skip);
        auto_wait() = c.auto_wait;
        ScriptPage(3, c.seconds, false);
        EXPECT_EQ(s.waitMs, c.wait_ms) << c.seconds << " " << c.automatic << c.voice << c.no_voice_to_skip;
        EXPECT_TRUE(s.waitingForClick);
        EXPECT_EQ(s.pagesSinceSavePoint, 1);
    }
    Option("MsgAutoNoVoiceToSkip", 0);
}

TEST_F(TextCommands, PageLaysOutTheQueuedLinesAndMarksThePageRead) {
    Option("TextSpeed", 12);
    EXPECT_TRUE(ScriptText("one"));
    EXPECT_TRUE(ScriptText(nullptr));  // absent text counts as empty
    ScriptName("Ilse");
    EXPECT_TRUE(ScriptText("two"));
    EXPECT_EQ(message_window().pendingTexts, (std::vector<std::string>{"one", "", "two"}));
    ScriptPage(4, 0, true);
    EXPECT_TRUE(message_window().pendingTexts.empty());
    // The name plate is drawn once; the name is then cleared by the page's end.
    EXPECT_EQ(message_window().speakerName, "");
    // The empty line places nothing and takes no line.
    EXPECT_EQ(current_window().line_count, 2);
    EXPECT_EQ(save_snapshot().currentCaption, "one\n\ntwo");
    // Page 4 of the running script (none: "") is marked read, newly.
    EXPECT_TRUE(LastTextUnread());
    EXPECT_FALSE(MarkRead("", 4, false));
    EXPECT_TRUE(save_snapshot().due);  // the page requested a snapshot
}

TEST_F(TextCommands, WaitAnswersForALayerOrSetsTheSkippableWait) {
    ASSERT_EQ(CreateColorLayer("BG", 0xFF000000u, 0, 64, 36), S_OK);
    EXPECT_EQ(ScriptWait("BG", 0, false), 1);
    FindLayer("BG")->actions.push_back(MakeAction(4, 1.0, 0.0f, 1.0, 0));
    EXPECT_EQ(ScriptWait("BG", 0, false), 2);
    EXPECT_EQ(ScriptWait("none", 0, false), 0);

    ScenarioState& s = scenario_state();
    s.systemFlags[9] = true;  // effects on, as the setting's default starts them
    EXPECT_EQ(ScriptWait("", 1.5, false), 0);
    EXPECT_EQ(s.waitMs, 1500u);
    s.skipActive = true;
    ScriptWait("", 1.5, false);
    EXPECT_EQ(s.waitMs, 1u);
    s.skipActive = false;
    s.systemFlags[9] = false;  // effects off (flag 9, "AdvEffectEnable")
    ScriptWait("", 1.5, false);
    EXPECT_EQ(s.waitMs, 0u);
    s.systemFlags[9] = true;
    // Replay: no time passes, and the skipped time is counted (here none).
    s.replayMode = true;
    s.replaySkippedTime = 0;
    ScriptWait("", 1.5, false);
    EXPECT_EQ(s.waitMs, 0u);
    EXPECT_EQ(s.replaySkippedTime, 0);
    s.replayMode = false;

    // A new block: counted for the settle check, and the caption starts afresh.
    save_snapshot().currentCaption = "old";
    ScriptWait("", 0, true);
    EXPECT_EQ(save_snapshot().newBlocks, 1);
    EXPECT_EQ(save_snapshot().currentCaption, "");
}

TEST_F(TextCommands, StrictWaitEndsAtOnceWhileSkipping) {
    ScenarioState& s = scenario_state();
    s.systemFlags[9] = true;  // effects on
    const double now = get_time_seconds();
    ScriptStrictWait(now + 10, true);
    EXPECT_EQ(s.waitUntil, now + 10);
    EXPECT_EQ(s.strictWaitState, 1);
    s.skipActive = true;
    ScriptStrictWait(now + 10, false);
    EXPECT_NEAR(s.waitUntil, now + 0.0001, 1e-6);
    EXPECT_EQ(s.strictWaitState, 0);
    s.skipActive = false;
    ScriptStrictWait(-5, true);  // a negative end is no wait; a click has nothing to end
    EXPECT_EQ(s.waitUntil, 0);
    EXPECT_EQ(s.strictWaitState, -1);
}

TEST_F(TextCommands, BranchOutsideTheLabelsOnlyLogs) {
    const char* labels[16] = {"a"};
    ScriptBranch(16, labels);
    ScriptBranch(-1, labels);
    const std::string log = testsupport::LogText();
    EXPECT_NE(log.find("Branch(16): error no. (16)"), std::string::npos) << log;
    EXPECT_NE(log.find("Branch(16): error no. (-1)"), std::string::npos) << log;
}

TEST_F(TextCommands, SavePointTitleLosesItsMarkAndIsCutAtACharacterBoundary) {
    const std::string a62(62, 'a');
    const std::string kanji = "\x88\x9F";  // one double-byte character
    EXPECT_EQ(SavePointTitle("*title"), "title");
    EXPECT_EQ(SavePointTitle(nullptr), "");
    EXPECT_EQ(SavePointTitle((std::string(70, 'b')).c_str()), std::string(63, 'b'));
    // 62 + 2 bytes would be 64: the character stays out whole.
    EXPECT_EQ(SavePointTitle((a62 + kanji).c_str()), a62);
    EXPECT_EQ(SavePointTitle(("a" + a62 + kanji).c_str()), "a" + a62);
    EXPECT_EQ(SavePointTitle((std::string(61, 'a') + kanji).c_str()), std::string(61, 'a') + kanji);
}

TEST_F(TextCommands, SavePointResetsTheReplayCounters) {
    ScenarioState& s = scenario_state();
    s.saveEnabled = false;
    s.choiceHistory = {{1, 2}};
    s.pagesSinceSavePoint = 5;
    ScriptSave("title", "", false);
    EXPECT_TRUE(s.choiceHistory.empty());
    EXPECT_EQ(s.pagesSinceSavePoint, 0);
    EXPECT_TRUE(s.savePointReplayable);
    ScriptSave("title", "label", false);
    EXPECT_FALSE(s.savePointReplayable);
    // During a replay nothing happens.
    s.replayMode = true;
    s.pagesSinceSavePoint = 5;
    ScriptSave("title", "", false);
    EXPECT_EQ(s.pagesSinceSavePoint, 5);
}

TEST_F(TextCommands, SnapshotRequestsFollowTheAutomaticRuleAndTheHold) {
    struct Case {
        bool automatic, flag11;
        int held;
        bool due, automatic_after;
    } cases[] = {
        {true, false, 0, true, true},  {false, false, 0, true, true}, {true, true, 0, true, false},
        {false, true, 0, false, false}, {true, false, 1, false, true},
    };
    for (const Case& c : cases) {
        SaveSnapshot& snap = save_snapshot();
        snap.due = false;
        snap.automatic = c.automatic;
        snap.held = c.held;
        scenario_state().systemFlags[11] = c.flag11;
        RequestSnapshot();
        EXPECT_EQ(snap.due, c.due) << c.automatic << c.flag11 << c.held;
        EXPECT_EQ(snap.automatic, c.automatic_after) << c.automatic << c.flag11 << c.held;
    }
    scenario_state().systemFlags[11] = false;
}

TEST_F(TextCommands, TheSceneSettlesWhenNoShortActionOrNewBlockRemains) {
    SaveSnapshot& snap = save_snapshot();
    snap.automatic = false;
    scenario_state().systemFlags[11] = true;
    // A new block since the last check: not settled, the count moves on.
    snap.newBlocks = 2;
    CheckSceneSettled();
    EXPECT_FALSE(snap.settled);
    EXPECT_EQ(snap.blocksSeen, 2);
    EXPECT_EQ(snap.newBlocks, 0);
    // A layer with a 2-second step: busy.
    ASSERT_EQ(CreateColorLayer("BG", 0xFF000000u, 0, 64, 36), S_OK);
    FindLayer("BG")->actions.push_back(MakeAction(4, 1.0, 0.0f, 2.0, 0));
    CheckSceneSettled();
    EXPECT_TRUE(snap.busy);
    EXPECT_FALSE(snap.settled);
    // A step longer than 3 seconds does not count; settled, but not due on request only.
    FindLayer("BG")->actions.back().duration = 4.0;
    CheckSceneSettled();
    EXPECT_TRUE(snap.settled);
    EXPECT_FALSE(snap.due);
    // _snapshot_for_save(true) takes one anyway and puts flag 11 and the hold back.
    snap.held = 3;
    ScriptSnapshotForSave(true);
    EXPECT_FALSE(snap.due);
    EXPECT_TRUE(scenario_state().systemFlags[11]);
    EXPECT_EQ(snap.held, 3);
    EXPECT_NE(snap.thumbnail, nullptr);
    scenario_state().systemFlags[11] = false;
}

// A settled scene takes its picture on its first settled frame only: the
// frames after it show the same scene. A new block, a short action or a
// request takes it again; so does a slot waiting for its thumbnail.
TEST_F(TextCommands, ASettledSceneTakesItsPictureOnce) {
    SaveSnapshot& snap = save_snapshot();
    shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
    // The frames, each with its settle check and snapshot: whether each took
    // the picture.
    auto frames = [&](int n) {
        std::string taken;
        for (int i = 0; i < n; ++i) {
            CheckSceneSettled();
            const bool due = snap.due;
            TakeSaveSnapshotIfDue();
            taken += due ? 'T' : '-';
        }
        return taken;
    };
    EXPECT_EQ(frames(4), "T---");
    snap.newBlocks = 1;  // a new page
    EXPECT_EQ(frames(4), "-T--");
    ASSERT_EQ(CreateColorLayer("BG", 0xFF000000u, 0, 64, 36), S_OK);
    FindLayer("BG")->actions.push_back(MakeAction(4, 1.0, 0.0f, 2.0, 0));  // a short step
    EXPECT_EQ(frames(2), "--");
    FindLayer("BG")->actions.clear();
    EXPECT_EQ(frames(3), "T--");
    RequestSnapshot();
    EXPECT_EQ(frames(3), "T--");
    OnAutoSlotSaved(auto_slot(0));
    EXPECT_EQ(frames(3), "T--");
    EXPECT_TRUE(snap.pendingSlots.empty());
    EXPECT_NE(snap.thumbnail, nullptr);
}

// The thumbnail of a pillarboxed frame holds the view rectangle only.
TEST_F(TextCommands, TheThumbnailStretchesTheViewRectangle) {
    shell::shell_state().view_rect = win::RECT{128, 36, 896, 468};  // 768 x 432, 16:9
    win::IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device()->GetBackBuffer(0, 0, win::D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    device()->ColorFill(back, nullptr, 0xFF0000FFu);  // bars blue
    const win::RECT view = shell::shell_state().view_rect;
    device()->ColorFill(back, &view, 0xFFFF0000u);  // picture red
    back->Release();
    ASSERT_TRUE(CopySnapshotPicture());
    const std::vector<uint8_t> bmp = SnapshotBitmap();
    win::dximage::DecodedImage image;
    ASSERT_TRUE(win::dximage::DecodeImage(bmp.data(), bmp.size(), &image));
    ASSERT_EQ(image.width, 256u);
    ASSERT_EQ(image.height, 144u);
    int not_red = 0;
    for (uint32_t p : image.pixels) {
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        not_red += !(r >= 0xF8 && g == 0 && b == 0);
    }
    EXPECT_EQ(not_red, 0);
}

// The thumbnail shows the frame it was taken from, whenever it is read: the
// first picture is held texel for texel and stretched when read, later ones
// are stretched at once.
TEST_F(TextCommands, TheThumbnailIsTheFrameItWasTakenFrom) {
    shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
    win::IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device()->GetBackBuffer(0, 0, win::D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    // The colour most pixels of the thumbnail have (0 when none is read).
    auto thumbnail_colour = [] {
        const std::vector<uint8_t> bmp = SnapshotBitmap();
        win::dximage::DecodedImage image;
        if (!win::dximage::DecodeImage(bmp.data(), bmp.size(), &image) || image.pixels.empty()) return 0u;
        std::map<uint32_t, int> counts;
        for (uint32_t p : image.pixels) ++counts[p & 0x00F8FCF8u];
        return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })
            ->first;
    };
    const uint32_t red = 0xF80000u, green = 0x00FC00u, blue = 0x0000F8u;
    device()->ColorFill(back, nullptr, 0xFFFF0000u);
    ASSERT_TRUE(CopySnapshotPicture());  // the first: held
    device()->ColorFill(back, nullptr, 0xFF00FF00u);
    EXPECT_EQ(thumbnail_colour(), red);
    EXPECT_EQ(thumbnail_colour(), red);  // read again: the same
    ASSERT_TRUE(CopySnapshotPicture());  // stretched at once
    device()->ColorFill(back, nullptr, 0xFF0000FFu);
    EXPECT_EQ(thumbnail_colour(), green);
    ASSERT_TRUE(CopySnapshotPicture());
    EXPECT_EQ(thumbnail_colour(), blue);
    EXPECT_EQ(save_snapshot().unscaled, nullptr);
    back->Release();
}

// The device can be reset (a window mode switch) with a thumbnail taken, held
// or not; the thumbnail stays until the next picture is taken.
TEST_F(TextCommands, AResetKeepsTheThumbnail) {
    shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
    auto fill = [this](win::D3DCOLOR colour) {
        win::IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(device()->GetBackBuffer(0, 0, win::D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
        device()->ColorFill(back, nullptr, colour);
        back->Release();
    };
    auto thumbnail_red = [] {
        const std::vector<uint8_t> bmp = SnapshotBitmap();
        win::dximage::DecodedImage image;
        if (!win::dximage::DecodeImage(bmp.data(), bmp.size(), &image) || image.pixels.empty()) return false;
        for (uint32_t p : image.pixels)
            if ((p & 0x00F8FCF8u) != 0xF80000u) return false;
        return true;
    };
    fill(0xFFFF0000u);
    ASSERT_TRUE(CopySnapshotPicture());  // held
    fill(0xFF00FF00u);
    ASSERT_EQ(D3DApplication::Get()->Reset(nullptr), win::D3D_OK);
    EXPECT_TRUE(thumbnail_red());
    fill(0xFFFF0000u);
    ASSERT_TRUE(CopySnapshotPicture());  // stretched at once
    fill(0xFF00FF00u);
    ASSERT_EQ(D3DApplication::Get()->Reset(nullptr), win::D3D_OK);
    EXPECT_TRUE(thumbnail_red());
    ASSERT_TRUE(CopySnapshotPicture());
    EXPECT_FALSE(thumbnail_red());
}

TEST_F(TextCommands, PendingSlotsLeaveTheListOnceTheirThumbnailIsWritten) {
    SaveSnapshot& snap = save_snapshot();
    OnAutoSlotSaved(auto_slot(0));
    OnAutoSlotSaved(auto_slot(1));
    OnAutoSlotSaved(auto_slot(1));  // once in the list
    EXPECT_EQ(snap.pendingSlots, (std::vector<int>{auto_slot(0), auto_slot(1)}));
    // Not settled: the picture is taken, the slots wait.
    snap.currentCaption = "by the gate";
    TakeSaveSnapshot();
    EXPECT_EQ(snap.pendingSlots.size(), 2u);
    EXPECT_EQ(snap.caption, "by the gate");
    EXPECT_TRUE(snap.restartCaption);
    snap.settled = true;
    TakeSaveSnapshot();
    EXPECT_TRUE(snap.pendingSlots.empty());
    EXPECT_FALSE(snap.settled);
    std::vector<uint8_t> picture;
    bool flag = true;
    std::string description;
    ASSERT_TRUE(read_thumbnail_file(auto_slot(1), &picture, &flag, &description));
    EXPECT_EQ(description, "by the gate");
    EXPECT_FALSE(flag);
    // A later snapshot writes nothing again.
    delete_slot_thumbnail(auto_slot(1));
    snap.settled = true;
    TakeSaveSnapshot();
    EXPECT_FALSE(read_thumbnail_file(auto_slot(1), &picture, &flag, &description));
}

TEST_F(TextCommands, ChoiceWindowKeepsAtLeastOneRowOfAtLeastOnePixel) {
    shell::ShellState& sh = shell::shell_state();
    sh.view_rect = win::RECT{0, 0, 1024, 100};
    CFrameWindow* w = CreateChoiceWindow();
    ASSERT_NE(w, nullptr);
    FrameWindowItem item;
    item.text = " a ";
    w->AddItem(item);
    w->AddItem(item);
    PlaceChoiceWindow(w);
    // (100 - 0) / 24 - 4 = 0 rows would leave no height: one row of 24.
    EXPECT_EQ(w->req_height, 24);
    sh.base_font_size = 0;  // a row height of 0 becomes 1: two rows of one pixel
    PlaceChoiceWindow(w);
    EXPECT_EQ(w->req_height, 2);
    CFrameWindow::Delete(w);
}

TEST_F(TextCommands, SelectOpensOneWindowWithTheItemsUpToTheFirstEmptyOne) {
    ScenarioState& s = scenario_state();
    s.skipMode = s.autoMode = true;
    const char* items[16] = {"Go", "Stay", "", "never"};
    ScriptSelect(7, true, 2, items);
    CFrameWindow* w = CFrameWindow::GetActive();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->item_count(), 2);
    EXPECT_EQ(w->items[0]->text, " Go ");
    EXPECT_EQ(w->items[1]->id, 1);
    EXPECT_EQ(w->cursor, 1);  // cursor item 2, counted from 1
    EXPECT_TRUE(s.choiceOpen);
    EXPECT_TRUE(s.choiceCancelable);
    EXPECT_EQ(s.choiceId, 7);
    EXPECT_FALSE(s.skipMode || s.autoMode);
    CFrameWindow::Delete(w);
}

TEST_F(TextCommands, ParamLinesBuildTheWindowThatSelectOpens) {
    ScriptParam("!*first", 10, "");
    ScriptParam("+second", 20, "hint");
    CFrameWindow* w = choice_window_being_built();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->item_count(), 2);
    EXPECT_EQ(w->items[0]->text, " first ");
    EXPECT_EQ(w->items[0]->flags, 8u);
    EXPECT_EQ(w->items[0]->colour, 0xFF0090FFu);
    EXPECT_EQ(w->items[0]->id, 10);
    EXPECT_EQ(w->items[1]->flags, 4u);
    EXPECT_EQ(w->items[1]->help, "hint");
    EXPECT_EQ(w->cursor, 0);
    const char* none[16] = {};
    ScriptSelect(1, false, 0, none);
    EXPECT_EQ(CFrameWindow::GetActive(), w);
    EXPECT_EQ(w->item_count(), 2);  // exactly the lines of _param
    EXPECT_EQ(choice_window_being_built(), nullptr);
    ScriptParam("next", 1, "");
    EXPECT_NE(choice_window_being_built(), w);  // a new window
    ScriptParam("", 0, "");                     // closes it
    EXPECT_EQ(choice_window_being_built(), nullptr);
    CFrameWindow::Delete(w);
}

TEST_F(TextCommands, ReplayTakesTheRecordedDecisions) {
    ScenarioState& s = scenario_state();
    s.replayMode = true;
    s.choiceHistory = {{1, 5}, {0, -1}};
    const char* items[16] = {"a", "b"};
    // The question's page: its text and speaker end with the recorded
    // choice, as they end when the player's choice window closes.
    current_window().line_count = 2;
    message_window().speakerName = "Bram";
    message_window().pendingTexts = {"Will you go?"};
    ScriptSelect(3, false, 0, items);
    EXPECT_TRUE(message_window().pendingTexts.empty());
    EXPECT_EQ(contracts::scenario().GetScriptVariable("Result"), 1);
    EXPECT_EQ(contracts::scenario().GetScriptVariable("Code"), 5);
    EXPECT_EQ(CFrameWindow::GetActive(), nullptr);  // nothing shown
    EXPECT_EQ(current_window().line_count, -1);
    EXPECT_EQ(message_window().speakerName, "");
    ScriptStartLink(true, "");
    EXPECT_EQ(contracts::scenario().GetScriptVariable("Code"), -1);
    ScriptSelect(4, false, 0, items);  // nothing left
    EXPECT_EQ(s.replayChoiceIndex, 3);
    ScriptStartLink(false, "");
    const std::string log = testsupport::LogText();
    EXPECT_NE(log.find("Script Loading Error. select(4)"), std::string::npos) << log;
    EXPECT_NE(log.find("Script Loading Error. startlink"), std::string::npos) << log;
    EXPECT_EQ(contracts::scenario().GetScriptVariable("Code"), 0);
}

// ---- skip and auto

// The main window is the active one.
class ActiveWindow : public Neighbours {
public:
    bool IsMainWindowActive() override { return true; }
};

class SkipAndAuto : public TextCommands {
protected:
    void SetUp() override {
        TextCommands::SetUp();
        set_neighbours(&active_);
        new CProcess(process_names::kScript);  // the process list owns it
    }
    void TearDown() override {
        pop_all_processes();
        set_neighbours(nullptr);
        TextCommands::TearDown();
    }
    ActiveWindow active_;
};

TEST_F(SkipAndAuto, SkipIsActiveInSkipModeOrWhileCtrlIsHeld) {
    struct Case {
        bool skip_mode, ctrl, guard, ctrl_off, input_off, skip_off;
        bool active, guard_after;
    } cases[] = {
        {false, false, false, false, false, false, false, false},
        {true, false, false, false, false, false, true, false},
        {false, true, false, false, false, false, true, false},
        {false, true, true, false, false, false, false, true},   // held through the guard: no skip
        {false, false, true, false, false, false, false, false},  // released: the guard clears
        {false, true, false, true, false, false, false, false},  // flag 20: Ctrl never skips
        {true, false, false, false, true, false, false, false},  // input disabled
        {true, true, false, false, false, true, false, false},   // skipping disabled
    };
    for (const Case& c : cases) {
        ScenarioState& s = scenario_state();
        s.skipMode = c.skip_mode;
        s.ctrlReleaseGuard = c.guard;
        s.systemFlags[20] = c.ctrl_off;
        s.inputDisabled = c.input_off;
        s.skipDisabled = c.skip_off;
        EXPECT_EQ(ComputeSkipActive(c.ctrl), c.active)
            << c.skip_mode << c.ctrl << c.guard << c.ctrl_off << c.input_off << c.skip_off;
        EXPECT_EQ(s.ctrlReleaseGuard, c.guard_after);
    }
}

// The skip key (action 6) skips on the frame it is pressed only; the pad's
// skip button skips for as long as it is held.
TEST_F(SkipAndAuto, TheSkipKeySkipsOneFrameAndThePadButtonWhileHeld) {
    const bool made = g_DIApplication == nullptr;
    if (made) {
        ASSERT_EQ(DIApplication::Create(nullptr), win::S_OK);
    }
    DIApplication* in = g_DIApplication;
    // The stored key table binds action 6 to Z (DIK 44).
    foundation::key_config_detail::set_reader([](void* dest, uint32_t max_size, uint32_t* size) {
        uint8_t table[48] = {};
        table[6 * 4] = 44;
        if (max_size < sizeof table) return false;
        std::memcpy(dest, table, sizeof table);
        *size = sizeof table;
        return true;
    });
    foundation::key_config_detail::reset();
    const uint32_t key = get_key_of_action(6);
    const int32_t button = get_pad_button_of_action(6);
    ASSERT_NE(key, 0u);
    ASSERT_GE(button, 0);

    in->keys[key] = 0x80;
    EXPECT_TRUE(ComputeSkipActive(false)) << "the frame the key goes down";
    in->prevKeys[key] = 0x80;
    EXPECT_FALSE(ComputeSkipActive(false)) << "the key held on";
    in->keys[key] = in->prevKeys[key] = 0;

    in->padState.rgbButtons[button] = 0x80;
    in->prevPadState.rgbButtons[button] = 0x80;
    EXPECT_TRUE(ComputeSkipActive(false)) << "the pad button held";
    in->padState.rgbButtons[button] = in->prevPadState.rgbButtons[button] = 0;
    EXPECT_FALSE(ComputeSkipActive(false));
    foundation::key_config_detail::set_reader(nullptr);
    foundation::key_config_detail::reset();
    if (made) DIApplication::Destroy();
}

TEST_F(SkipAndAuto, ButtonsFollowTheSceneAndTheSwitches) {
    ScenarioState& s = scenario_state();
    peers_.backlog_pages = 1;
    // Scene free, every switch in its start state.
    for (int a = 0; a <= 6; ++a) EXPECT_TRUE(CanUseButton(a)) << a;
    EXPECT_FALSE(CanUseButton(kActionQuickLoad));  // slot 0 is empty
    EXPECT_FALSE(CanUseButton(8));
    EXPECT_FALSE(CanUseButton(-1));
    // Input disabled: skip, auto and log go; menu and saves stay.
    s.inputDisabled = true;
    EXPECT_FALSE(CanUseButton(kActionSkip));
    EXPECT_FALSE(CanUseButton(kActionAuto));
    EXPECT_FALSE(CanUseButton(kActionLog));
    EXPECT_TRUE(CanUseButton(kActionMenu));
    // A mode that is on can always be switched off.
    s.skipMode = s.autoMode = true;
    EXPECT_TRUE(CanUseButton(kActionSkip));
    EXPECT_TRUE(CanUseButton(kActionAuto));
    s = ScenarioState{};
    s.saveEnabled = s.loadEnabled = false;
    EXPECT_FALSE(CanUseButton(kActionSave));
    EXPECT_FALSE(CanUseButton(kActionQuickSave));
    EXPECT_FALSE(CanUseButton(kActionLoad));
    s = ScenarioState{};
    peers_.backlog_pages = 0;
    EXPECT_FALSE(CanUseButton(kActionLog));
    // Another mode on top: nothing.
    new CProcess(process_names::kBattle);
    for (int a = 0; a <= 7; ++a) EXPECT_FALSE(CanUseButton(a)) << a;
}

TEST_F(SkipAndAuto, ToggleSkipStopsAtUnreadTextAndTheModesExcludeEachOther) {
    ScenarioState& s = scenario_state();
    MarkRead("", 1, true);  // a page shown for the first time
    ToggleSkip();
    EXPECT_FALSE(s.skipMode);  // unread, "MsgSkipUnseen" off
    MarkRead("", 1, true);  // the same page again: read
    s.autoMode = true;
    ToggleSkip();
    EXPECT_TRUE(s.skipMode);
    EXPECT_TRUE(s.skipActive);
    EXPECT_FALSE(s.autoMode);
    ToggleAuto();
    EXPECT_TRUE(s.autoMode);
    EXPECT_FALSE(s.skipMode);
    ToggleAuto();
    EXPECT_FALSE(s.autoMode);
    MarkRead("", 2, true);
    Option("MsgSkipUnseen", 1);
    ToggleSkip();
    EXPECT_TRUE(s.skipMode);
    Option("MsgSkipUnseen", 0);
}

TEST(KeyRepeat, ActsAtOnceThenAfterTheDelayThenAtTheInterval) {
    KeyRepeat k;
    struct Step {
        double dt;
        int code, result;
    } steps[] = {
        {0.1, 5, 5},   // first press
        {0.2, 5, 0},   // 0.3 of the 0.5 delay left
        {0.2, 5, 0},   // 0.1 left
        {0.1, 5, 5},   // the delay ran out
        {0.05, 5, 0},  // half the interval
        {0.05, 5, 5},  // the interval
        {0.01, 7, 7},  // another key acts at once
        {0.01, 0, 0},  // released
        {0.01, 7, 7},  // pressed again: at once
    };
    for (const Step& s : steps) EXPECT_EQ(k.Step(s.dt, s.code, 0.5, 0.1), s.result) << s.dt << " " << s.code;
}

}  // namespace
