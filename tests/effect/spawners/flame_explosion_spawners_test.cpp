// Flame and explosion spawners: the fire records and their sounds by scale,
// the spiral of fires, the fire bottles, the ground flames, the explodes
// (the alpha-0 cloud of the hit blasts), the explosion object and the
// shearing hit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect/classes/charge_auras.h"
#include "effect/classes/combo_hits.h"
#include "effect/classes/explode_strike.h"
#include "effect/classes/skill_hits.h"
#include "effect/effect_tracks.h"
#include "effect/spawners/flame_explosion_spawners.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// The fixture adds nothing to its base. The lists of objects, sounds and placed billboards gather
// everything spawned since the last NextRound, so each round of a test has to begin with that call
// before it compares whole lists.
class FlameSpawnersTest : public effecttest::SpawnerFamilyTest {};

// The records below are filled by position, so the order of the fields is part of their meaning.
// Moving a field would still compile in many cases and compare the wrong numbers.
struct FireRecord {
    float flame, ring;
    double interval, spark_life;
    float spark_size, spark_height;
    int32_t sparks;
    D3DCOLOR colour, spark_colour;
    uint8_t kind3;
};

// The record's names differ from those of the class: flame is compared with puff_size, and the
// spark fields with the ember fields. A null fire ends only this helper, not the calling test.
// Positions get a tolerance because some callers work them out with sine and cosine.
void ExpectFire(const efEffect::CFire* f, const D3DXVECTOR3& at, const FireRecord& r) {
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->position.x, at.x, 1e-4f);
    EXPECT_NEAR(f->position.y, at.y, 1e-4f);
    EXPECT_NEAR(f->position.z, at.z, 1e-4f);
    EXPECT_FLOAT_EQ(f->puff_size, r.flame);
    EXPECT_FLOAT_EQ(f->ring_size, r.ring);
    EXPECT_DOUBLE_EQ(f->ember_interval, r.interval);
    EXPECT_DOUBLE_EQ(f->ember_lifetime, r.spark_life);
    EXPECT_FLOAT_EQ(f->ember_size, r.spark_size);
    EXPECT_FLOAT_EQ(f->ember_reach, r.spark_height);
    EXPECT_EQ(f->ember_limit, r.sparks);
    EXPECT_EQ(f->colour, r.colour);
    EXPECT_EQ(f->ember_colour, r.spark_colour);
    EXPECT_EQ(f->kind3, r.kind3);
}

TEST_F(FlameSpawnersTest, OneFireBySpawnerWithTheLargerSoundsFromScaleFiveAndSeven) {
    struct Case {
        void (*spawn)(const D3DXVECTOR3&, float);
        float scale;
        FireRecord fire;
        Strings sounds;
    };
    // a = scale / 6: flame and ring 3 a, spark size 0.45 a, height 9 a.
    const FireRecord blue6{3, 3, 0.035, 1.4, 0.45f, 9, 13, 0xA06464C8u, 0xC83232C8u, 1};
    const FireRecord red6{3, 3, 0.035, 1.4, 0.45f, 9, 13, 0xA0C85032u, 0xC8F0321Fu, 1};
    // Here a = 12 / 6 = 2, which doubles flame, ring, spark size and height. Interval, spark life
    // and the count of 13 do not change with the scale.
    const FireRecord blue12{6, 6, 0.035, 1.4, 0.9f, 18, 13, 0xA06464C8u, 0xC83232C8u, 1};
    // 4.99 lies just below the first threshold and gives only the two basic sounds, while 6 adds
    // ef704. The red fire at exactly 7 already has ef703 too, so that threshold includes its own
    // value.
    const Case cases[] = {
        {SpawnFire_Id60, 4.99f, {4.99f / 2, 4.99f / 2, 0.035, 1.4, 0.45f * 4.99f / 6, 9 * 4.99f / 6, 13, 0xA06464C8u, 0xC83232C8u, 1},
         {"ef064", "ef228"}},
        {SpawnFire_Id60, 6, blue6, {"ef064", "ef228", "ef704"}},
        {SpawnFire_Id60, 12, blue12, {"ef064", "ef228", "ef704", "ef703"}},
        {SpawnFire_Id222, 6, red6, {"ef063", "ef064", "ef704"}},
        {SpawnFire_Id222, 7, {3.5f, 3.5f, 0.035, 1.4, 0.45f * 7 / 6, 9 * 7.0f / 6, 13, 0xA0C85032u, 0xC8F0321Fu, 1},
         {"ef063", "ef064", "ef704", "ef703"}},
    };
    const D3DXVECTOR3 p(1, 2, 3);
    for (const Case& c : cases) {
        NextRound();
        c.spawn(p, c.scale);
        const auto fires = InTable<efEffect::CFire>();
        ASSERT_EQ(fires.size(), 1u) << c.scale;
        ExpectFire(fires[0], p, c.fire);
        EXPECT_EQ(Sounds(), c.sounds) << c.scale;
    }
}

TEST_F(FlameSpawnersTest, FixedFireAndFirestorm) {
    const D3DXVECTOR3 p(0, 1, 0);
    SpawnFire_Id46(p);
    EXPECT_EQ(Sounds(), (Strings{"ef063", "ef064", "ef704"}));
    ASSERT_EQ(InTable<efEffect::CFire>().size(), 1u);
    // This spawner takes no scale, so its values are fixed. Unlike the scaled fires above, it
    // leaves kind3 at 0.
    ExpectFire(InTable<efEffect::CFire>()[0], p, {3.5f, 3.5f, 0.03, 1.5, 0.5f, 10, 15, 0xA0C85032u, 0xC8F0321Fu, 0});

    NextRound();
    SpawnFireStorm_Id47(p);
    ASSERT_EQ(InTable<efEffect::CFire>().size(), 1u);
    ASSERT_EQ(InTable<efEffect::CFireStorm>().size(), 1u);
    // The scale of the storm is fixed here, whereas SpawnFireStorm_Id217 below takes it from the
    // request, where 14 becomes 2.
    EXPECT_FLOAT_EQ(InTable<efEffect::CFireStorm>()[0]->scale, 1.6f);
    EXPECT_EQ(allocations.front(), "efEffect::CFire");  // the fire first, then the storm

    NextRound();
    SpawnRequest r;
    r.position = D3DXVECTOR3(4, 0, -2);
    r.scale = 14;
    efEffect::CFireStorm* storm = SpawnFireStorm_Id217(r);
    ASSERT_NE(storm, nullptr);
    EXPECT_TRUE(storm->registered());  // the table owns it
    EXPECT_FLOAT_EQ(storm->scale, 2.0f);
    EXPECT_FLOAT_EQ(storm->position.x, 4.0f);
}

TEST_F(FlameSpawnersTest, SpiralOfFiresClosesOnTheCentreAndErupts) {
    const D3DXVECTOR3 p(1, 0, 2);
    SpawnFire_Id435(p, 1);
    const auto fires = InTable<efEffect::CFire>();
    // 51 steps, i = 0 to 50, make two fires each. Fires 2 i and 2 i + 1 stand opposite each other
    // across the centre and share the same start time.
    ASSERT_EQ(fires.size(), 102u);
    // The zeros for size, height and count mean that the fires of the spiral throw no sparks; only
    // the pair at the centre does.
    const FireRecord small{1.2f, 1.5f, 0.04, 0.7, 0, 0, 0, 0xA0C85032u, 0xC8F0321Fu, 0};
    // i = 0: angle pi / 2, radius 23: the pair at p + (0, 0, 23) and p - (0, 0, 23).
    ExpectFire(fires[0], D3DXVECTOR3(1, 0, 25), small);
    ExpectFire(fires[1], D3DXVECTOR3(1, 0, -21), small);
    EXPECT_DOUBLE_EQ(fires[0]->time, 0.0);
    // i = 1: angle pi / 2 + 2 pi / 25, radius sqrt(0.98) 23, 0.04 s later.
    const double a1 = 3.14159265358979 / 2 + 2 * 3.14159265358979 / 25, r1 = std::sqrt(0.98) * 23;
    // The squared radius shrinks by 1/50 of its first value per step: sqrt(0.98) * 23 is about
    // 22.77 at i = 1, and it reaches 0 at i = 50. Each step also turns the pair by 2 pi / 25.
    ExpectFire(fires[2], D3DXVECTOR3(float(1 + std::cos(a1) * r1), 0, float(2 + std::sin(a1) * r1)), small);
    EXPECT_NEAR(fires[3]->time, -0.04, 1e-12);
    // i = 50: both at the centre, erupting after 2 s.
    const FireRecord big{5, 5, 0.04, 1.6, 0.6f, 13.5f, 36, 0xA0C85032u, 0xC8F0321Fu, 0};
    ExpectFire(fires[100], p, big);
    ExpectFire(fires[101], p, big);
    // 50 steps of 0.04 s give the 2 s, so the eruption starts just as the spiral closes.
    EXPECT_NEAR(fires[101]->time, -2.0, 1e-12);

    size_t swirls = 0;
    for (const effecttest::PlacedBillboard& b : placed) {
        // Other billboards are placed in the same call, so the swirls are picked out by their
        // texture.
        if (b.texture != "wind_00") continue;
        ++swirls;
        const CBillboard* q = b.billboard;
        // Size, height, delay and turning rate are drawn at random and no seed is set here, so
        // only their ranges can be checked.
        EXPECT_GE(q->initial.size.x, 9.0f);
        EXPECT_LE(q->initial.size.x, 12.0f);
        EXPECT_EQ(q->initial.color, 0x64C85032u);
        EXPECT_GE(q->initial.position.y, 0.5f);
        EXPECT_LE(q->initial.position.y, 3.0f);
        EXPECT_LE(q->time, -2.0);
        EXPECT_GE(q->time, -2.2);
        EXPECT_EQ(Fn(q, kTrackRotation), TrackRateFloat);
        // The rate can have either sign, so the swirls turn both ways, but none turns slower than
        // 0.5.
        EXPECT_GE(std::fabs(P1(q, kTrackRotation)[0]), 0.5f);
        EXPECT_LE(std::fabs(P1(q, kTrackRotation)[0]), 1.0f);
        // The size track is tied to the drawn size, three times as large, and not to a fixed
        // number.
        EXPECT_FLOAT_EQ(P1(q, kTrackSize)[0], 3 * q->initial.size.x);
    }
    EXPECT_EQ(swirls, 20u);

    const auto models = Models();
    ASSERT_EQ(models.size(), 3u);
    // The models follow the eruption at 2.2, 2.25 and 2.3 s.
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(models[j]->time, -(2.2 + 0.05 * j), 1e-12) << j;
    const auto gathers = InTable<efEffect::CConcentrate>();
    // The two gathers differ only in colour, white first and then the fire colour, with the same
    // alpha of 0x78.
    ASSERT_EQ(gathers.size(), 2u);
    EXPECT_EQ(gathers[0]->colour, 0x78FFFFFFu);
    EXPECT_EQ(gathers[1]->colour, 0x78C85032u);
    for (const efEffect::CConcentrate* g : gathers) {
        EXPECT_DOUBLE_EQ(g->time, -2.2);
        EXPECT_FLOAT_EQ(g->centre.y, 3.0f);
        EXPECT_FLOAT_EQ(g->ray_length, 24.0f);
        EXPECT_FLOAT_EQ(g->ray_width, 0.2f);
        EXPECT_DOUBLE_EQ(g->duration, 0.15);
        EXPECT_DOUBLE_EQ(g->interval, 0.005);
        EXPECT_EQ(g->billboard_kind, 5);
    }
    EXPECT_EQ(Sounds(), (Strings{"ef077", "ef147", "ef148"}));
    // The list is compared in the order in which the sounds were requested, not the order in which
    // they play: the eruption's sounds at 2 s come before those at 0.8 s, which repeat the three
    // immediate ones.
    const std::vector<std::pair<std::string, double>> delayed = {
        {"ef063", 2.0},  {"ef064", 2.0},  {"ef704", 2.0},  {"ef703", 2.0},  {"ef077b", 2.0}, {"ef078b", 2.0},
        {"ef929b", 2.0}, {"ef082", 2.0},  {"ef077", 0.8},  {"ef147", 0.8},  {"ef148", 0.8}};
    EXPECT_EQ(DelayedSounds(), delayed);
}

TEST_F(FlameSpawnersTest, FireBottles) {
    struct Case {
        efEffect::CMolotov* (*spawn)(const D3DXVECTOR3&, float);
        float ring;
        double interval, spark_life;
        int32_t sparks;
        Strings sounds;
        Strings textures;
    };
    // From one bottle to the next the sparks come at shorter intervals, live longer and grow in
    // number. Only the last one places billboards, hence the empty texture lists of the other two.
    const Case cases[] = {
        {SpawnMolotov_Id340, 0, 0.04, 1.2, 8, {"ef063", "ef064"}, {}},
        {SpawnMolotov_Id341, 10, 0.035, 1.4, 13, {"ef063", "ef064", "ef704"}, {}},
        {SpawnMolotov_Id342, 10, 0.03, 1.6, 18, {"ef063", "ef064", "ef704", "ef703"}, {"circle_11", "circle_11", "circle_04"}},
    };
    const D3DXVECTOR3 p(0, 0, 5);
    for (const Case& c : cases) {
        NextRound();
        efEffect::CMolotov* m = c.spawn(p, 10);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->registered());
        EXPECT_FLOAT_EQ(m->size, 10);
        EXPECT_FLOAT_EQ(m->ring_size, c.ring);
        EXPECT_DOUBLE_EQ(m->spark_interval, c.interval);
        EXPECT_DOUBLE_EQ(m->spark_life, c.spark_life);
        EXPECT_FLOAT_EQ(m->spark_size, 0.8f);   // 10 / 20 + 0.3
        EXPECT_FLOAT_EQ(m->spark_speed, 30.0f);  // 3 scale
        EXPECT_EQ(m->spark_count, c.sparks);
        EXPECT_EQ(m->colour, 0xA0C85032u);
        EXPECT_EQ(m->spark_colour, 0xC8F0321Fu);
        EXPECT_EQ(m->kind_flag, 0);
        EXPECT_EQ(Sounds(), c.sounds);
        EXPECT_EQ(Textures(), c.textures);
    }
    // The rings of SpawnMolotov_Id342 start 0.1, 0.18 and 0.1 s late.
    ASSERT_EQ(placed.size(), 3u);
    // These checks read what the last round of the loop left behind, so SpawnMolotov_Id342 has to
    // stay the last row of cases.
    EXPECT_DOUBLE_EQ(At(0)->time, -0.1);
    EXPECT_DOUBLE_EQ(At(1)->time, -0.18);
    EXPECT_DOUBLE_EQ(At(2)->time, -0.1);
    EXPECT_EQ(At(0)->initial.color, 0x64C85032u);
    EXPECT_EQ(At(2)->initial.color, 0x64FFFFFFu);
}

TEST_F(FlameSpawnersTest, GroundFlamesByColourAndUpper) {
    struct Case {
        efEffect::CGroundFlame* (*spawn)(const SpawnRequest&);
        D3DCOLOR colour;
        int32_t upper;
    };
    SpawnRequest r;
    r.position = D3DXVECTOR3(1, 0, 1);
    r.direction = 1;
    r.scale = 2;
    r.value_a = 3;
    // The first and third share their colour and differ only in upper, so both fields are needed
    // to tell the three apart.
    for (const Case& c : {Case{SpawnGroundFlame_Id104, 0xC8C85032u, 0}, Case{SpawnGroundFlame_Id133, 0xC8643296u, 0},
                          Case{SpawnGroundFlame_Id150, 0xC8C85032u, 1}}) {
        NextRound();
        efEffect::CGroundFlame* g = c.spawn(r);
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->registered());  // nobody keeps the row: the table frees it
        EXPECT_EQ(g->colour, c.colour);
        EXPECT_EQ(g->upper, c.upper);
        // The count equals the value_a of 3 set above, for all three spawners alike.
        EXPECT_EQ(g->flame_count, 3u);
    }
}

// Filled by position like FireRecord. The four fields life, puff, group and depth go by longer
// names in the class, as ExpectExplode shows.
struct ExplodeRecord {
    double life;
    float puff, inner, outer;
    uint8_t sphere;
    D3DCOLOR colour;
    int32_t group;
    uint8_t depth;
};

void ExpectExplode(const efEffect::CExplode* e, const ExplodeRecord& r) {
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->duration, r.life);
    EXPECT_FLOAT_EQ(e->puff_size, r.puff);
    EXPECT_FLOAT_EQ(e->inner_radius, r.inner);
    EXPECT_FLOAT_EQ(e->outer_radius, r.outer);
    EXPECT_EQ(e->sphere, r.sphere);
    EXPECT_EQ(e->colour, r.colour);
    EXPECT_EQ(e->puff_group, r.group);
    EXPECT_EQ(e->puff_depth_test, r.depth);
}

TEST_F(FlameSpawnersTest, ExplodesBySpawner) {
    struct Case {
        void (*spawn)(const D3DXVECTOR3&, float);
        float scale;
        ExplodeRecord explode;
        Strings sounds;
    };
    // For SpawnExplode_Id1 the puff size is 0.3 scale but never below 1.3, so the lower limit
    // holds up to a scale of about 4.33. The rows with 2 and 10 lie on either side of it.
    const Case cases[] = {
        {SpawnExplode_Id1, 2, {0.5, 1.3f, 0, 2, 1, 0x8CC85032u, 1, 0}, {}},     // puff size max(1.3, 0.6)
        {SpawnExplode_Id1, 10, {0.5, 3.0f, 0, 10, 1, 0x8CC85032u, 1, 0}, {}},   // max(1.3, 3)
        // The blasts' cloud: alpha 0, all groups and masks, depth tested.
        {SpawnExplode_Id295, 2, {0.4, 0.6f, 0.6f, 1.6f, 1, 0x00C85032u, -1, 1}, {"sb002", "sb005", "ef061"}},
        {SpawnExplode_Id296, 2, {0.4, 0.6f, 0.6f, 1.6f, 1, 0x00C85032u, -1, 1}, {"sb002", "sb005", "ef061", "ef060"}},
    };
    for (const Case& c : cases) {
        NextRound();
        c.spawn(D3DXVECTOR3(0, 0, 0), c.scale);
        const auto explodes = InTable<efEffect::CExplode>();
        ASSERT_EQ(explodes.size(), 1u) << c.scale;
        ExpectExplode(explodes[0], c.explode);
        EXPECT_EQ(Sounds(), c.sounds);
    }
    // SpawnExplode_Id296 adds twelve upright fragments to SpawnExplode_Id295.
    NextRound();
    SpawnExplode_Id295(D3DXVECTOR3(0, 0, 0), 2);
    // The count has to be saved before NextRound, which empties the list for the second spawner.
    const size_t without = placed.size();
    NextRound();
    SpawnExplode_Id296(D3DXVECTOR3(0, 0, 0), 2);
    EXPECT_EQ(placed.size(), without + 12);
}

TEST_F(FlameSpawnersTest, ExplosionObjectWithRingAndGlows) {
    const D3DXVECTOR3 p(2, 1, 0);
    SpawnExplosion_Id271(p, 2);
    const auto blasts = InTable<efEffect::CExplosion>();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0]->centre, p);
    EXPECT_FLOAT_EQ(blasts[0]->size, 2);
    EXPECT_EQ(blasts[0]->sound, 1);
    EXPECT_FLOAT_EQ(blasts[0]->flash_alpha, 1.0f);
    EXPECT_EQ(blasts[0]->started_flag, 0);
    ASSERT_EQ(Textures(), (Strings{"circle_11", "ball_03", "ball_03"}));
    // Entry 0 is the ring. The two glows after it are equal in every value checked here, so one
    // loop serves both.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_FLOAT_EQ(At(i)->initial.size.x, 0.56f);
        EXPECT_EQ(At(i)->initial.color, 0xFFC86432u);
        EXPECT_DOUBLE_EQ(At(i)->duration, 0.66);
        EXPECT_EQ(Fn(At(i), kTrackAlpha), TrackFadeEnvelope);
        EXPECT_FLOAT_EQ(P1(At(i), kTrackAlpha)[0], 0.1f);
        EXPECT_FLOAT_EQ(P2(At(i), kTrackAlpha)[0], 0.8f);
    }
}

TEST_F(FlameSpawnersTest, ShearingHitsByColour) {
    struct Case {
        void (*spawn)(const D3DXVECTOR3&, float);
        D3DCOLOR explode;
    };
    for (const Case& c : {Case{SpawnShearHit_Id193, 0x8CC85032u}, Case{SpawnShearHit_Id472, 0x8C32C832u}}) {
        NextRound();
        c.spawn(D3DXVECTOR3(0, 0, 0), 10);
        const auto explodes = InTable<efEffect::CExplode>();
        ASSERT_EQ(explodes.size(), 2u);
        // The two clouds join without a gap: the first fills the radius from 0 to 3 and the second
        // goes on from 3 to 5. Both take the colour of the spawner.
        ExpectExplode(explodes[0], {0.4, 3, 0, 3, 1, c.explode, 1, 0});
        ExpectExplode(explodes[1], {0.4, 3, 3, 5, 1, c.explode, 1, 0});
        const auto slashes = InTable<efEffect::CShearHit>();
        ASSERT_EQ(slashes.size(), 1u);
        EXPECT_FLOAT_EQ(slashes[0]->size, 2.0f);  // 0.2 scale
        ASSERT_EQ(Models().size(), 1u);
        EXPECT_EQ(Sounds(), (Strings{"ef073", "ef060", "ef061", "ef704", "ef803"}));
        // One allocation together with the one object in the table shows that no second slash was
        // made outside it.
        EXPECT_EQ(Allocated("efEffect::CShearHit"), 1u);
    }
}

TEST_F(FlameSpawnersTest, ARefusedAllocationSkipsOnlyThatObject) {
    fail_allocation_at = 0;  // the first fire of the pair
    SpawnFire_Id46(D3DXVECTOR3(0, 0, 0));
    EXPECT_TRUE(InTable<efEffect::CFire>().empty());
    // The sounds do not depend on the fire: they are played even when its allocation was refused.
    EXPECT_EQ(Sounds(), (Strings{"ef063", "ef064", "ef704"}));
    NextRound();
    fail_allocation_at = 0;
    // A bottle that could not be allocated is reported as null, so callers have to check the
    // result. SpawnFire_Id46 returns nothing and simply leaves the fire out.
    EXPECT_EQ(SpawnMolotov_Id340(D3DXVECTOR3(0, 0, 0), 1), nullptr);
}

}  // namespace
