// Ice and wind spawners: the special ice tower's eighteen needles and its
// crown, the needle count from data (checked and capped), the lance rows by
// scale, the glaciation members (one at the camera's look-at point), the
// iceberg, the blizzard playing in the table, the tornadoes and the tempest.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "effect/classes/iceberg.h"
#include "effect/classes/lightning_volt.h"
#include "effect/classes/smoke_wind.h"
#include "effect/classes/world_end.h"
#include "effect/spawners/ice_wind_spawners.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

using efEffect::CGlaciation;
using efEffect::CIceNeedle;
using efEffect::CIceNeedle2;
using Strings = std::vector<std::string>;

// Adds nothing to the family fixture. A test calls a spawner, reads what it left through InTable
// and calls NextRound before the next spawn, so that the exact counts and vector comparisons see
// one round's effects.
class IceWindSpawnersTest : public effecttest::SpawnerFamilyTest {};

const D3DXVECTOR3 kIceAt(10, 20, 30);

TEST_F(IceWindSpawnersTest, SpecialIceTowerAndCrown) {
    SpawnRequest r;
    r.position = kIceAt;
    r.scale = 2.0f;  // a = 3, b = 60
    r.start_time = -0.25;
    efEffect::CIceSpecial* crown = SpawnIceSpecial(r);
    const auto needles = InTable<CIceNeedle>();
    ASSERT_EQ(needles.size(), 18u);
    for (size_t i = 0; i < 18; ++i) {
        // Three needles share a tier c, and the six tiers are built from the top down: c = 0
        // stands at 20 + 60 = 80, c = 5 at the base height 20.
        const size_t c = i / 3;
        const float h = 20.0f + float(5 - c) / 5.0f * 60.0f;
        const CIceNeedle* e = needles[i];
        EXPECT_TRUE(e->registered());
        EXPECT_EQ(e->count, 1u);
        // The tiers start 0.04 s apart, the top one at once and the lowest after 0.2 s. The
        // request's start time of -0.25 does not reach the needles; the crown takes it.
        EXPECT_DOUBLE_EQ(e->time, -0.04 * double(c));
        EXPECT_FLOAT_EQ(e->position.y, h) << i;
        EXPECT_EQ(e->position.z, 30.0f);
        // Within a tier the order is right, left, middle. The outer two stand 1.5 a = 4.5 to
        // either side and lean by their sign; the middle one is upright and half as large again.
        switch (i % 3) {
            case 0:
                EXPECT_EQ(e->position.x, 14.5f);
                EXPECT_EQ(e->tilt, 1.0f);
                EXPECT_EQ(e->size, 3.0f);
                break;
            case 1:
                EXPECT_EQ(e->position.x, 5.5f);
                EXPECT_EQ(e->tilt, -1.0f);
                EXPECT_EQ(e->size, 3.0f);
                break;
            default:
                EXPECT_EQ(e->position.x, 10.0f);
                EXPECT_EQ(e->tilt, 0.0f);
                EXPECT_EQ(e->size, 4.5f);
        }
    }
    ASSERT_NE(crown, nullptr);
    EXPECT_TRUE(crown->registered());  // nobody keeps it: the table plays it
    EXPECT_EQ(crown->position, D3DXVECTOR3(10, 20 + 105, 30));  // 15 a + b above
    EXPECT_EQ(crown->height, 105.0f);
    EXPECT_EQ(crown->width, 4.5f);
    EXPECT_EQ(crown->time, -0.25);
}

TEST_F(IceWindSpawnersTest, NeedleCountFromDataIsCheckedAndCapped) {
    const float inf = std::numeric_limits<float>::infinity();
    // Expected count and tilt for one float taken from data as value_a.
    struct Case {
        float a;
        uint32_t count;
        float tilt;  // the request's direction is 0.5
    };
    // The magnitude is cut to a whole number and kept between 1 and the cap, while a minus sign
    // flips the tilt. -3 gives 3 needles at -0.5, but -0.9 is cut to 0 first, so it gives 1 needle
    // with the tilt unflipped. NaN and both infinities count as 1, not as the cap.
    const Case cases[] = {{0.0f, 1, 0.5f},   {-3.0f, 3, -0.5f},      {2.9f, 2, 0.5f},
                          {-0.9f, 1, 0.5f},  {std::nanf(""), 1, 0.5f}, {inf, 1, 0.5f},
                          {-inf, 1, 0.5f},   {1e9f, uint32_t(kSpawnCountCap), 0.5f},
                          {-1e9f, uint32_t(kSpawnCountCap), -0.5f}};
    for (const Case& c : cases) {
        NextRound();
        SpawnRequest r;
        r.position = kIceAt;
        r.direction = 0.5f;
        r.scale = 1.5f;
        r.value_a = c.a;
        r.start_time = -0.1;
        CIceNeedle* needle = SpawnIceNeedle(r);
        ASSERT_NE(needle, nullptr) << c.a;
        EXPECT_TRUE(needle->registered());  // nobody keeps it: the table plays it
        EXPECT_EQ(InTable<CIceNeedle>(), std::vector<CIceNeedle*>{needle});
        EXPECT_EQ(needle->count, c.count) << c.a;
        EXPECT_EQ(needle->tilt, c.tilt) << c.a;
        EXPECT_EQ(needle->size, 1.5f);
        EXPECT_EQ(needle->position, kIceAt);
        EXPECT_EQ(needle->time, -0.1);
    }
    // The number of allocations so far is the index of the next one, so the needle itself fails
    // and the spawner has to return null.
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(SpawnIceNeedle(SpawnRequest{}), nullptr);
}

TEST_F(IceWindSpawnersTest, LanceRowsByScale) {
    struct Case {
        float scale;
        uint32_t count;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The steps fit scale / 5 cut to a whole number and at least 1: 14.99 gives 2, 15 gives 3. An
    // infinite scale falls back to 1, whereas the finite 1e30 goes to the cap.
    for (const Case& c : {Case{9.99f, 1}, Case{10.0f, 2}, Case{14.99f, 2}, Case{15.0f, 3}, Case{0.0f, 1},
                          Case{-20.0f, 1}, Case{std::nanf(""), 1}, Case{inf, 1},
                          Case{1e30f, uint32_t(kSpawnCountCap)}}) {
        NextRound();
        // A quarter turn points the row along +x. The float pi / 2 is inexact, so x and z are
        // compared with a tolerance.
        SpawnIceNeedle2(kIceAt, c.scale, 3.1415927f / 2);
        const auto rows = InTable<CIceNeedle2>();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->count, c.count) << c.scale;
        // The size follows the count after the cap, not the raw scale: scale 15 gives 3 lances and
        // size 4.5.
        EXPECT_EQ(rows[0]->size, 0.5f * float(c.count) + 3.0f) << c.scale;
        EXPECT_NEAR(rows[0]->direction.x, 1.0f, 1e-6f);
        EXPECT_EQ(rows[0]->direction.y, 0.0f);
        EXPECT_NEAR(rows[0]->direction.z, 0.0f, 1e-6f);
    }
}

TEST_F(IceWindSpawnersTest, GlaciationMembers) {
    ApplicationCamera camera;
    camera.look_at = D3DXVECTOR3(4, 50, 6);
    // The camera is handed over by address and has to be set before the spawn that reads its
    // look-at point.
    SetApplicationCameraForTest(&camera);
    SpawnRequest r;
    r.position = kIceAt;
    r.scale = 10.0f;
    CGlaciation* e = SpawnGlaciation_Id108(r);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->registered());
    // x and y come from the camera, 50 - 8 = 42, while z is the request's 30 less 1.
    EXPECT_EQ(e->position, D3DXVECTOR3(4, 42, 29));
    EXPECT_FLOAT_EQ(e->size, 1.3f);
    EXPECT_EQ(e->lifetime, 1.3);
    EXPECT_EQ(Sounds(), (Strings{"ef376", "ef051"}));

    NextRound();
    e = SpawnGlaciation_Id153(r);
    ASSERT_NE(e, nullptr);
    // Unlike Id108 this one stays at the request's own place, again 1 nearer in z, and takes the
    // scale as its size.
    EXPECT_EQ(e->position, D3DXVECTOR3(10, 20, 29));
    EXPECT_EQ(e->size, 10.0f);
    EXPECT_EQ(e->lifetime, 1.3);

    NextRound();
    SpawnGlaciation_Id49(kIceAt);
    // Id49 and Id345 return nothing, so their effect is looked up in the table, and the size is
    // asserted before fields[0] is read.
    auto fields = InTable<CGlaciation>();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->position, kIceAt);
    EXPECT_EQ(fields[0]->size, 1.0f);
    EXPECT_EQ(fields[0]->lifetime, 0.6);

    NextRound();
    SpawnGlaciation_Id345(kIceAt, 10.0f);
    fields = InTable<CGlaciation>();
    ASSERT_EQ(fields.size(), 1u);
    // Scale 10 comes out as size 2 here, where Id153 gave 10.
    EXPECT_EQ(fields[0]->size, 2.0f);
    EXPECT_EQ(fields[0]->lifetime, 1.3);
}

TEST_F(IceWindSpawnersTest, IcebergTornadoesAndTempest) {
    SpawnIceberg(kIceAt, 2.0f);
    const auto bergs = InTable<efEffect::CIceberg>();
    ASSERT_EQ(bergs.size(), 1u);
    EXPECT_EQ(bergs[0]->position, kIceAt);
    EXPECT_FLOAT_EQ(bergs[0]->size_factor, 0.7f);
    // At scale 2 this is 1.4 x 70 = 98, and the height below is 0.5 x 60 = 30.
    EXPECT_FLOAT_EQ(bergs[0]->radius, 1.4f * 70);  // size x 0.7 s
    EXPECT_FLOAT_EQ(bergs[0]->height, 0.5f * 60);  // size y 0.25 s

    NextRound();
    SpawnTornado(kIceAt);
    const auto tornadoes = InTable<efEffect::CTornado>();
    ASSERT_EQ(tornadoes.size(), 1u);
    EXPECT_EQ(tornadoes[0]->foot, kIceAt);
    EXPECT_EQ(tornadoes[0]->height, 10.8f);
    EXPECT_EQ(tornadoes[0]->width, 36.0f);
    EXPECT_EQ(tornadoes[0]->sound, 1);

    NextRound();
    SpawnRequest r;
    r.position = kIceAt;
    r.scale = 4.0f;
    r.start_time = -0.5;
    SpawnMoveTornado(r);
    const auto moving = InTable<efEffect::CMoveTornado>();
    ASSERT_EQ(moving.size(), 1u);
    EXPECT_EQ(moving[0]->size, 9.0f);
    EXPECT_EQ(moving[0]->colour, 0xA06464C8u);
    EXPECT_EQ(moving[0]->time, -0.5);
    // The pointer is asserted first because the next line reads through it.
    ASSERT_NE(moving[0]->tracker, nullptr);
    EXPECT_DOUBLE_EQ(moving[0]->tracker->duration, 3.0);  // 15 / the speed 5

    NextRound();
    SpawnTempest(kIceAt, 5.0f);
    const auto tempests = InTable<efEffect::CTempest>();
    ASSERT_EQ(tempests.size(), 1u);
    EXPECT_EQ(tempests[0]->centre, kIceAt);
    EXPECT_EQ(tempests[0]->scale, 3.0f);
}

// Nobody keeps the blizzard: it plays in the effect table for its life A,
// and a life that is no number is taken as 0, so that it still ends.
TEST_F(IceWindSpawnersTest, BlizzardPlaysInTheTableForItsLife) {
    SpawnRequest r;
    r.position = kIceAt;
    r.scale = 6.0f;
    r.value_a = 2.5f;
    r.start_time = -0.2;
    efEffect::CBlizzard* blizzard = SpawnBlizzard(r);
    ASSERT_NE(blizzard, nullptr);
    EXPECT_TRUE(blizzard->registered());
    EXPECT_EQ(InTable<efEffect::CBlizzard>(), std::vector<efEffect::CBlizzard*>{blizzard});
    EXPECT_EQ(Count("circle_11"), 1u);
    EXPECT_EQ(blizzard->centre, D3DXVECTOR3(10, 20, 29));
    EXPECT_EQ(blizzard->size, 6.0f);
    EXPECT_EQ(blizzard->time, -0.2);
    // The life sits in a separate object that the blizzard points to, so it is checked before its
    // duration is read.
    ASSERT_NE(blizzard->own, nullptr);
    EXPECT_EQ(blizzard->own->duration, 2.5);
    EXPECT_EQ(Sounds(), (Strings{"ef077b", "ef117c", "ef121"}));
    // The handle outlives the effect: once the blizzard has ended, the pointer may no longer be
    // used, but FindEffect on the handle answers null.
    const EffectHandle handle = blizzard->handle();
    // The blizzard needs 2.7 s, about 54 frames of 0.05 s. The limit of 60 frames, 3 s, stops the
    // loop even if the effect did not end.
    for (int frame = 0; frame < 60 && FindEffect(handle); ++frame) UpdateEffects(0.05);  // 0.2 + 2.5 s
    EXPECT_EQ(FindEffect(handle), nullptr);
    // Infinity is treated like NaN: both become a duration of 0.
    for (const float life : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        NextRound();
        r.value_a = life;
        efEffect::CBlizzard* endless = SpawnBlizzard(r);
        ASSERT_NE(endless, nullptr);
        ASSERT_NE(endless->own, nullptr);
        EXPECT_EQ(endless->own->duration, 0.0) << life;
    }
    NextRound();
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(SpawnBlizzard(r), nullptr);
    // The three sounds are expected although no blizzard was made, so they do not depend on the
    // allocation.
    EXPECT_EQ(Sounds(), (Strings{"ef077b", "ef117c", "ef121"}));
}

}  // namespace
