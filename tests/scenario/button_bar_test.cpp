// The message window's button bar: its side and hover rectangle, mouse presses,
// keys moving the cursor along the bar, the automatic hiding, the hover
// states while skip or auto runs, and the LOG action. Eight buttons 50 x 30
// lie in a row at y 540..570, x 100 + 60 i .. 150 + 60 i, in a 1024 x 576
// back buffer at scale 1.
#include <string>
#include <vector>

#include "scenario/button_bar.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_services.h"
#include "shell/process.h"
#include "scenario/backlog.h"
#include "tests/scenario/message_fixture.h"

namespace {

using namespace scenario;
using win::POINT;
using win::RECT;

// Records the sounds and cursor shapes the bar asks for. The other answers are fixed so that no
// film, modal window or real cursor position interferes with the input a test passes in.
class Sounds : public Neighbours {
public:
    std::vector<std::string> sounds;
    std::vector<int> shapes;
    void PlayInterfaceSound(const char* name) override { sounds.push_back(name); }
    void SetCursorShape(int shape) override { shapes.push_back(shape); }
    bool IsMoviePlaying() override { return false; }
    bool ModalFrameWindowOpen() override { return false; }
    bool CursorClientPosition(POINT*) override { return false; }
    win::HWND MainWindow() override { return nullptr; }
};

// Writes each request as text into one list, so a test can check at once what was called, in which
// order and that nothing else was.
class Peers : public ButtonBarPeers {
public:
    std::vector<std::string> calls;
    int shape = 1;
    // Chooses how the cursor travels: on, it glides through SetCursorMoveTarget; off, it jumps
    // through MoveSystemCursor.
    bool auto_move = true;
    // The comma records the call first and then returns true, so the request counts as carried
    // out.
    bool OpenSystemMenu() override { return calls.push_back("menu"), true; }
    bool CloseTopLevelMenus() override { return calls.push_back("close"), true; }
    void OpenSaveScreen() override { calls.push_back("save screen"); }
    void OpenLoadScreen() override { calls.push_back("load screen"); }
    void QuickSave() override { calls.push_back("quick save"); }
    void QuickLoad() override { calls.push_back("quick load"); }
    int CursorShape() override { return shape; }
    bool CursorAutoMoveOn() override { return auto_move; }
    void SetCursorMoveTarget(int x, int y) override {
        calls.push_back("target " + std::to_string(x) + " " + std::to_string(y));
    }
    void MoveSystemCursor(int x, int y) override {
        calls.push_back("move " + std::to_string(x) + " " + std::to_string(y));
    }
};

// Replaces the backlog with a page count and an open flag, so the conditions of the LOG action can
// be set without recording pages.
class Later : public messagetest::Peers {
public:
    int pages = 0;
    bool view_open = false;
    int BacklogPageCount() override { return pages; }
    bool BacklogViewOpen() override { return view_open; }
    void OpenBacklogView() override { view_open = true; }
    void CloseBacklogView() override { view_open = false; }
};

class ScriptTop : public CProcess {
public:
    ScriptTop() : CProcess("Script") {}
};

// Half of 50 and of 30 added to the button's corner: button 4 has its centre at (365, 555). It
// fits only the bottom row that SetUp lays out.
POINT Centre(int i) { return POINT{125 + 60 * i, 555}; }

class ButtonBar : public messagetest::MessageTest {
protected:
    void SetUp() override {
        MessageTest::SetUp();
        install_later_parts(&later_);
        set_neighbours(&sounds_);
        set_button_bar_peers(&bar_);
        top_ = new ScriptTop();
        ASSERT_TRUE(PrepareMessageTexture());
        ScenarioState& s = scenario_state();
        // A shown window with one line, waiting for a click, is the starting point of each test; a
        // test that wants a refusal changes a single condition from here.
        s.windows[0].display_state = 2;
        s.windows[0].line_count = 1;
        s.waitingForClick = true;
        Row(100, 540, 60, 0);
    }
    void TearDown() override {
        delete top_;
        // The pointers lead to members of this fixture, so they are taken back before those
        // members are destroyed.
        set_button_bar_peers(nullptr);
        set_neighbours(nullptr);
        MessageTest::TearDown();
    }
    // Eight 50 x 30 (or 30 x 40 down a column) rectangles from (x, y), dx and dy apart.
    static void Row(int x, int y, int dx, int dy) {
        MessageWindowGlobals& g = message_globals();
        for (int i = 0; i < kWindowButtons; ++i) {
            const int l = x + dx * i, t = y + dy * i;
            // A dy other than 0 means a column, whose buttons are 30 wide and 40 high instead of
            // 50 by 30.
            g.buttonRect[i] = dy ? RECT{l, t, l + 30, t + 40} : RECT{l, t, l + 50, t + 30};
        }
        // The bar's rectangle, side and hover rectangle are worked out once and kept. All three
        // are reset here, or a new layout would still be answered with the values of the old one.
        g.buttonBarRect = RECT{kRectNotComputed, 0, 0, 0};
        g.buttonBarSide = 0;
        ForgetButtonBarHoverRect();
    }
    // One frame of the bar's input; true when it used the input.
    bool Input(POINT pos, BarKeys keys, double dt = 0.016) {
        bool used = false, in_client = true;
        ButtonBarInput(pos, dt, keys, &used, &in_client);
        // The bar can claim a frame in two ways, by setting used or by clearing in_client, and
        // either one keeps the input from going further.
        return used || !in_client;
    }
    // A click takes several frames: (true, true) is the press, (false, true) the button held down,
    // (false, false) the release.
    static BarKeys Mouse(bool down, bool held) {
        BarKeys k;
        k.leftDown = down;
        k.leftHeldMouse = held;
        return k;
    }
    // The tests meet four values: 0 at rest, 1 under the mouse, 2 pressed, and 3 for SKIP or AUTO
    // while its mode runs.
    int State(int i) { return message_globals().buttonState[i]; }

    Later later_;
    Sounds sounds_;
    Peers bar_;
    ScriptTop* top_ = nullptr;
};

TEST_F(ButtonBar, TheSideAndHoverRectangleFollowWhereTheBarLies) {
    struct Case {
        int x, y, dx, dy;
        int side;
        RECT hover;
    };
    // The rectangle is the bar grown by 16 pixels, and along the bar it spans the whole screen
    // plus 16: the bottom row at y 540 starts at 524 and runs from -16 to 1040. If the bar lies
    // near an edge it also reaches 16 past that edge, 576 + 16 = 592; the column 40 pixels in ends
    // at 70 + 16 = 86. The side is positive for a row and negative for a column.
    const Case cases[] = {
        // Along the bottom 6 pixels above the edge: the rectangle reaches past it.
        {100, 540, 60, 0, 2, RECT{-16, 524, 1040, 592}},
        // Along the top 10 pixels below the edge.
        {100, 10, 60, 0, 1, RECT{-16, -16, 1040, 56}},
        // Down the right edge, 14 pixels from it.
        {980, 100, 0, 50, -1, RECT{964, -16, 1040, 592}},
        // Down the left side, 40 pixels in: not near the edge.
        {40, 100, 0, 50, -2, RECT{24, -16, 86, 592}},
    };
    for (const Case& c : cases) {
        Row(c.x, c.y, c.dx, c.dy);
        EXPECT_EQ(ButtonBarSide(), c.side) << c.x << "," << c.y;
        const RECT h = ButtonBarHoverRect();
        EXPECT_EQ(h.left, c.hover.left) << c.side;
        EXPECT_EQ(h.top, c.hover.top) << c.side;
        EXPECT_EQ(h.right, c.hover.right) << c.side;
        EXPECT_EQ(h.bottom, c.hover.bottom) << c.side;
    }
}

TEST_F(ButtonBar, APressOnSaveReleasedOnLoadDoesNothing) {
    EXPECT_TRUE(Input(Centre(4), Mouse(true, true))) << "the click is the button's, not an advance";
    EXPECT_EQ(State(4), 2);
    EXPECT_EQ(button_bar_state().pressedButton, 4);
    // Moving onto LOAD with the mouse still down does not hand the press over; SAVE stays the
    // pressed button until the release.
    Input(Centre(6), Mouse(false, true));
    EXPECT_EQ(State(4), 2) << "held while the mouse is down";
    // The release is used up although it falls on another button, so it cannot turn into an
    // advance of the text.
    EXPECT_TRUE(Input(Centre(6), Mouse(false, false)));
    EXPECT_EQ(State(4), 0);
    // LOAD may show as hovered, since the mouse is over it, but not as pressed.
    EXPECT_NE(State(6), 2);
    EXPECT_EQ(button_bar_state().pressedButton, kNoButton);
    EXPECT_TRUE(bar_.calls.empty());
}

TEST_F(ButtonBar, APressAndReleaseOnQuickSavePerformsIt) {
    Input(Centre(5), Mouse(true, true));
    // The action belongs to the release: press and release on the same button give exactly one
    // quick save.
    EXPECT_TRUE(Input(Centre(5), Mouse(false, false)));
    EXPECT_EQ(bar_.calls, std::vector<std::string>{"quick save"});
    EXPECT_EQ(State(5), 0);
}

TEST_F(ButtonBar, APressOnADisabledButtonIsRefusedAndUsesTheInput) {
    // QLOAD needs a game in slot 0; there is none.
    EXPECT_TRUE(Input(Centre(7), Mouse(true, true)));
    // The refusal has its own sound, and the click is still used up, so pressing a greyed button
    // does not advance the text.
    EXPECT_EQ(sounds_.sounds, std::vector<std::string>{"se003"});
    EXPECT_EQ(button_bar_state().pressedButton, kNoButton);
    EXPECT_TRUE(bar_.calls.empty());
}

TEST_F(ButtonBar, RightAndLeftMoveTheCursorAlongTheBar) {
    struct Case {
        int from;
        bool right;
        std::string call;
        int shape;
    };
    // The expected x is the centre of the target button: 125 + 60 * 7 = 545 for QLOAD, 425 for
    // button 5 and 305 for button 3. A jump goes with cursor shape 1, a glide with shape 2.
    const Case cases[] = {
        // QLOAD to SKIP wraps: the system cursor moves even with the glide on.
        {7, true, "move 125 555", 1},
        {0, false, "move 545 555", 1},
        // SAVE to QSAVE and SAVE to MENU glide.
        {4, true, "target 425 555", 2},
        {4, false, "target 305 555", 2},
    };
    for (const Case& c : cases) {
        bar_.calls.clear();
        sounds_.shapes.clear();
        // Each case has to count as a fresh press; with the repeat state of the case before, the
        // key would look held and might have to wait for its repeat.
        button_bar_state().barKeyRepeat = KeyRepeat{};
        BarKeys k;
        k.rightHeld = c.right;
        k.leftHeld = !c.right;
        EXPECT_TRUE(Input(Centre(c.from), k)) << c.from;
        EXPECT_EQ(bar_.calls, std::vector<std::string>{c.call}) << c.from;
        EXPECT_EQ(sounds_.shapes, std::vector<int>{c.shape}) << c.from;
    }
}

TEST_F(ButtonBar, TheHiddenBarSlidesInAndTakesReturnOnlyOnceNearlyShown) {
    Option("MsgBtnAutoHide", 1);
    MessageWindowGlobals& g = message_globals();
    g.buttonBarShow = 0;
    BarKeys enter;
    enter.enterPressed = true;
    // The bar moves by 5 per second, so 0.1 seconds bring it from 0 to 0.5 and a full slide takes
    // 0.2.
    UpdateButtonBarShow(Centre(1), 0.1);
    EXPECT_DOUBLE_EQ(g.buttonBarShow, 0.5);
    EXPECT_EQ(bar_key_code(enter, g.buttonBarShow), 0);
    // While the bar is half shown Return is left unused, so the key stays free for the text and
    // AUTO does not start by surprise.
    EXPECT_FALSE(Input(Centre(1), enter));
    EXPECT_FALSE(scenario_state().autoMode);
    UpdateButtonBarShow(Centre(1), 0.1);
    EXPECT_DOUBLE_EQ(g.buttonBarShow, 1.0);
    // Return on AUTO: auto runs and the cursor glides 24 pixels above the bar.
    button_bar_state().barKeyRepeat = KeyRepeat{};
    EXPECT_TRUE(Input(Centre(1), enter));
    EXPECT_TRUE(scenario_state().autoMode);
    // The x stays at the centre of AUTO, 125 + 60 = 185, and y is 540 - 24 = 516.
    EXPECT_EQ(bar_.calls, std::vector<std::string>{"target 185 516"});
    // Away from the hover rectangle it slides out again.
    UpdateButtonBarShow(POINT{300, 100}, 0.05);
    EXPECT_DOUBLE_EQ(g.buttonBarShow, 0.75);
    // With the setting off the bar is shown at once.
    Option("MsgBtnAutoHide", 0);
    // Neither the time nor the mouse counts here: at the sliding speed 0.016 seconds would add
    // only 0.08, to 0.83.
    UpdateButtonBarShow(POINT{300, 100}, 0.016);
    EXPECT_DOUBLE_EQ(g.buttonBarShow, 1.0);
}

TEST_F(ButtonBar, SkipStaysPressedAndHoveringAutoIsSilentWhileAutoRuns) {
    ScenarioState& s = scenario_state();
    s.skipActive = true;
    // The mouse is on SAVE, yet it is SKIP that is checked: its state follows the running mode and
    // not the mouse.
    HoverButtonAt(Centre(4), false, false);
    EXPECT_EQ(State(0), 3);
    EXPECT_TRUE(sounds_.sounds.empty()) << "no hover sound while skipping";
    s.skipActive = false;
    s.autoMode = true;
    // Clears what the first half left on SKIP and SAVE, so that the states and sounds below come
    // only from the hovering that follows.
    SetButtonHover(0, 0, false);
    SetButtonHover(4, 0, false);
    HoverButtonAt(Centre(1), false, false);
    EXPECT_EQ(State(1), 3);
    EXPECT_TRUE(sounds_.sounds.empty());
    // The silence belongs to AUTO alone: another button hovered during auto mode gets the ordinary
    // state 1 and the hover sound.
    HoverButtonAt(Centre(3), false, false);
    EXPECT_EQ(State(3), 1);
    EXPECT_EQ(sounds_.sounds, std::vector<std::string>{"se004"});
}

TEST_F(ButtonBar, TheLogActionOpensAndClosesTheViewOnlyWithPages) {
    // With no pages the action fails without a sound, which is why the list at the end holds only
    // the opening and the closing one.
    EXPECT_FALSE(scenario::LogAction());
    EXPECT_FALSE(later_.view_open);
    later_.pages = 2;
    EXPECT_TRUE(scenario::LogAction());
    EXPECT_TRUE(later_.view_open);
    EXPECT_TRUE(scenario::LogAction());
    EXPECT_FALSE(later_.view_open);
    EXPECT_EQ(sounds_.sounds, (std::vector<std::string>{"se001", "se002"}));
}

TEST_F(ButtonBar, TheInstalledBacklogOpensByTheLogActionWithOneSound) {
    // From here the action reaches the real backlog; with later_ still installed it would see 0
    // pages and refuse.
    install_later_parts(&built_later_parts());
    AddBacklogLine("a");
    CommitBacklogPage();
    ASSERT_EQ(later().BacklogPageCount(), 1);
    EXPECT_TRUE(scenario::LogAction());
    EXPECT_TRUE(IsBacklogViewOpen());
    // Both the action and the view could play a sound on opening; exactly one must be heard.
    EXPECT_EQ(sounds_.sounds, std::vector<std::string>{"se001"});
    EXPECT_TRUE(scenario::LogAction());
    EXPECT_FALSE(IsBacklogViewOpen());
    EXPECT_EQ(sounds_.sounds, (std::vector<std::string>{"se001", "se002"}));
    // The page recorded here lies in the global backlog and would otherwise still be there for the
    // next test. After that the fixture's own later parts go back in, as SetUp left them.
    ResetBacklog();
    install_later_parts(&later_);
}

TEST_F(ButtonBar, TheWindowMenusOpenBacklogOnlyOpensAndAsksTheSameConditions) {
    EXPECT_FALSE(CanOpenBacklog());
    EXPECT_FALSE(OpenBacklog());
    later_.pages = 1;
    EXPECT_TRUE(CanOpenBacklog());
    EXPECT_TRUE(OpenBacklog());
    EXPECT_TRUE(later_.view_open);
    // Unlike LogAction, a second call does not close the view: it returns false and leaves it
    // open.
    EXPECT_FALSE(OpenBacklog());
    EXPECT_TRUE(later_.view_open);
    later_.view_open = false;
    // A page is there and the view is closed, so disabled input is the only reason left for the
    // refusal.
    scenario::scenario_state().inputDisabled = true;
    EXPECT_FALSE(CanOpenBacklog());
    EXPECT_FALSE(OpenBacklog());
    scenario::scenario_state().inputDisabled = false;
}

TEST_F(ButtonBar, AnAdvanceMovesTheCursorOffTheButtonUnder) {
    // With the glide off the cursor has to jump, which gives a "move" call and shape 1.
    bar_.auto_move = false;
    bool in_client = true;
    EXPECT_TRUE(PushCursorOffButtons(Centre(6), &in_client));
    // Only y changes: x stays at 125 + 60 * 6 = 485, and 516 is 24 pixels above the bar's top.
    EXPECT_EQ(bar_.calls, std::vector<std::string>{"move 485 516"});
    EXPECT_EQ(sounds_.shapes, std::vector<int>{1});
    // No button lies at this point, so there is nothing to move away from and the result is false.
    EXPECT_FALSE(PushCursorOffButtons(POINT{485, 300}, &in_client));
}

}  // namespace
