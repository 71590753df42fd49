/*
 * Checks a bomb, its burners and a fire-rain effect by feeding them chosen time spans and then
 * looking at what they left behind. Step gives an effect one frame from one time to another, and
 * its result tells whether the effect goes on. Sprites are read from the fixture's record of
 * placed billboards and child effects from the effect table, so that record is cleared between
 * phases that use the same texture. Children outlive their maker: the bomb ends at its burst while
 * burners and ice stay, and the fire rain adds its closing fade only when it is deleted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effect/billboard.h"
#include "effect/classes/breaking_rock.h"
#include "effect/classes/fire_balls.h"
#include "effect/classes/tavia_bomb.h"
#include "effect/screen_effects.h"
#include "tests/effect/classes/class_run_support.h"

namespace {

// Double precision, so the expected points are rounded only once, in their cast to float.
constexpr double kTaviaPi = 3.14159265358979323846;

class TaviaBombTest : public effecttest::EffectClassRunTest {
protected:
    // Off the origin and different in x and z, so that a forgotten offset or swapped axes would
    // show in the positions.
    const D3DXVECTOR3 centre{10, 0, 20};
};

TEST_F(TaviaBombTest, ThreeRingsGlideIntoTheCentre) {
    auto* b = new efEffect::CTaviaBomb(3.0, &centre, 17);
    EXPECT_EQ(b->kind, 16);
    EXPECT_TRUE(b->registered());
    const auto rings = PlacedOf("s_ring0");
    ASSERT_EQ(rings.size(), 3u);
    // The rings start 120 degrees apart, at 60, -60 and 180 degrees, on a circle of radius 102 = 6
    // x 17 around the centre.
    const double angles[3] = {kTaviaPi / 3, -kTaviaPi / 3, kTaviaPi};
    for (int i = 0; i < 3; ++i) {
        auto* r = dynamic_cast<CPrimitive*>(rings[size_t(i)]);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, 5);
        EXPECT_DOUBLE_EQ(r->duration, 3.0);
        EXPECT_EQ(r->initial.color, 0x8C141450u);
        EXPECT_FLOAT_EQ(r->initial.size.x, 17);
        EXPECT_FLOAT_EQ(r->initial.size.y, 17);
        EXPECT_EQ(r->axis, D3DXVECTOR3(0, 1, 0));
        EXPECT_EQ(r->orient, 0);
        EXPECT_EQ(r->face_camera, 0);
        ExpectNear(r->initial.position, D3DXVECTOR3(float(10 + 102 * std::cos(angles[i])), 0.1f,
                                                    float(20 + 102 * std::sin(angles[i]))),
                   1e-3f);
        EXPECT_EQ(Fn(r, kTrackRotation), &TrackBlendFloat);
        EXPECT_FLOAT_EQ(P1(r, kTrackRotation)[0], 0.21991148591041565f);
        EXPECT_EQ(Fn(r, kTrackAlpha), &TrackFadeEnvelope);
        EXPECT_FLOAT_EQ(P1(r, kTrackAlpha)[0], 0.2f);
        EXPECT_FLOAT_EQ(P2(r, kTrackAlpha)[0], 0.9f);
        EXPECT_EQ(Curve(r, kTrackColor), &EaseRampFrom20);
        EXPECT_FLOAT_EQ(P1(r, kTrackColor)[2], 200.0f / 255);
        EXPECT_EQ(Curve(r, kTrackPosition), &EaseSqrtIn20);
        ExpectNear(D3DXVECTOR3(P1(r, kTrackPosition)[0], P1(r, kTrackPosition)[1], P1(r, kTrackPosition)[2]),
                   D3DXVECTOR3(10, 0.1f, 20));
        // A fifth of the way in, the ring has arrived.
        r->time = 0.6;
        // A zero step makes the ring work out its place for the time just set without moving it
        // on. At 0.6 of 3.0 s it is 0.2 through its life, where the position curve has already
        // reached its end.
        r->Update(0);
        ExpectNear(r->position, D3DXVECTOR3(10, 0.1f, 20), 1e-3f);
    }
    delete b;
}

TEST_F(TaviaBombTest, FlashAtATenthOfItsLifeThenTheBurst) {
    auto* b = new efEffect::CTaviaBomb(3.0, &centre, 17);
    // The constructor's three rings use the same "s_ring0" texture as the flash, so they have to
    // leave the record before the flash is counted.
    placed.clear();
    EXPECT_TRUE(Step(b, 0, 0.55));
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(Step(b, 0.55, 0.65));  // the crossing of 0.6 s
    const auto flash = PlacedOf("s_ring0");
    ASSERT_EQ(flash.size(), 1u);
    EXPECT_DOUBLE_EQ(flash[0]->duration, 0.7);
    EXPECT_EQ(flash[0]->initial.color, 0x64141450u);
    EXPECT_FLOAT_EQ(P1(flash[0], kTrackSize)[0], 1.8f * 17);
    EXPECT_EQ(Curve(flash[0], kTrackSize), &t_sqrt);
    EXPECT_FLOAT_EQ(P2(flash[0], kTrackAlpha)[0], 0.5f);
    EXPECT_TRUE(Step(b, 0.65, 0.85));
    EXPECT_EQ(PlacedOf("s_ring0").size(), 1u);  // once only
    EXPECT_TRUE(InTable<efEffect::CTaviaBombFire>().empty());
    // Leaves only the burst's own sounds for the counts at the end of the test.
    ForgetSounds();

    // False comes from the same step that makes the burners and the ice, so the burst has to
    // finish its work before it reports the end. 0.9 s is 0.3 of the bomb's 3.0 s.
    EXPECT_FALSE(Step(b, 0.85, 0.95));  // the burst at 0.9 s ends the bomb
    const auto burners = InTable<efEffect::CTaviaBombFire>();
    ASSERT_EQ(burners.size(), 32u);
    for (size_t k = 0; k < burners.size(); ++k) {
        // Burners come in pairs for 16 directions, 22.5 degrees apart, the outer at 17 and then
        // the inner at half of that. For k = 5, i is 2 and the burner is the inner one at 45
        // degrees, near (16.01, 0, 26.01).
        const int i = int(k / 2);
        const float reach = k % 2 ? 8.5f : 17.0f;
        const double phi = i * kTaviaPi / 8;
        ExpectNear(burners[k]->position,
                   D3DXVECTOR3(float(10 + reach * std::cos(phi)), 0, float(20 + reach * std::sin(phi))), 1e-3f);
        EXPECT_EQ(burners[k]->colour, i % 2 ? 0xC83232C8u : 0xC85032C8u);
        EXPECT_FLOAT_EQ(burners[k]->ember_size, 1.7f);
        // The life is random between 0.3 and 0.7 of the bomb's 3.0 s. The ember size above is a
        // tenth of the bomb's size.
        EXPECT_GE(burners[k]->duration, 0.9);
        EXPECT_LE(burners[k]->duration, 2.1);
        EXPECT_EQ(burners[k]->kind, 16);
    }
    EXPECT_NE(burners[0]->duration, burners[1]->duration);  // each draws its own

    const auto ice = InTable<efEffect::CCrushIce>();
    ASSERT_EQ(ice.size(), 7u);
    // Fractions of the 3-s duration after which the ice bursts start. For f = 0.36 the ice begins
    // at time -1.08 with a life of 1.92, so wait and life together make 3 s for each one.
    const double f[7] = {0.3, 0.36, 0.42, 0.48, 0.54, 0.62, 0.82};
    // The angles in the order of their starts: first a triangle at 60, 180 and -60 degrees, then
    // the three directions between. The seventh burst has no angle and stands in the centre.
    const double a[6] = {kTaviaPi / 3, kTaviaPi, -kTaviaPi / 3, 2 * kTaviaPi / 3, 0, -2 * kTaviaPi / 3};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ice[size_t(i)]->time, -3 * f[i], 1e-9);
        EXPECT_NEAR(ice[size_t(i)]->life, 3 - 3 * f[i], 1e-9);
        // Six bursts of 0.4 x 17 = 6.8 and a last, larger one of 0.6 x 17 = 10.2, which alone
        // carries the finishing mark.
        EXPECT_FLOAT_EQ(ice[size_t(i)]->size, i < 6 ? 6.8f : 10.2f);
        EXPECT_EQ(ice[size_t(i)]->finishing, i == 6 ? 1 : 0);
        const D3DXVECTOR3 d = i < 6 ? D3DXVECTOR3(float(std::cos(a[i])), 0, float(std::sin(a[i]))) : D3DXVECTOR3(0, 0, 0);
        ExpectNear(ice[size_t(i)]->position, centre - d * 8.5f, 1e-3f);
        // The ice stands at centre - d x 8.5, so -d points away from the centre and the six lean
        // outwards as they rise. For the seventh d is zero and the direction is straight up.
        D3DXVECTOR3 up(-d.x, 2, -d.z);
        D3DXVec3Normalize(&up, &up);
        ExpectNear(ice[size_t(i)]->direction, up);
    }
    // The last ice burst starts 2.46 s after the burst.
    EXPECT_NEAR(-ice[6]->time, 2.46, 1e-9);
    EXPECT_EQ(Played("ef063"), 1);
    EXPECT_EQ(Played("ef064"), 1);
    EXPECT_EQ(Played("ef077"), 1);
}

TEST_F(TaviaBombTest, BombRunByTheTableEndsAtItsBurst) {
    auto* b = new efEffect::CTaviaBomb(3.0, &centre, 17);
    // t = 0, 0.125, ..., 1.0: the flash on the fifth update (0.625), the burst on the ninth.
    EXPECT_EQ(UpdatesUntilGone(b->handle(), 0.125), 9);
    // The ice bursts are effects of their own: all seven are still in the table after the bomb has
    // left it.
    EXPECT_EQ(CountOf<efEffect::CCrushIce>(), 7u);
}

TEST_F(TaviaBombTest, BurnerStopsEmittingOnTheFrameItEnds) {
    auto* f = new efEffect::CTaviaBombFire(0.5, D3DXVECTOR3(1, 2, 3), 0.5f, 0xC83232C8u);
    EXPECT_EQ(f->kind, 16);
    EXPECT_TRUE(f->registered());
    EXPECT_TRUE(Step(f, 0, 0.41));
    EXPECT_EQ(PlacedOf("ball_02").size(), 8u);  // 0.05 ... 0.40
    placed.clear();
    // The burner decides whether to emit by the time before the frame, 0.41, and whether to end by
    // the time after it, 0.56. This frame therefore still places its three embers, even the one at
    // 0.55, and returns false.
    EXPECT_FALSE(Step(f, 0.41, 0.56));  // the time before the frame is below 0.5: 0.45, 0.50, 0.55
    EXPECT_EQ(PlacedOf("ball_02").size(), 3u);
    EXPECT_EQ(placed[0].billboard->initial.color, 0xC83232C8u);
    placed.clear();
    // Now the frame starts at 0.56, past the 0.5-s life, so the 0.60 boundary places nothing.
    EXPECT_FALSE(Step(f, 0.56, 0.61));
    EXPECT_TRUE(placed.empty());
    delete f;
}

TEST_F(TaviaBombTest, SpecialFireRainsBlastsAndGoesQuiet) {
    WriteEffectTexture("explo_16");
    const D3DXVECTOR3 target(5, 1, 9);
    auto* s = new efEffect::CSpecialFire({target, 3.0f});
    EXPECT_EQ(s->kind, 16);
    EXPECT_TRUE(s->registered());
    EXPECT_EQ(s->resources.textures.size(), 1u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef147", "ef148"}));
    ASSERT_NE(s->timer, nullptr);
    EXPECT_TRUE(placed.empty());  // the timer is its own
    EXPECT_DOUBLE_EQ(s->timer->duration, 1.0);
    EXPECT_FLOAT_EQ(s->timer->initial.size.x, 100);
    EXPECT_FLOAT_EQ(s->timer->initial.size.y, 100);
    EXPECT_EQ(s->timer->initial.color, 0xFFFFFFFFu);
    std::vector<EffectRect> rects;
    // The effect hands on one screen rectangle while its timer exists.
    s->AddScreenRect(rects);
    EXPECT_EQ(rects.size(), 1u);
    ForgetSounds();

    // Frames at 0.025 + 0.05 k never land on a grid boundary.
    double t = 0;
    // A zero-length frame first, which must neither end the effect nor count as time.
    EXPECT_TRUE(Step(s, 0, 0));
    bool alive = true;
    int blast_sounds = 0, closing_sounds = 0;
    // The limit of 100 frames only stops the loop if the effect never ends. It is expected to end
    // at k = 64, as 0.025 + 0.05 x 64 = 3.225.
    for (int k = 0; alive && k < 100; ++k) {
        const double next = 0.025 + 0.05 * k;
        alive = Step(s, t, next);
        t = next;
        // A blast may play either of two sounds, so both are added up and compared with the number
        // of blasts.
        blast_sounds += Played("ef061") + Played("ef803");
        closing_sounds += Played("ef077b");
        ForgetSounds();  // what the table's frames would do to the guard of repeated sounds
    }
    EXPECT_NEAR(t, 3.225, 1e-9);  // the first frame at or past 3.2
    // Fire balls every 0.03 s while t < 1.6 (the last such frame is 1.575: 52 boundaries).
    const auto balls = InTable<efEffect::CSpFire>();
    ASSERT_EQ(balls.size(), 52u);
    for (const efEffect::CSpFire* b : balls) {
        // The landing points are drawn from 30 to either side of the target's x = 5. Height is the
        // target's own, and z is one less than its 9.
        EXPECT_GE(b->end.x, -25.0f);
        EXPECT_LT(b->end.x, 35.0f);
        EXPECT_FLOAT_EQ(b->end.y, 1);
        EXPECT_FLOAT_EQ(b->end.z, 8);
        EXPECT_DOUBLE_EQ(b->flight_time, 0.8);
        EXPECT_FLOAT_EQ(b->size, 4);
        EXPECT_EQ(b->colour, 0xC8C85032u);
    }
    // Blasts at 0.8, 1.0, ..., 1.8: six, each with two explosion sprites and a sound.
    EXPECT_EQ(s->blasts, 6);
    EXPECT_EQ(PlacedOf("explo_16").size(), 12u);
    EXPECT_EQ(blast_sounds, 6);
    EXPECT_EQ(closing_sounds, 1);
    // Reaching the end does not bring the field back: the fade appears only when the destructor
    // runs, which the next lines show.
    EXPECT_TRUE(InTable<efEffect::CFieldFade>().empty());
    delete s;
    const auto fades = InTable<efEffect::CFieldFade>();
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_DOUBLE_EQ(fades[0]->duration, 1.0);
}

TEST_F(TaviaBombTest, SpecialFireDeletedEarlyStillFadesTheFieldBack) {
    WriteEffectTexture("explo_16");
    auto* s = new efEffect::CSpecialFire({D3DXVECTOR3(0, 0, 0), 1.0f});
    ASSERT_EQ(s->resources.textures.size(), 1u);
    D3DTexture* texture = s->resources.textures[0];
    // AddRef returns the count that includes the test's own reference. Were the effect the only
    // other holder, held would be 2, the delete would leave 1 and the final Release would return
    // 0, which is held - 2.
    const LONG held = texture->AddRef();  // ours, so that the texture outlives the effect
    delete s;
    EXPECT_EQ(texture->Release(), held - 2);  // the effect's reference went with it
    EXPECT_EQ(CountOf<efEffect::CFieldFade>(), 1u);
}

TEST_F(TaviaBombTest, SpecialFireWithoutItsTimerEndsAtOnce) {
    // Set before the constructor, because the timer is made inside it. With no timer the effect
    // still gets built, and its first step returns false.
    fail_allocation_at = 0;  // the timer
    auto* s = new efEffect::CSpecialFire({D3DXVECTOR3(0, 0, 0), 1.0f});
    EXPECT_EQ(s->timer, nullptr);
    EXPECT_FALSE(Step(s, 0, 0.1));
    delete s;
}

}  // namespace
