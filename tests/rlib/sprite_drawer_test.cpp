// The sprite and articulated shape drawers on the fake device: a sprite file
// and a part-animation project written into the fake program folder, placed
// by the node's attributes, played, advanced and drawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rlib/drawing_tree.h"
#include "rlib/sprite_drawer.h"
#include "shell/shell_state.h"
#include "sprite/articulated/articulated.h"
#include "sprite/sprite_object.h"
#include "tests/sprite/articulated/articulated_fixture.h"
#include "tools/common/sprite_file_writer.h"
#include "tests/media/d3d/texture_support.h"

namespace {

using namespace ronsel;
using platform::fake::D3D9;
using shape::articulated_drawer_t;
using shape::sprite_drawer_t;

// The effective pointer aims into the heap-allocated frame, not into the context itself, so it
// still points at the record after the context is returned by value.
drawer::draw_context_t SpriteContext(const drawer::attributes_t& record) {
    drawer::draw_context_t c;
    c.frame = std::make_unique<drawer::attribute_frame_t>();
    c.frame->own_copy = record;
    c.frame->effective = &c.frame->own_copy;
    return c;
}

drawer::attributes_t At(double x, double y) {
    drawer::attributes_t a;
    a.x = x;
    a.y = y;
    return a;
}

// The argument text is compared as a whole, so a caller has to spell it as the fake device records
// it: "0, 6, 2" matches, "0,6,2" does not.
int CountCalls(const std::string& name, const std::string& args) {
    int n = 0;
    for (const auto& c : D3D9().calls()) n += c.name == name && c.args == args;
    return n;
}

// Any call whose name starts with "Draw" and contains "Primitive" counts, so the tests don't
// depend on whether a drawer uses indexed, buffered or user-pointer draws.
int CountDraws() {
    int n = 0;
    for (const auto& c : D3D9().calls()) n += c.name.rfind("Draw", 0) == 0 && c.name.find("Primitive") != std::string::npos;
    return n;
}

// The rounding switch: (round, x, y, want x, want y).
struct RoundCase {
    int32_t round;
    double x, y;
    float want_x, want_y;
};
// Both drawers run through this table, so they have to round alike. The -10.5 entry pins down how
// halves go: floor(-10.5 + 0.5) is -10, whereas rounding away from zero would give -11.
const RoundCase kRoundCases[] = {
    {0, 10.5, -10.5, 10.5f, -10.5f},  // never
    {2, 10.5, -10.5, 11.0f, -10.0f},  // always: floor(v + 0.5)
    {2, 10.4, 3.0, 10.0f, 3.0f},
    {1, 10.4, 3.0, 10.4f, 3.0f},  // point sampling only for whole positions
    {1, 10.0, 3.0, 10.0f, 3.0f},
};

class SpriteDrawer : public texturetest::FakeDeviceTest {
protected:
    // The texture and the sprite file have to exist before a test body runs, because the drawer's
    // constructor looks the sprite up by name and is left empty when it finds none.
    void SetUp() override {
        FakeDeviceTest::SetUp();
        MakeDevice();
        shell::shell_state().view_scale = 1.0;
        PutPng("sprite\\tex.png", 64, 64, true);
        spritefile::SpriteFileDesc d;
        d.textures = {{"tex.png", 0}};
        for (uint16_t f = 0; f < 10; ++f) d.cells.push_back({0, f, 0, 0, 16, 16, -8, -16});
        d.animations = {{"STAND", "p1,2,3"}, {"ATTACK", "p4,5"}};
        // Drawers ask for plain "HERO"; the folder and the extension are added during the lookup,
        // so this path has to match what the lookup builds.
        platform::fake::Files().WriteFile("\\game\\sprite\\HERO.spr", spritefile::WriteSpriteFile(d));
    }
};

// The expected values differ by single bits. The flipped drawer has 0x02 set and the plain one
// does not, while 0x10 is set for a looping start. The mask 0x1F keeps other flag bits from
// affecting the comparison.
TEST_F(SpriteDrawer, StartsLoopingWithTheFlipAndPlayKeepsTheFlip) {
    sprite_drawer_t flipped("HERO", "STAND", true, 1.0f);
    ASSERT_NE(flipped.sprite(), nullptr);
    EXPECT_EQ(flipped.sprite()->flags & 0x1F, 0x1Au);
    EXPECT_EQ(flipped.sprite()->filter, 2);
    flipped.play("ATTACK", false);
    // Playing without a loop takes 0x10 away, 0x1A becoming 0x0A, while the flip bit 0x02 given at
    // construction survives the change of animation.
    EXPECT_EQ(flipped.sprite()->flags & 0x1F, 0x0Au);

    sprite_drawer_t plain("HERO", "STAND", false, 1.0f);
    EXPECT_EQ(plain.sprite()->flags & 0x1F, 0x18u);
    plain.play("ATTACK", true);
    EXPECT_EQ(plain.sprite()->flags & 0x1F, 0x18u);
}

// The drawer's own scale multiplies the record's scale but leaves the position alone: with scale
// 2, x = 10.5 still lands at 10.5 when rounding is off.
TEST_F(SpriteDrawer, PlacesScalesAndTintsTheSprite) {
    for (const RoundCase& c : kRoundCases) {
        sprite_drawer_t d("HERO", "STAND", false, 2.0f);
        d.set_round(c.round);
        auto context = SpriteContext(At(c.x, c.y));
        d.pre_draw(context);
        EXPECT_FLOAT_EQ(d.sprite()->position[0], c.want_x) << c.round << " " << c.x;
        EXPECT_FLOAT_EQ(d.sprite()->position[1], c.want_y) << c.round << " " << c.y;
    }
    sprite_drawer_t d("HERO", "STAND", false, 2.0f);
    drawer::attributes_t record = At(0, 0);
    record.scale_x = 1.5;
    record.scale_y = 0.5;
    record.alpha = 0.5;
    record.brightness = 0.5;
    auto context = SpriteContext(record);
    d.pre_draw(context);
    // 2.0 * 1.5 = 3 across and 2.0 * 0.5 = 1 down; the third axis stays at 1 and does not pick up
    // the drawer's factor of 2.
    EXPECT_FLOAT_EQ(d.sprite()->scale[0], 3.0f);
    EXPECT_FLOAT_EQ(d.sprite()->scale[1], 1.0f);
    EXPECT_FLOAT_EQ(d.sprite()->scale[2], 1.0f);
    // Alpha fills the top byte and brightness the three colour bytes. Half of the full range comes
    // out as 0x80, so with both at 0.5 the four bytes are equal.
    EXPECT_EQ(d.sprite()->color, 0x80808080u);
}

// The visible flag is clear after pre_draw and the sprite's own Update, and clear again after
// draw, although draw did submit primitives. The drawer therefore raises it just for the length of
// its draw call.
TEST_F(SpriteDrawer, DrawsOnlyInsideItsOwnDraw) {
    sprite_drawer_t d("HERO", "STAND", false, 1.0f);
    auto context = SpriteContext(At(100, 100));
    d.pre_draw(context);
    d.sprite()->Update(0.0);
    EXPECT_EQ(d.sprite()->flags & kSpriteVisible, 0u);
    D3D9().ClearCalls();
    d.draw(context);
    EXPECT_GT(CountDraws(), 0);
    EXPECT_EQ(d.sprite()->flags & kSpriteVisible, 0u);
}

// The constructor doesn't fail on a missing file, it leaves a null sprite. From then on play,
// pre_draw and draw each have to cope with that null and do nothing.
TEST_F(SpriteDrawer, AMissingFileLeavesAnEmptyDrawer) {
    sprite_drawer_t d("NOSUCH", "STAND", true, 1.0f);
    EXPECT_EQ(d.sprite(), nullptr);
    auto context = SpriteContext(At(1, 1));
    D3D9().ClearCalls();
    d.play("STAND", true);
    d.pre_draw(context);
    d.draw(context);
    EXPECT_EQ(CountDraws(), 0);
}

TEST_F(SpriteDrawer, ReplacingTheSpriteReleasesTheOldOne) {
    sprite_drawer_t d("HERO", "STAND", false, 1.0f);
    // This shared flag outlives the sprite, so the test can ask whether the old sprite is gone
    // without touching its freed memory.
    std::shared_ptr<bool> old_alive = d.sprite()->alive();
    ISprite* other = ISprite::Create("HERO", 3);
    ASSERT_NE(other, nullptr);
    d.set_sprite(other);
    EXPECT_FALSE(*old_alive);
    EXPECT_EQ(d.sprite(), other);
}

class ArticulatedDrawer : public articulatedtest::ArticulatedTest {
protected:
    void SetUp() override {
        ArticulatedTest::SetUp();
        shell::shell_state().view_scale = 1.0;
        WriteProject({{"root", -1, "null"}, {"body", 0}},
                     {articulatedtest::AnimDef{"STAND", 30, 30, {{"body", articulatedtest::Shown("c")}}},
                      articulatedtest::AnimDef{"ATTACK", 30, 15, {{"body", articulatedtest::Shown("c")}}}});
    }
    // Gives the animation's address inside the loaded project, so tests compare identity with
    // current_animation; the lookup's second element is the animation itself.
    static const SsAnimation* Named(const articulated::CArticulated& a, const char* name) {
        return a.FindAnimation(name).second;
    }
    // A stopped frame still carries its length in frame_elapsed but has elapsed at 0. A drawer
    // that advanced by frame_elapsed without regard to running would move during a pause.
    static inputter::state_t Frame(double seconds, bool running) {
        inputter::state_t s;
        s.frame_elapsed = seconds;
        s.elapsed = running ? seconds : 0.0;
        s.running = running;
        return s;
    }
};

// play_named reports whether the name was found. An unknown name returns false and leaves ATTACK
// current, and a known one starts at the given time, here 0.5 seconds in.
TEST_F(ArticulatedDrawer, StartsLoopingWithTheFlipAndPlaysByName) {
    articulated_drawer_t d("t\\t", "STAND", true, 1.0f);
    ASSERT_NE(d.animation, nullptr);
    EXPECT_EQ(d.animation->current_animation(), Named(*d.animation, "STAND"));
    EXPECT_TRUE(d.animation->looping());
    EXPECT_TRUE(d.animation->placement().flipX);
    d.play("ATTACK", false);
    EXPECT_EQ(d.animation->current_animation(), Named(*d.animation, "ATTACK"));
    EXPECT_FALSE(d.animation->looping());
    EXPECT_FALSE(d.play_named("NOSUCH", true, 0.0));
    EXPECT_EQ(d.animation->current_animation(), Named(*d.animation, "ATTACK"));
    EXPECT_TRUE(d.play_named("STAND", true, 0.5));
    EXPECT_DOUBLE_EQ(d.animation->elapsed(), 0.5);
}

TEST_F(ArticulatedDrawer, AdvancesOnlyWhileRunning) {
    articulated_drawer_t d("t\\t", "STAND", false, 1.0f);
    auto stopped = Frame(0.25, false);
    d.advance(stopped);
    EXPECT_DOUBLE_EQ(d.animation->elapsed(), 0.0);
    auto running = Frame(0.25, true);
    d.advance(running);
    EXPECT_DOUBLE_EQ(d.animation->elapsed(), 0.25);
}

// Follows the same rules as the sprite drawer: shared rounding table, drawer scale times record
// scale, and 0x80 in each colour byte for halves. The placement also has to stay in 2-D mode.
TEST_F(ArticulatedDrawer, PlacesScalesAndTintsTheAnimation) {
    for (const RoundCase& c : kRoundCases) {
        articulated_drawer_t d("t\\t", "STAND", false, 2.0f);
        d.set_round(c.round);
        auto context = SpriteContext(At(c.x, c.y));
        d.pre_draw(context);
        EXPECT_FLOAT_EQ(d.animation->placement().position.x, c.want_x) << c.round << " " << c.x;
        EXPECT_FLOAT_EQ(d.animation->placement().position.y, c.want_y) << c.round << " " << c.y;
        EXPECT_FALSE(d.animation->placement().mode3D);
    }
    articulated_drawer_t d("t\\t", "STAND", false, 2.0f);
    drawer::attributes_t record;
    record.scale_x = 1.5;
    record.scale_y = 0.5;
    record.alpha = 0.5;
    record.brightness = 0.5;
    auto context = SpriteContext(record);
    d.pre_draw(context);
    EXPECT_FLOAT_EQ(d.animation->placement().sx, 3.0f);
    EXPECT_FLOAT_EQ(d.animation->placement().sy, 1.0f);
    EXPECT_EQ(d.animation->color(), 0x80808080u);
}

TEST_F(ArticulatedDrawer, DrawsWithLinearFiltersAndPutsThemBack) {
    articulated_drawer_t d("t\\t", "STAND", false, 1.0f);
    auto context = SpriteContext(At(200, 200));
    d.pre_draw(context);
    // Both filters start as point sampling (1), which differs from the linear value (2) the draw
    // sets, so a filter that was not put back would show in the final reads.
    device()->SetSamplerState(0, win::D3DSAMP_MINFILTER, 1);
    device()->SetSamplerState(0, win::D3DSAMP_MAGFILTER, 1);
    D3D9().ClearCalls();
    d.draw(context);
    EXPECT_GT(CountDraws(), 0);
    // In Direct3D 9, sampler state 6 is the minification filter and 5 the magnification filter. At
    // least one call is asked for, since a draw may set them repeatedly.
    EXPECT_GE(CountCalls("SetSamplerState", "0, 6, 2"), 1);
    EXPECT_GE(CountCalls("SetSamplerState", "0, 5, 2"), 1);
    DWORD v = 0;
    device()->GetSamplerState(0, win::D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, 1u);
    device()->GetSamplerState(0, win::D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, 1u);
}

// Like the sprite drawer, a missing project leaves a null animation that the calls below must
// tolerate, including advance in a running frame; play_named answers false.
TEST_F(ArticulatedDrawer, AMissingProjectLeavesAnEmptyDrawer) {
    articulated_drawer_t d("no\\such", "STAND", false, 1.0f);
    EXPECT_EQ(d.animation, nullptr);
    EXPECT_FALSE(d.play_named("STAND", true, 0.0));
    auto context = SpriteContext(At(1, 1));
    auto frame = Frame(0.1, true);
    D3D9().ClearCalls();
    d.play("STAND", true);
    d.advance(frame);
    d.pre_draw(context);
    d.draw(context);
    EXPECT_EQ(CountDraws(), 0);
}

}  // namespace
