// Arrow and projectile spawners: the muzzle arrows' flight records, flashes
// and rings by member; the arc arrows' records and control points; the
// thrown projectiles by type; the morning shot, the volley's burst at the
// target with its winds and delayed sounds, and the sonic blades; a start on
// its target and a flight time of 0.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/classes/arrows_bolts.h"
#include "effect/classes/projectiles.h"
#include "effect/classes/slashes.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_random.h"
#include "effect/spawners/projectile_spawners.h"
#include "tests/effect/builder_support.h"

namespace {

using efEffect::CArrow;

// The shared flight is 10 along x with a rise of 2, so its midpoint is (5, 2, 0).
const D3DXVECTOR3 kFrom(0, 1, 0);
const D3DXVECTOR3 kTo(10, 3, 0);

class ProjectileSpawnersTest : public effecttest::BuilderTest {
protected:
    // Returns null for no arrow and also for more than one, so a single ASSERT_NE checks both that
    // an arrow was made and that it is alone.
    CArrow* OnlyArrow() {
        const auto arrows = InTable<CArrow>();
        return arrows.size() == 1 ? arrows[0] : nullptr;
    }
    // Compares each component within 1e-5, since normalised directions need not come out exact.
    static bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    }
};

TEST_F(ProjectileSpawnersTest, MuzzleArrowsByMember) {
    using Spawn = void (*)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float, bool);
    // trail and sparkle are factors of the scale, whereas flash and ring are final sizes that the
    // scale does not touch.
    struct Case {
        Spawn spawn;
        float trail, sparkle;
        int32_t glow;
        float flash, ring;
    };
    const Case cases[] = {{SpawnArrow_Id69, 0.7f, 0, 1, 4, 10},
                          {SpawnArrow_Id70, 0.7f, 4, 2, 6, 15},
                          {SpawnArrow_Id71, 2.1f, 6, 3, 8, 20}};
    for (const Case& c : cases) {
        for (bool blue : {false, true}) {
            // The effect table and the list of placed billboards are separate, so both are
            // emptied. An arrow left from the last round would make OnlyArrow return null.
            DeleteAllEffects();
            placed.clear();
            c.spawn(0.5, kFrom, kTo, 2.0f, blue);
            CArrow* a = OnlyArrow();
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->flight_time, 0.5);
            EXPECT_TRUE(Near(a->apex, D3DXVECTOR3(5, 2, 0)));  // the plain midpoint
            // With scale 2, Id71 gives a beam of 2.1 x 2 = 4.2 and sparks of 6 x 2 = 12.
            EXPECT_FLOAT_EQ(a->beam_width, c.trail * 2);
            EXPECT_FLOAT_EQ(a->spark_size, c.sparkle * 2);
            EXPECT_EQ(a->trail_level, c.glow);
            EXPECT_EQ(a->hit_level, 0);
            EXPECT_EQ(a->bolt, blue ? 1 : 0);
            const D3DCOLOR colour = blue ? 0x646464C8u : 0x64C86432u;
            std::vector<CBillboard*> flashes, small_rings, big_rings;
            // One shot leaves seven billboards of interest, sorted here by texture: four flashes,
            // two small rings and one big one.
            for (const auto& p : placed) {
                if (p.texture == "hit1") flashes.push_back(p.billboard);
                if (p.texture == "circle_11") small_rings.push_back(p.billboard);
                if (p.texture == "circle_04") big_rings.push_back(p.billboard);
            }
            ASSERT_EQ(flashes.size(), 4u);
            for (CBillboard* f : flashes) {
                EXPECT_EQ(f->initial.color, colour);
                // A flash starts at size 0 and grows to its full size along the square root curve,
                // quickly at first.
                EXPECT_EQ(f->initial.size.x, 0.0f);
                EXPECT_EQ(f->duration, 0.2);
                EXPECT_EQ(P1(f, kTrackSize)[0], c.flash);  // absolute, whatever the scale
                EXPECT_EQ(Curve(f, kTrackSize), t_sqrt);
                EXPECT_EQ(f->depth_test, 0);
            }
            ASSERT_EQ(small_rings.size(), 2u);
            ASSERT_EQ(big_rings.size(), 1u);
            EXPECT_EQ(P1(small_rings[0], kTrackSize)[0], c.ring);
            EXPECT_EQ(small_rings[0]->time, 0.0);
            // The second small ring is the same effect held back by 0.08 s; a negative time is a
            // delay before the start.
            EXPECT_DOUBLE_EQ(small_rings[1]->time, -0.08);
            EXPECT_EQ(small_rings[1]->initial.color, colour);
            // The big ring is twice the small one, 30 for Id70, and stays white whichever colour
            // the shot has.
            EXPECT_EQ(P1(big_rings[0], kTrackSize)[0], 2 * c.ring);
            EXPECT_EQ(big_rings[0]->initial.color, 0x64FFFFFFu);
            EXPECT_EQ(big_rings[0]->duration, 0.4);
            const auto* ring = dynamic_cast<CPrimitive*>(big_rings[0]);
            ASSERT_NE(ring, nullptr);
            // The ring stands across the flight: its axis is the unit vector from start to target.
            D3DXVECTOR3 d = kTo - kFrom;
            D3DXVec3Normalize(&d, &d);
            EXPECT_TRUE(Near(ring->axis, d));
        }
    }
}

// The flashes' turns are the first four draws after the arrow is made.
TEST_F(ProjectileSpawnersTest, MuzzleFlashGoldenTraceForAFixedSeed) {
    Seed(9, 8, 7, 6);
    const xorshift128_t start_state = global_xorshift128();
    float turns[4];
    // Four turns within a full circle are drawn ahead of the spawner, and the rewind below lets it
    // draw the same four. Anything that drew before the flashes would break the match.
    for (float& t : turns) t = RandomUnitFloat() * 6.2831855f;
    global_xorshift128() = start_state;
    SpawnArrow_Id70(0.5, kFrom, kTo, 1.0f, true);
    std::vector<float> seen;
    for (const auto& p : placed)
        if (p.texture == "hit1") seen.push_back(p.billboard->initial.rotation);
    ASSERT_EQ(seen.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(seen[size_t(i)], turns[i]) << i;
}

TEST_F(ProjectileSpawnersTest, ArcArrowsByMember) {
    using Spawn = void (*)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float, float);
    struct Case {
        Spawn spawn;
        float trail, sparkle;
        int32_t impact;
        uint8_t magic;
    };
    // Id278 to Id280 repeat the figures of Id74 to Id76 and differ in the bolt flag alone.
    const Case cases[] = {{SpawnArrow_Id74, 0.2f, 0, 1, 0},  {SpawnArrow_Id75, 0.3f, 0, 2, 0},
                          {SpawnArrow_Id76, 0.4f, 3, 3, 0},  {SpawnArrow_Id278, 0.2f, 0, 1, 1},
                          {SpawnArrow_Id279, 0.3f, 0, 2, 1}, {SpawnArrow_Id280, 0.4f, 3, 3, 1}};
    for (const Case& c : cases) {
        DeleteAllEffects();
        placed.clear();
        c.spawn(1.0, kFrom, kTo, 4.0f, 0.5f);
        CArrow* a = OnlyArrow();
        ASSERT_NE(a, nullptr);
        // The plain midpoint has y = 2, and the height of 4 lifts the control point to 6.
        EXPECT_TRUE(Near(a->apex, D3DXVECTOR3(5, 6, 0)));  // midpoint raised by 4
        // Here the scale is 0.5, so a trail factor of 0.4 gives a width of 0.2.
        EXPECT_FLOAT_EQ(a->beam_width, c.trail * 0.5f);
        EXPECT_FLOAT_EQ(a->spark_size, c.sparkle * 0.5f);
        EXPECT_EQ(a->trail_level, 0);
        EXPECT_EQ(a->hit_level, c.impact);
        EXPECT_EQ(a->bolt, c.magic);
        EXPECT_EQ(Count("hit1"), 0u);  // no muzzle flash
    }
}

TEST_F(ProjectileSpawnersTest, ThrownProjectilesByType) {
    SpawnProjectile_Id19(0.8, kFrom, kTo, 2.0f, 2.0f);
    // Id68 takes one argument fewer and flies without an arc: its middle stays at the plain
    // midpoint, y = 2, where the other two are raised to 4.
    SpawnProjectile_Id68(0.8, kFrom, kTo, 2.0f);
    SpawnProjectile_Id73(0.8, kFrom, kTo, 2.0f, 2.0f, 0.25);
    const auto thrown = InTable<efEffect::CProjectile>();
    ASSERT_EQ(thrown.size(), 3u);
    const int32_t types[3] = {0, 1, 2};
    const D3DXVECTOR3 middles[3] = {D3DXVECTOR3(5, 4, 0), D3DXVECTOR3(5, 2, 0), D3DXVECTOR3(5, 4, 0)};
    const int32_t kinds[3] = {0, 5, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(thrown[i]->type, types[i]);
        EXPECT_TRUE(Near(thrown[i]->middle, middles[i])) << i;
        EXPECT_FLOAT_EQ(thrown[i]->size, 3.0f);
        EXPECT_EQ(thrown[i]->life, 0.8);
        EXPECT_EQ(thrown[i]->kind, kinds[i]);
    }
    // The last argument of Id73 is a delay of 0.25 s, stored as a negative time; the size of 3 in
    // all three is 1.5 times the 2 passed in.
    EXPECT_EQ(thrown[2]->time, -0.25);
    EXPECT_EQ(thrown[0]->time, 0.0);
}

TEST_F(ProjectileSpawnersTest, MorningShotReppaAndSonicBlades) {
    SpawnMorningShot(kTo);
    const auto shots = InTable<efEffect::CMorningShot>();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->size, 3.0f);
    EXPECT_TRUE(Near(shots[0]->target, kTo));

    placed.clear();
    SpawnReppa(0.6, kFrom, kTo);
    const auto bursts = InTable<efEffect::CReppa>();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_TRUE(Near(bursts[0]->position, kTo));
    EXPECT_EQ(bursts[0]->size, 5.0f);  // absolute
    EXPECT_EQ(bursts[0]->time, -0.6);  // bursts when the volley arrives
    ASSERT_EQ(Count("wind_00"), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(At(i)->initial.color, 0xC86464C8u);
        EXPECT_FLOAT_EQ(At(i)->initial.size.x, 4.0f);
        // The three winds start 0, 0.1 and 0.2 s after the call, and their sounds keep the same
        // steps: one is played at once and two are queued.
        EXPECT_DOUBLE_EQ(At(i)->time, -0.1 * double(i));
    }
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef907"});
    const auto delayed = DelayedSounds();
    ASSERT_EQ(delayed.size(), 2u);
    EXPECT_EQ(delayed[0].first, "ef907");
    EXPECT_DOUBLE_EQ(delayed[0].second, 0.1);
    EXPECT_DOUBLE_EQ(delayed[1].second, 0.2);

    DeleteAllEffects();
    effecttest::PlayedSoundNames().clear();
    // Three records are emptied: the effects, the names already played and the state of the effect
    // sounds. Otherwise the emptiness expected after Id57 could not hold.
    ClearEffectSounds();
    SpawnWindSonic_Id57(kFrom, 2.0f);
    // Id57 makes its blade silently; Id58 adds the two sounds.
    EXPECT_TRUE(Sounds().empty());
    SpawnWindSonic_Id58(kFrom, 2.0f);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef933", "ef810"}));
    const auto blades = InTable<efEffect::CWindSonic>();
    ASSERT_EQ(blades.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(blades[i]->size, 2.6f);
        EXPECT_EQ(blades[i]->level, 1);
        // The blades are listed in the order they were made, so spin is 0 for Id57 and 1 for Id58;
        // the size is 1.3 x 2 in both.
        EXPECT_EQ(blades[i]->spin, i);
    }
}

TEST_F(ProjectileSpawnersTest, SoundsAtFullVolumeOnceWithinATwentiethOfASecond) {
    // Two sonic blades at once: "ef933" and "ef810" sound once; the
    // delayed "ef075b" of both blades wait at volume 100.
    SpawnWindSonic_Id58(kFrom, 1.0f);
    SpawnWindSonic_Id58(kFrom, 1.0f);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef933", "ef810"}));
    const auto delayed = InTable<CSoundEffect>();
    // Three delayed sounds wait for each blade. The limit on repeats does not merge them while
    // they wait, so two blades leave six.
    ASSERT_EQ(delayed.size(), 6u);
    for (const CSoundEffect* s : delayed) {
        EXPECT_EQ(s->name, "ef075b");
        EXPECT_EQ(s->volume, 100);
    }
    // A twentieth of a second later they sound again.
    UpdateEffectSounds(0.051);
    SpawnWindSonic_Id58(kFrom, 1.0f);
    // 0.051 s have passed, just over the limit of 0.05 s, so both names are added a second time.
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef933", "ef810", "ef933", "ef810"}));
    // The volley's winds: "ef907" at once and after 0.1 and 0.2 s, volume 100.
    DeleteAllEffects();
    SpawnReppa(0.5, kFrom, kTo);
    for (const CSoundEffect* s : InTable<CSoundEffect>()) EXPECT_EQ(s->volume, 100);
}

TEST_F(ProjectileSpawnersTest, AStartOnItsTargetAndAFlightTimeOfZero) {
    // Start and target coincide, so the vector between them is zero and has no direction to
    // normalise.
    SpawnArrow_Id71(0.0, kFrom, kFrom, 1.0f, false);
    CArrow* a = OnlyArrow();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flight_time, 0.0);
    ASSERT_EQ(Count("circle_04"), 1u);
    for (const auto& p : placed) {
        if (p.texture == "hit1") {
            EXPECT_EQ(p.billboard->duration, 0.2);  // the flash plays in full
        }
        // Of the three textures, the big ring is the one whose axis depends on the direction, so
        // the others are passed over.
        if (p.texture != "circle_04") continue;
        const auto* ring = dynamic_cast<CPrimitive*>(p.billboard);
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(Near(ring->axis, D3DXVECTOR3(0, 0, 1)));  // a fixed direction
        EXPECT_EQ(ring->duration, 0.4);
    }
}

TEST_F(ProjectileSpawnersTest, AnArrowThatCannotBeAllocatedLeavesTheFlash) {
    // Index 0 is the first allocation after the start of the test, which is the arrow. The four
    // flashes are placed all the same, so the spawner must not stop when the arrow is null.
    fail_allocation_at = 0;
    SpawnArrow_Id69(0.5, kFrom, kTo, 1.0f, false);
    EXPECT_EQ(InTable<CArrow>().size(), 0u);
    EXPECT_EQ(Count("hit1"), 4u);
}

}  // namespace
