// Fire projectile, breath and spear spawners: the breath count from the
// flight time (checked and capped), the breath fans, the caller-owned
// projectiles handed back as owning handles (a dropped one is destroyed and
// never in the effect table), the group-2 switch of the bursts, the special
// fire at the settable camera's focus, the shots, and the spear rains
// (golden traces with a fixed seed).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "effect/classes/fire_breath_spear.h"
#include "effect/classes/thrust_hits.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_view.h"
#include "effect/spawners/fire_projectile_spawners.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

using effect_math::kPi;

// Fixture for the breath, ball, burst, shot and spear spawners. Its typed lists read the whole
// effect table, so a test that spawns more than once has to empty the table with NextRound or
// DeleteAllEffects before it counts objects again.
class FireProjectileSpawnersTest : public effecttest::SpawnerFamilyTest {
protected:
    // The tests index this list by spawn number, so they depend on it keeping the order in which
    // the breaths were made.
    static std::vector<efEffect::CFireBreath*> Breaths() { return InTable<efEffect::CFireBreath>(); }
    static std::vector<efEffect::CFireSpear*> Spears() { return InTable<efEffect::CFireSpear>(); }
    // The negative start time delays an effect: its clock begins at -0.25 and has to run up to 0
    // first. Several tests repeat these values in their expectations, so a change here has to be
    // carried over to them.
    static SpawnRequest Request() {
        SpawnRequest r;
        r.start_time = -0.25;
        r.position = D3DXVECTOR3(1, 8, 2);
        r.direction = 1;
        r.scale = 2;
        r.value_a = -0.5f;
        return r;
    }
};

TEST_F(FireProjectileSpawnersTest, BreathCountFromTheFlightTime) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double time;
        int32_t breaths;
    };
    // The results fit time / 0.2 cut to a whole number, with 1 as the least: 0.39 gives 1.95 and
    // so 1, 19.99 gives 99.95 and so 99. NaN and both infinities also give 1, while a huge finite
    // time gives the cap. double(0.4f) lies slightly above 0.4, so it reaches the second breath.
    for (const Case& c : {Case{0, 1}, Case{0.1, 1}, Case{0.39, 1}, Case{double(0.4f), 2}, Case{1.0, 5},
                          Case{-3, 1}, Case{std::numeric_limits<double>::quiet_NaN(), 1}, Case{inf, 1}, Case{-inf, 1},
                          Case{19.99, 99}, Case{1e30, kFireBreathCap}, Case{1e300, kFireBreathCap}})
        EXPECT_EQ(FireBreathCount(c.time), c.breaths) << c.time;
}

TEST_F(FireProjectileSpawnersTest, BreathMembers) {
    struct Case {
        void (*spawn)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float);
        D3DCOLOR colour;
    };
    // The two points are hypot(30, 40) = 50 units apart at the same height, which gives a flight
    // time free of rounding trouble.
    const D3DXVECTOR3 p(0, 2, 0), q(30, 2, 40);
    for (const Case& c : {Case{&SpawnFireBreath_Id223, 0xC8C85032u}, Case{&SpawnFireBreath_Id224, 0xC86464C8u},
                          Case{&SpawnFireBreath_Id225, 0xC8969632u}, Case{&SpawnFireBreath_Id226, 0xC832C832u}}) {
        NextRound();
        // The first argument only sets how many breaths follow each other: 1.0 / 0.2 gives 5. Each
        // breath's own flight_time comes from the distance instead.
        c.spawn(1.0, p, q, 5);
        const auto breaths = Breaths();
        ASSERT_EQ(breaths.size(), 5u);
        for (size_t i = 0; i < breaths.size(); ++i) {
            // Breath i waits 0.2 s longer than the one before it, so the five start at 0, 0.2,
            // 0.4, 0.6 and 0.8 s.
            EXPECT_DOUBLE_EQ(breaths[i]->time, -0.2 * double(i));
            EXPECT_NEAR(breaths[i]->flight_time, 0.5, 1e-6);  // 50 units / 100
            EXPECT_EQ(breaths[i]->start, p);
            EXPECT_EQ(breaths[i]->end, q);
            EXPECT_FLOAT_EQ(breaths[i]->size, 5);
            EXPECT_EQ(breaths[i]->colour, c.colour);
            EXPECT_EQ(breaths[i]->kind3, 1);
        }
        // The pair of sounds is played once for the whole stream, not once per breath, and the
        // comparison also fixes their order.
        EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef064", "ef063"}));
    }
    // A flight time from data cannot ask for more than the cap.
    DeleteAllEffects();
    SpawnFireBreath_Id223(1e30, p, q, 5);
    EXPECT_EQ(Breaths().size(), size_t(kFireBreathCap));
}

TEST_F(FireProjectileSpawnersTest, BreathFanOfFiveDirections) {
    const D3DXVECTOR3 p(1, 0, 1), q(1, 0, 11);
    // A time of 0.5 gives 0.5 / 0.2 = 2.5, cut to two breaths in each of the five directions. The
    // last argument, 3, is the colour key that FireBreathColour maps to 0xA064FA14.
    SpawnFireBreath_Id469(0.5, p, q, 2, 3);
    const auto breaths = Breaths();
    ASSERT_EQ(breaths.size(), 5u * 2u);  // two breaths per direction
    std::vector<float> angles;
    for (size_t f = 0; f < 5; ++f) {
        // The breaths are grouped by direction: entry 2 f is the first of direction f and entry 2
        // f + 1 follows it 0.2 s later.
        const efEffect::CFireBreath* first = breaths[2 * f];
        EXPECT_EQ(first->colour, 0xA064FA14u);
        EXPECT_DOUBLE_EQ(breaths[2 * f + 1]->time, -0.2);
        const D3DXVECTOR3 d = first->end - p;
        EXPECT_NEAR(std::hypot(d.x, d.z), 10, 1e-4);
        EXPECT_FLOAT_EQ(d.y, 0);
        // With x before z the angle is measured from +z, the direction from p to q, so 0 means
        // straight at the target.
        angles.push_back(std::atan2(d.x, d.z));
    }
    EXPECT_NEAR(angles[2], 0, 1e-6);  // the middle one straight at the target
    // Neighbours are 18 degrees apart, so the fan reaches 36 degrees to either side. The absolute
    // value leaves open which side comes first.
    for (size_t f = 1; f < 5; ++f) EXPECT_NEAR(std::fabs(angles[f] - angles[f - 1]), kPi / 10, 1e-5) << f;
    EXPECT_NEAR(angles[0], -angles[4], 1e-5);
    struct Row {
        int32_t k;
        D3DCOLOR c;
    };
    // The keys 1 to 6 have their own entries. 0 and 7, just outside that range, fall back to the
    // colour of key 1 instead of failing.
    for (const Row& r : {Row{1, 0xC8C85032u}, Row{2, 0xC86464C8u}, Row{3, 0xA064FA14u}, Row{4, 0xC8969632u},
                         Row{5, 0xC8643296u}, Row{6, 0xC8C86432u}, Row{0, 0xC8C85032u}, Row{7, 0xC8C85032u}})
        EXPECT_EQ(FireBreathColour(r.k), r.c) << r.k;
}

// No caller keeps a fire ball or a burst: each registers itself, plays in
// the effect table and is deleted there once it has ended.
TEST_F(FireProjectileSpawnersTest, ProjectilesPlayInTheEffectTable) {
    const SpawnRequest r = Request();
    struct Case {
        const char* name;
        CEffect* (*spawn)(const SpawnRequest&);
        D3DCOLOR colour;
    };
    // The lambdas are needed because a pointer to a function returning a derived class does not
    // convert to one returning CEffect*. Having no capture, they convert to plain function
    // pointers, and the returned object is converted inside.
    const Case cases[] = {
        {"117", [](const SpawnRequest& q) -> CEffect* { return SpawnFireBall_Id117(q); }, 0xC8C85032u},
        {"118", [](const SpawnRequest& q) -> CEffect* { return SpawnFireBall_Id118(q); }, 0xC86464C8u},
        {"119", [](const SpawnRequest& q) -> CEffect* { return SpawnFireBall_Id119(q); }, 0xC8969632u},
        {"120", [](const SpawnRequest& q) -> CEffect* { return SpawnFireBall_Id120(q); }, 0xC8643296u},
        {"126", [](const SpawnRequest& q) -> CEffect* { return SpawnFireBreath2_Id126(q); }, 0xC8969632u},
        {"127", [](const SpawnRequest& q) -> CEffect* { return SpawnFireBreath2_Id127(q); }, 0xC8643296u},
        {"128", [](const SpawnRequest& q) -> CEffect* { return SpawnFireBurst_Id128(q); }, 0xC832C832u},
        {"129", [](const SpawnRequest& q) -> CEffect* { return SpawnFireBurst_Id129(q); }, 0xC8C85032u},
        {"130", [](const SpawnRequest& q) -> CEffect* { return SpawnFireBurst_Id130(q); }, 0xC86464C8u},
        {"131", [](const SpawnRequest& q) -> CEffect* { return SpawnFireBurst_Id131(q); }, 0xC8969632u},
        {"132", [](const SpawnRequest& q) -> CEffect* { return SpawnFireBurst_Id132(q); }, 0xC8643296u},
        {"125", [](const SpawnRequest& q) -> CEffect* { return SpawnRotateFireBall(q); }, 0xC8C85032u},
    };
    for (const Case& c : cases) {
        NextRound();
        CEffect* e = c.spawn(r);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_TRUE(e->registered()) << c.name;
        // The index stored in the object has to lead back to the same object, or the table could
        // not be searched through it.
        EXPECT_EQ(EffectAt(e->index), e) << c.name;
        EXPECT_EQ(e->kind, 5) << c.name;
        EXPECT_EQ(e->pause_group, 1u) << c.name;
        EXPECT_DOUBLE_EQ(e->time, -0.25) << c.name;
        // No expected colour is 0, so an object that is neither of the two classes below fails the
        // colour check instead of passing unnoticed.
        D3DCOLOR colour = 0;
        if (auto* f = dynamic_cast<efEffect::CFlyingFireBall*>(e)) colour = f->colour;
        if (auto* b = dynamic_cast<efEffect::CFireBurst*>(e)) colour = b->colour;
        EXPECT_EQ(colour, c.colour) << c.name;
        // The table plays it to its end: a ball flies at most 20 units at 20
        // units a second, a burst's fragments fly 1.5 s, the turning ball
        // turns once in 3 s.
        const EffectHandle handle = e->handle();
        // The limit is 100 steps of 0.05 s, or 5 s, which covers the longest case: 0.25 s of delay
        // and 3 s of turning. The table deletes the object along the way, so from here on only the
        // handle may be used and e must not be read.
        for (int frame = 0; frame < 100 && FindEffect(handle); ++frame) UpdateEffects(0.05);
        EXPECT_EQ(FindEffect(handle), nullptr) << c.name;
    }
    // The number of allocations made so far is the index of the next one, so exactly the ball's
    // own allocation is refused. The spawner has to answer with null.
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(SpawnFireBall_Id118(r), nullptr);
}

// Parameter B not 0 makes the burst in pause group 2. The group-2 switch is
// left cleared after any burst, whatever it was before.
TEST_F(FireProjectileSpawnersTest, BurstsTakeGroupTwoByParameterB) {
    SpawnRequest r = Request();
    r.value_b = 1;
    // The first half only proves something if the switch is off beforehand: group 2 then has to
    // come from parameter B alone.
    ASSERT_FALSE(EffectGroup2Updating());
    efEffect::CFireBurst* burst = SpawnFireBurst_Id130(r);
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->pause_group, 2u);
    EXPECT_FALSE(EffectGroup2Updating());
    r.value_b = 0;
    EXPECT_EQ(SpawnFireBurst_Id130(r)->pause_group, 1u);
    EXPECT_FALSE(EffectGroup2Updating());
    // With the switch already set, B = 0 does not bring the burst back to group 1, because a new
    // effect takes its group from the switch. Both values leave the switch cleared, so a caller
    // who wants further effects in group 2 has to set it again after a burst.
    for (const float b : {1.0f, 0.0f}) {
        SetEffectGroup2Updating(true);
        r.value_b = b;
        EXPECT_EQ(SpawnFireBurst_Id128(r)->pause_group, 2u) << b;  // made while the switch was set
        EXPECT_FALSE(EffectGroup2Updating()) << b;
    }
}

TEST_F(FireProjectileSpawnersTest, FlareBurstInTheTable) {
    SpawnRequest r = Request();
    // The direction is turned against that of Request, so the thrust below has to point along -x
    // and cannot pass with a fixed +x.
    r.direction = -1;
    efEffect::CFlareBurst* flare = SpawnFlareBurst(r);
    ASSERT_NE(flare, nullptr);
    EXPECT_TRUE(flare->registered());
    EXPECT_EQ(flare->kind, 16);
    EXPECT_DOUBLE_EQ(flare->time, -0.25);
    ASSERT_NE(flare->tracker, nullptr);
    EXPECT_DOUBLE_EQ(flare->tracker->duration, 0.6);
    // The thrust is a second object with its own place in the table, beside the flare that is
    // returned.
    const auto thrusts = InTable<efEffect::CHitThrust2>();
    ASSERT_EQ(thrusts.size(), 1u);
    EXPECT_EQ(thrusts[0]->direction, D3DXVECTOR3(-1, 0, 0));
    EXPECT_FLOAT_EQ(thrusts[0]->size, 1.0f);
    EXPECT_EQ(thrusts[0]->blue_look, 0);
}

TEST_F(FireProjectileSpawnersTest, SpecialFireAtTheCameraFocus) {
    ApplicationCamera camera;
    camera.look_at = D3DXVECTOR3(3, 10, 7);
    SetApplicationCameraForTest(&camera);
    SpawnRequest r = Request();
    // The request's x and y lie far from the focus, so a target built from them instead of from
    // the camera would show at once.
    r.position = D3DXVECTOR3(-50, -50, 5);
    r.scale = 30;
    efEffect::CSpecialFire* fire = SpawnSpecialFire(r);
    ASSERT_NE(fire, nullptr);
    EXPECT_TRUE(fire->registered());
    // x is taken from the focus and y lies 6 below it: 10 gives 4 here, and 0 gives -6 further
    // down. z stays 4 although the focus moves from z = 7 to 0, so it does not follow the camera.
    EXPECT_EQ(fire->target, D3DXVECTOR3(3, 4, 4));
    EXPECT_FLOAT_EQ(fire->size, 3.0f);  // scale / 10
    camera.look_at = D3DXVECTOR3(0, 0, 0);
    SetApplicationCameraForTest(&camera);
    EXPECT_EQ(SpawnSpecialFire(r)->target, D3DXVECTOR3(0, -6, 4));
}

TEST_F(FireProjectileSpawnersTest, ShotsByMember) {
    struct Case {
        efEffect::CFireShoot* (*spawn)(const SpawnRequest&);
        // The glow is given as RGB without alpha, the shot as full ARGB. They are separate values
        // because the glow is not always the shot's RGB: for SpawnFireShoot_Id103 they are C86432
        // and C85032.
        D3DCOLOR glow, shot;
        bool flames;
    };
    const SpawnRequest r = Request();
    for (const Case& c : {Case{&SpawnFireShoot_Id103, 0xC86432u, 0xC8C85032u, false},
                          Case{&SpawnFireShoot_Id121, 0x6464C8u, 0xC86464C8u, false},
                          Case{&SpawnFireShoot_Id122, 0x969632u, 0xC8969632u, false},
                          Case{&SpawnFireShoot_Id123, 0xC86496u, 0xC8643296u, false},
                          Case{&SpawnFireShoot_Id124, 0xC86496u, 0xC8643296u, true},
                          Case{&SpawnFireShoot_Id165, 0xC86496u, 0xC8643296u, false}}) {
        // Only the list of placed billboards is emptied, so placed[0] belongs to this shot.
        // Earlier shots may stay in the table, since the test reads the returned pointer and does
        // not count.
        placed.clear();
        efEffect::CFireShoot* shot = c.spawn(r);
        ASSERT_NE(shot, nullptr);
        EXPECT_TRUE(shot->registered());
        EXPECT_EQ(shot->colour, c.shot);
        // The glow: the first shine layer in the glow colour's RGB.
        ASSERT_FALSE(placed.empty());
        EXPECT_EQ(placed[0].texture, "shine_00");
        // The mask drops the alpha byte, which the table of cases does not fix.
        EXPECT_EQ(placed[0].billboard->initial.color & 0xFFFFFFu, c.glow);
    }
}

// Golden trace of the sixty-spear rain with the fixed seed: the draws
// replayed in the recipe's order (direction, radius, height).
TEST_F(FireProjectileSpawnersTest, SpearRainGoldenTrace) {
    const D3DXVECTOR3 p(0, 0, -20), q(0, 0, 0);
    // The generator is seeded here and again before the replay, so both run through the same
    // numbers. The replay must make the same draws in the same order for each spear; one draw more
    // or less would shift all the spears after it.
    Seed();
    SpawnFireSpear_Id447(p, q, 3);
    const auto spears = Spears();
    ASSERT_EQ(spears.size(), 60u);
    Seed();
    const D3DXVECTOR3 o(0, 0, -27);  // 7 n + (p - q), n = (0, 0, -1)
    for (int i = 0; i < 60; ++i) {
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        // The square root spreads the targets evenly over a disc of radius 14. A draw of 0.25
        // gives radius 7, so a quarter of the spears falls within half the radius, which holds a
        // quarter of the area.
        const float r = std::sqrt(RandomUnitFloat()) * 14;
        const float h = RandomFloat(6.5f, 13.0f);
        const D3DXVECTOR3 t = q + d * r;
        const efEffect::CFireSpear* s = spears[size_t(i)];
        EXPECT_EQ(s->start, p);
        EXPECT_NEAR(s->target.x, t.x, 1e-5f);
        EXPECT_NEAR(s->target.z, t.z, 1e-5f);
        // The poise point is the target shifted by o, so the whole group keeps its pattern while
        // it hangs 27 units back. Only the height is drawn separately.
        EXPECT_NEAR(s->poise.x, t.x + o.x, 1e-4f);
        EXPECT_NEAR(s->poise.y, h, 1e-5f);
        EXPECT_NEAR(s->poise.z, t.z + o.z, 1e-4f);
        EXPECT_DOUBLE_EQ(s->total_time, 0.5 + 1.25 + 0.25);
        EXPECT_FLOAT_EQ(s->size, 5);
        // Only the spears (even i) burst on impact.
        EXPECT_FLOAT_EQ(s->impact_size, i % 2 == 0 ? 3.0f : 0.0f);
        EXPECT_EQ(s->ring_count, i % 2 == 0 ? 1 : 0);
        EXPECT_DOUBLE_EQ(s->trail_start, -1);
        // The spears leave one after another, 0.01 s apart, so the last one starts 0.59 s after
        // the first.
        EXPECT_DOUBLE_EQ(s->time, -0.01 * i);
    }
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef075", "ef109b"}));
    const auto delayed = DelayedSounds();
    ASSERT_EQ(delayed.size(), 8u);
    // 1.75 is 0.5 + 1.25, the first two parts of total_time above. Entry 4 brings the same sound
    // again half a second later.
    EXPECT_EQ(delayed[0], std::make_pair(std::string("ef060"), 1.75));
    EXPECT_EQ(delayed[3], std::make_pair(std::string("sb022"), 1.75));
    EXPECT_EQ(delayed[4], std::make_pair(std::string("ef060"), 2.25));
}

TEST_F(FireProjectileSpawnersTest, NineSpearsFanBehindTheCaster) {
    // The spears do not start in the order of the half circle. The delays are multiplied by the
    // last argument, 2: spear 4 starts at once, spear 6 after 0.1 s, and spear 0 is the last after
    // 0.8 s.
    const double delays[9] = {0.4, 0.1, 0.3, 0.2, 0, 0.35, 0.05, 0.25, 0.15};
    // The target lies 3 units higher than the caster, which must not tilt the fan: the direction
    // is flattened before it is used, while the target itself keeps its height.
    const D3DXVECTOR3 p(0, 0, 0), q(0, 3, 10);  // n = (0, 0, 1) in the ground plane
    Seed();
    SpawnFireSpear_Id446(p, q, 2);
    const auto spears = Spears();
    ASSERT_EQ(spears.size(), 9u);
    Seed();
    for (int i = 0; i < 9; ++i) {
        // One draw is made per spear, in index order, and raises it by 4.5 to 6.5 units.
        const float lift = 5 * RandomFloat(0.9f, 1.3f);
        const efEffect::CFireSpear* s = spears[size_t(i)];
        EXPECT_DOUBLE_EQ(s->time, -2 * delays[i]);
        // trail_start minus time is 1.6 for each of the nine, so the delays cancel out and the
        // trails begin together although the spears do not.
        EXPECT_DOUBLE_EQ(s->trail_start, 1.6 - 2 * delays[i]);
        EXPECT_DOUBLE_EQ(s->total_time, 0.5 + 1.5 + 0.25);
        EXPECT_EQ(s->target, q);
        EXPECT_FLOAT_EQ(s->impact_size, 2);
        EXPECT_EQ(s->ring_count, 1);
        // 6.5 units out from the caster on a half circle, 5 behind, raised.
        const D3DXVECTOR3 side = s->poise - D3DXVECTOR3(0, lift, -5);
        EXPECT_NEAR(std::hypot(side.x, side.z), 6.5, 1e-4) << i;
        EXPECT_NEAR(s->poise.y, lift, 1e-5f);
    }
    // The first and last stand on the two sides (turned by -pi/2 and +pi/2).
    EXPECT_NEAR(std::fabs(spears[0]->poise.x), 6.5f, 1e-4f);
    // The opposite signs put the two ends on different sides without fixing which one is left.
    EXPECT_NEAR(spears[0]->poise.x, -spears[8]->poise.x, 1e-4f);
    EXPECT_NEAR(spears[4]->poise.z, -11.5f, 1e-4f);  // the middle one straight behind
}

TEST_F(FireProjectileSpawnersTest, ThirtySpearsAndOneSpear) {
    const D3DXVECTOR3 p(5, 1, 5);
    Seed();
    SpawnFireSpear_Id445(p, 4);
    auto spears = Spears();
    ASSERT_EQ(spears.size(), 30u);
    Seed();
    for (int i = 0; i < 30; ++i) {
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        // e is a radius within 13 units, spread evenly over the disc by the square root. Poise and
        // target lie on the same ray at e + 8 and e + 1, so each spear comes 7 units inward: e = 5
        // gives 13 out and 6 out.
        const float e = std::sqrt(RandomUnitFloat()) * 13;
        const efEffect::CFireSpear* s = spears[size_t(i)];
        EXPECT_EQ(s->start, p + D3DXVECTOR3(0, 13, 0));
        EXPECT_NEAR(s->poise.x, p.x + (e + 8) * d.x, 1e-4f);
        EXPECT_NEAR(s->poise.y, p.y + 13, 1e-5f);
        EXPECT_NEAR(s->target.z, p.z + (e + 1) * d.z, 1e-4f);
        EXPECT_FLOAT_EQ(s->impact_size, i % 2 == 0 ? 4.0f : 0.0f);
        EXPECT_DOUBLE_EQ(s->total_time, 0.5 + 1.0 + 0.2);
    }
    DeleteAllEffects();
    SpawnFireSpear_Id443(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0));
    // The list has to be read again, because DeleteAllEffects has destroyed the spears the old
    // pointers led to.
    spears = Spears();
    ASSERT_EQ(spears.size(), 1u);
    // The target lies at +x, so a negative x puts the single spear behind the caster.
    EXPECT_FLOAT_EQ(spears[0]->poise.x, -5.75f);
    EXPECT_FLOAT_EQ(spears[0]->impact_size, 0);
    EXPECT_EQ(spears[0]->ring_count, 3);
    EXPECT_DOUBLE_EQ(spears[0]->total_time, 1.25);
    DeleteAllEffects();
    SpawnFireSpear_Id455(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0), 1);
    SpawnFireSpear_Id456(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0), 1);
    EXPECT_EQ(Spears().size(), 2u);
}

TEST_F(FireProjectileSpawnersTest, SweepOverExtremeParameters) {
    SweepExtremes([](float s, const D3DXVECTOR3& at, const SpawnRequest& r) {
        // Squaring 1e30 overflows a float, so a length computed in float from this point becomes
        // infinite.
        const D3DXVECTOR3 far(1e30f, 0, -1e30f);
        SpawnFireBreath_Id223(double(s), at, far, s);
        SpawnFireBreath_Id224(double(s), at, far, s);
        SpawnFireBreath_Id225(double(s), at, far, s);
        SpawnFireBreath_Id226(double(s), at, far, s);
        // The smallest int32_t is far outside the colour keys 1 to 6 and must not be used as an
        // index unchecked.
        SpawnFireBreath_Id469(double(s), at, far, s, std::numeric_limits<int32_t>::min());
        SpawnFireBall_Id117(r);
        SpawnFireBall_Id118(r);
        SpawnFireBall_Id119(r);
        SpawnFireBall_Id120(r);
        SpawnFireBreath2_Id126(r);
        SpawnFireBreath2_Id127(r);
        SpawnFireBurst_Id128(r);
        SpawnFireBurst_Id129(r);
        SpawnFireBurst_Id130(r);
        SpawnFireBurst_Id131(r);
        SpawnFireBurst_Id132(r);
        SpawnRotateFireBall(r);
        SpawnFlareBurst(r);
        SpawnSpecialFire(r);
        SpawnFireShoot_Id103(r);
        SpawnFireShoot_Id121(r);
        SpawnFireShoot_Id122(r);
        SpawnFireShoot_Id123(r);
        SpawnFireShoot_Id124(r);
        SpawnFireShoot_Id165(r);
        SpawnFireball_Id78(double(s), at, far);
        SpawnFireball_Id79(double(s), at, far);
        SpawnFireSpear_Id447(at, far, s);
        // Start and target are the same point here and for SpawnFireSpear_Id443, so the direction
        // between them has no length to be normalised by.
        SpawnFireSpear_Id446(at, at, s);
        SpawnFireSpear_Id445(at, s);
        SpawnFireSpear_Id443(at, at);
        SpawnFireSpear_Id455(at, far, s);
        SpawnFireSpear_Id456(at, far, s);
    });
    // The bursts of the sweep switch group 2 on and off, and none of them may leave it on,
    // whatever its parameters were.
    EXPECT_FALSE(EffectGroup2Updating());
}

}  // namespace
