// Healing, cure and revival spawners: the members' colours, burst counts and
// ring sizes, the petal showers, the heal requests (height 1 for B = 0, the
// burst count from A checked), the objects handed back and who owns them,
// the cure of a bad status with its minimum scale, the wind spiral, and
// golden traces of the falling streaks and crosses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "effect/effect_random.h"
#include "effect/spawners/healing_spawners.h"
#include "foundation/system/random.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

using efEffect::CAreaHealing;
using efEffect::CCureBadStatus;
using efEffect::CHeal;
using efEffect::CHealing;
using efEffect::CRevival;
using efEffect::CSakura;
using Strings = std::vector<std::string>;
using Delayed = std::vector<std::pair<std::string, double>>;

// The fixture adds nothing of its own; it names the suite and takes Seed, NextRound, InTable,
// Sounds and the placed list from its base. Tests that loop over cases call NextRound before each
// spawn and then expect exactly one object and one round's sounds, so a missing call would mix two
// cases.
class HealingSpawnersTest : public effecttest::SpawnerFamilyTest {};

// Three different coordinates, so a spawner that swaps axes or drops one fails the position
// checks.
const D3DXVECTOR3 kHealAt(1, 2, 3);

TEST_F(HealingSpawnersTest, HealingHelixMembers) {
    struct Case {
        void (*spawn)(const D3DXVECTOR3&, float, float);
        float size_factor;
        D3DCOLOR colour;
        int32_t bursts;
        float ring;  // at scale 3
    };
    // The top byte of a colour is its alpha: 0xC86464C8 is alpha 200 with rgb 0x6464C8. CHealing
    // keeps the two apart, so the loop masks the colour and compares alpha with 200 on its own.
    const Case cases[] = {{&SpawnHealing_Id20, 0.9f, 0xC86464C8u, 0, 0}, {&SpawnHealing_Id21, 1.0f, 0xC86464C8u, 4, 0},
                          {&SpawnHealing_Id22, 1.0f, 0xC86464C8u, 6, 10.8f},
                          {&SpawnHealing_Id24, 0.9f, 0xC8A050F0u, 0, 0}, {&SpawnHealing_Id91, 0.9f, 0xC8C86496u, 0, 0}};
    for (const Case& c : cases) {
        NextRound();
        c.spawn(kHealAt, 3.0f, 6.0f);  // radius 3: the particle size is the factor itself
        const auto healings = InTable<CHealing>();
        ASSERT_EQ(healings.size(), 1u);
        const CHealing* e = healings[0];
        EXPECT_EQ(e->position, kHealAt);
        EXPECT_EQ(e->radius, 3.0f);
        EXPECT_EQ(e->height, 6.0f);
        EXPECT_EQ(e->particle_size, c.size_factor);
        EXPECT_EQ(e->rgb, c.colour & 0xFFFFFFu);
        EXPECT_EQ(e->alpha, 200);
        EXPECT_EQ(e->sound, 1);
        EXPECT_EQ(e->cycles, c.bursts);
        EXPECT_FLOAT_EQ(e->sparkle_size, c.ring);
        EXPECT_EQ(Sounds(), Strings{"ef071"});
    }
}

TEST_F(HealingSpawnersTest, AreaHealingAndPetalShowers) {
    // A scale of 2.5 gives petal counts with a fraction, which shows that they are truncated: 0.9
    // x 2.5 x 10 is 22.5 and gives 22, and 1.3 x 2.5 x 10 is 32.5 and gives 32. Rounding up would
    // give 23 and 33.
    const float s = 2.5f, h = 4.0f;
    SpawnAreaHealing_Id23(kHealAt, s, h);
    auto areas = InTable<CAreaHealing>();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0]->size, 1.0f);
    EXPECT_EQ(areas[0]->rgb, 0x6464C8u);
    EXPECT_EQ(areas[0]->waves_wanted, 6);
    EXPECT_EQ(areas[0]->big_sparkle_size, 3.0f);
    EXPECT_EQ(areas[0]->sound, 1);
    EXPECT_TRUE(InTable<CSakura>().empty());

    NextRound();
    SpawnAreaHealing_Id400(kHealAt, s, h);
    ASSERT_EQ(InTable<CAreaHealing>().size(), 1u);
    auto petals = InTable<CSakura>();
    ASSERT_EQ(petals.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The petals start at 0.7 of the height above the position, 2 + 0.7 x 4 = 4.8, while
        // ground_height stays at the position's own y of 2.
        EXPECT_EQ(petals[i]->origin, D3DXVECTOR3(1, 2 + 2.8f, 3));
        EXPECT_FLOAT_EQ(petals[i]->spread, 0.9f * 1.4f * s);
        EXPECT_EQ(petals[i]->total, 22);  // int(22.5)
        EXPECT_EQ(petals[i]->ground_height, 2.0f);
        EXPECT_EQ(petals[i]->texture_name, "leaf00");
        EXPECT_EQ(petals[i]->colour, 0xD2FFFFFFu);
        EXPECT_EQ(petals[i]->petal_size, 0.5f);
        EXPECT_EQ(petals[i]->emitted, 0);
        // A negative time is a wait before the start, so the three showers begin at 0, 0.2 and 0.4
        // s.
        EXPECT_DOUBLE_EQ(petals[i]->time, -0.2 * double(i));
    }

    NextRound();
    SpawnSakura(kHealAt, s, h);
    const auto healings = InTable<CHealing>();
    ASSERT_EQ(healings.size(), 1u);
    EXPECT_EQ(healings[0]->rgb, 0x6464C8u);
    EXPECT_EQ(healings[0]->cycles, 0);
    petals = InTable<CSakura>();
    ASSERT_EQ(petals.size(), 2u);
    // These showers start at the full height, 2 + 4 = 6, not at 0.7 of it as in the area healing.
    // The second one is read because it carries the delay.
    EXPECT_EQ(petals[1]->origin, D3DXVECTOR3(1, 6, 3));
    EXPECT_FLOAT_EQ(petals[1]->spread, 1.3f * 1.4f * s);
    EXPECT_EQ(petals[1]->total, 32);  // int(32.5)
    EXPECT_DOUBLE_EQ(petals[1]->time, -0.2);
    // Whole products are not lost to rounding: int(1.3 x 1 x 10) is 13, int(0.9 x 1 x 10) is 9.
    NextRound();
    // 1.3f is stored slightly below 1.3, so a product taken in double stays just under 13 and
    // would truncate to 12. The same holds for 0.9f, which would give 8 in place of 9.
    SpawnSakura(kHealAt, 1.0f, h);
    EXPECT_EQ(InTable<CSakura>()[0]->total, 13);
    NextRound();
    SpawnAreaHealing_Id400(kHealAt, 1.0f, h);
    EXPECT_EQ(InTable<CSakura>()[0]->total, 9);
    // Scales from data that are not finite or huge give a bounded count.
    for (const float bad : {std::nanf(""), -5.0f, std::numeric_limits<float>::infinity(), 1e30f}) {
        // Converting NaN, infinity or 1e30 to an integer is undefined in C++, so the count has to
        // be bounded before the conversion. The checks read element 0, so even a bad scale must
        // still put a shower in the table.
        NextRound();
        SpawnSakura(kHealAt, bad, h);
        EXPECT_LE(InTable<CSakura>()[0]->total, kSpawnCountCap) << bad;
        EXPECT_GE(InTable<CSakura>()[0]->total, 0) << bad;
    }
}

TEST_F(HealingSpawnersTest, HealRequests) {
    struct Case {
        CHeal* (*spawn)(const SpawnRequest&);
        D3DCOLOR colour;
        bool bursts_from_a;
        uint8_t crosses;
    };
    // The two spawners that take their burst count from A also set the cross look; the other two
    // ignore A and must leave both at 0.
    const Case cases[] = {{&SpawnHeal_Id355, 0xC85050F0u, true, 1}, {&SpawnHeal_Id356, 0xC89664F0u, true, 1},
                          {&SpawnHeal_Id325, 0xC828C828u, false, 0}, {&SpawnHeal_Id326, 0xC85014F0u, false, 0}};
    struct Request {
        float a, b;
        int32_t bursts;
        float height;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A is truncated, so 3.7 gives 3. Negative, NaN and infinite values give 0, while the finite
    // 1e9 is cut to kSpawnCountCap; infinity is thus treated as bad input and not as a very large
    // count. A height of 0 in B becomes 1, and 2.5 passes through.
    const Request requests[] = {{3.7f, 0.0f, 3, 1.0f},   {0.0f, 2.5f, 0, 2.5f},     {-2.0f, 1.0f, 0, 1.0f},
                                {std::nanf(""), 0, 0, 1}, {inf, 0, 0, 1},            {1e9f, 0, kSpawnCountCap, 1}};
    for (const Case& c : cases) {
        for (const Request& q : requests) {
            NextRound();
            SpawnRequest r;
            r.position = kHealAt;
            r.scale = 0.7f;
            r.value_a = q.a;
            r.value_b = q.b;
            CHeal* e = c.spawn(r);
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->registered());
            // The returned pointer is the very object in the table, so the caller gets a view of
            // it and must not delete it.
            EXPECT_EQ(InTable<CHeal>(), std::vector<CHeal*>{e});
            EXPECT_EQ(e->position, kHealAt);
            // The height from B goes to size and the request's scale goes to particle_size. The
            // scale of 0.7 differs from each height used, so swapping the two fails.
            EXPECT_EQ(e->size, q.height);
            EXPECT_EQ(e->particle_size, 0.7f);
            EXPECT_EQ(e->colour, c.colour);
            EXPECT_EQ(e->sound, 1);
            EXPECT_EQ(e->cycles, c.bursts_from_a ? q.bursts : 0) << q.a;
            EXPECT_EQ(e->cross_look, c.crosses);
            EXPECT_EQ(Sounds(), Strings{"ef071"});
        }
    }
}

// Nobody keeps the simple heal: it plays in the effect table.
TEST_F(HealingSpawnersTest, SimpleHealPlaysInTheTable) {
    SpawnRequest r;
    r.position = kHealAt;
    r.scale = 2.0f;
    efEffect::CSimpleHeal* heal = SpawnSimpleHeal(r);
    ASSERT_NE(heal, nullptr);
    EXPECT_TRUE(heal->registered());
    EXPECT_EQ(InTable<efEffect::CSimpleHeal>(), std::vector<efEffect::CSimpleHeal*>{heal});
    EXPECT_EQ(heal->position, kHealAt);
    EXPECT_EQ(heal->size, 2.0f);
    EXPECT_EQ(heal->colour, 0x5050F0u);
    EXPECT_EQ(heal->alpha, 200);
    EXPECT_EQ(heal->sparkle_total, 2);
    EXPECT_EQ(heal->sparkle_count, 0);
    EXPECT_EQ(heal->stopped, 0);
    // The size of the list is the index of the next allocation, so the first one inside the
    // following call fails and the spawner must answer with null.
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(SpawnSimpleHeal(r), nullptr);
}

// The cures are made for the caller, who holds them outside the effect table.
TEST_F(HealingSpawnersTest, CuresAreHandedToTheCaller) {
    std::unique_ptr<efEffect::CCure> cure = SpawnCure_Id220(kHealAt, 2.0f);
    ASSERT_NE(cure, nullptr);
    // The unique_ptr owns the cure. Were it registered as well, the table and the pointer would
    // both delete it.
    EXPECT_FALSE(cure->registered());
    EXPECT_TRUE(InTable<efEffect::CCure>().empty());
    EXPECT_EQ(cure->colour, 0xC8C86496u);
    EXPECT_EQ(cure->large, 0);
    EXPECT_EQ(cure->size, 2.0f);
    EXPECT_EQ(Sounds(), Strings{"ef70z"});
    NextRound();
    cure = SpawnCure_Id221(kHealAt, 2.0f);
    ASSERT_NE(cure, nullptr);
    EXPECT_EQ(cure->colour, 0xC8C85032u);
    EXPECT_EQ(cure->large, 1);
    EXPECT_EQ(Sounds(), Strings{"ef70z"});
    // Its holder steps it to its end: the burst at 0.4 s, then the end.
    bool alive = true;
    // Outside the table nothing advances the clock, so the holder adds the step to time before
    // each Update. The loop stops at the first false and so does not step a finished cure; 20
    // steps of 0.05 s allow it one second to end.
    for (int frame = 0; frame < 20 && alive; ++frame) {
        cure->time += 0.05;
        alive = cure->Update(0.05);
    }
    EXPECT_FALSE(alive);
}

TEST_F(HealingSpawnersTest, CureBadStatusMembers) {
    struct Case {
        void (*spawn)(const D3DXVECTOR3&, float);
        D3DCOLOR colour;
    };
    const Case cases[] = {{&SpawnCureBadStatus_Id27, 0x78FFFFFFu}, {&SpawnCureBadStatus_Id373, 0xA032C832u},
                          {&SpawnCureBadStatus_Id374, 0xA0C86496u}, {&SpawnCureBadStatus_Id375, 0xA0C86432u},
                          {&SpawnCureBadStatus_Id376, 0xA0969632u}};
    for (const Case& c : cases) {
        NextRound();
        c.spawn(kHealAt, 8.0f);
        const auto cures = InTable<CCureBadStatus>();
        ASSERT_EQ(cures.size(), 1u);
        EXPECT_EQ(cures[0]->centre, kHealAt);
        EXPECT_EQ(cures[0]->size, 2.0f);  // a quarter of the scale
        EXPECT_EQ(cures[0]->colour, c.colour);
        EXPECT_EQ(cures[0]->spread, 1.0f);
        EXPECT_EQ(Sounds(), Strings{"ef109"});
    }
    NextRound();
    // This member combines two effects: a healing with the given height, and a cure with the same
    // colour and spread as Id27.
    SpawnCureBadStatus_Id89(kHealAt, 8.0f, 5.0f);
    ASSERT_EQ(InTable<CHealing>().size(), 1u);
    EXPECT_EQ(InTable<CHealing>()[0]->height, 5.0f);
    EXPECT_EQ(InTable<CHealing>()[0]->rgb, 0x6464C8u);
    ASSERT_EQ(InTable<CCureBadStatus>().size(), 1u);
    EXPECT_EQ(InTable<CCureBadStatus>()[0]->colour, 0x78FFFFFFu);
    EXPECT_EQ(InTable<CCureBadStatus>()[0]->spread, 1.0f);
}

// The falling streaks replayed from the seed (direction, u, height, size).
TEST_F(HealingSpawnersTest, CureStreaksGoldenTraceAndMinimumScale) {
    const float s = 2.0f;
    Seed(9, 8, 7, 6);
    SpawnCureBadStatus_Id28(kHealAt, s);
    ASSERT_EQ(Count("ball_02"), 60u);
    // Seeding again makes the loop draw the numbers the spawner drew. The draws must keep the
    // spawner's order, and one more or one fewer shifts every later value, so a new random draw in
    // the spawner needs the same draw here.
    Seed(9, 8, 7, 6);
    for (int i = 0; i < 60; ++i) {
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        // The square root spreads the points evenly over the disc: u = 0.25 gives half the radius,
        // which encloses a quarter of the area. Without it they would crowd at the centre.
        const D3DXVECTOR3 g = kHealAt + d * (std::sqrt(RandomUnitFloat()) * s);
        const float e = RandomFloat(1.2f, 1.5f) * s;
        const float z = RandomFloat(0.02f, 0.04f) * s;
        auto* b = dynamic_cast<CPrimitive*>(At(size_t(i)));
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->initial.position.x, g.x, 1e-5f);
        EXPECT_NEAR(b->initial.position.y, g.y + e, 1e-5f);
        EXPECT_NEAR(b->initial.position.z, g.z, 1e-5f);
        EXPECT_EQ(b->initial.size.x, z);
        EXPECT_EQ(b->initial.size.y, 2 * z);
        EXPECT_EQ(b->initial.color, 0x786464C8u);
        EXPECT_EQ(b->duration, 0.7);
        EXPECT_EQ(Curve(b, kTrackPosition), t_pow2);
        // The position track ends at ground level, so each streak falls by its drawn height e, 2.4
        // to 3 at this scale.
        EXPECT_NEAR(P1(b, kTrackPosition)[1], g.y, 1e-5f);
        // The streak grows and stretches as it falls: with z = 0.05 it goes from 0.05 x 0.1 to
        // 0.15 x 0.6.
        EXPECT_EQ(P1(b, kTrackSize)[0], 3 * z);
        EXPECT_EQ(P1(b, kTrackSize)[1], 12 * z);
        EXPECT_EQ(b->depth_test, 1);
        EXPECT_DOUBLE_EQ(b->time, -0.01 * i);
    }
    auto cures = InTable<CCureBadStatus>();
    ASSERT_EQ(cures.size(), 1u);
    // The scale of 2 is first quartered to 0.5, raised to the minimum of 1, then quartered again.
    EXPECT_EQ(cures[0]->size, 0.25f);  // max(1, 0.5) / 4
    EXPECT_EQ(cures[0]->spread, 2.0f);
    // The last of the 60 streaks waits 0.59 s, so the cure begins just after it.
    EXPECT_DOUBLE_EQ(cures[0]->time, -0.6);
    NextRound();
    // Above a scale of 4 the minimum no longer applies, and the size follows the scale.
    SpawnCureBadStatus_Id28(kHealAt, 12.0f);
    EXPECT_EQ(InTable<CCureBadStatus>()[0]->size, 0.75f);  // 3 / 4
}

TEST_F(HealingSpawnersTest, WindSpiralCountsAndSounds) {
    SpawnCureBadStatus_Id428(kHealAt, 1.0f);
    EXPECT_EQ(Count("wind_00"), 200u);
    EXPECT_EQ(Count("cross_00"), 1500u);
    CBillboard* wind = At(1);
    EXPECT_EQ(wind->kind, 2);
    EXPECT_EQ(wind->initial.color, 0x3CFFFFFFu);
    EXPECT_DOUBLE_EQ(wind->time, -0.3);
    EXPECT_EQ(Fn(wind, kTrackRotation), TrackRateFloat);
    // The spiral may turn either way, so the sign is dropped and just the speed is bounded.
    const float rate = std::fabs(P1(wind, kTrackRotation)[0]);
    EXPECT_GE(rate, 0.5f);
    EXPECT_LE(rate, 1.0f);
    // The 200 wind pieces are placed first, which makes index 200 the first cross.
    CBillboard* cross = At(200);
    EXPECT_EQ(cross->speed, 1.5);
    EXPECT_EQ(Fn(cross, kTrackAlpha), TrackBlendFloat);
    EXPECT_EQ(cross->initial.color, 0xC86464C8u);
    const auto cures = InTable<CCureBadStatus>();
    ASSERT_EQ(cures.size(), 2u);
    EXPECT_EQ(cures[1]->centre, D3DXVECTOR3(1, 5.6f, 3));
    EXPECT_EQ(cures[1]->size, 0.5f);
    EXPECT_EQ(cures[1]->spread, 16.0f);
    EXPECT_DOUBLE_EQ(cures[1]->time, -0.5);
    EXPECT_EQ(Sounds(), (Strings{"ef109", "ef048", "ef071", "ef075", "ef121"}));
    EXPECT_EQ(DelayedSounds(), (Delayed{{"ef108", 0.3}, {"ef112", 0.3}}));
}

// Streaks and crosses replayed from the seed.
TEST_F(HealingSpawnersTest, HealingRainGoldenTrace) {
    const float s = 1.5f, h = 4.0f;
    Seed(3, 1, 4, 1);
    SpawnHealing_Id397(kHealAt, s, h);
    // Forty streaks and forty crosses make up the whole count, so the CHealing spawned with them
    // must not place anything before its first step.
    ASSERT_EQ(Textures().size(), 80u);
    Seed(3, 1, 4, 1);
    for (int i = 0; i < 40; ++i) {
        // Here the radius is drawn before the direction, the reverse of the cure streaks; swapping
        // the two lines would break the replay.
        const float r = std::sqrt(RandomUnitFloat()) * 1.3f * s;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const D3DXVECTOR3 g = kHealAt + d * r;
        const float e = RandomFloat(1.4f, 1.75f) * h;
        const float z = RandomFloat(0.02f, 0.04f) * 3.0f * s;
        auto* b = dynamic_cast<CPrimitive*>(At(size_t(i)));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(placed[size_t(i)].texture, "ball_02");
        EXPECT_NEAR(b->initial.position.y, g.y + e, 1e-5f);
        EXPECT_NEAR(P1(b, kTrackPosition)[0], g.x, 1e-5f);
        EXPECT_EQ(b->initial.size.x, z);
        EXPECT_EQ(b->initial.size.y, z);
        EXPECT_EQ(b->duration, 1.6);
        EXPECT_DOUBLE_EQ(b->time, -0.02 * i);
    }
    // There is no new seed here: the crosses continue from the generator state the streaks left,
    // so this loop must follow the first.
    for (int j = 0; j < 40; ++j) {
        const float r = std::sqrt(RandomUnitFloat()) * 1.3f * s;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        // This draw has its own statement because C++ does not fix the order of two calls inside
        // one expression.
        const float w = RandomFloat(-0.2f, 0.2f);
        // Later crosses start lower: the middle term falls from 1 at j = 0 to 0.415 at j = 39.
        // With h = 4 the rise lies between about 0.215 x 1.4 x 4 = 1.2 and 1.2 x 1.75 x 4 = 8.4.
        const float rise = (w + 1.0f - 0.6f * float(j) / 40.0f) * RandomFloat(1.4f, 1.75f) * h;
        const float z = RandomFloat(0.15f, 0.3f) * s;
        CBillboard* b = At(size_t(40 + j));
        EXPECT_EQ(placed[size_t(40 + j)].texture, "cross_01");
        EXPECT_NEAR(b->initial.position.x, kHealAt.x + d.x * r, 1e-5f);
        EXPECT_NEAR(b->initial.position.y, kHealAt.y + rise, 1e-5f);
        EXPECT_EQ(b->initial.size.x, z);
        EXPECT_EQ(b->initial.size.y, z);
        EXPECT_EQ(b->initial.color, 0xFFFFFFFFu);
        EXPECT_EQ(b->depth_test, 0);
        // The delays start again from 0, so each cross appears together with the streak of the
        // same index.
        EXPECT_DOUBLE_EQ(b->time, -0.02 * j);
    }
    const auto healings = InTable<CHealing>();
    ASSERT_EQ(healings.size(), 1u);
    EXPECT_EQ(healings[0]->rgb, 0xA050F0u);
    EXPECT_DOUBLE_EQ(healings[0]->time, -0.3);
}

TEST_F(HealingSpawnersTest, RevivalMembers) {
    struct Case {
        void (*spawn)(const D3DXVECTOR3&, float);
        int32_t stars;
        float ring;
    };
    for (const Case& c : {Case{&SpawnRevival_Id423, 3, 0}, Case{&SpawnRevival_Id424, 4, 2}, Case{&SpawnRevival_Id425, 8, 3}}) {
        NextRound();
        c.spawn(kHealAt, 2.0f);
        const auto revivals = InTable<CRevival>();
        ASSERT_EQ(revivals.size(), 1u);
        EXPECT_EQ(revivals[0]->star_count, c.stars);
        EXPECT_EQ(revivals[0]->flash_size, c.ring);
        EXPECT_EQ(revivals[0]->style, 1);
        EXPECT_EQ(revivals[0]->size, 2.0f);
    }
    NextRound();
    CRevival* e = SpawnRevival_Id25(kHealAt, 2.5f, 5);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->registered());
    EXPECT_EQ(e->star_count, 5);
    EXPECT_EQ(e->flash_size, 2.5f);  // the scale is also the ring size
    EXPECT_EQ(e->size, 2.5f);
    EXPECT_EQ(e->style, 1);
    // Inside this test the struct hides the fixture's Count method, which therefore can't be
    // called by its plain name after this point.
    struct Count {
        int32_t n, stars;
    };
    // An ordinary count passes through, a negative one becomes 0 and the largest integer is cut to
    // the cap.
    for (const Count& c : {Count{7, 7}, Count{-4, 0}, Count{std::numeric_limits<int32_t>::max(), kSpawnCountCap}}) {
        NextRound();
        SpawnRevival_Id324(kHealAt, 2.0f, c.n);
        const auto revivals = InTable<CRevival>();
        ASSERT_EQ(revivals.size(), 1u);
        EXPECT_EQ(revivals[0]->star_count, c.stars);
        EXPECT_EQ(revivals[0]->flash_size, 0.0f);
        EXPECT_EQ(revivals[0]->style, 0);
    }
}

}  // namespace
