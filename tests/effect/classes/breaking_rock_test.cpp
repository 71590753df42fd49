/*
 * Steps effects by hand through chosen times and compares their fields, tracks, sounds and placed
 * sprites with values worked out from the inputs. The first fixture covers a rock whose model is
 * loaded after construction: drawing raises it, throws gravel, starts the model's own animation,
 * fades it and finally lets the mesh go, while updating plays sounds and advances the animation
 * clock. Draw and update therefore have to be called in a plausible time order. The second fixture
 * covers an ice crystal that bursts once and makes its shatter sounds when its life runs out.
 */
#include <gtest/gtest.h>

#include "effect/classes/breaking_rock.h"
#include "effect/effect_files.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

// A rock frame holding one triangle and one animation set that lifts the
// frame by 1 over one second.
const char kRockX[] =
    "xof 0303txt 0032\n"
    "Frame Rock {\n"
    " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
    " Mesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; }\n"
    "}\n"
    "AnimTicksPerSecond { 4800; }\n"
    "AnimationSet Break {\n"
    " Animation { {Rock} AnimationKey { 2; 2; 0;3;0,0,0;;, 4800;3;0,1,0;;; } }\n"
    "}\n";

class BreakingRockTest : public effecttest::EffectClassTest {
protected:
    void SetUp() override {
        EffectClassTest::SetUp();
        platform::fake::Files().WriteFile("\\game\\mesh\\obj\\crush_break.x", kRockX);
        // The second file stops inside an open frame, so loading it leaves the rock without a
        // mesh; the test of the meshless rock relies on that.
        platform::fake::Files().WriteFile("\\game\\mesh\\obj\\crush_broken.x", "xof 0303txt 0032\nFrame F {");
    }
    // A rock as its spawners make it: constructed, then given the mesh.
    efEffect::CCrush* Rock(int32_t sound, const char* mesh = "crush_break") {
        auto* rock = new efEffect::CCrush(&base, &size, sound);
        // Fills the rock's own mesh pointer. A failed load leaves it null, and the rock then ends
        // on its next step.
        LoadEffectModel(&rock->mesh, mesh, mesh, 0x220);
        return rock;
    }
    // Sets the time directly and draws without an update, so the animation clock stays where the
    // last Step left it. That lets a test check drawing and clock separately.
    static bool DrawAt(efEffect::CCrush* rock, double t) {
        rock->time = t;
        return rock->Draw();
    }
    D3DXVECTOR3 base{0, -2, 4};
    D3DXVECTOR3 size{2, 4, 2};
};

TEST_F(BreakingRockTest, ConstructionLaysARingAndThreeBands) {
    auto* rock = Rock(1);
    EXPECT_EQ(rock->kind, 0);
    EXPECT_TRUE(rock->registered());
    EXPECT_FLOAT_EQ(rock->drop, -8.0f);
    EXPECT_EQ(Count("circle_18"), 1u);
    EXPECT_FLOAT_EQ(placed[0].billboard->initial.position.y, -1.0f);  // one above the base
    const auto bands = Models();
    ASSERT_EQ(bands.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        CEffectModel* m = bands[i];
        // The bands get lower by a fifth at a time: 18, 14.4 and 10.8 for i = 0, 1, 2. Their scale
        // tracks aim at half of that, 9, 7.2 and 5.4.
        const float h = float(5 - int(i)) / 5 * 9 * 2;
        EXPECT_EQ(m->kind, 5);
        EXPECT_DOUBLE_EQ(m->duration, 1.5);
        EXPECT_EQ(m->params.color0, 0x00C85032u);
        EXPECT_EQ(m->params.color1, 0x64C85032u);
        EXPECT_FLOAT_EQ(m->params.scale.y, h);
        EXPECT_FLOAT_EQ(m->tracks[kModelScale].p1[0], 6.0f);
        EXPECT_FLOAT_EQ(m->tracks[kModelScale].p1[1], h / 2);
        EXPECT_NEAR(m->tracks[kModelAngle].p1[0] - m->params.angle, 3.1415927f / 20, 1e-5f);
        EXPECT_FLOAT_EQ(m->params.rect[2], 4.0f);
    }
    delete rock;
}

TEST_F(BreakingRockTest, RiseGravelBreakAnimationFadeAndEnd) {
    auto* rock = Rock(1);
    ASSERT_NE(rock->mesh, nullptr);
    D3DObject* mesh = rock->mesh;
    // The loop over the gravel below checks whatever is in the list, so the ring placed by the
    // constructor has to be dropped first.
    placed.clear();
    EXPECT_TRUE(Step(rock, 0, 0.01));
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef073", "ef060"}));

    // Rising: (1 - b^2) drop - 0.6 size.y below the base, b = t / 0.15.
    EXPECT_TRUE(DrawAt(rock, 0.05));
    // At t = 0.05, b is 1/3, so the rock still lacks 8/9 of the 8-unit drop: -2 - 7.11 - 2.4 =
    // -11.51.
    EXPECT_FLOAT_EQ(mesh->position.y, -2 + (1 - 1.0f / 9) * -8 - 2.4f);
    EXPECT_FLOAT_EQ(mesh->scale.x, 2.4f);
    EXPECT_FLOAT_EQ(mesh->rotation.y, rock->angle);
    EXPECT_EQ(Count("ball_02"), 0u);

    // Here b reaches 1, the drop term vanishes and the rock rests at -4.4. The same draw throws
    // the first gravel.
    EXPECT_TRUE(DrawAt(rock, 0.15));
    EXPECT_FLOAT_EQ(mesh->position.y, -2 - 2.4f);
    ASSERT_EQ(Count("ball_02"), 24u);
    for (const auto& b : placed) {
        EXPECT_EQ(b.billboard->kind, 5);
        EXPECT_GE(b.billboard->initial.color >> 24, 140u);
        EXPECT_EQ(b.billboard->initial.color & 0xFFFFFFu, 0xC86432u);
        EXPECT_EQ(Fn(b.billboard, kTrackPosition), &TrackBallistic);
        EXPECT_FLOAT_EQ(P2(b.billboard, kTrackPosition)[1], -30.0f);
        const float up = P1(b.billboard, kTrackPosition)[1];
        // With a size of 2 the upward speed lies between 8.4 and 27.6; the small margin absorbs
        // float rounding.
        EXPECT_GE(up, (6 - 1.8f) * 2 - 1e-4f);
        EXPECT_LE(up, (12 + 1.8f) * 2 + 1e-4f);
        EXPECT_FLOAT_EQ(P2(b.billboard, kTrackAlpha)[0], 0.7f);
    }
    EXPECT_TRUE(DrawAt(rock, 0.3));
    EXPECT_EQ(Count("ball_02"), 24u);  // once
    EXPECT_TRUE(Step(rock, 0.3, 0.5));
    EXPECT_EQ(rock->animation_clock, 0.0);  // no clock before the break

    ForgetSounds();
    EXPECT_TRUE(DrawAt(rock, 0.95));  // 0.15 + 0.8 is a hair above 0.95
    EXPECT_EQ(Count("circle_11"), 0u);
    EXPECT_TRUE(DrawAt(rock, 0.96));
    EXPECT_EQ(Count("circle_11"), 1u);
    // The break adds 12 pieces to the 24 thrown when the rock came up.
    EXPECT_EQ(Count("ball_02"), 36u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef060", "ef061"}));
    ASSERT_NE(mesh->controller, nullptr);
    // The animation has just been started, and no update has advanced the clock yet, so the pose
    // is still the first one.
    EXPECT_EQ(mesh->elapsed, 0.0);

    // Only updates after the break move the clock: 1.06 - 0.96 = 0.1. Drawing sets the pose from
    // that clock instead of adding a step, which is why repeated draws agree.
    EXPECT_TRUE(Step(rock, 0.96, 1.06));
    EXPECT_NEAR(rock->animation_clock, 0.1, 1e-12);
    EXPECT_TRUE(DrawAt(rock, 1.06));
    EXPECT_NEAR(mesh->elapsed, 0.1, 1e-12);
    EXPECT_TRUE(DrawAt(rock, 1.06));  // a second pass draws the same pose
    EXPECT_NEAR(mesh->elapsed, 0.1, 1e-12);

    // Fading: drawn blended, without alpha test and depth writes, states put back.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // The three states are set opposite to what the fade needs, so a missing restore would show up
    // afterwards.
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    EXPECT_TRUE(DrawAt(rock, 2.2));
    // State 27 is D3DRS_ALPHABLENDENABLE. Checking the state after the draw cannot show that
    // blending was on during it, so the recorded call is counted.
    EXPECT_EQ(Calls("SetRenderState", "27, 1"), 1) << "alpha blending on for the draw";
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(TRUE));
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
    auto* container = static_cast<D3DMesh*>(mesh->root->pMeshContainer);
    ASSERT_NE(container, nullptr);
    // The fade begins at 1.95 s and takes half a second. At 2.2 s, 0.25 s have passed, and 127.5
    // is cut to 127.
    EXPECT_EQ(container->alpha, 127);  // 255 x (1 - 2 x 0.25)

    EXPECT_TRUE(Step(rock, 1.06, 2.2));
    EXPECT_TRUE(DrawAt(rock, 2.44));
    EXPECT_NE(rock->mesh, nullptr);
    // The fade is over at 2.45 s, between these two draws. The draw past it drops the mesh but
    // still returns true; the update is what reports the end.
    EXPECT_TRUE(DrawAt(rock, 2.46));
    EXPECT_EQ(rock->mesh, nullptr);
    EXPECT_FALSE(Step(rock, 2.2, 2.46));
    delete rock;
}

TEST_F(BreakingRockTest, WithoutTheSoundFlagTheRockIsSilent) {
    auto* rock = Rock(0);
    EXPECT_TRUE(Step(rock, 0, 0.01));
    // One draw past both marks throws both lots of gravel, 24 + 12, so no mark is lost when a long
    // frame skips over it.
    EXPECT_TRUE(DrawAt(rock, 0.96));
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(Count("ball_02"), 36u);
    delete rock;
}

TEST_F(BreakingRockTest, WithoutAMeshTheRockDrawsNothingAndEnds) {
    auto* rock = Rock(1, "crush_broken");
    EXPECT_EQ(rock->mesh, nullptr);
    // The constructor has already placed its ring and bands, mesh or not; clearing them leaves
    // just what the draw would add.
    placed.clear();
    EXPECT_TRUE(DrawAt(rock, 1.0));
    EXPECT_TRUE(placed.empty());
    EXPECT_FALSE(Step(rock, 0, 0.01));
    delete rock;
    // In the table it leaves by itself.
    new efEffect::CCrush(&base, &size, 0);
    // This rock has no mesh and no owner in the test: the table's update sees it end and removes
    // it.
    UpdateEffects(0.01);
    EXPECT_TRUE(InTable<efEffect::CCrush>().empty());
}

class CrushIceTest : public effecttest::EffectClassTest {
protected:
    const D3DXVECTOR3 p{0, 1, 0};
    const D3DXVECTOR3 d{1, 0, 0};
};

TEST_F(CrushIceTest, OneBurstEvenWhenTheFirstFrameCrossesSeveralMarks) {
    auto* ice = new efEffect::CCrushIce(1.0, &p, &d, 1.0f, 0);
    EXPECT_EQ(ice->kind, 16);
    EXPECT_TRUE(Step(ice, 0, 0.05));
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef376", "ef051"}));
    EXPECT_EQ(ice->made, 1);
    const auto models = Models();
    ASSERT_EQ(models.size(), 1u);
    CEffectModel* crystal = models[0];
    // The crystal model gets the life that is left after the first frame, 1.0 - 0.05, so both
    // finish together.
    EXPECT_DOUBLE_EQ(crystal->duration, 0.95);
    EXPECT_EQ(crystal->axis, d);
    EXPECT_TRUE(crystal->aim);
    EXPECT_EQ(crystal->end_callback, &ShatterModelEnd);
    EXPECT_EQ(crystal->spark_radius, 5u);
    EXPECT_FLOAT_EQ(crystal->tracks[kModelScale].p1[1], 3.0f);
    EXPECT_EQ(crystal->tracks[kModelScale].easing, track_easing_t(&EaseSqrtIn15));
    EXPECT_EQ(VertexColour(crystal, 0) >> 24, 255u);
    EXPECT_EQ(Count("wind_00"), 4u);
    EXPECT_EQ(Count("ball_02"), 6u);
    const size_t after_burst = placed.size();
    // Later marks must add neither sprites nor a second crystal, since the burst has been made.
    EXPECT_TRUE(Step(ice, 0.05, 0.2));
    EXPECT_EQ(placed.size(), after_burst);
    EXPECT_EQ(Models().size(), 1u);
    delete ice;
}

TEST_F(CrushIceTest, EndsWhenItsLifeIsOverWithShatterSoundsOnlyForTheLast) {
    struct Case {
        uint8_t finishing;
        float size;
        std::vector<std::string> sounds;
    } cases[] = {
        {1, 0.5f, {"ef095", "ef376"}},
        {1, 0.6f, {"ef095", "ef376", "ef806"}},
        {1, 0.8f, {"ef095", "ef376", "ef806", "ef803"}},
        {0, 0.8f, {}},  // not the last crystal: ends silently
    };
    // The first step makes the burst, whose sounds are then forgotten so that the comparison sees
    // the closing ones alone. The sizes show the extra sounds joining one by one: none at 0.5, one
    // at 0.6, two at 0.8.
    for (const Case& c : cases) {
        auto* ice = new efEffect::CCrushIce(1.0, &p, &d, c.size, c.finishing);
        EXPECT_TRUE(Step(ice, 0, 0.02));
        ForgetSounds();
        EXPECT_TRUE(Step(ice, 0.02, 0.99));
        EXPECT_FALSE(Step(ice, 0.99, 1.0)) << int(c.finishing);
        EXPECT_EQ(Sounds(), c.sounds);
        delete ice;
    }
    // Before its burst a crystal does not end, even past its life.
    auto* late = new efEffect::CCrushIce(0.0, &p, &d, 1.0f, 1);
    // A life of 0 is already over at time 0, yet the first step goes on and the second one ends
    // it.
    EXPECT_TRUE(Step(late, 0, 0));
    EXPECT_FALSE(Step(late, 0, 0.01));
    delete late;
}

}  // namespace
