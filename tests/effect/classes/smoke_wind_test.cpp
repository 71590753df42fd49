// Smoke, tornado and wind: emission counts on their time grids at two frame
// rates, end times, the puff's ballistic flight, the column's alternating
// colours, the endless column's alpha level and its registration.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/classes/smoke_wind.h"
#include "effect/effect_builders.h"
#include "tests/effect/classes/class_support.h"

namespace {

using efEffect::CSmoke;
using efEffect::CSmokeBall;
using efEffect::CSmokeTest;
using efEffect::CTornado;
using efEffect::CWindSonic;

class SmokeWindTest : public effecttest::ClassTest {
protected:
    static CSmoke* NewSmoke(double period, float end_radius, const D3DXVECTOR3* drift = nullptr) {
        static const D3DXVECTOR3 origin(0, 0, 0);
        efEffect::SmokeRecord r;
        r.position = &origin;
        r.period = period;
        r.end_radius = end_radius;
        r.color = 0xA0F0F0F0u;
        r.drift = drift;
        return new CSmoke(r);
    }
};

TEST_F(SmokeWindTest, SmokeEmitsOnItsGridForSixTenthsAtEitherFrameRate) {
    // 0.6 s on a 0.015-s grid: 40 puffs.
    for (const double dt : {1.0 / 60, 1.0 / 30}) {
        placed.clear();
        const effecttest::ClassRun run = effecttest::RunUntilGone(NewSmoke(0.015, 2)->handle(), dt);
        EXPECT_GE(run.end_time, 0.6 - 1e-9) << dt;
        EXPECT_LT(run.end_time, 0.6 + dt) << dt;
        EXPECT_EQ(Count("smoke"), 40u) << dt;
    }
    CSmoke* smoke = NewSmoke(0.015, 2);
    placed.clear();
    effecttest::StepByHand(smoke, 1.0 / 30);
    for (const auto& p : placed) {
        EXPECT_EQ(p.billboard->kind, 2);
        EXPECT_EQ(Fn(p.billboard, kTrackAlpha), &TrackFadeEnvelope);
        EXPECT_FLOAT_EQ(P1(p.billboard, kTrackAlpha)[0], 0.15f);
        EXPECT_FLOAT_EQ(P2(p.billboard, kTrackAlpha)[0], 0.7f);
    }
}

TEST_F(SmokeWindTest, SmokeStartedLateRunsOnlyItsLastPart) {
    // As the bubble cloud makes it: time 0.4, so puffs 27..40 only.
    CSmoke* smoke = NewSmoke(0.015, 2);
    smoke->time = 0.4;
    effecttest::RunUntilGone(smoke->handle(), 1.0 / 60);
    EXPECT_EQ(Count("smoke"), 14u);
}

TEST_F(SmokeWindTest, SmokeWithoutPeriodEmitsNothingAndEnds) {
    const effecttest::ClassRun run = effecttest::RunUntilGone(NewSmoke(0, 2)->handle(), 1.0 / 30);
    EXPECT_TRUE(placed.empty());
    EXPECT_GE(run.end_time, 0.6 - 1e-9);
    EXPECT_LT(run.end_time, 0.6 + 1.0 / 30);
}

TEST_F(SmokeWindTest, PuffAtTheEndOfTheRingFliesBallistically) {
    // f = 1 at t = 0.6 with end radius 2: radius 2, speed 0.3 x 2 = 0.6,
    // pull 0.25 x 2 = 0.5 back towards the centre, lift 0.25 x 2 = 0.5.
    const D3DXVECTOR3 drift(1, 0, 0);
    CSmoke* smoke = NewSmoke(0.015, 2, &drift);
    smoke->time = 0.6;
    EXPECT_FALSE(smoke->Update(0.015));
    ASSERT_EQ(placed.size(), 1u);
    CBillboard* b = At(0);
    const D3DXVECTOR3 p = b->initial.position;
    EXPECT_NEAR(std::hypot(p.x, p.z), 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    const D3DXVECTOR3 d(p.x / 2, 0, p.z / 2);
    EXPECT_EQ(Fn(b, kTrackPosition), &TrackBallistic);
    EXPECT_NEAR(P1(b, kTrackPosition)[0], 0.6f * d.x + 1.0f, 1e-5f);
    EXPECT_NEAR(P1(b, kTrackPosition)[2], 0.6f * d.z, 1e-5f);
    EXPECT_NEAR(P2(b, kTrackPosition)[0], -0.5f * d.x, 1e-5f);
    EXPECT_NEAR(P2(b, kTrackPosition)[1], 0.5f, 1e-5f);
    EXPECT_NEAR(P2(b, kTrackPosition)[2], -0.5f * d.z, 1e-5f);
    const uint32_t alpha = b->initial.color >> 24;
    EXPECT_GE(alpha, 128u);  // 0.8 x 160
    EXPECT_LE(alpha, 192u);  // 1.2 x 160
    EXPECT_GE(b->duration, 0.7 - 1e-6);
    EXPECT_LE(b->duration, 0.9 + 1e-6);
    // Darkens to c x the colour (c in 0.5..0.8) with the square curve.
    EXPECT_EQ(Fn(b, kTrackColor), &TrackBlendVec4);
    EXPECT_EQ(Curve(b, kTrackColor), &t_pow2);
    const float c = P1(b, kTrackColor)[0] / (240.0f / 255.0f);
    EXPECT_GE(c, 0.5f - 1e-5f);
    EXPECT_LE(c, 0.8f + 1e-5f);
    EXPECT_NEAR(P1(b, kTrackColor)[3], 160.0f / 255.0f, 1e-6f);
}

TEST_F(SmokeWindTest, SmokeBallAlternatesItsColoursForOneOverRate) {
    const D3DXVECTOR3 at(0, 0, 0);
    efEffect::SmokeBallRecord r;
    r.position = &at;
    r.color_a = 0x00F0F0F0u;
    r.color_b = 0x00B4B4B4u;
    r.rate = 2.0;
    r.sound = 1;
    auto* ball = new CSmokeBall(r);
    EXPECT_EQ(Played("ef072"), 1);
    const double end = effecttest::StepByHand(ball, 1.0 / 30);
    EXPECT_GE(end, 0.5 - 1e-9);
    EXPECT_LE(end, 0.5 + 1.0 / 30 + 1e-9);
    // A cluster of three puffs on every 0.01-s boundary up to the last update
    // (the frame times in binary fractions may drop one boundary), B first.
    ASSERT_EQ(Count("smoke_00") % 3, 0u);
    EXPECT_NEAR(double(Count("smoke_00") / 3), std::floor(end / 0.01), 1.0);
    for (size_t i = 0; i < placed.size(); ++i) {
        const D3DCOLOR rgb = placed[i].billboard->initial.color & 0x00FFFFFFu;
        EXPECT_EQ(rgb, (i / 3) % 2 == 0 ? 0xB4B4B4u : 0xF0F0F0u) << i;
        const uint32_t alpha = placed[i].billboard->initial.color >> 24;
        EXPECT_GE(alpha, 70u);
        EXPECT_LT(alpha, 140u);
    }
}

TEST_F(SmokeWindTest, HeldColumnFollowsItsAlphaLevel) {
    const D3DXVECTOR3 at(0, 0, 0);
    efEffect::SmokeTestRecord r;
    r.position = &at;
    r.color = 0xC0808080u;
    CSmokeTest column(r, true);
    EXPECT_FALSE(column.registered());
    column.time = 0.06;
    EXPECT_TRUE(column.Update(0.06));
    EXPECT_EQ(Count("smoke_00"), 3u);
    column.SetAlpha(0);
    column.time = 1.2;
    EXPECT_TRUE(column.Update(1.14));  // silent, alive
    EXPECT_EQ(Count("smoke_00"), 3u);
    column.SetAlpha(128);
    column.time = 1.26;
    EXPECT_TRUE(column.Update(0.06));
    ASSERT_EQ(Count("smoke_00"), 6u);
    EXPECT_EQ(At(5)->initial.color >> 24, 0xC0u * 128u / 255u);
    // A masked-out pause group emits nothing.
    SetEffectPauseMask(0);
    column.time = 1.32;
    EXPECT_TRUE(column.Update(0.06));
    EXPECT_EQ(Count("smoke_00"), 6u);
}

TEST_F(SmokeWindTest, FallbackColumnIsRegisteredAndEndsAtLevelZero) {
    const D3DXVECTOR3 at(1, 0, 1);
    CEffect* column = SpawnSmokeTest(&at, 1.0f, 0x80808080u);
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->registered());
    const EffectHandle h = column->handle();
    for (int i = 0; i < 10; ++i) UpdateEffects(1.0 / 30);
    EXPECT_NE(FindEffect(h), nullptr);  // no end of its own
    EXPECT_FALSE(placed.empty());
    FindEffect(h)->SetAlpha(0);
    UpdateEffects(1.0 / 30);
    EXPECT_EQ(FindEffect(h), nullptr);

    CEffect* clear = SpawnSmokeTest(&at, 1.0f, 0x80808080u);
    ASSERT_NE(clear, nullptr);
    const EffectHandle hc = clear->handle();
    UpdateEffects(1.0 / 30);
    clear->SetColor(0x00808080u);
    UpdateEffects(1.0 / 30);
    EXPECT_EQ(FindEffect(hc), nullptr);

    // Left alone, the table's clearing at the end of the mode frees it.
    ASSERT_NE(SpawnSmokeTest(&at, 1.0f, 0x80808080u), nullptr);
    EXPECT_EQ(EffectLiveCount(16), 1);
    DeleteAllEffects();
    EXPECT_EQ(EffectLiveCount(16), 0);
}

TEST_F(SmokeWindTest, TornadoStacksItsRingsAndSwirlsAtEitherFrameRate) {
    for (const double dt : {1.0 / 60, 1.0 / 30}) {
        placed.clear();
        effecttest::PlayedSoundNames().clear();
        const D3DXVECTOR3 foot(0, 0, 0);
        auto* tornado = new CTornado({&foot, 2.0f, 2.0f, 1});
        EXPECT_EQ(tornado->ring_total, 12);
        EXPECT_EQ(tornado->centre, D3DXVECTOR3(0, 1, 0));
        EXPECT_EQ(Played("ef077"), 1);
        EXPECT_EQ(Played("ef121"), 1);
        const effecttest::ClassRun run = effecttest::RunUntilGone(tornado->handle(), dt);
        // Ends once every ring is out and t > 1 / 1.5; a sprite every 0.2 / 1.5 s.
        EXPECT_GT(run.end_time, 1 / 1.5) << dt;
        EXPECT_LE(run.end_time, 1 / 1.5 + dt + 1e-9) << dt;
        EXPECT_EQ(Count("wind_03"), 5u) << dt;
    }
}

TEST_F(SmokeWindTest, LowTornadoHasNoRingsAndEndsAfterOneOverSpeed) {
    const D3DXVECTOR3 foot(0, 0, 0);
    auto* tornado = new CTornado({&foot, 1.0f, 0.15f, 0});
    EXPECT_EQ(tornado->ring_total, 0);
    const effecttest::ClassRun run = effecttest::RunUntilGone(tornado->handle(), 1.0 / 30);
    EXPECT_GT(run.end_time, 1 / 1.5);
    EXPECT_LE(run.end_time, 1 / 1.5 + 1.0 / 30 + 1e-9);
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(SmokeWindTest, WindSonicGustThenTwoPulses) {
    struct Case {
        int32_t level;
        uint8_t flags;
        size_t rings;     // "circle_11": one per pulse, one more above level 1, two per ring pulse
        size_t extra;     // "ef044" plays
    };
    for (const Case& c : {Case{0, 0, 2, 0}, Case{2, 1, 7, 2}}) {
        for (const double dt : {1.0 / 60, 1.0 / 30}) {
            placed.clear();
            allocations.clear();
            effecttest::PlayedSoundNames().clear();
            const D3DXVECTOR3 at(0, 0, 0);
            auto* wind = new CWindSonic(&at, 1.0f, c.level, c.flags);
            EXPECT_EQ(DelayedSounds().size(), 3u);
            const effecttest::ClassRun run = effecttest::RunUntilGone(wind->handle(), dt);
            // Pulses on the 0.2-s grid after 0.3 s: at 0.4 and 0.6.
            EXPECT_GE(run.end_time, 0.6 - 1e-9) << dt;
            EXPECT_LE(run.end_time, 0.6 + dt + 1e-9) << dt;
            EXPECT_EQ(Count("wind_03"), 24u) << dt;
            EXPECT_EQ(Count("circle_11"), c.rings) << dt;
            EXPECT_EQ(Played("ef810"), 2) << dt;
            EXPECT_EQ(size_t(Played("ef044")), c.extra) << dt;
            if (!c.flags) {
                EXPECT_EQ(Count("wind_00"), 0u);
            }
            // Spinning discs, two on each 0.03-s boundary from 0.3 s until the
            // update that ends it: 0.30 to 0.57 at 60 frames a second.
            if (c.flags && dt == 1.0 / 60) {
                EXPECT_EQ(Count("wind_00"), 20u);
                CBillboard* disc = nullptr;
                for (const auto& p : placed)
                    if (p.texture == "wind_00") disc = p.billboard;
                ASSERT_NE(disc, nullptr);
                EXPECT_EQ(static_cast<CPrimitive*>(disc)->orient, 1);
                EXPECT_NEAR(D3DXVec3Length(&static_cast<CPrimitive*>(disc)->axis), 1.0f, 1e-5f);
                EXPECT_FLOAT_EQ(P1(disc, kTrackSize)[0], 4.0f);  // the second disc: (2 x 1 + 2) s
                EXPECT_FLOAT_EQ(P1(disc, kTrackRotation)[0], 6.2831855f);
            }
        }
    }
}

}  // namespace
