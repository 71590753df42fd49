/*
 * Follows two kindred thrust hits through their short life and sorts the models they make by how
 * long each lasts: 0.3 s for cones, 0.225 s for stream rings and 0.2 s for pulse streaks. Most
 * tests call Step with hand-picked spans, so several grid boundaries can fall into one frame, and
 * the last lets the table run the hit at 60 frames a second. Positions scale with the length of
 * the direction given, which the hits do not normalise.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect/classes/thrust_hits.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

using platform::fake::D3D9;

class ThrustHitsTest : public effecttest::EffectClassTest {
protected:
    const D3DXVECTOR3 p{1, 2, 3};
    // Length 2 on purpose: an effect that normalised the direction would put its parts at half the
    // expected distance.
    const D3DXVECTOR3 d{0, 0, 2};
};

TEST_F(ThrustHitsTest, OneLongFrameMakesConesTwoStreamRingsAndTwoPulses) {
    auto* hit = new efEffect::CHitThrust2(&p, &d, 1.5f, 0);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef704", "ef933"}));
    EXPECT_EQ(hit->kind, 16);
    EXPECT_TRUE(hit->registered());
    EXPECT_EQ(hit->resources.textures.size(), 0u);  // no effect textures in the test folder
    // The frame holds two boundaries of the 0.045-s grid and two of the 0.035-s grid. The next
    // ones, 0.135 and 0.105, lie beyond it.
    EXPECT_TRUE(Step(hit, 0, 0.1));
    const auto models = Models();
    // Cones (0.3 s), stream rings (0.225 s) at 0.045 and 0.09, pulse streaks (0.2 s) at 0.035 and 0.07.
    ASSERT_EQ(models.size(), 6u);
    int cones = 0, rings = 0, streaks = 0;
    for (CEffectModel* m : models) {
        EXPECT_EQ(m->kind, 5);
        EXPECT_TRUE(m->aim);
        EXPECT_EQ(m->axis, d);
        if (m->duration == 0.3) {
            ++cones;
            // The cones start behind the hit point by 1.5 x the scale of 1.5 = 2.25 times d, which
            // puts z at 3 - 4.5 = -1.5.
            EXPECT_EQ(m->params.position, p - d * 2.25f);
            EXPECT_EQ(m->params.color0, 0x64FF6446u);
            EXPECT_EQ(m->params.color1, 0x64FF6446u);
            EXPECT_FLOAT_EQ(m->tracks[kModelScale].p1[0], 3.0f);
            EXPECT_LE(std::abs(m->tracks[kModelAngle].p1[0]), 3.1415927f / 4);
            // The mask leaves out the alpha byte, so only red, green and blue are compared.
            EXPECT_EQ(VertexColour(m, -1) & 0xFFFFFFu, 0xC83232u);
            EXPECT_EQ(VertexColour(m, 0) & 0xFFFFFFu, 0xFFFFFFu);
        } else if (m->duration == 0.225) {
            ++rings;
            EXPECT_EQ(m->params.color0, 0x96C86432u);
            EXPECT_EQ(m->params.color1, 0x64C86432u);
            // Made at t = 0.1: q = 0.1 / 0.35 of the way, width 2 s sqrt(1 - q).
            EXPECT_FLOAT_EQ(m->params.position.z, 3 + 3 * 1.5f * (0.1f / 0.35f) * 2);
            EXPECT_NEAR(m->tracks[kModelScale].p1[0], 3 * std::sqrt(1 - 0.1 / 0.35), 1e-5);
            EXPECT_EQ(VertexColour(m, -1) & 0xFFFFFFu, 0x1E91FFu);  // light blue also in the red look
        } else {
            ++streaks;
            EXPECT_DOUBLE_EQ(m->duration, 0.2);
            EXPECT_EQ(m->params.color0, 0x32FF6446u);
            EXPECT_FLOAT_EQ(m->tracks[kModelScale].p1[1], 9.0f);
            EXPECT_EQ(VertexColour(m, 0) & 0xFFFFFFu, 0xC85032u);
            EXPECT_EQ(VertexColour(m, -1) & 0xFFFFFFu, 0xC85032u);
        }
    }
    EXPECT_EQ(cones, 2);
    EXPECT_EQ(rings, 2);
    EXPECT_EQ(streaks, 2);
    EXPECT_EQ(hit->pulses_made, 2u);
    ASSERT_EQ(Count("circle_11"), 2u);
    auto* ring = dynamic_cast<CPrimitive*>(placed[0].billboard);
    ASSERT_NE(ring, nullptr);
    // The duration is the float 0.4 widened to double, which isn't equal to the double 0.4, so the
    // expected value takes the same path.
    EXPECT_EQ(ring->duration, double(0.4f));
    EXPECT_EQ(ring->orient, 1);
    EXPECT_EQ(ring->axis, d);
    EXPECT_EQ(ring->initial.color, 0x64C89664u);
    EXPECT_FLOAT_EQ(P1(ring, kTrackSize)[0], 1.95f);
    delete hit;
}

TEST_F(ThrustHitsTest, PulsesStopAtFourAndTheHitEndsAt035) {
    auto* hit = new efEffect::CHitThrust3(&p, &d, 1.0f, 0);
    EXPECT_TRUE(Sounds().empty());
    // Eight boundaries of the 0.035-s grid pass by 0.3 s, but the count stops at 4. The next step
    // crosses 0.315 and adds nothing either.
    EXPECT_TRUE(Step(hit, 0, 0.3));
    EXPECT_EQ(hit->pulses_made, 4u);
    EXPECT_EQ(Count("circle_11"), 4u);
    EXPECT_TRUE(Step(hit, 0.3, 0.34));
    EXPECT_EQ(hit->pulses_made, 4u);
    EXPECT_FALSE(Step(hit, 0.34, 0.35));
    delete hit;
}

TEST_F(ThrustHitsTest, LooksByClassAndFlag) {
    // The flag sets the cone's colours for both classes. The stream's bottom depends on both: it
    // is light blue in three cases, and red only for CHitThrust3 with the flag at 0.
    struct Case {
        bool two;
        uint8_t blue;
        D3DCOLOR stream_bottom, cone, cone_bottom;
    } cases[] = {
        {true, 0, 0x1E91FFu, 0x64FF6446u, 0xC83232u},
        {false, 0, 0xFF6446u, 0x64FF6446u, 0xC83232u},
        {true, 1, 0x1E91FFu, 0x6487CDEBu, 0x3232C8u},
        {false, 1, 0x1E91FFu, 0x6487CDEBu, 0x3232C8u},
    };
    for (const Case& c : cases) {
        DeleteAllEffects();
        // The two branches have different pointer types, so one is cast to the base to give the
        // conditional a common type.
        CEffect* hit = c.two ? static_cast<CEffect*>(new efEffect::CHitThrust2(&p, &d, 1.0f, c.blue))
                             : new efEffect::CHitThrust3(&p, &d, 1.0f, c.blue);
        // The frame also crosses 0.035 and makes a pulse streak, which matches neither duration
        // below and is passed over.
        Step(hit, 0, 0.05);  // the cones and the first stream ring
        for (CEffectModel* m : Models()) {
            if (m->duration == 0.3) {
                EXPECT_EQ(m->params.color0, c.cone) << c.two << int(c.blue);
                EXPECT_EQ(VertexColour(m, -1) & 0xFFFFFFu, c.cone_bottom);
            } else if (m->duration == 0.225) {
                EXPECT_EQ(VertexColour(m, -1) & 0xFFFFFFu, c.stream_bottom) << c.two << int(c.blue);
                EXPECT_EQ(m->params.color1 & 0xFFFFFFu, c.blue ? 0x6464C8u : 0xC86432u);
            }
        }
        delete hit;
    }
}

TEST_F(ThrustHitsTest, AModelWithoutAShapeEndsTheHit) {
    auto* hit = new efEffect::CHitThrust3(&p, &d, 1.0f, 0);
    // Makes the next vertex buffer fail, which is the one for the first cone. The hit must then
    // end, with no half-made model left in the table.
    D3D9().FailNext("CreateVertexBuffer", D3DERR_INVALIDCALL);
    EXPECT_FALSE(Step(hit, 0, 0.01));  // the first cone's shape
    EXPECT_TRUE(Models().empty());
    delete hit;
}

TEST_F(ThrustHitsTest, RegisteredHitRunsItsLifeInTheTable) {
    new efEffect::CHitThrust2(&p, &d, 1.0f, 1);
    int frames = 0;
    // The hit is looked up by type and no pointer is kept, since the table deletes it when it
    // ends.
    while (!InTable<efEffect::CHitThrust2>().empty() && frames < 100) {
        UpdateEffects(1.0 / 60);
        ++frames;
    }
    // The first update gets no time; t reaches 0.35 after 21 steps of 1/60 s
    // (or one more, as the sum of the steps rounds).
    EXPECT_GE(frames, 22);
    EXPECT_LE(frames, 23);
    EXPECT_EQ(Count("circle_11"), 4u);
}

}  // namespace
