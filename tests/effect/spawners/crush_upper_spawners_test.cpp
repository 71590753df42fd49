// Crush, upper-hit and special attack spawners: the rock grids of every
// member, the storm's rings, the uppers' flags, the charm attacks' facing
// and aim points, the heart trail (golden trace with a fixed seed), the
// cut-in in pause group 2, and what the battle tables now call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/effect_cmd/singly_effects.h"
#include "effect/builders/hit_builders.h"
#include "effect/classes/explode_strike.h"
#include "effect/classes/fire_pillar_storm.h"
#include "effect/classes/glaciation.h"
#include "effect/classes/moriel_charms.h"
#include "effect/classes/slashes.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/spawners/crush_upper_spawners.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

using effect_math::kHalfPi;
using effect_math::kPi;

// Spawns the crush, upper-hit and special attack effects into the recording fixture and checks the
// objects they leave in the effect table, the recorded billboards and the sounds. Grid tests work
// backwards from each rock's position to its ring and look up the expected size by that ring. The
// heart trail is checked by seeding again and repeating its draws in order. The rainbow cycle of
// the upper effects outlives a single effect, so set-up resets it to keep each test independent of
// those run before.
class CrushUpperSpawnersTest : public effecttest::SpawnerFamilyTest {
protected:
    void SetUp() override {
        SpawnerFamilyTest::SetUp();
        efEffect::CUpper::ResetRainbowCycles();
    }
    static std::vector<efEffect::CCrush*> Rocks() { return InTable<efEffect::CCrush>(); }
};

struct RockRow {
    float x, z;   // ground point
    float g;      // block size
};

TEST_F(CrushUpperSpawnersTest, CrushGridsByMember) {
    struct Case {
        const char* name;
        void (*spawn)(const D3DXVECTOR3&, float);
        float scale;
        size_t blocks;
        float spacing;
        std::vector<float> size_by_ring;  // g at ring d = 0, 1, ...
        size_t flame_columns;
        std::vector<std::string> sounds;
    };
    // The grids are diamonds holding the points with |i| + |j| up to 0, 1, 2 or 3. Ring 0 has one
    // point and ring d has 4d, which gives 1, 1 + 4 = 5, 5 + 8 = 13 and 13 + 12 = 25 blocks. The
    // sizes are listed by ring from the centre outwards.
    const Case cases[] = {
        {"416", &SpawnCrush_Id416, 12, 1, 0, {1.25f}, 1, {"ef060", "ef061"}},
        {"417", &SpawnCrush_Id417, 12, 5, 6, {1.5f, 1.0f}, 5, {"ef060", "ef061", "ef073", "ef810"}},
        {"418", &SpawnCrush_Id418, 10, 13, 5, {1.5f, 1.0f, 0.5f}, 0, {"ef073", "ef810", "ef803", "ef806"}},
        // Command 91 passes scale 12: spacing exactly 5.
        {"56", &SpawnCrush_Id56, 12, 25, 5, {2.0f, 1.5f, 1.0f, 0.5f}, 0,
         {"ef077", "ef073", "ef810", "ef803", "ef806"}},
    };
    const D3DXVECTOR3 p(10, 2, -4);
    for (const Case& c : cases) {
        NextRound();
        c.spawn(p, c.scale);
        const auto rocks = Rocks();
        ASSERT_EQ(rocks.size(), c.blocks) << c.name;
        for (const efEffect::CCrush* rock : rocks) {
            // Ring number from the ground point; the block stands g below it, 2g x 4g x 2g.
            const float g = rock->size.x / 2;
            // A spacing of 0 marks the member with a single block, where dividing by it would be
            // meaningless. Otherwise this is the column number: with p.x = 10 and spacing 5, a
            // block at x = 20 is in column 2.
            const float di = c.spacing == 0 ? 0 : (rock->base.x - p.x) / c.spacing;
            const float dj = c.spacing == 0 ? 0 : (rock->base.z - p.z) / c.spacing;
            // Checked before rounding, because a block standing off the grid would otherwise be
            // rounded into some ring and could pass.
            EXPECT_NEAR(di, std::round(di), 1e-4f) << c.name;
            EXPECT_NEAR(dj, std::round(dj), 1e-4f) << c.name;
            // The ring is the sum of the distances in columns and rows: column 2 and row -1 lie in
            // ring 3, where Id56 expects a size of 0.5.
            const int d = int(std::abs(std::lround(di)) + std::abs(std::lround(dj)));
            // Ends the test before a block outside the expected diamond could index past the end
            // of the size list.
            ASSERT_LT(size_t(d), c.size_by_ring.size()) << c.name;
            EXPECT_FLOAT_EQ(g, c.size_by_ring[d]) << c.name << " ring " << d;
            // For the centre block of Id56, g is 2 and p.y is 2, so the base is at 0 and the
            // height is 8.
            EXPECT_FLOAT_EQ(rock->base.y, p.y - g) << c.name;
            EXPECT_FLOAT_EQ(rock->size.y, 4 * g) << c.name;
            EXPECT_EQ(rock->sound_flag, 1) << c.name;
            EXPECT_EQ(rock->kind, 0) << c.name;
        }
        EXPECT_EQ(Count("ball_05"), c.flame_columns) << c.name;
        // The rocks' own sounds come at their first update; these are the spawner's.
        EXPECT_EQ(Sounds(), c.sounds) << c.name;
    }
    // "ef077" of the big grid at volume 90, the rest at 100.
    const auto& volumes = effecttest::PlayedSoundVolumes();
    // The recorded volumes are those of the last round, so the 25-block member with its five
    // sounds must stay last in the table of cases.
    ASSERT_EQ(volumes.size(), 5u);
    EXPECT_EQ(volumes[0].second, DeviceVolume(90));
    EXPECT_EQ(volumes[1].second, DeviceVolume(100));
}

TEST_F(CrushUpperSpawnersTest, GridRowsOfTheRingedColumnsStartOneAfterAnother) {
    SpawnCrush_Id417(D3DXVECTOR3(0, 0, 0), 12);
    std::vector<std::pair<float, double>> columns;  // z, start
    for (const auto& b : placed)
        if (b.texture == "ball_05") columns.emplace_back(b.billboard->initial.position.z, b.billboard->time);
    // The five columns arrive row by row: one for row -1, three for row 0 and one for row 1.
    // Indexes 0, 2 and 4 therefore pick one column from each row.
    ASSERT_EQ(columns.size(), 5u);
    // Row j = -1 (z = -6) first with start +0.02, row 0 with 0, row 1 with -0.02.
    EXPECT_FLOAT_EQ(columns[0].first, -6);
    EXPECT_DOUBLE_EQ(columns[0].second, 0.02);
    EXPECT_DOUBLE_EQ(columns[2].second, 0.0);
    EXPECT_FLOAT_EQ(columns[4].first, 6);
    EXPECT_DOUBLE_EQ(columns[4].second, -0.02);
}

TEST_F(CrushUpperSpawnersTest, RocksCarryTheirMeshWhenItLoads) {
    // The file has to exist before the spawn for the rock to find its mesh. A single triangle is
    // enough, since only the presence of the mesh is checked.
    platform::fake::Files().WriteFile("\\game\\mesh\\obj\\crush_break.x",
                                      "xof 0303txt 0032\nFrame Rock { Mesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; "
                                      "3;0,1,2;; } }\n");
    SpawnCrush_Id416(D3DXVECTOR3(0, 0, 0), 12);
    ASSERT_EQ(Rocks().size(), 1u);
    EXPECT_NE(Rocks()[0]->mesh, nullptr);
}

TEST_F(CrushUpperSpawnersTest, FireStormLeavesRingOneEmpty) {
    const D3DXVECTOR3 p(0, 0, 0);
    SpawnFireStorm_Id88(p);
    ASSERT_EQ(InTable<efEffect::CFireStorm>().size(), 1u);
    EXPECT_FLOAT_EQ(InTable<efEffect::CFireStorm>()[0]->scale, 2.0f);
    ASSERT_EQ(InTable<efEffect::CGlaciation>().size(), 1u);
    EXPECT_DOUBLE_EQ(InTable<efEffect::CGlaciation>()[0]->lifetime, 0.6);
    // Rings 0 and 3: one rock of 1.2 and twelve of 0.8, all 0.3 s late.
    const auto rocks = Rocks();
    // Ring 0 gives one rock and ring 3 gives 4 x 3 = 12. Ring 2 belongs to the lightning below,
    // and ring 1 receives neither rocks nor thunder balls.
    ASSERT_EQ(rocks.size(), 13u);
    for (const efEffect::CCrush* rock : rocks) {
        // The storm's grid has a spacing of 5 about the origin, so a rock at x = 10, z = -5 counts
        // 2 + 1 = 3.
        const int d = int(std::lround(std::fabs(rock->base.x) / 5) + std::lround(std::fabs(rock->base.z) / 5));
        EXPECT_TRUE(d == 0 || d == 3) << d;
        EXPECT_FLOAT_EQ(rock->size.x / 2, d == 0 ? 1.2f : 0.8f);
        EXPECT_DOUBLE_EQ(rock->time, -0.3);
    }
    // Ring 2 (eight points): three bolts, a ring and a thunder ball each.
    const auto balls = InTable<CThunderBall>();
    ASSERT_EQ(balls.size(), 8u);
    for (const CThunderBall* ball : balls) {
        const int d = int(std::lround(std::fabs(ball->centre.x) / 5) + std::lround(std::fabs(ball->centre.z) / 5));
        EXPECT_EQ(d, 2);
        EXPECT_DOUBLE_EQ(ball->time, -0.3);
        EXPECT_FLOAT_EQ(ball->radius, 2.5f);
    }
    const auto bolts = InTable<CLightningVolt>();
    ASSERT_EQ(bolts.size(), 24u);
    // The bolts are stored in threes, one group for each of the eight points, and the first of
    // each group is twice as wide as the other two. A change in the order of spawning would break
    // the test on i % 3.
    for (size_t i = 0; i < bolts.size(); ++i) {
        EXPECT_TRUE(bolts[i]->tapered);
        EXPECT_DOUBLE_EQ(bolts[i]->time, -0.3);
        EXPECT_FLOAT_EQ(bolts[i]->width, i % 3 == 0 ? 0.8f : 0.4f);
        EXPECT_FLOAT_EQ(bolts[i]->start.y - bolts[i]->end.y, 40.0f);
    }
    EXPECT_EQ(Count("circle_11"), 8u);
    EXPECT_EQ(Count("wind_03"), 8u);
    // The spawner's delayed sounds, in order, after those its effects queue.
    std::vector<std::pair<std::string, double>> delayed;
    // Keeps only delays exactly equal to the literal 0.3. A delay computed as 0.1 + 0.2 would be a
    // slightly different double and would drop out of the list.
    for (const auto& s : DelayedSounds())
        if (s.second == 0.3) delayed.push_back(s);
    const std::vector<std::string> expected = {"ef153", "ef931", "ef930", "ef803", "ef073", "ef810", "ef806"};
    ASSERT_EQ(delayed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(delayed[i].first, expected[i]);
    EXPECT_EQ(Sounds().back(), "ef121");
}

TEST_F(CrushUpperSpawnersTest, UppersByMember) {
    SpawnRequest r;
    r.position = D3DXVECTOR3(1, 2, 3);
    r.direction = -1;
    r.scale = 4;
    struct Case {
        efEffect::CUpperHitEx* (*spawn)(const SpawnRequest&);
        uint8_t upward, red;
    };
    // The three members differ only in two flags: Id138 goes upward and is red, Id140 is only red,
    // and Id163 has neither. Position, side and size come straight from the request.
    for (const Case& c : {Case{&SpawnUpperHitEx_Id138, 1, 1}, Case{&SpawnUpperHitEx_Id140, 0, 1},
                          Case{&SpawnUpperHitEx_Id163, 0, 0}}) {
        efEffect::CUpperHitEx* e = c.spawn(r);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->registered());
        EXPECT_EQ(e->position, r.position);
        EXPECT_FLOAT_EQ(e->side, -1);
        EXPECT_FLOAT_EQ(e->size, 4);
        EXPECT_EQ(e->upward, c.upward);
        EXPECT_EQ(e->red, c.red);
    }
    // Refuses the very next allocation; the spawner has to pass the failure on as null.
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(SpawnUpperHitEx_Id138(r), nullptr);
}

TEST_F(CrushUpperSpawnersTest, CommandUpperOnlyWithoutParameterA) {
    SpawnRequest r;
    r.position = D3DXVECTOR3(0, 1, 0);
    r.scale = 3;
    // The same request is used twice with only value_a changed, so that field alone decides
    // whether an upper appears.
    r.value_a = 1;
    SpawnUpper_Cmd77(r);
    EXPECT_TRUE(InTable<efEffect::CUpper>().empty());
    r.value_a = 0;
    SpawnUpper_Cmd77(r);
    const auto uppers = InTable<efEffect::CUpper>();
    ASSERT_EQ(uppers.size(), 1u);
    EXPECT_EQ(uppers[0]->colour, 0xC8969632u);
    EXPECT_FLOAT_EQ(uppers[0]->size, 3);
    EXPECT_FLOAT_EQ(uppers[0]->height_factor, 1);
    EXPECT_EQ(uppers[0]->kind_of_parts, 5);
}

TEST_F(CrushUpperSpawnersTest, KillHitIsTheRedKillHitBuilder) {
    SpawnRequest r;
    r.position = D3DXVECTOR3(1, 2, 3);
    r.scale = 2;
    Seed();
    SpawnKillHit(r);
    const std::vector<std::string> spawned = Textures();
    const size_t cuts = InTable<efEffect::CKillHit>().size();
    EXPECT_EQ(cuts, 1u);
    // A new round empties the table, so the second count covers only the builder's own cut and can
    // be compared with the spawner's.
    NextRound();
    Seed();
    EmitKillHit(r.position, r.scale, 0xC8C83232u, 0xC8C83232u);
    EXPECT_EQ(Textures(), spawned);
    EXPECT_EQ(InTable<efEffect::CKillHit>().size(), cuts);
}

TEST_F(CrushUpperSpawnersTest, FallingStrikeTurnedHalfAround) {
    SpawnTarvStrike(D3DXVECTOR3(1, 0, 2), 14, 0.5f);
    const auto strikes = InTable<efEffect::CTarvStrike>();
    ASSERT_EQ(strikes.size(), 1u);
    const efEffect::CTarvStrike* s = strikes[0];
    EXPECT_DOUBLE_EQ(s->fall_time, 0.5);
    EXPECT_DOUBLE_EQ(s->hold_time, 1.2);
    EXPECT_DOUBLE_EQ(s->fade_time, 0.3);
    // The scale of 14 reaches only the impact; the falling object keeps a size of 2 and falls from
    // a height of 25.
    EXPECT_FLOAT_EQ(s->object_size, 2);
    EXPECT_FLOAT_EQ(s->impact_size, 14);
    EXPECT_FLOAT_EQ(s->drop_height, 25);
    // Half a turn is added to the angle passed in: 0.5 + 3.1416 = 3.6416.
    EXPECT_FLOAT_EQ(s->start_angle, 0.5f + kPi);
}

TEST_F(CrushUpperSpawnersTest, FacingAngleHasFourDirections) {
    struct Case {
        D3DXVECTOR3 target;
        float angle;
    };
    const D3DXVECTOR3 s(1, 0, 1);
    // Only x and z count. The target (4, 0, 4) is 3 away on both axes and gives a quarter turn, so
    // a tie goes to the x axis. A target straight above the source has no horizontal offset and
    // gives the positive quarter turn.
    for (const Case& c : {Case{{1, 0, 5}, 0.0f}, Case{{1, 0, -3}, kPi}, Case{{5, 0, 1}, kHalfPi},
                          Case{{-3, 0, 1}, -kHalfPi}, Case{{4, 0, 4}, kHalfPi}, Case{{-2, 0, 4}, -kHalfPi},
                          Case{{1, 9, 1}, kHalfPi}})
        EXPECT_FLOAT_EQ(MorielFacingAngle(s, c.target), c.angle) << c.target.x << "," << c.target.z;
}

TEST_F(CrushUpperSpawnersTest, CharmAttacksAimOnACircleAboutTheTarget) {
    const D3DXVECTOR3 s(0, 1, 0), t(0, 0, 10);
    SpawnMorielAttack(s, t);
    ASSERT_EQ(InTable<efEffect::CMorielAttack>().size(), 1u);
    EXPECT_FLOAT_EQ(InTable<efEffect::CMorielAttack>()[0]->rotation, 0.0f);
    EXPECT_DOUBLE_EQ(InTable<efEffect::CMorielAttack>()[0]->flight_time, 0.3);

    SpawnMorielGourai(s, t, 2);
    const auto gourai = InTable<efEffect::CMorielGourai>();
    // Six aim points lie 60 degrees apart on a circle of radius 2 and the seventh is its centre.
    // Point 1 is at x = 2 cos 60 = 1 and z = 10 + 2 sin 60 = 11.73.
    ASSERT_EQ(gourai.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(gourai[i]->target.x, 2 * std::cos(i * kPi / 3), 1e-5f) << i;
        EXPECT_NEAR(gourai[i]->target.z, 10 + 2 * std::sin(i * kPi / 3), 1e-5f) << i;
        EXPECT_FLOAT_EQ(gourai[i]->target.y, 12) << i;
    }
    EXPECT_EQ(gourai[6]->target, D3DXVECTOR3(0, 12, 10));
    EXPECT_DOUBLE_EQ(gourai[0]->total_time, 0.3 + 1.7);

    SpawnMorielHold(s, D3DXVECTOR3(-10, 0, 0), 2);
    const auto hold = InTable<efEffect::CMorielHold>();
    ASSERT_EQ(hold.size(), 6u);  // no centre one
    for (const efEffect::CMorielHold* h : hold) {
        EXPECT_FLOAT_EQ(h->target.y, 3);
        // The hold is not turned towards its target: by the facing rule above, a target at x = -10
        // would give a negative quarter turn.
        EXPECT_FLOAT_EQ(h->rotation, 0);
        EXPECT_DOUBLE_EQ(h->hold_time, 1.5);
    }
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef037", "ef933", "ef044"}));  // "ef037" once within 0.05 s
}

// Golden trace of the heart trail with the fixed seed: the draws replayed in
// the recipe's order (half-size, rotation, direction) give every heart.
TEST_F(CrushUpperSpawnersTest, HeartTrailGoldenTrace) {
    for (const uint8_t m : {uint8_t(0), uint8_t(1)}) {
        // Both passes count charms and hearts from zero, so what the unmirrored pass left has to
        // go first.
        DeleteAllEffects();
        placed.clear();
        Seed();
        const D3DXVECTOR3 p(2, 0, 3);
        SpawnMorielSexy(p, 5, m);
        const auto charms = InTable<efEffect::CMorielSexy>();
        ASSERT_EQ(charms.size(), 3u);
        EXPECT_DOUBLE_EQ(charms[1]->time, -0.05);
        EXPECT_DOUBLE_EQ(charms[2]->time, -0.1);
        // c_0 lies behind (x - 5) unmirrored, ahead (x + 5) mirrored.
        EXPECT_NEAR(charms[0]->target.x, m ? 7 : -3, 1e-5f);
        std::vector<CBillboard*> hearts;
        for (const auto& b : placed)
            if (b.texture == "heart_01") hearts.push_back(b.billboard);
        // There are 80 steps along the trail with six hearts each, so heart k of step b is at
        // index b * 6 + k.
        ASSERT_EQ(hearts.size(), 480u);
        Seed();
        for (int b = 0; b < 80; ++b) {
            // Each step turns 9 degrees, so 80 steps make two full turns. The plain trail begins
            // at pi and runs forwards, from x = 2 - 5 = -3; the mirrored one begins at 0 and runs
            // backwards, from x = 7.
            const float theta = float(m ? -b : b) * kPi / 20 + (m ? 0.0f : kPi);
            const D3DXVECTOR3 c = p + D3DXVECTOR3(std::cos(theta), 0, std::sin(theta)) * 5.0f;
            for (int k = 0; k < 6; ++k) {
                const float r = RandomFloat(0.4f, 0.6f);
                const float rotation = RandomFloat(-0.2f, 0.2f);
                D3DXVECTOR3 away;
                // The direction is drawn for every heart, after its size and rotation. Leaving it
                // out or moving it would put all later hearts out of step with the spawner.
                RandomDirection(&away);
                CBillboard* h = hearts[size_t(b * 6 + k)];
                EXPECT_NEAR(h->initial.position.x, c.x, 1e-4f);
                EXPECT_NEAR(h->initial.position.z, c.z, 1e-4f);
                EXPECT_FLOAT_EQ(h->initial.size.x, r);
                EXPECT_FLOAT_EQ(h->initial.rotation, rotation);
                EXPECT_EQ(h->initial.color, 0xC8C86496u);
                EXPECT_DOUBLE_EQ(h->duration, 0.4);
                EXPECT_FLOAT_EQ(P1(h, kTrackSize)[0], 3 * r);
                // Along the drawn direction the heart's position key lies 6 units from its start;
                // only the height is compared.
                EXPECT_NEAR(P1(h, kTrackPosition)[1], c.y + away.y * 6, 1e-4f);
                EXPECT_EQ(h->depth_test, 0);
                // The six hearts of a step start together, 0.02 s after the previous step and 0.3
                // s late at the earliest. Step 79 starts at -(0.3 + 1.58) = -1.88.
                EXPECT_DOUBLE_EQ(h->time, -(0.3 + 0.02 * b));
            }
        }
    }
}

TEST_F(CrushUpperSpawnersTest, CutInInPauseGroupTwoAndTheSwitchPutBack) {
    // The later checks expect the switch to be off again, which shows that it was put back only if
    // it was off before the first call.
    ASSERT_FALSE(EffectGroup2Updating());
    efEffect::CCutIn* cut = SpawnCutIn(123, 1, 1.5f, -1);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->pause_group, 2u);
    EXPECT_EQ(cut->mirror, 1);
    EXPECT_FALSE(EffectGroup2Updating());
    efEffect::CCutIn* plain = SpawnCutIn(5, 0, 1.0f, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->mirror, 0);
    // A picture number above 99 takes four digits.
    EXPECT_EQ(efEffect::CutInPictureName(123, 1), "effect\\cutin0123b");
    EXPECT_EQ(efEffect::CutInPictureName(5, 0), "effect\\cutin05a");
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(SpawnCutIn(5, 0, 1.0f, 0), nullptr);
    // The switch must also be off when the cut-in could not be allocated, so the early return may
    // not skip putting it back.
    EXPECT_FALSE(EffectGroup2Updating());
}

TEST_F(CrushUpperSpawnersTest, BattleTablesCallTheBuiltSpawners) {
    namespace fx = ronsel::battle::effect;
    fx::command_spawners().SpawnCrush_Id416(D3DXVECTOR3(0, 0, 0), 3);
    fx::command_spawners().SpawnCrush_Id417(D3DXVECTOR3(0, 0, 0), 3);
    fx::command_spawners().SpawnCrush_Id56(D3DXVECTOR3(0, 0, 0), 12);
    // The rocks of all three calls are still in the table, so the total is 31.
    EXPECT_EQ(Rocks().size(), 1u + 5u + 25u);
    SpawnRequest r;
    // An untouched request must have a value_a of 0, since this spawner makes nothing for the
    // value 1 tried above.
    fx::command_spawners().SpawnUpper_Cmd77(r);
    EXPECT_EQ(InTable<efEffect::CUpper>().size(), 1u);
    ronsel::battle::effect::command_spawners().SpawnCutIn(7, 0, 1.0f, 0);
    EXPECT_EQ(InTable<efEffect::CCutIn>().size(), 1u);
}

// Every member over extreme scales and points: nothing may crash or run
// without bound (the sanitizer run checks memory).
TEST_F(CrushUpperSpawnersTest, SweepOverExtremeParameters) {
    SweepExtremes([](float s, const D3DXVECTOR3& at, const SpawnRequest& r) {
        SpawnCrush_Id416(at, s);
        SpawnCrush_Id417(at, s);
        SpawnCrush_Id418(at, s);
        SpawnCrush_Id56(at, s);
        SpawnFireStorm_Id88(at);
        SpawnUpperHitEx_Id138(r);
        SpawnUpperHitEx_Id140(r);
        SpawnUpperHitEx_Id163(r);
        SpawnKillHit(r);
        SpawnUpper_Cmd77(r);
        SpawnTarvStrike(at, s, s);
        // Source and target are the same point, so there is no direction between them and the
        // facing has to come from the rule for a zero offset.
        SpawnMorielAttack(at, at);
        SpawnMorielGourai(at, at, s);
        SpawnMorielHold(at, at, s);
        SpawnMorielSexy(at, s, 1);
        // The two ends of the picture number's range are passed together with second arguments
        // other than the 0 and 1 used elsewhere.
        SpawnCutIn(std::numeric_limits<int32_t>::min(), -1, s, 1);
        SpawnCutIn(std::numeric_limits<int32_t>::max(), 99, s, -1);
    });
    // After all these cut-ins the switch must still be off; a single call that left it on would
    // show here.
    EXPECT_FALSE(EffectGroup2Updating());
}

}  // namespace
