/*
 * Steps the fire burst, fireball and fire storm effects by hand and checks what each step placed,
 * played and counted. What a constructor sets up is checked before the first step. Step then moves
 * the effect from one absolute time to the next, and its result tells whether the effect goes on.
 * Billboards, models and sounds are read back through the shared fixture, so the burst test, which
 * counts per case, clears them between cases. The 53-bit random fraction is tested apart, against
 * a second generator with the same seed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect/classes/effect_class_steps.h"
#include "effect/classes/fire_pillar_storm.h"
#include "foundation/system/random.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

class FireClassesTest : public effecttest::EffectClassTest {
protected:
    // The fireball's end shares this x and y, so its flight is exactly 20 units along z, from -1
    // to 19.
    const D3DXVECTOR3 p{2, 0, -1};
    // Runs an effect in steps of 0.05 s up to `until` (t = i * 0.05 exactly
    // as the steps are summed); false when it ended on the way.
    static bool RunTo(CEffect* e, int steps) {
        // Both bounds come from a multiplication, so one step's end is the very same double as the
        // next step's start: no gap, no overlap and no growing rounding error that could move a
        // boundary.
        for (int i = 1; i <= steps; ++i)
            if (!Step(e, 0.05 * (i - 1), 0.05 * i)) return false;
        return true;
    }
};

TEST(FireFraction53, KeepsAll53BitsOfTwoSteps) {
    // The generator is global, so its state is put back at the end. The checks between are
    // EXPECTs, which go on after a failure and so still reach the restore.
    xorshift128_t saved = global_xorshift128();
    global_xorshift128() = xorshift128_t(0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu, 0x4B5A6978u);
    xorshift128_t reference(0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu, 0x4B5A6978u);
    const uint32_t a = reference.next();
    const uint32_t b = reference.next();
    // The upper 27 bits of the first step over the upper 26 of the second.
    const double expected = (double(a >> 5) * 67108864.0 + double(b >> 6)) / 9007199254740992.0;
    const double v = effect_steps::Fraction53();
    // Exact equality holds because the numerator is a whole number below 2^53, which a double
    // stores without rounding: 27 bits moved up by 26, plus 26 bits. Its largest value, 2^53 - 1,
    // still gives a fraction below 1.
    EXPECT_EQ(v, expected);
    EXPECT_LT(v, 1.0);
    EXPECT_GE(v, 0.0);
    EXPECT_NE(v, double(float(v)));  // more bits than a single-precision draw holds
    EXPECT_EQ(global_xorshift128().x, reference.x);  // two steps taken
    EXPECT_EQ(global_xorshift128().w, reference.w);
    global_xorshift128() = saved;
}

TEST_F(FireClassesTest, FireBurstPartsByRingSizeEmberLimitAndKind3) {
    struct Case {
        float ring_size;
        int32_t limit;
        uint8_t kind3;
        size_t embers, rings;
    } cases[] = {
        {0, 18, 0, 10, 0},  // no rings; embers every 0.03 s until 0.5 s
        {1, 0, 0, 0, 2},    // no embers; at most two rings
        {1, 5, 1, 5, 2},    // the limit stops the embers; puffs and rings in kind 3
    };
    for (const Case& c : cases) {
        // The counts below are per case: without the reset the third case would also find the two
        // rings of the second.
        DeleteAllEffects();
        placed.clear();
        auto* fire = new efEffect::CFire(&p, 2.0f, c.ring_size, 0.05, 1.6, 0.5f, 12.0f, c.limit, 0xA0C85032u,
                                         0xC8F0321Fu, c.kind3);
        EXPECT_EQ(fire->kind, 16);
        EXPECT_TRUE(RunTo(fire, 9));         // up to 0.45 s
        EXPECT_FALSE(Step(fire, 0.45, 0.5));  // ends at 0.5 s whatever its limit
        const int k = c.kind3 ? 3 : 5;
        size_t puffs = 0, embers = 0, rings = 0;
        for (const auto& b : placed) {
            if (b.texture == "smoke_00") {
                ++puffs;
                EXPECT_EQ(b.billboard->kind, k);
                EXPECT_DOUBLE_EQ(b.billboard->duration, 0.6);
            } else if (b.texture == "ball_03") {
                ++embers;
                EXPECT_EQ(b.billboard->kind, 5);
                EXPECT_GE(b.billboard->duration, 0.9 * 1.6);
                EXPECT_LT(b.billboard->duration, 1.1 * 1.6);
                EXPECT_EQ(Fn(b.billboard, kTrackPosition), &TrackBounceHop);
                const float* hop = P1(b.billboard, kTrackPosition);
                // The hop goes one to two times the 12.0 argument across the ground, and one to
                // one and a half times it upwards.
                EXPECT_GE(std::hypot(hop[0], hop[2]), 12.0f - 1e-3f);
                EXPECT_LE(std::hypot(hop[0], hop[2]), 24.0f + 1e-3f);
                EXPECT_GE(hop[1], 12.0f - 1e-4f);
                EXPECT_LE(hop[1], 18.0f + 1e-4f);
            } else if (b.texture == "circle_18") {
                ++rings;
            }
        }
        EXPECT_GE(puffs, 49u);
        EXPECT_LE(puffs, 50u);
        // 0.5 s holds sixteen boundaries of 0.03 s, yet ten embers are expected, matching the ten
        // updates: a 0.05 s step that spans two boundaries still adds one ember.
        EXPECT_EQ(embers, c.embers) << c.limit;
        EXPECT_EQ(rings, c.rings);
        const auto models = Models();
        ASSERT_EQ(models.size(), c.rings);
        for (CEffectModel* m : models) {
            EXPECT_EQ(m->kind, k);
            EXPECT_DOUBLE_EQ(m->duration, 0.7);
            EXPECT_EQ(m->params.color0, 0x00C85032u);  // faded to nothing at the top row
            EXPECT_EQ(m->params.color1, 0x64C85032u);  // 160 x 0.625
            EXPECT_FALSE(m->depth_test);
            EXPECT_FALSE(m->cull_back);
            EXPECT_FLOAT_EQ(m->params.scale.x, 0.3f * 2.6f);
            EXPECT_FLOAT_EQ(m->tracks[kModelScale].p1[0], 2.6f);
            EXPECT_FLOAT_EQ(m->params.position.y, 0.1f);
        }
        // Step only reports the end and leaves the object alive, so the test deletes it.
        delete fire;
    }
}

TEST_F(FireClassesTest, FireballTrailPuffsAndArrival) {
    const D3DXVECTOR3 end(2, 0, 19);
    auto* ball = new efEffect::CFireball(0.1, &p, &end, 2.0f, 0xC8C85032u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef064", "ef063"}));
    ASSERT_EQ(Textures(), std::vector<std::string>{"smoke"});
    auto* trail = dynamic_cast<CBBAfter*>(At(0));
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->kind, 5);
    EXPECT_DOUBLE_EQ(trail->duration, 0.1);
    EXPECT_DOUBLE_EQ(trail->interval, 0.033);
    EXPECT_DOUBLE_EQ(trail->lifetime, 0.3);
    EXPECT_EQ(trail->depth_test, 1);
    EXPECT_EQ(trail->initial.position, p);
    EXPECT_FLOAT_EQ(P1(trail, kTrackPosition)[2], 19.0f);
    EXPECT_FLOAT_EQ(P1(trail, kTrackSize)[0], 0.0f);
    EXPECT_FLOAT_EQ(P2(trail, kTrackAlpha)[0], 1.0f);

    EXPECT_TRUE(Step(ball, 0, 0.05));
    ASSERT_EQ(Count("smoke"), 3u);  // the trail, then puffs at 0.025 and 0.05 placed from the frame's start
    EXPECT_FLOAT_EQ(At(1)->initial.position.z, -1.0f);
    // A puff sits where the ball was one interval earlier: the one at 0.05 s uses 0.025 s, a
    // quarter of the 0.1 s flight, so z = -1 + 5 = 4.
    EXPECT_FLOAT_EQ(At(2)->initial.position.z, -1.0f + 20.0f * 0.25f);
    // The update that ends the flight still sheds its puffs, for 0.075 and 0.1 s, which takes the
    // count from 3 to 5.
    EXPECT_FALSE(Step(ball, 0.05, 0.1));
    EXPECT_EQ(Count("smoke"), 5u);
    delete ball;

    // No flight time: it ends on its first update.
    auto* still = new efEffect::CFireball(0, &p, &end, 2.0f, 0xC8C85032u);
    EXPECT_FALSE(Step(still, 0, 0));
    delete still;
}

TEST_F(FireClassesTest, FireStormRingsGeysersAndLife) {
    auto* storm = new efEffect::CFireStorm(&p, 1.0f);
    EXPECT_EQ(storm->ring_count, 36);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef077", "ef933", "ef803", "ef063", "ef064", "ef072"}));
    const auto openers = Models();
    ASSERT_EQ(openers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // A negative time is a delay: the three openers start at 0, 0.1 and 0.2 s.
        EXPECT_DOUBLE_EQ(openers[i]->time, -0.1 * double(i));
        EXPECT_DOUBLE_EQ(openers[i]->duration, 0.4);
        EXPECT_FLOAT_EQ(openers[i]->tracks[kModelScale].p1[0], 15.0f);
        EXPECT_EQ(VertexColour(openers[i], 0), 0xC8C86432u);
        EXPECT_EQ(VertexColour(openers[i], -1), 0xC8C83232u);
    }
    EXPECT_TRUE(Step(storm, 0, 0.08));
    EXPECT_EQ(storm->rings_made, 20);  // five per 0.02 s
    EXPECT_TRUE(Step(storm, 0.08, 0.16));
    EXPECT_EQ(storm->rings_made, 36);  // all by 0.144 s
    EXPECT_EQ(storm->geysers_made, 1);
    EXPECT_TRUE(Step(storm, 0.16, 0.54));
    EXPECT_EQ(storm->rings_made, 36);
    EXPECT_EQ(storm->geysers_made, 5);
    EXPECT_FALSE(Step(storm, 0.54, 0.55));  // 0.4 + 36 x 0.004 = 0.544
    delete storm;
}

TEST_F(FireClassesTest, FireStormGeysersStopAtSix) {
    auto* storm = new efEffect::CFireStorm(&p, 1.0f);
    // One long step passes the end at 0.544 s, yet all rings and geysers are made before the storm
    // reports that it is over. At the pace of the previous test, five by 0.54 s, there would be
    // time for eight geysers, so six is a cap.
    EXPECT_FALSE(Step(storm, 0, 0.9));
    EXPECT_EQ(storm->geysers_made, 6);
    EXPECT_EQ(storm->rings_made, 36);
    delete storm;
}

TEST_F(FireClassesTest, SmallOrNegativeStormMakesNoRingsAndEndsAt04) {
    // By the 36 rings of scale 1, a scale of 1/40 comes to 0.9, less than one whole ring.
    // Converting NaN to an integer is undefined in C++, so it must be caught before the count is
    // formed. Without rings only the fixed 0.4 s of life remain.
    for (float scale : {1.0f / 40, -2.0f, std::nanf("")}) {
        auto* storm = new efEffect::CFireStorm(&p, scale);
        EXPECT_EQ(storm->ring_count, 0);
        EXPECT_TRUE(Step(storm, 0, 0.39));
        EXPECT_EQ(storm->rings_made, 0);
        EXPECT_FALSE(Step(storm, 0.39, 0.4));
        delete storm;
    }
}

}  // namespace
