/*
 * Steps a fire breath and a fire spear by hand and compares what they place, play and leave behind
 * at chosen times. The breath sheds puffs along a line as its clock runs. The spear rises to its
 * poise, holds there and thrusts to its target, three phases whose lengths add up to its total
 * time. Wind rings go off when the thrust begins, and the trail and impact arguments decide what
 * the landing makes.
 */
#include <gtest/gtest.h>

#include "effect/classes/fire_breath_spear.h"
#include "effect/classes/fire_pillar_storm.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

class FireBreathSpearTest : public effecttest::EffectClassTest {
protected:
    efEffect::CFireBreath* Breath(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
        auto* b = new efEffect::CFireBreath();
        b->start = from;
        b->end = to;
        const D3DXVECTOR3 d = to - from;
        // A speed of 100 units a second: a 50-unit line takes 0.5 s, and a line without length
        // gives a flight time of zero.
        b->flight_time = D3DXVec3Length(&d) / 100;
        b->size = 10.0f;
        b->colour = 0xC8C85032u;
        b->kind3 = 1;
        return b;
    }
    const D3DXVECTOR3 a{0, 0, 0};
    const D3DXVECTOR3 poise{0, 10, 0};
    const D3DXVECTOR3 target{20, 10, 0};
};

TEST_F(FireBreathSpearTest, BreathShedsFivePuffsInAFiftiethAndGrowsAlongTheLine) {
    auto* b = Breath(a, D3DXVECTOR3(50, 0, 0));  // flight time 0.5 s
    EXPECT_EQ(b->kind, 16);
    EXPECT_TRUE(b->registered());
    EXPECT_TRUE(Step(b, 0, 0.05));
    ASSERT_EQ(placed.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        // r = (0 + 0.01 k) / 0.5; the puff sits r of the way along, size 10 (0.7..0.8)(0.8 r + 0.2).
        const float r = 0.01f * float(k) / 0.5f;
        EXPECT_NEAR(At(k)->initial.position.x, 50 * r, 1e-4);
        EXPECT_EQ(At(k)->kind, 3);
        EXPECT_DOUBLE_EQ(At(k)->duration, 0.4);
    }
    EXPECT_FALSE(Step(b, 0.05, 0.5));
}

TEST_F(FireBreathSpearTest, BreathWithoutLengthEndsAtOnceAndShedsNothing) {
    auto* b = Breath(a, a);
    EXPECT_DOUBLE_EQ(b->flight_time, 0.0);
    // The way along is time divided by flight time, which has no value here, so the breath must
    // end before it sheds anything.
    EXPECT_FALSE(Step(b, 0, 0));
    EXPECT_TRUE(placed.empty());
    delete b;
}

TEST_F(FireBreathSpearTest, SpearGeometryAndSprite) {
    auto* s = new efEffect::CFireSpear("spear_n", 0.2, 0.2, 0.1, &a, &poise, &target, 4.0f, 0, 0, -1);
    EXPECT_EQ(s->kind, 2);
    EXPECT_TRUE(s->registered());
    EXPECT_DOUBLE_EQ(s->total_time, 0.5);
    // Both are shares of the 0.5 s total: the rise ends at 0.2 / 0.5 = 0.4 and the thrust starts
    // at (0.2 + 0.2) / 0.5 = 0.8. Head takes such a share, not seconds.
    EXPECT_FLOAT_EQ(s->rise_fraction, 0.4f);
    EXPECT_FLOAT_EQ(s->thrust_fraction, 0.8f);
    EXPECT_EQ(s->trail_variant, 0);
    EXPECT_EQ(s->direction, D3DXVECTOR3(1, 0, 0));
    ASSERT_NE(s->sprite, nullptr);
    EXPECT_EQ(s->sprite->kind, 2);
    EXPECT_EQ(s->sprite->face_camera, 1);
    EXPECT_EQ(s->sprite->axis, D3DXVECTOR3(1, 0, 0));
    EXPECT_FLOAT_EQ(s->sprite->initial.size.x, 0.14432989f * 4);
    EXPECT_FLOAT_EQ(s->sprite->initial.size.y, 4.0f);
    EXPECT_EQ(s->sprite->sheet.cell_count, 8u);
    EXPECT_FLOAT_EQ(P1(s->sprite.get(), kTrackAlpha)[0], 0.4f);
    EXPECT_FLOAT_EQ(P2(s->sprite.get(), kTrackAlpha)[0], 0.99f);
    // Rise half way, hold, thrust half way.
    EXPECT_EQ(s->Head(0.2), D3DXVECTOR3(0, 5, 0));
    EXPECT_EQ(s->Head(0.6), poise);
    EXPECT_NEAR(s->Head(0.9).x, 10.0f, 1e-4);
    EXPECT_EQ(s->Head(1.0), target);
    EXPECT_TRUE(Step(s, 0, 0.1));
    EXPECT_EQ(s->sprite->position, D3DXVECTOR3(0, 5, 0));
    EXPECT_TRUE(Step(s, 0.1, 0.45));
    EXPECT_EQ(Played("ef037"), 1);  // the thrust began at 0.4 s
    EXPECT_EQ(Played("ef044"), 0);  // no rings
    EXPECT_TRUE(s->Draw());
    EXPECT_FALSE(Step(s, 0.45, 0.5));
    EXPECT_EQ(Played("ef063"), 0);  // no trail, no impact
    EXPECT_EQ(Played("sb020"), 0);
    delete s;
}

TEST_F(FireBreathSpearTest, TrailSamplesEveryPointOneFiveBeforeTheThrustAndLandsInAFirePillar) {
    auto* s = new efEffect::CFireSpear("spear_n", 0.3, 0.3, 0.4, &a, &poise, &target, 8.0f, 6.0f, 2, 0.01);
    EXPECT_EQ(s->trail_variant, 1);
    EXPECT_TRUE(Step(s, 0, 0));
    EXPECT_EQ(Played("ef063"), 0);  // the trail starts at 0.01 s
    EXPECT_TRUE(Step(s, 0, 0.3));
    EXPECT_EQ(Played("ef063"), 1);
    EXPECT_EQ(Played("ef064"), 1);
    // Covers [0, 0.3): boundaries at 0.15 and 0.3 -> two samples of eight puffs.
    ASSERT_EQ(placed.size(), 16u);
    // Sample at s = 0: the start point, then eight puffs one eighth of the length apart along the thrust.
    EXPECT_NEAR(At(1)->initial.position.x - At(0)->initial.position.x, 1.0f, 1e-5);
    placed.clear();
    ForgetSounds();
    // Thrust begins at 0.6: in thrust now, samples every 0.025 s.
    EXPECT_TRUE(Step(s, 0.3, 0.65));
    EXPECT_EQ(Played("ef044"), 1);
    EXPECT_EQ(Played("ef037"), 1);
    ForgetSounds();
    EXPECT_FALSE(Step(s, 0.65, 1.0));
    // An impact size of 6 together with a trail makes a fire pillar; the same size without a trail
    // makes sparks, and size zero makes neither, as the other spear tests show.
    EXPECT_EQ(Played("ef703"), 1);
    EXPECT_EQ(Played("ef704"), 1);
    // The checks in the loop would pass unseen if there were no fire at all, so the flag proves
    // that one was found.
    bool pillar = false;
    for (auto* f : InTable<efEffect::CFire>()) {
        pillar = true;
        EXPECT_EQ(f->position, target);
        EXPECT_FLOAT_EQ(f->puff_size, 3.0f);
        EXPECT_EQ(f->ember_limit, 13);
    }
    EXPECT_TRUE(pillar);
    delete s;
}

TEST_F(FireBreathSpearTest, ThrustThrowsItsWindRingsOnceWithDelaysATenthApart) {
    struct Case {
        double trail_start;
        D3DCOLOR colour;
    };
    // A trail start of 10 s lies beyond the spear's 0.5 s life, so no trail puffs disturb the
    // count, yet the wind colour already differs from that of a spear without a trail: it follows
    // the argument and not a trail under way.
    for (const Case& c : {Case{-1.0, 0x786464C8u}, Case{10.0, 0x78C85032u}}) {
        placed.clear();
        ForgetSounds();
        // Rise 0.2, hold 0.2, thrust 0.1: the thrust begins at 0.4 s.
        auto* s = new efEffect::CFireSpear("spear_n", 0.2, 0.2, 0.1, &a, &poise, &target, 4.0f, 0, 3, c.trail_start);
        EXPECT_TRUE(Step(s, 0, 0.39));
        EXPECT_TRUE(placed.empty());
        EXPECT_TRUE(Step(s, 0.39, 0.41));
        // Three rings, each a facing ring and five wind quads.
        ASSERT_EQ(placed.size(), 18u);
        for (size_t r = 0; r < 3; ++r) {
            EXPECT_EQ(placed[6 * r].texture, "circle_04");
            EXPECT_EQ(At(6 * r)->initial.position, poise);
            EXPECT_NEAR(At(6 * r)->time, -0.1 * double(r), 1e-12) << r;
            for (size_t i = 1; i < 6; ++i) {
                EXPECT_EQ(placed[6 * r + i].texture, "wind_00");
                EXPECT_EQ(At(6 * r + i)->initial.color, c.colour);
                // Ring and quad delays add up: the last quad of the third ring waits 0.2 + 0.04 =
                // 0.24 s.
                EXPECT_NEAR(At(6 * r + i)->time, -(0.1 * double(r) + 0.01 * double(i - 1)), 1e-7) << r << " " << i;
            }
        }
        EXPECT_EQ(Played("ef044"), 1);
        EXPECT_EQ(Played("ef037"), 1);
        placed.clear();
        EXPECT_TRUE(Step(s, 0.41, 0.45));
        EXPECT_TRUE(placed.empty());  // once only
        delete s;
    }
}

TEST_F(FireBreathSpearTest, PlainSpearEndsInASparkBurst) {
    auto* s = new efEffect::CFireSpear("spear_n", 0.1, 0.1, 0.1, &a, &poise, &target, 8.0f, 6.0f, 0, -1.0);
    // One step covers the whole 0.3 s life, so the start of the thrust and the landing fall into
    // the same update, and both must still be heard.
    EXPECT_FALSE(Step(s, 0, 0.35));
    EXPECT_EQ(Played("ef037"), 1);
    EXPECT_EQ(Played("ef044"), 0);
    EXPECT_EQ(Played("sb020"), 1);
    EXPECT_EQ(Played("ef063"), 0);
    EXPECT_TRUE(InTable<efEffect::CFire>().empty());
    delete s;
}

}  // namespace
