// Framed windows on the fake device: layout, activation events, input (keys
// with repeat and the input lock, wheel, mouse marks and thumb), cursor moves,
// help balloons, depth groups, and windows deleted from inside their callbacks.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/files/path_keys.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_transforms.h"
#include "media/text/d3d_font.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/ui/ui_fixture.h"
#include "scenario/neighbours.h"
#include "ui/popup_hook.h"

namespace {

using namespace uitest;
using Ev = std::vector<std::pair<int, intptr_t>>;
// The values are those of DirectInput's DIK_UP, DIK_DOWN, DIK_RETURN and DIK_ESCAPE; tests pass
// them to Frame as the keys held in that frame.
constexpr BYTE kUp = 200, kDownKey = 208, kEnter = 28, kEscape = 1;

using FrameWindows = UiTest;

TEST_F(FrameWindows, LayoutCentresAutomaticWindowsAndKeepsFramesInsideTheWindow) {
    // Skin images 16 x 16: borders 8 x 8.
    for (int i = 0; i < 5; ++i) PutSolid("bmp\\frame" + std::to_string(i) + ".png", 16, 16, 0xFF808080u);
    // The skin has to be in place before the first window is made, because the borders expected
    // below are half of the 16-pixel images.
    CFrameWindow::LoadSkin("frame.png");
    D3DApplication* app = D3DApplication::Get();
    const int bw = int(app->params.BackBufferWidth), bh = int(app->params.BackBufferHeight);

    CFrameWindow* w = CFrameWindow::Create(CFrameWindow::kAuto, CFrameWindow::kAuto, CFrameWindow::kAuto,
                                           CFrameWindow::kAuto, 24, nullptr, nullptr, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->border_width, 8);
    EXPECT_EQ(w->corner_height, 8);
    // With no items the automatic width is 0, so the centred left edge is the middle of the back
    // buffer itself; the minimum keeps the 8-pixel border inside the 1024 x 576 screen.
    EXPECT_EQ(w->inner.left, std::min(bw / 2, 1024 - 8));
    EXPECT_EQ(w->inner.right - w->inner.left, 0);
    EXPECT_EQ(w->inner.top, std::min(bh / 2, 576 - 8));

    // Each position is checked against the far edge with the border included: 900 + 200 + 8 is
    // past 1024, so left becomes 816, and 570 + 24 + 8 is past 576, so top becomes 544. The third
    // window's x of 500 fits and stays.
    struct Case {
        int x, y, width;
        int left, top;
    } cases[] = {
        {900, 100, 200, 1024 - 8 - 200, 100},  // its border ends at the window's right edge
        {0, 0, 100, 8, 8},                     // moved in by the border
        {500, 570, 20, 500, 576 - 8 - 24},
    };
    for (const Case& c : cases) {
        CFrameWindow* v = CFrameWindow::Create(c.x, c.y, c.width, 24, 24, nullptr, nullptr, 0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->inner.left, c.left) << c.x;
        EXPECT_EQ(v->inner.top, c.top) << c.y;
        // The outer rectangle is the inner one grown by the border on each side, so it follows the
        // corrected position and not the one asked for.
        EXPECT_EQ(v->outer.left, c.left - 8);
        EXPECT_EQ(v->outer.bottom, c.top + 24 + 8);
    }
}

// One byte too few or too many rejects the whole record: its fields then read as 0, even those
// whose bytes were present in the file.
TEST_F(FrameWindows, TheLayoutRecordIsReadOnlyWhenItIsExactly64Bytes) {
    for (int size : {63, 64, 65}) {
        CFrameWindow::DestroyAll();
        // Each round starts from cleared window state, so that Create meets the file written for
        // this size and not the record left by the round before.
        foundation::reset_state("ui.frame_window");
        std::string bytes(size_t(size), '\0');
        bytes[0] = 5;   // edge width
        bytes[4] = 6;   // edge height
        // The record is read as little-endian 32-bit integers, so bytes 24 to 27 are element 6 and
        // FE FF FF FF is -2; a negative value shows that the sign survives.
        bytes[24] = char(0xFE), bytes[25] = char(0xFF), bytes[26] = char(0xFF), bytes[27] = char(0xFF);  // -2
        platform::fake::Files().WriteFile("\\game\\data\\mainFrame.dat", bytes);
        CFrameWindow* w = CFrameWindow::Create(10, 10, 10, 10, 24, nullptr, nullptr, 0);
        ASSERT_NE(w, nullptr);
        const int32_t* m = frame_window_detail::LayoutRecord();
        EXPECT_EQ(m[0], size == 64 ? 5 : 0) << size;
        EXPECT_EQ(m[1], size == 64 ? 6 : 0) << size;
        EXPECT_EQ(m[6], size == 64 ? -2 : 0) << size;
    }
}

// Events used here: 0 on creation, 20 on destruction, 21 to the window losing activation, 22 to
// the one gaining it, and 14 for a change of cursor row, with -1 for no row.
TEST_F(FrameWindows, ActivationSendsLoseAndGainEventsInOrder) {
    CFrameWindow* a = Window(3, &log);
    CFrameWindow* b = Window(2, &log);
    ASSERT_TRUE(a && b);
    // Creating a window does not activate it, and adding its items sends nothing, so the creation
    // event stands alone.
    EXPECT_EQ(log.Of(a), (Ev{{0, 0}}));
    log.Clear();

    CFrameWindow::Activate(a);
    EXPECT_EQ(log.Of(a), (Ev{{22, 0}, {14, 0}}));
    CFrameWindow::Activate(a);
    EXPECT_EQ(log.entries.size(), 2u) << "activating the active window sends nothing";

    log.Clear();
    // A cursor row other than 0 makes the row visible in the arguments of events 22 and 14 below.
    b->cursor = 1;
    CFrameWindow::Activate(b);
    ASSERT_EQ(log.entries.size(), 4u);
    EXPECT_EQ(log.entries[0].window, a);
    EXPECT_EQ(log.entries[0].event, 21);
    // The loser is told first and receives the new window as the argument; its own row event with
    // -1 follows before the winner hears anything.
    EXPECT_EQ(log.entries[0].argument, reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(log.Of(a), (Ev{{21, reinterpret_cast<intptr_t>(b)}, {14, -1}}));
    EXPECT_EQ(log.Of(b), (Ev{{22, 1}, {14, 1}}));
    // Activation marks the cursor as moved even though the row number is unchanged; the next draw
    // uses the mark to bring the mouse pointer to the row and then clears it.
    EXPECT_TRUE(b->flags & CFrameWindow::kCursorMoved);

    // A handled event 21 or 22 replaces the event 14 that follows it.
    log.Clear();
    log.answers = {{21, 1}, {22, 1}};
    CFrameWindow::Activate(a);
    EXPECT_EQ(log.Of(b), (Ev{{21, reinterpret_cast<intptr_t>(a)}}));
    EXPECT_EQ(log.Of(a), (Ev{{22, 0}}));
    log.answers.clear();

    // Deleting the active window activates the newest window with items that
    // is neither passive, hidden nor suspended.
    CFrameWindow* hidden = Window(1, &log, CFrameWindow::kHidden);
    // Both extra windows are newer than b, one hidden and one without items, so choosing simply
    // the newest window would pick the wrong one.
    CFrameWindow* empty = Window(0, &log);
    ASSERT_TRUE(hidden && empty);
    log.Clear();
    EXPECT_TRUE(CFrameWindow::Delete(a));
    // Deleting the same pointer a second time returns false, since the window is no longer in the
    // list.
    EXPECT_FALSE(CFrameWindow::Delete(a));
    EXPECT_EQ(CFrameWindow::GetActive(), b);
    // A deleted active window gets event 20 alone, without the 21 and 14 that an ordinary loss of
    // activation sends.
    EXPECT_EQ(log.Of(a), (Ev{{20, 0}}));
    EXPECT_EQ(log.Of(b), (Ev{{22, 1}, {14, 1}}));
    EXPECT_FALSE(CFrameWindow::AllHaveFlags(CFrameWindow::kHidden));
    CFrameWindow::DestroyAll();
    // With no windows left the condition holds for the empty list, so a caller must not take true
    // as a sign that a hidden window exists.
    EXPECT_TRUE(CFrameWindow::AllHaveFlags(CFrameWindow::kHidden));
    EXPECT_EQ(CFrameWindow::GetActive(), nullptr);
}

TEST_F(FrameWindows, ARefusedCreationDestroysTheHalfBuiltWindow) {
    // A non-zero answer to event 0 refuses the window. It still receives event 20, so a callback
    // can release what it set up during event 0.
    log.answers = {{0, 1}};
    EXPECT_EQ(Window(0, &log), nullptr);
    EXPECT_EQ(CFrameWindow::GetListBegin(), CFrameWindow::GetListEnd());
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1].event, 20);
}

TEST_F(FrameWindows, AHeldEnterDoesNotActOnANewWindowAndDecidesOncePerPress) {
    CFrameWindow* w = Window(3, &log);
    ASSERT_NE(w, nullptr);
    CFrameWindow::Activate(w);
    log.Clear();
    Frame({kEnter});  // newly pressed while the lock is set
    Frame({kEnter});  // held: no command, the lock clears
    EXPECT_TRUE(log.Of(w, {1}).empty());
    // The key has to be seen released before the next Enter counts as a new press; the three held
    // frames after that yield a single event 1.
    Frame({});
    Frame({kEnter});
    Frame({kEnter});
    Frame({kEnter});
    EXPECT_EQ(log.Of(w, {1}), (Ev{{1, 0}}));
    // A window made with kNoInputLock leaves the lock alone.
    CFrameWindow* unlocked = Window(2, &log, CFrameWindow::kNoInputLock);
    CFrameWindow::Activate(unlocked);
    // There is no empty frame before this one: Escape acts in the first frame after activation
    // because this window did not set the lock.
    Frame({kEscape});
    EXPECT_EQ(log.Of(unlocked, {2}), (Ev{{2, 0}}));
}

TEST_F(FrameWindows, HoldingDownMovesOnceThenAfterTheDelayThenEveryInterval) {
    // Forty rows keep the cursor away from the end, so each repeat shows up as a step.
    CFrameWindow* w = Window(40, &log);
    ASSERT_NE(w, nullptr);
    CFrameWindow::Activate(w);
    // A frame without keys clears the input lock set by creating the window; otherwise the first
    // key press would be swallowed. Later tests do the same.
    Frame({});
    std::vector<int> cursor;
    for (int i = 0; i < 32; ++i) {
        Frame({kDownKey});
        cursor.push_back(w->cursor);
    }
    // Step 1/64 s: the delay of 0.25 s is 16 frames, the interval 4 frames.
    EXPECT_EQ(cursor[0], 1);
    EXPECT_EQ(cursor[15], 1);
    EXPECT_EQ(cursor[16], 2);
    EXPECT_EQ(cursor[19], 2);
    EXPECT_EQ(cursor[20], 3);
    EXPECT_EQ(cursor[24], 4);
    EXPECT_EQ(cursor[31], 5);
    EXPECT_EQ(log.Of(w, {10}).size(), 5u);

    // No interval: the repeat fires every frame instead of looping forever.
    in->repeatInterval = 0;
    // Releasing the key restarts the delay, so the 20 frames below give one move for the press and
    // then one in each of frames 16 to 19.
    Frame({});
    const int start = w->cursor;
    for (int i = 0; i < 20; ++i) Frame({kDownKey});
    EXPECT_EQ(w->cursor, start + 1 + 4);
}

TEST_F(FrameWindows, WheelNotchesScrollByRowsAndAZeroStepIsClamped) {
    // Ten rows in a view of three leave seven rows to scroll, so from row 5 both directions have
    // room.
    CFrameWindow* w = Window(10, &log, 0, 3 * 24);
    ASSERT_NE(w, nullptr);
    CFrameWindow::Activate(w);
    Frame({});
    w->scroll = 5 * 24;
    // Row 6 lies within the visible rows 5 to 7, so the cursor does not force a scroll of its own.
    w->cursor = 6;
    log.Clear();
    Frame({}, false, false, 120);  // one notch up
    EXPECT_EQ(log.Of(w, {13}), (Ev{{13, -1}}));
    EXPECT_EQ(w->scroll, 4 * 24);
    EXPECT_EQ(w->wheel_mark, -59);
    Frame({}, false, false, -120);  // down: -59 - 120 passes the threshold
    EXPECT_EQ(log.Of(w, {13}), (Ev{{13, -1}, {13, 1}}));
    EXPECT_EQ(w->scroll, 5 * 24);

    // Handled: no scroll.
    log.answers = {{13, 1}};
    Frame({}, false, false, -120);
    // A non-zero answer to event 13 means that the callback has dealt with the wheel, and the
    // window leaves its scroll as it was.
    EXPECT_EQ(w->scroll, 5 * 24);
    log.answers.clear();

    // A wheel step of 0 counts as 1; the scroll stays inside the content.
    in->wheelDelta = 0;
    log.Clear();
    Frame({}, false, false, 120);
    ASSERT_EQ(log.Of(w, {13}).size(), 1u);
    // With a step of 1 a turn of 120 is over a hundred steps, yet they arrive as a single event.
    // Scrolling that many rows up from row 5 would go far below 0, so it stops at 0.
    EXPECT_LT(log.Of(w, {13})[0].second, -100);
    EXPECT_EQ(w->scroll, 0);
    // Turns while the window is passive only reset the mark.
    w->flags |= CFrameWindow::kPassive;
    Frame({}, false, false, 1200);
    EXPECT_EQ(w->wheel_mark, 59);
}

TEST_F(FrameWindows, ThumbDragScrollsAndAnEmptyTrackIsSkipped) {
    CFrameWindow* w = Window(10, &log, 0, 4 * 24);
    ASSERT_NE(w, nullptr);
    CFrameWindow::Activate(w);
    Frame({});
    // Outer 96 tall (no skin, no borders); a thumb 16 tall: track 80, content 240 - 96 = 144 to scroll.
    w->thumb = RECT{w->inner.right, w->outer.top, w->inner.right + 8, w->outer.top + 16};
    // The press has to land inside the thumb to start a drag; the next frame measures the movement
    // from this grab point, here 40 pixels.
    SetCursorPos(w->thumb.left + 2, w->thumb.top + 4);
    Frame({}, true);
    SetCursorPos(w->thumb.left + 2, w->thumb.top + 4 + 40);  // half the track
    Frame({}, true);
    EXPECT_EQ(w->scroll, 72);  // 144 / 2, whole rows
    // The cursor was on row 0, which has scrolled out of the view now showing rows 3 to 6, so it
    // has to follow.
    EXPECT_GE(w->cursor, 3) << "the cursor row is brought into the page";
    Frame({}, false);

    // A thumb as tall as the window: the drag does nothing.
    w->scroll = 24;
    w->thumb = RECT{w->inner.right, w->outer.top, w->inner.right + 8, w->outer.bottom};
    // The thumb fills the outer height of 96, leaving a track of 0 by which the movement cannot be
    // divided.
    SetCursorPos(w->thumb.left + 2, w->thumb.top + 4);
    Frame({}, true);
    SetCursorPos(w->thumb.left + 2, w->thumb.bottom - 1);
    Frame({}, true);
    EXPECT_EQ(w->scroll, 24);
    // Here the thumb is 126 tall in a window of 96, so the track is -30; the button is still held
    // from the frame before, and a negative track must not scroll either.
    w->thumb = RECT{w->inner.right, w->outer.top, w->inner.right + 8, w->outer.bottom + 30};
    Frame({}, true);
    EXPECT_EQ(w->scroll, 24);
}

TEST_F(FrameWindows, ClicksDecideTheCursorRowOrSendDecideMinusOneFromModalWindows) {
    CFrameWindow* w = Window(3, &log, CFrameWindow::kModal);
    ASSERT_NE(w, nullptr);
    CFrameWindow::Activate(w);
    Frame({});
    // The first click hits row 1, where the cursor already is, and decides it. The second hits row
    // 0, away from the cursor, and a modal window then gets event 1 with -1.
    w->cursor = 1;
    SetCursorPos(w->inner.left + 5, w->inner.top + 24 + 5);
    Frame({}, true);
    // The button goes up between the clicks, so that the second one counts as a new press.
    Frame({}, false);
    SetCursorPos(w->inner.left + 5, w->inner.top + 5);
    Frame({}, true);
    EXPECT_EQ(log.Of(w, {1}), (Ev{{1, 1}, {1, -1}}));
    Frame({}, false, true);
    EXPECT_EQ(log.Of(w, {2}), (Ev{{2, 1}}));
}

// The messages carry zero coordinates: the window code has to take the position from the system
// cursor, which each step sets first.
TEST_F(FrameWindows, PointerMovesSelectRowsAndActivateTheWindowUnderThePointer) {
    CFrameWindow* a = Window(3, &log);
    CFrameWindow* b = CFrameWindow::Create(400, 100, 100, CFrameWindow::kAuto, 24, &EventLog::Callback, &log, 0);
    ASSERT_TRUE(a && b);
    FrameWindowItem item;
    item.text = "x";
    b->AddItem(item);
    item.flags = FrameWindowItem::kDisabled;
    b->AddItem(item);
    CFrameWindow::Activate(a);
    log.Clear();
    SetCursorPos(a->inner.left + 3, a->inner.top + 2 * 24 + 3);
    popup_message_hook(nullptr, WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(a->cursor, 2);
    // The argument of event 3 packs the pointer position, y in the upper 16 bits and x in the
    // lower; 51 is two rows of 24 plus 3.
    EXPECT_EQ(log.Of(a, {3, 14}), (Ev{{3, (intptr_t(a->inner.top + 51) << 16) | (a->inner.left + 3)}, {14, 2}}));
    EXPECT_EQ(shell::get_cursor_shape(), 1);

    // Over the other window's disabled row: hover only; over its first row: it becomes active.
    SetCursorPos(b->inner.left + 3, b->inner.top + 24 + 3);
    popup_message_hook(nullptr, WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(CFrameWindow::GetActive(), a);
    SetCursorPos(b->inner.left + 3, b->inner.top + 3);
    log.Clear();
    popup_message_hook(nullptr, WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(CFrameWindow::GetActive(), b);
    // The first -1 comes from the pointer leaving the rows of a, before the activation; the second
    // is the one that follows an unanswered event 21.
    EXPECT_EQ(log.Of(a), (Ev{{14, -1}, {21, reinterpret_cast<intptr_t>(b)}, {14, -1}}));

    // A modal active window keeps the mouse from activating others.
    b->flags |= CFrameWindow::kModal;
    SetCursorPos(a->inner.left + 3, a->inner.top + 3);
    popup_message_hook(nullptr, WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(CFrameWindow::GetActive(), b);
}

TEST_F(FrameWindows, CursorSkipsDisabledRowsWrapsAndScrollsAtTheEnds) {
    CFrameWindow* w = Window(5, &log, CFrameWindow::kWrap);
    ASSERT_NE(w, nullptr);
    // Leaving row 2 as the one enabled row makes the search go all the way round; it has to end
    // there instead of looping, and still returns true.
    for (int i = 0; i < 5; ++i)
        if (i != 2) w->items[size_t(i)]->flags |= FrameWindowItem::kDisabled;
    w->cursor = 2;
    EXPECT_TRUE(w->Scroll(1));
    EXPECT_EQ(w->cursor, 2) << "every other row is disabled";
    EXPECT_TRUE(w->Scroll(-1));
    EXPECT_EQ(w->cursor, 2);

    for (auto* item : w->items) item->flags = 0;
    w->items[0]->flags = FrameWindowItem::kDisabled;
    // From the last row, the step down wraps to row 0, which is disabled, and goes on to row 1.
    w->cursor = 4;
    w->Scroll(1);
    EXPECT_EQ(w->cursor, 1) << "wraps to the first row and steps over the disabled one";

    w->flags |= CFrameWindow::kPassive;
    EXPECT_FALSE(w->Scroll(1));

    // Without wrap, Down on the last row scrolls the view by a row while there is more content.
    CFrameWindow* v = Window(6, &log, 0, 3 * 24);
    ASSERT_NE(v, nullptr);
    CFrameWindow::Activate(v);
    Frame({});
    v->cursor = 5;
    // A move of 0 leaves the cursor on row 5 but brings that row into view: its bottom is at 144,
    // and 144 - 72 gives a scroll of 72, which is also the furthest the content allows.
    v->Scroll(0);
    EXPECT_EQ(v->scroll, 3 * 24);
    Frame({kDownKey});
    EXPECT_EQ(v->cursor, 5);
    EXPECT_EQ(v->scroll, 3 * 24) << "never past content - requested height";
    Frame({});
    Frame({kUp});
    EXPECT_EQ(v->cursor, 4);
}

TEST_F(FrameWindows, TheHelpBalloonShowsAfterBalloonTimeAndGoesWhenTheCursorMoves) {
    // The setting is in milliseconds, while the frames step by 1/64 second.
    shell::game_settings().BalloonTime = 100;
    CFrameWindow* w = Window(3, &log);
    ASSERT_NE(w, nullptr);
    w->items[1]->help = "help/text";
    CFrameWindow::Activate(w);
    Frame({});
    Frame({kDownKey});
    ASSERT_EQ(w->cursor, 1);
    auto& s = frame_window_detail::input_state();
    for (int i = 0; i < 6; ++i) Frame({});  // 6/64 s < 0.1 s
    EXPECT_EQ(s.help_balloon, nullptr);
    // Two more frames make 8/64 s, or 0.125 s, which is past the limit of 0.1 s.
    for (int i = 0; i < 2; ++i) Frame({});
    ASSERT_NE(s.help_balloon, nullptr);
    // The balloon points at the middle of the top edge of row 1, the row whose item has the help
    // text.
    EXPECT_EQ(s.help_balloon->anchor_x, (w->inner.left + w->inner.right) / 2);
    EXPECT_EQ(s.help_balloon->anchor_y, w->inner.top + 24);
    Frame({kUp});
    EXPECT_EQ(s.help_balloon, nullptr);
    shell::game_settings().BalloonEnable = 0;
    w->cursor = 1;
    // Twenty frames are about 0.31 s, three times the delay, so the balloon is absent because of
    // the setting and not because too little time passed.
    for (int i = 0; i < 20; ++i) Frame({});
    EXPECT_EQ(s.help_balloon, nullptr);
}

TEST_F(FrameWindows, AddingAMultiLineItemRaisesTheLineHeight) {
    CFrameWindow* w = CFrameWindow::Create(100, 100, CFrameWindow::kAuto, CFrameWindow::kAuto, 24,
                                           &EventLog::Callback, &log, 0);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->font, nullptr);
    const int per_line = w->font->shared->line_height();
    FrameWindowItem item;
    item.text = "one\ntwo";
    w->AddItem(item);
    // The requested height of 24 gives way to 2.8 font lines for two lines of text, cut to a whole
    // number: a font line of 20 would give 56.
    EXPECT_EQ(w->line_height, int(2.8 * per_line));
    EXPECT_EQ(w->text_lines, 2);
    EXPECT_EQ(w->content_height, w->line_height);
    EXPECT_EQ(w->items[0]->text_rect.bottom, w->line_height);
    EXPECT_EQ(GetPopupWindowItem(w, 1), nullptr);
    // An index past the end gives null, but -1 does not count as out of range and yields an item.
    EXPECT_EQ(GetPopupWindowItem(w, -1), w->items[0]);
}

TEST_F(FrameWindows, WindowsOfDepthGroupZeroGetADepthEachAndAPositiveGroupSharesOne) {
    struct Depths {
        // Records the windows in the order of their event 15, each with the depth in force at that
        // moment, so order and depth can be checked separately.
        std::vector<std::pair<CFrameWindow*, float>> seen;
        static int Callback(CFrameWindow* w, int event, intptr_t, void* user) {
            if (event == 15) static_cast<Depths*>(user)->seen.push_back({w, D3D_GetDrawDepth()});
            return 0;
        }
    } d;
    // The windows are drawn from last to first: w[4] gets 0.02, the two of group 3 share 0.03, and
    // w[1] and w[0] go on with 0.04 and 0.05. Sharing uses up one step, not two.
    std::vector<CFrameWindow*> w;
    for (int group : {0, 0, 3, 3, 0}) {
        w.push_back(CFrameWindow::Create(10, 10, 10, 10, 24, &Depths::Callback, &d, 0));
        w.back()->draw_group = group;
    }
    device()->BeginScene();
    CFrameWindow::DrawAll();
    device()->EndScene();
    ASSERT_EQ(d.seen.size(), 5u);
    // Newest first.
    EXPECT_EQ(d.seen[0].first, w[4]);
    auto depth_of = [&](CFrameWindow* x) {
        for (auto& s : d.seen)
            if (s.first == x) return s.second;
        return -1.0f;
    };
    EXPECT_FLOAT_EQ(depth_of(w[4]), 0.02f);
    EXPECT_FLOAT_EQ(depth_of(w[3]), 0.03f);
    EXPECT_FLOAT_EQ(depth_of(w[2]), 0.03f);
    EXPECT_FLOAT_EQ(depth_of(w[1]), 0.04f);
    EXPECT_FLOAT_EQ(depth_of(w[0]), 0.05f);

    // The active window is drawn first, in front.
    CFrameWindow::Activate(w[2]);
    d.seen.clear();
    CFrameWindow::UpdateAll(kStep);
    device()->BeginScene();
    CFrameWindow::DrawAll();
    device()->EndScene();
    ASSERT_EQ(d.seen.size(), 5u);
    EXPECT_EQ(d.seen.back().first, w[2]) << "a group 3 window is drawn after the others";
    // The active window lies in front of the 0.02 at which the first draw began, although its
    // event came last: the depth decides what is in front, not the order of drawing.
    EXPECT_FLOAT_EQ(depth_of(w[2]), 0.01f);
    CFrameWindow::DestroyAll();  // before the recorder goes
}

TEST_F(FrameWindows, RowsStartOnWholeRowsUnlessSmoothAndTheCursorHighlightPulses) {
    struct Rows {
        std::vector<std::pair<int, int>> seen;  // row, top
        static int Callback(CFrameWindow*, int event, intptr_t argument, void* user) {
            if (event == 16) {
                auto* r = reinterpret_cast<FrameWindowRowDraw*>(argument);
                static_cast<Rows*>(user)->seen.emplace_back(r->row, r->rect.top);
            }
            return 0;
        }
    } rows;
    // The view holds three of the five rows. A scroll of 30 is one row and 6 pixels, so whole-row
    // drawing starts with row 1 at the top edge.
    CFrameWindow* w = CFrameWindow::Create(100, 100, 200, 3 * 24, 24, &Rows::Callback, &rows, 0);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 5; ++i) {
        FrameWindowItem item;
        item.text = "r";
        w->AddItem(item);
    }
    CFrameWindow::Activate(w);
    w->cursor = 2;
    w->scroll = 30;
    // The colours of the untextured quads drawn (the highlight's).
    auto fills = [&] {
        std::vector<uint32_t> out;
        for (const auto& c : platform::fake::D3D9().calls())
            if (c.name == "DrawPrimitiveUP" && c.data.size() == 4 * 20)
                out.push_back(uint32_t(c.data[16]) | uint32_t(c.data[17]) << 8 | uint32_t(c.data[18]) << 16 |
                              uint32_t(c.data[19]) << 24);
        return out;
    };
    auto draw = [&](double hover_clock) {
        rows.seen.clear();
        frame_window_detail::input_state().hover_clock = hover_clock;
        // Clearing the drawn mark lets the same window be drawn again without an update in
        // between.
        w->flags &= ~CFrameWindow::kDrawn;
        platform::fake::D3D9().ClearCalls();
        device()->BeginScene();
        CFrameWindow::DrawAll();
        device()->EndScene();
    };
    draw(0);
    EXPECT_EQ(rows.seen, (std::vector<std::pair<int, int>>{{1, 100}, {2, 124}, {3, 148}}));
    EXPECT_EQ(fills(), (std::vector<uint32_t>{0xFF0000A0u}));
    // The cursor row moved (activation): the pointer glides to it, held 8 pixels inside.
    EXPECT_EQ(shell::cursor_debug_state().target.x, 108);
    // Row 2 is drawn at 124, so its middle is at 136; the target follows the row as drawn and not
    // its place in the content.
    EXPECT_EQ(shell::cursor_debug_state().target.y, 136);
    EXPECT_FALSE(w->flags & CFrameWindow::kCursorMoved);
    // A window the pointer follows puts it on the row's right end at once.
    w->flags |= CFrameWindow::kPointerFollows | CFrameWindow::kCursorMoved;
    draw(0);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    // The window spans x from 100 to 300, and the last pixel inside it is 299.
    EXPECT_EQ(p.x, 299);
    EXPECT_EQ(p.y, 136);
    w->flags &= ~CFrameWindow::kPointerFollows;

    // Smooth scrolling draws from the exact offset; a quarter turn of the pulse later the highlight is clear.
    w->flags |= CFrameWindow::kSmooth;
    // acos(0) / 2 is pi / 4, where the highlight's alpha reaches 0 while its colour stays the
    // same.
    draw(std::acos(0.0) / 2);
    // The exact offset puts row 1 at 100 + 24 - 30 = 94, partly above the view, and row 4 at 166,
    // still above the bottom at 172, so four rows are drawn instead of three.
    EXPECT_EQ(rows.seen, (std::vector<std::pair<int, int>>{{1, 94}, {2, 118}, {3, 142}, {4, 166}}));
    EXPECT_EQ(fills(), (std::vector<uint32_t>{0x000000A0u}));
    // The window holds a pointer to the local recorder, so it has to go before that recorder does.
    CFrameWindow::DestroyAll();
}

// Deletes its window on the chosen event.
struct Deleter {
    int on_event;
    // Counts how often the chosen event arrived; a value above 1 would mean that the window was
    // still called after its deletion.
    int seen = 0;
    static int Callback(CFrameWindow* w, int event, intptr_t, void* user) {
        auto* self = static_cast<Deleter*>(user);
        if (event == self->on_event) {
            ++self->seen;
            // After this call w must not be touched; the counter is in the recorder, which
            // outlives the window.
            CFrameWindow::Delete(w);
        }
        return 0;
    }
};

TEST_F(FrameWindows, AWindowMayDeleteItselfInsideItsOwnCallback) {
    struct Case {
        int event;
        std::initializer_list<BYTE> keys;
        bool draw;
    } cases[] = {
        {1, {kEnter}, false}, {2, {kEscape}, false}, {10, {kDownKey}, false}, {14, {kDownKey}, false},
        {17, {}, false},      {15, {}, true},        {16, {}, true},          {18, {}, true},
        {19, {}, true},
    };
    for (const Case& c : cases) {
        Deleter del{c.event};
        EventLog other_log;
        // This older window with items takes over the activation once the window under test is
        // gone. It has its own log, so its events do not reach the deleter.
        CFrameWindow* other = Window(2, &other_log);
        CFrameWindow* w = CFrameWindow::Create(100, 100, 100, CFrameWindow::kAuto, 24, &Deleter::Callback, &del, 0);
        ASSERT_NE(w, nullptr);
        for (int i = 0; i < 3; ++i) {
            FrameWindowItem item;
            item.text = "r";
            w->AddItem(item);
        }
        // In the case of event 14 the window is already deleted inside this call, since activation
        // sends that event; the key press that follows then goes to the other window.
        CFrameWindow::Activate(w);
        Frame({});
        if (c.draw) {
            device()->BeginScene();
            CFrameWindow::DrawAll();
            device()->EndScene();
        } else {
            Frame(c.keys);
        }
        EXPECT_EQ(del.seen, 1) << c.event;
        EXPECT_FALSE(CFrameWindow::Exists(w)) << c.event;
        EXPECT_EQ(CFrameWindow::GetActive(), other) << c.event;
        // One more frame runs after the deletion, to bring out anything that still refers to the
        // window.
        Frame({});
        // The windows point to the deleter and log of this round, so they go before the round
        // ends.
        CFrameWindow::DestroyAll();
    }
}

// The scenario waits while an active window is open among windows it has not
// put aside (the hidden flag); the modal flag alone changes nothing for it.
TEST_F(FrameWindows, TheScenarioWaitsForAnActiveWindowNotPutAside) {
    scenario::Neighbours live;
    EXPECT_FALSE(live.ModalFrameWindowOpen());  // no windows
    EventLog log;
    CFrameWindow* a = Window(2, &log);
    EXPECT_FALSE(live.ModalFrameWindowOpen());  // open, but none active
    CFrameWindow::Activate(a);
    EXPECT_TRUE(live.ModalFrameWindowOpen());
    a->flags |= CFrameWindow::kHidden;
    EXPECT_FALSE(live.ModalFrameWindowOpen());
    // The new window does not become active: a is still the active one, though hidden. The wait
    // therefore needs some active window and some window without the hidden flag, which need not
    // be the same one.
    CFrameWindow* b = Window(2, &log, CFrameWindow::kModal);
    EXPECT_TRUE(live.ModalFrameWindowOpen());  // b lacks the hidden flag
    b->flags |= CFrameWindow::kHidden;
    EXPECT_FALSE(live.ModalFrameWindowOpen());
    CFrameWindow::DestroyAll();
    EXPECT_FALSE(live.ModalFrameWindowOpen());
}

}  // namespace
