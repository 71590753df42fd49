// The message window's frame sprite: its hit points move the layout points,
// the upper window loads the lower one's frame first, and the eight window
// buttons are clones of the frame with their own animations and rectangles.
#include <gtest/gtest.h>

#include "media/d3d/d3d_plane.h"
#include "shell/game_settings.h"
#include "sprite/sprite_object.h"
#include "tests/scenario/message_fixture.h"
#include "tools/common/sprite_file_writer.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using namespace scenario;
using namespace messagetest;
using spritefile::Point;

class MessageFrame : public MessageTest {
protected:
    void SetUp() override {
        MessageTest::SetUp();
        Put("sprite\\tex.png", imagetest::Encode(win::dximage::kFilePng, 64, 64, imagetest::Pattern(64, 64, true), true));
        spritefile::SpriteFileDesc d;
        d.magic = "SPA4";
        d.textures = {{"tex.png", 0}};
        // Frame 0: the frame with two hit points; frames 1 and 2: two buttons.
        d.points = {{Point(800, -20), Point(100, -130)}, {}, {}};
        d.cells = {{0, 0, 0, 0, 64, 16, 0, -16}, {0, 1, 0, 0, 16, 16, 100, -40}, {0, 2, 0, 0, 16, 16, 200, -40}};
        d.animations = {{"FRAME", "p0"}, {"SKIP_ENABLE", "p1"}, {"LOG_ENABLE", "p2"}, {"LOG_DISABLE", "p1"}};
        platform::fake::Files().WriteFile("\\game\\sprite\\message.spr", spritefile::WriteSpriteFile(d));
        d.points.clear();
        d.animations = {{"WAIT", "p0"}};
        platform::fake::Files().WriteFile("\\game\\sprite\\dibo.spr", spritefile::WriteSpriteFile(d));
    }
};

TEST_F(MessageFrame, TwoHitPointsMoveTheWaitMarkAndTheNameAndTheTextKeepsItsDefault) {
    ASSERT_TRUE(LoadMessageFrame());
    const MessageWindow& w = message_window(0);
    ASSERT_NE(w.frameSprite, nullptr);
    EXPECT_EQ(w.frameSprite->position[0], 0.0f);
    EXPECT_EQ(w.frameSprite->position[1], 576.0f);
    EXPECT_EQ(w.frameSprite->scale[0], 1.0f);
    EXPECT_EQ(w.frameSprite->blend_kind, 1);
    EXPECT_EQ(w.frameSprite->filter, int(win::D3DTEXF_POINT));
    EXPECT_EQ(w.waitMarkPoint.x, 800);
    EXPECT_EQ(w.waitMarkPoint.y, 556);
    EXPECT_EQ(w.namePoint.x, 100);
    EXPECT_EQ(w.namePoint.y, -130 - 11 + 576);
    EXPECT_EQ(w.textPoint.x, 171);
    EXPECT_EQ(w.textPoint.y, 471);
    EXPECT_EQ(w.backPoint.x, -1);
    EXPECT_TRUE(LoadMessageFrame()) << "loaded once";
}

TEST_F(MessageFrame, TheUpperWindowLoadsTheLowerFrameFirst) {
    scenario_state().currentWindow = 1;
    ASSERT_TRUE(LoadMessageFrame());
    EXPECT_NE(message_window(0).frameSprite, nullptr);
    EXPECT_EQ(message_window(0).framePos.y, 576);
    EXPECT_EQ(message_window(1).framePos.y, 190);
    EXPECT_EQ(message_window(1).waitMarkPoint.y, 190 - 20);
    EXPECT_EQ(scenario_state().currentWindow, 1);
    // A frame change empties both layouts and the next load rebuilds them.
    ClearMessageFrames();
    EXPECT_EQ(message_window(0).frameSprite, nullptr);
    EXPECT_EQ(message_window(1).textPoint.y, 0);
    EXPECT_EQ(message_globals().buttonSprites[0], nullptr);
    message_window(1).frameName = "*";
    EXPECT_FALSE(LoadMessageFrame());
    EXPECT_NE(message_window(0).frameSprite, nullptr);
}

TEST_F(MessageFrame, ButtonsAreClonesWithTheirAnimationsAndTheBarIsTheUnionOfTheirRectangles) {
    ASSERT_TRUE(LoadMessageFrame());
    MessageWindowGlobals& g = message_globals();
    for (ISprite* b : g.buttonSprites) ASSERT_NE(b, nullptr);
    win::RECT skip{}, log{};
    ASSERT_TRUE(GetButtonRect(0, &skip, false));
    ASSERT_TRUE(GetButtonRect(2, &log, false));
    EXPECT_EQ(skip.right - skip.left, 16);
    EXPECT_EQ(log.left - skip.left, 100);
    // Buttons without their own animation keep showing the frame's cell.
    win::RECT u{0x7FFFFFFF, 0x7FFFFFFF, LONG(0x80000000u), LONG(0x80000000u)};
    for (int i = 0; i < kWindowButtons; ++i) {
        win::RECT r{};
        ASSERT_TRUE(GetButtonRect(i, &r, false)) << i;
        u.left = std::min(u.left, r.left), u.top = std::min(u.top, r.top);
        u.right = std::max(u.right, r.right), u.bottom = std::max(u.bottom, r.bottom);
    }
    const win::RECT bar = GetButtonBarRect(false);
    EXPECT_EQ(bar.left, u.left);
    EXPECT_EQ(bar.right, u.right);
    EXPECT_EQ(bar.top, u.top);
    EXPECT_EQ(bar.bottom, u.bottom);
    EXPECT_EQ(bar.right, log.right);
    // A disabled LOG plays LOG_DISABLE (frame 1).
    EXPECT_TRUE(SetButtonState(2, false, 0, false));
    EXPECT_EQ(g.buttonSprites[2]->frame, 1u);
    // Half shown, sliding down: the bar is pushed down by half its height.
    g.buttonBarShow = 0.5;
    g.buttonBarSide = 2;
    PlaceButtons();
    EXPECT_EQ(g.buttonSprites[0]->position[1], 576.0f + 0.5f * float(bar.bottom - bar.top));
    g.buttonBarSide = -2;
    PlaceButtons();
    EXPECT_EQ(g.buttonSprites[0]->position[0], -0.5f * float(bar.right - bar.left));
}

TEST_F(MessageFrame, TheWaitMarkSpriteFollowsTheTextAndMovesLeftOfARightFace) {
    ASSERT_TRUE(LoadMessageFrame());
    SetWaitMarkWaiting(true);
    DrawWaitMark();
    MessageWindowGlobals& g = message_globals();
    ASSERT_NE(g.waitMark, nullptr);
    EXPECT_EQ(g.waitState, 0u) << "making the mark clears the wait state";
    EXPECT_EQ(g.waitMark->position[0], 800.0f);
    EXPECT_EQ(g.waitMark->position[1], 556.0f);
    EXPECT_EQ(g.waitMark->position[2], 1.0f);

    // Following the text: the word plane at (0, 435) plus the end of the last
    // character (231, 52) and int(0.35 x 22) lower.
    ASSERT_TRUE(PrepareMessageTexture());
    text_queue().endX = 231;
    text_queue().endY = 52;
    g.waitMarkFollowsText = 1;
    DrawWaitMark();
    EXPECT_EQ(g.waitMark->position[0], 231.0f);
    EXPECT_EQ(g.waitMark->position[1], 435.0f + 52 + 7);
    peers.skip = true;
    DrawWaitMark();
    EXPECT_EQ(g.waitMark->position[0], 800.0f) << "not while skipping";

    // A face on the right: three columns further left.
    PutSolid("bmp\\face\\aki.png", 32, 32, 0xFFFFFFFFu);
    g.faceSide = 1;
    LoadFace("aki");
    DrawWaitMark();
    EXPECT_EQ(g.waitMark->position[0], 800.0f - 66);
    // Glyph only: the sprite goes.
    g.waitMarkGlyphOnly = 1;
    DrawWaitMark();
    EXPECT_EQ(g.waitMark, nullptr);
}

TEST_F(MessageFrame, TheBackgroundIsTintedByTheWindowColourAndFadesWithTheWindow) {
    D3DPlane* back = nullptr;
    ASSERT_EQ(D3D_CreateTexturePlane(16, 16, &back, 0, win::D3DFMT_A8R8G8B8, win::D3DPOOL_MANAGED), 0);
    message_window(0).backPlane = back;
    AttachMessageFade(back, 0, 5);
    shell::game_settings().WndColor = 0x80FF0000u;
    ScenarioState& s = scenario_state();
    s.windows[0].display_state = 2;
    UpdateMessagePlanes();
    EXPECT_EQ(back->color, 0x80FF0000u);
    // Half way: alpha 0x80 x (255 - 127) / 255 = 64.
    s.fadeTimer = 0.1;
    UpdateMessagePlanes();
    EXPECT_EQ(back->color, 0x40FF0000u);
    s.fadeTimer = 0;
    shell::game_settings().WndColor = 0xFF00FF00u;
    refresh_message_window_colour();
    EXPECT_EQ(back->color, 0xFF00FF00u);
}

// The program's end-of-frame step after a frame change: the current window's
// frame comes back with its hit points, the hidden window stays empty until it
// is needed, and a window shown in the background is rebuilt with it.
TEST_F(MessageFrame, AFrameChangeIsRebuiltAtTheEndOfTheFrame) {
    ASSERT_TRUE(LoadMessageFrame());
    EXPECT_FALSE(MessageLayoutDirty());
    ClearMessageFrames();
    EXPECT_TRUE(MessageLayoutDirty());
    built_later_parts().RebuildMessageLayoutIfDirty();
    EXPECT_FALSE(MessageLayoutDirty());
    const MessageWindow& lower = message_window(0);
    ASSERT_NE(lower.frameSprite, nullptr);
    EXPECT_EQ(lower.waitMarkPoint.x, 800);
    EXPECT_EQ(lower.waitMarkPoint.y, 556);
    EXPECT_EQ(lower.textPoint.y, 471);
    EXPECT_NE(message_globals().buttonSprites[0], nullptr);
    EXPECT_EQ(message_window(1).frameSprite, nullptr);
    EXPECT_EQ(message_window(1).textPoint.y, 0);

    // The upper window shown in the background: both frames come back, the
    // upper one on its own base line (190), the lower one stays current.
    scenario_state().windows[1].display_state = 1;
    ClearMessageFrames();
    built_later_parts().RebuildMessageLayoutIfDirty();
    EXPECT_NE(message_window(0).frameSprite, nullptr);
    ASSERT_NE(message_window(1).frameSprite, nullptr);
    EXPECT_EQ(message_window(1).framePos.y, 190);
    EXPECT_EQ(scenario_state().currentWindow, 0);
}

TEST_F(MessageFrame, TheDirtyMarkEndsWithTheNextLoadOrAReset) {
    ClearMessageFrames();
    ASSERT_TRUE(MessageLayoutDirty());
    // Text laid out in the same frame loads the frame itself.
    ASSERT_TRUE(LoadMessageFrame());
    EXPECT_FALSE(MessageLayoutDirty());
    // A frame "*" has nothing to load; the mark still ends at the end of the frame.
    message_window(0).frameName = "*";
    ClearMessageFrames();
    built_later_parts().RebuildMessageLayoutIfDirty();
    EXPECT_FALSE(MessageLayoutDirty());
    EXPECT_EQ(message_window(0).frameSprite, nullptr);
    // A reset empties the layout without asking for a rebuild.
    ClearMessageFrames();
    ResetMessageWindows(false);
    EXPECT_FALSE(MessageLayoutDirty());
}

}  // namespace
