// Link selection over bare layers of the scene: arrow-key jumps, decisions
// of a group, cancels and what they leave for the replay.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win32/window.h"
#include "scenario/built_later_parts.h"
#include "scenario/link_selection.h"
#include "scenario/message_window.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "scenario/script_variables.h"
#include "scenario/text_commands.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace scenario;

// The cursor and whether the main window is active, set by the tests.
class CursorNeighbours : public Neighbours {
public:
    bool active = true;
    win::POINT cursor{0, 0};
    std::vector<std::string> sounds;
    bool IsMainWindowActive() override { return active; }
    bool CursorClientPosition(win::POINT* point) override {
        *point = cursor;
        return true;
    }
    win::HWND MainWindow() override { return nullptr; }
    void SetCursorShape(int) override {}
    void PlayInterfaceSound(const char* name) override { sounds.push_back(name); }
};

class LinkSelection : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        set_neighbours(&neighbours_);
        link_entries().clear();
        // a (code 5) at (100, 100), b (code 5) at (300, 100), c (code 7) at (300, 400).
        Add("a", 5, 100, 100);
        Add("b", 5, 300, 100);
        Add("c", 7, 300, 400);
        ScenarioState& s = scenario_state();
        s.linkActive = true;
        s.linkHover = -1;
        s.linkAnimationsRunning = 1;  // the selection's own count
    }
    void TearDown() override {
        link_entries().clear();
        RemoveSceneEntries(nullptr);
        set_neighbours(nullptr);
        FakePlatformTest::TearDown();
    }
    void Add(const char* name, int code, float x, float y) {
        auto e = std::make_unique<SceneEntry>();
        e->name = name;
        e->layer = new CLayer;
        e->layer->x = x;
        e->layer->y = y;
        e->layer->origin_x = e->layer->origin_y = 20;
        scene_list().push_back(std::move(e));
        LinkEntry link;
        link.name = name;
        link.code = code;
        link_entries().push_back(link);
    }
    static win::POINT Cursor() {
        win::POINT p{-1, -1};
        win::GetCursorPos(&p);
        return p;
    }
    CursorNeighbours neighbours_;
};

TEST_F(LinkSelection, ArrowKeysJumpToTheNearestLinkWithin45Degrees) {
    win::SetCursorPos(0, 0);
    neighbours_.cursor = {100, 100};
    MoveLinkCursor(win::VK_RIGHT);  // b: 200 to the right; c is 300 down, outside the cone
    EXPECT_EQ(Cursor().x, 300);
    EXPECT_EQ(Cursor().y, 100);
    neighbours_.cursor = {300, 100};
    MoveLinkCursor(win::VK_DOWN);  // c, 300 down
    EXPECT_EQ(Cursor().y, 400);
    win::SetCursorPos(7, 7);
    neighbours_.cursor = {300, 400};
    MoveLinkCursor(win::VK_RIGHT);  // nothing to the right
    EXPECT_EQ(Cursor().x, 7);
}

TEST_F(LinkSelection, WithoutAStartPointTheCursorStays) {
    neighbours_.active = false;
    win::SetCursorPos(7, 7);
    MoveLinkCursor(win::VK_RIGHT);
    MoveLinkCursor(win::VK_DOWN);
    EXPECT_EQ(Cursor().x, 7);
    EXPECT_EQ(Cursor().y, 7);
}

TEST_F(LinkSelection, HoveringAPictureShakesItsGroupAndDecidingSetsTheCodeOfTheEntry) {
    HoverLinkAt(305, 95);
    ScenarioState& s = scenario_state();
    EXPECT_EQ(s.linkHover, 1);
    EXPECT_EQ(FindLayer("a")->shake_x, 3.0f);  // same code: the group lights up
    EXPECT_EQ(FindLayer("c")->shake_x, 0.0f);
    DecideHoveredLink();
    EXPECT_EQ(GetScriptVar("Code"), 5);
    EXPECT_TRUE(link_entries().empty());
    EXPECT_FALSE(s.linkActive);
    EXPECT_EQ(s.linkAnimationsRunning, 0);  // no decided animation: the script goes on
    ASSERT_EQ(s.choiceHistory.size(), 1u);
    EXPECT_EQ(s.choiceHistory[0].result, 1);
    EXPECT_EQ(s.choiceHistory[0].code, 5);
    EXPECT_EQ(neighbours_.sounds, std::vector<std::string>{"se001"});
}

// The message windows' reset deletes the links when asked (the scenario
// reset does): the entries and the hover go, nothing is decided or recorded.
TEST_F(LinkSelection, TheMessageWindowsResetDeletesTheLinksWhenAsked) {
    install_later_parts(&built_later_parts());
    HoverLinkAt(305, 95);
    ScenarioState& s = scenario_state();
    ASSERT_EQ(s.linkHover, 1);
    ResetMessageWindows(false);
    EXPECT_EQ(link_entries().size(), 3u);
    ResetMessageWindows(true);
    EXPECT_TRUE(link_entries().empty());
    EXPECT_EQ(s.linkHover, -1);
    EXPECT_EQ(GetScriptVar("Code"), 0);
    EXPECT_TRUE(s.choiceHistory.empty());
    EXPECT_TRUE(neighbours_.sounds.empty());
    install_later_parts(nullptr);
}

TEST_F(LinkSelection, CancelOnlyWhenCancelable) {
    ScenarioState& s = scenario_state();
    s.linkCancelable = false;
    CancelLinkSelection();
    EXPECT_EQ(link_entries().size(), 3u);
    s.linkCancelable = true;
    CancelLinkSelection();
    EXPECT_TRUE(link_entries().empty());
    EXPECT_EQ(GetScriptVar("Code"), -1);
    EXPECT_EQ(s.linkAnimationsRunning, 0);
    ASSERT_EQ(s.choiceHistory.size(), 1u);
    EXPECT_EQ(s.choiceHistory[0].result, -1);
}

}  // namespace
