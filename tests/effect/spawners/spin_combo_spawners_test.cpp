// Spins, combos and skill hits: the combo colour tables by element type,
// the group-2 guard of the held combos (and only of them), the combo pairs
// and their rising sparks, the flash grid and row at a fixed spacing, the
// rotate hits, attacks and blows, the skill-hit rows, a seeded golden trace
// of the rotate blow, the battle tables bound to these spawners, and a sweep
// over extreme parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/effect_cmd/singly_effects.h"
#include "effect/classes/combo_hits.h"
#include "effect/classes/skill_hits.h"
#include "effect/classes/slashes.h"
#include "effect/effect_camera.h"
#include "effect/effect_lightning.h"
#include "effect/effect_random.h"
#include "effect/spawners/blade_skill_spawners.h"
#include "effect/spawners/spin_combo_spawners.h"
#include "effect/spawners/thrust_spawners.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

using efEffect::CCombo;
using efEffect::CRotateHit;
using efEffect::CSkillHit10;

// Adds only a lookup by texture and colour to the shared fixture. Billboards, effects and sounds
// pile up from one spawner call to the next, so a test that spawns more than once calls
// NextRound() in between, or the counts and indices of the later rounds include the earlier ones.
class SpinComboSpawnersTest : public effecttest::SpawnerFamilyTest {
protected:
    // The placed billboards of one texture and colour.
    std::vector<CBillboard*> Placed(const std::string& texture, D3DCOLOR colour) const {
        std::vector<CBillboard*> out;
        // The matches keep the order of placement, which the tests that index the result rely on.
        // The colour compared is the initial one, so a billboard whose colour track leads
        // elsewhere is still found by its starting colour.
        for (const auto& b : placed) {
            if (b.texture == texture && b.billboard->initial.color == colour) out.push_back(b.billboard);
        }
        return out;
    }
};

TEST_F(SpinComboSpawnersTest, ComboColourTablesByElementType) {
    struct Row {
        uint32_t type;
        ComboColours id5, id338;
    };
    // Types 1 to 6 have rows of their own; 0, 7 and 0xFFFFFFFF share one pair, the fallback for
    // any type outside 1 to 6 tried here. Under Id338 type 2 has the fallback's first colour,
    // 0x646464C8, and differs only in the end colour (0x783232C8 against 0x786464C8), so both
    // halves of the pair have to be compared.
    const Row rows[] = {
        {0, {0x46A0A0A0u, 0x54808080u}, {0x646464C8u, 0x786464C8u}},
        {1, {0x64C85050u, 0x78C83232u}, {0x64C86432u, 0x78C83232u}},
        {2, {0x646464C8u, 0x783232C8u}, {0x646464C8u, 0x783232C8u}},
        {3, {0x5064FA14u, 0x60145014u}, {0x6464FA14u, 0x78145014u}},
        {4, {0x64969632u, 0x783C3C14u}, {0x64969632u, 0x78502814u}},
        {5, {0x78643296u, 0x9028143Cu}, {0x64643296u, 0x7828143Cu}},
        {6, {0x64C86432u, 0x78502814u}, {0x64C86432u, 0x78502814u}},
        {7, {0x46A0A0A0u, 0x54808080u}, {0x646464C8u, 0x786464C8u}},
        {0xFFFFFFFFu, {0x46A0A0A0u, 0x54808080u}, {0x646464C8u, 0x786464C8u}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(ComboColoursId5(r.type).colour, r.id5.colour);
        EXPECT_EQ(ComboColoursId5(r.type).end_colour, r.id5.end_colour);
        EXPECT_EQ(ComboColoursId338(r.type).colour, r.id338.colour);
        EXPECT_EQ(ComboColoursId338(r.type).end_colour, r.id338.end_colour);
        // The rounds share one effect table, so without this the second row would find two combos
        // and fail the size check.
        NextRound();
        // The spawner takes a signed type, so the 0xFFFFFFFF row arrives as -1 and checks that a
        // negative type ends in the fallback too.
        SpawnCombo_Id5(D3DXVECTOR3(0, 0, 0), 1.0f, int32_t(r.type));
        auto combos = InTable<CCombo>();
        ASSERT_EQ(combos.size(), 1u);
        EXPECT_EQ(combos[0]->ring_color, r.id5.colour);
        EXPECT_EQ(combos[0]->spark_color, r.id5.end_colour);
    }
    // Id338 reads the type from float parameter A: truncated, NaN and
    // negative values taking the last row.
    const struct {
        // 3.9 tells truncation from rounding: truncated it is type 3 with ring colour 0x6464FA14,
        // rounded it would be type 4 with 0x64969632.
        float a;
        D3DCOLOR colour;
    } fromA[] = {{0.0f, 0x646464C8u}, {7.0f, 0x646464C8u}, {std::nanf(""), 0x646464C8u}, {-1.0f, 0x646464C8u},
                 {3.9f, 0x6464FA14u}, {5.0f, 0x64643296u}};
    for (const auto& c : fromA) {
        SCOPED_TRACE(c.a);
        NextRound();
        SpawnRequest r;
        r.scale = 1;
        r.value_a = c.a;
        SpawnCombo_Id338(r);
        const auto combos = InTable<CCombo>();
        ASSERT_EQ(combos.size(), 1u);
        EXPECT_EQ(combos[0]->ring_color, c.colour);
    }
}

// The held combos make their objects and billboards in pause group 2 and
// leave the switch as they found it; the unheld pair does not set it.
TEST_F(SpinComboSpawnersTest, GroupTwoGuard) {
    const D3DXVECTOR3 p(0, 0, 0);
    SpawnRequest r;
    r.scale = 1;
    r.value_a = 2;
    // Each spawn is stored as a callable because it must run after the NextRound() of its own
    // round, not while the table is built. The lambdas hold p and r by reference, which is fine as
    // both outlive the loop.
    struct Case {
        const char* name;
        std::function<void()> spawn;
        uint32_t group;
        size_t combos;
    };
    const Case cases[] = {
        {"Id5", [&] { SpawnCombo_Id5(p, 1, 3); }, 2, 1},
        {"Id10", [&] { SpawnCombo_Id10(p, 1); }, 2, 2},
        {"Id185", [&] { SpawnCombo_Id185(p, 1); }, 2, 1},
        {"Id186", [&] { SpawnCombo_Id186(p, 1); }, 2, 1},
        {"Id338", [&] { SpawnCombo_Id338(r); }, 2, 1},
        {"Id7", [&] { SpawnCombo_Id7(p, 1, 1); }, 1, 2},
        {"Id8", [&] { SpawnCombo_Id8(p, 1, 1); }, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextRound();
        c.spawn();
        // The switch is shared state and not part of the effect, so a spawner that left it set
        // would pull unrelated later effects into group 2.
        EXPECT_FALSE(EffectGroup2Updating());
        const auto combos = InTable<CCombo>();
        ASSERT_EQ(combos.size(), c.combos);
        for (const CCombo* e : combos) EXPECT_EQ(e->pause_group, c.group);
        // Without this the loop below would pass on an empty list and prove nothing about the
        // billboards' group.
        ASSERT_FALSE(placed.empty());
        for (const auto& b : placed) EXPECT_EQ(b.billboard->pause_group, c.group) << b.texture;
        // An effect made after the spawner is back in group 1.
        auto* after = new CRotateHit(&p, 1, 0, 0.3);
        EXPECT_EQ(after->pause_group, 1u);
    }
    // Called while the switch is already set (inside a group-2 update), it stays set.
    NextRound();
    // This separates restoring from clearing: a guard that simply wrote false on leaving would
    // pass every case above and fail here.
    SetEffectGroup2Updating(true);
    SpawnCombo_Id185(p, 1);
    EXPECT_TRUE(EffectGroup2Updating());
    // The test set the switch itself, so it also puts it back; the spawner rightly leaves it as it
    // was.
    SetEffectGroup2Updating(false);
}

TEST_F(SpinComboSpawnersTest, ComboMembers) {
    const D3DXVECTOR3 p(0, 0, 0);
    struct Expected {
        D3DCOLOR colour, end;
        int32_t kind;
    };
    struct Case {
        const char* name;
        std::function<void()> spawn;
        std::vector<Expected> combos;
        // Given with the colour's full alpha; the check below replaces that alpha with 120 before
        // looking for the sparks.
        D3DCOLOR sparks;  // 0: none
        std::vector<std::string> sounds;
    };
    // The two Id7 rows differ only in the last argument: 0 drops all three sounds and leaves
    // combos and sparks unchanged. Id185, Id186 and Id5 make a single combo without sparks.
    const Case cases[] = {
        {"Id7 sound", [&] { SpawnCombo_Id7(p, 2, 1); },
         {{0x64C85050u, 0x78C83232u, 5}, {0x64000000u, 0x78000000u, 2}}, 0xC8C83232u, {"ef802", "ef082", "ef109"}},
        {"Id7 quiet", [&] { SpawnCombo_Id7(p, 2, 0); },
         {{0x64C85050u, 0x78C83232u, 5}, {0x64000000u, 0x78000000u, 2}}, 0xC8C83232u, {}},
        {"Id8 sound", [&] { SpawnCombo_Id8(p, 2, 1); },
         {{0x643232C8u, 0x783232C8u, 5}, {0x32FFFFFFu, 0x3CFFFFFFu, 2}}, 0xC83232C8u, {"ef802", "ef082", "ef109"}},
        {"Id10", [&] { SpawnCombo_Id10(p, 2); },
         {{0x64C85050u, 0x78C83232u, 5}, {0x64C86432u, 0x78502814u, 5}}, 0xC8C86432u, {"ef802", "ef082", "ef109"}},
        {"Id185", [&] { SpawnCombo_Id185(p, 2); }, {{0x64C86432u, 0x78C83232u, 5}}, 0, {"ef802", "ef109"}},
        {"Id186", [&] { SpawnCombo_Id186(p, 2); }, {{0x646464C8u, 0x783232C8u, 5}}, 0, {"ef802", "ef109"}},
        {"Id5", [&] { SpawnCombo_Id5(p, 2, 1); }, {{0x64C85050u, 0x78C83232u, 5}}, 0, {"ef802"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextRound();
        c.spawn();
        const auto combos = InTable<CCombo>();
        ASSERT_EQ(combos.size(), c.combos.size());
        // Compared by position, so the order in which a pair enters the table is part of the
        // expectation: for Id7 the coloured combo of kind 5 comes first, the one of kind 2 second.
        for (size_t i = 0; i < combos.size(); ++i) {
            EXPECT_EQ(combos[i]->ring_color, c.combos[i].colour);
            EXPECT_EQ(combos[i]->spark_color, c.combos[i].end);
            EXPECT_EQ(combos[i]->billboard_kind, c.combos[i].kind);
            EXPECT_FLOAT_EQ(combos[i]->size, 2.0f);
        }
        // The rising sparks: the colour's alpha at 0.6 (0xC8 -> 120).
        EXPECT_EQ(Placed("ball_02", (c.sparks & 0x00FFFFFFu) | 120u << 24).size(), c.sparks ? 30u : 0u);
        // Counted without regard to colour; together with the count by colour above this shows
        // that no ball_02 of another colour was placed.
        EXPECT_EQ(Count("ball_02"), c.sparks ? 30u : 0u);
        EXPECT_EQ(Sounds(), c.sounds);
    }
}

TEST_F(SpinComboSpawnersTest, RisingSparkDisc) {
    const D3DXVECTOR3 p(1, 2, 3);
    const float a = 2.0f;
    // The last argument is a start delay of 0.5 s, and the alpha 0xC8 (200) is the one the sparks
    // reach, not the one they begin with.
    EmitRisingSparkDisc(p, a, 0xC8C86432u, 0.5);
    ASSERT_EQ(placed.size(), 30u);
    for (size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(i);
        CBillboard* b = placed[i].billboard;
        EXPECT_EQ(placed[i].texture, "ball_02");
        EXPECT_EQ(b->initial.color, 0x78C86432u);
        const float w = b->initial.size.x;
        // The width is random, so only its range can be checked: 0.4 to 0.8 for a = 2. The small
        // margin absorbs float rounding at the ends.
        EXPECT_GE(w, 0.4f - 1e-6f);
        EXPECT_LE(w, 0.8f + 1e-6f);
        EXPECT_FLOAT_EQ(b->initial.size.y, 2 * w);
        const D3DXVECTOR3 q = b->initial.position;
        // Exact equality: the sparks are scattered over x and z only and all start at the height
        // of the given point.
        EXPECT_EQ(q.y, p.y);
        EXPECT_LE(std::hypot(q.x - p.x, q.z - p.z), a + 1e-5f);
        const float* to = P1(b, kTrackPosition);
        EXPECT_GE(to[1] - q.y, 12.0f - 1e-4f);  // (2 .. 2.5) a 3
        EXPECT_LE(to[1] - q.y, 15.0f + 1e-4f);
        EXPECT_EQ(Curve(b, kTrackPosition), t_pow2);
        // Both sides grow threefold, from w by 2w to 3w by 6w, so a spark keeps its 1:2 shape
        // while it rises.
        EXPECT_FLOAT_EQ(P1(b, kTrackSize)[0], 3 * w);
        EXPECT_FLOAT_EQ(P1(b, kTrackSize)[1], 6 * w);
        // The colour track ends at alpha 200 of 255 after starting at 120, so a spark gets more
        // opaque on its way up.
        EXPECT_FLOAT_EQ(P1(b, kTrackColor)[3], 200.0f / 255.0f);  // to the whole colour
        // A negative time is the wait before the start. The sparks follow each other at steps of
        // 0.01 s: the first begins at -0.5, the last, i = 29, at -0.79.
        EXPECT_DOUBLE_EQ(b->time, -0.01 * double(i) - 0.5);
        EXPECT_EQ(b->depth_test, 1);
        EXPECT_DOUBLE_EQ(b->duration, 0.7);
    }
}

// The grid of Id84 and the row of Id437 keep their spacing of 5 whatever the
// scale; only the flash sizes and the height follow it.
TEST_F(SpinComboSpawnersTest, FlashGridAndRowKeepTheirSpacing) {
    const D3DXVECTOR3 p(10, 0, 20);
    // Two scales far apart make a scaled spacing obvious: at 40 the flashes still stand 5 apart
    // while their height s / 4 goes from 0.25 to 10.
    for (const float s : {1.0f, 40.0f}) {
        SCOPED_TRACE(s);
        NextRound();
        SpawnRotateHit_Id84(p, s);
        const auto glows = Placed("ball_03", 0x8C5A5AE6u);
        ASSERT_EQ(glows.size(), 8u);
        // A 3 by 3 grid without its centre, in order of placement: the column at x = 5, the one at
        // x = -5, then the two left at x = 0.
        const float grid[8][2] = {{5, 5}, {5, 0}, {5, -5}, {-5, 5}, {-5, 0}, {-5, -5}, {0, 5}, {0, -5}};
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(glows[i]->initial.position, p + D3DXVECTOR3(grid[i][0], s / 4, grid[i][1])) << i;
        auto hits = InTable<CRotateHit>();
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_FLOAT_EQ(hits[0]->size, s);
        EXPECT_EQ(hits[0]->color, 0xC86464C8u);
        EXPECT_DOUBLE_EQ(hits[0]->duration, 0.3);
        EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef810", "ef061", "ef014"}));

        NextRound();
        SpawnRotateHit_Id437(p, s);
        const auto row = Placed("ball_03", 0x8C5A5AE6u);
        ASSERT_EQ(row.size(), 5u);
        // The row runs along z from the centre outwards, alternating sides, and covers 20 units at
        // either scale.
        const float z[5] = {0, 5, -5, 10, -10};
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(row[i]->initial.position, p + D3DXVECTOR3(0, s / 4, z[i])) << i;
        hits = InTable<CRotateHit>();
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_FLOAT_EQ(hits[0]->size, s);
        // The same three sounds as Id84 but in another order, so the two lists can't be shared.
        EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef014", "ef810", "ef061"}));
    }
}

TEST_F(SpinComboSpawnersTest, RotateHitMembers) {
    const D3DXVECTOR3 p(0, 0, 0);
    struct Case {
        const char* name;
        void (*spawn)(const D3DXVECTOR3&, float);
        float size_factor;
        D3DCOLOR colour;
        double time;
        std::vector<std::string> delayed;  // at 0.2 s
    };
    // Id463 and Id464 hold the hit back by 0.2 s through a start time of -0.2 and delay their
    // sounds by the same 0.2 s, so that both arrive together. Id463 delays the very list that Id55
    // plays at once; Id464 adds ef803 and ef806.
    const Case cases[] = {
        {"Id439", &SpawnRotateHit_Id439, 1.0f, 0xC86464C8u, 0, {}},
        {"Id55", &SpawnRotateHit_Id55, 1.2f, 0xC8C85032u, 0, {}},
        {"Id463", &SpawnRotateHit_Id463, 1.2f, 0xC8C85032u, -0.2, {"ef060", "ef061", "ef073", "ef810"}},
        {"Id464", &SpawnRotateHit_Id464, 1.2f, 0xC8C85032u, -0.2,
         {"ef060", "ef061", "ef073", "ef810", "ef803", "ef806"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextRound();
        c.spawn(p, 5.0f);
        const auto hits = InTable<CRotateHit>();
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_FLOAT_EQ(hits[0]->size, c.size_factor * 5.0f);
        EXPECT_EQ(hits[0]->color, c.colour);
        EXPECT_DOUBLE_EQ(hits[0]->time, c.time);
        std::vector<std::string> delayed;
        for (const auto& [name, delay] : DelayedSounds()) {
            // Only sounds at 0.2 s are collected, with a tolerance because the delays are doubles.
            // A sound at another delay is passed over here and does not fail the test.
            if (std::abs(delay - 0.2) < 1e-9) delayed.push_back(name);
        }
        EXPECT_EQ(delayed, c.delayed);
    }
    // The loop looks at delayed sounds only, so Id55 is spawned once more to check the ones it
    // plays immediately.
    NextRound();
    SpawnRotateHit_Id55(p, 5.0f);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef060", "ef061", "ef073", "ef810"}));
}

TEST_F(SpinComboSpawnersTest, RotateAttackMembers) {
    const D3DXVECTOR3 p(0, 0, 0);
    const float s = 3.0f;
    SpawnRotateAttack_Id189(p, s);
    auto attacks = InTable<efEffect::CRotateAttack>();
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_DOUBLE_EQ(attacks[0]->life, 1.3);
    EXPECT_FLOAT_EQ(attacks[0]->size, 1.0f);  // s / 3
    EXPECT_EQ(attacks[0]->colour, 0xC8C83232u);
    EXPECT_EQ(Placed("circle_11", 0x64C86432u).size(), 2u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef060", "ef073", "ef704", "ef810"}));
    // ef810 is heard twice: once at the start, in the list above, and again 0.3 s later.
    EXPECT_EQ(DelayedSounds(), (std::vector<std::pair<std::string, double>>{{"ef810", 0.3}}));

    NextRound();
    SpawnRotateAttack_Id248(p, s);
    attacks = InTable<efEffect::CRotateAttack>();
    ASSERT_EQ(attacks.size(), 2u);
    // The second attack is smaller than the full scale: 0.7 * 3 = 2.1.
    EXPECT_FLOAT_EQ(attacks[1]->size, 0.7f * s);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef060", "ef073", "ef704", "ef810", "ef933"}));
    EXPECT_EQ(DelayedSounds().size(), 2u);

    NextRound();
    SpawnRotateAttack_Id209(p, s);
    attacks = InTable<efEffect::CRotateAttack>();
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_EQ(attacks[0]->colour, 0xC83232C8u);
    EXPECT_EQ(Placed("circle_11", 0x646464C8u).size(), 2u);
    const auto balls = InTable<CThunderBall>();
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_DOUBLE_EQ(balls[0]->duration, 1.5);
    EXPECT_FLOAT_EQ(balls[0]->radius, 0.9f * s);
    EXPECT_FLOAT_EQ(balls[0]->width_factor, 0.7f);
    EXPECT_EQ(balls[0]->sparks, 1);
    EXPECT_EQ(balls[0]->second_color, 1);
    const auto bolts = InTable<CLightningRun>();
    ASSERT_EQ(bolts.size(), 30u);
    // Start and length of each bolt are random, so they are checked as ranges: a start spread over
    // 0.8 s and a length of 0.2 to 0.35 s. The geometry is fixed apart from its direction: from p
    // to a point at distance 2 s, here 6.
    for (const CLightningRun* bolt : bolts) {
        EXPECT_FALSE(bolt->depth_test);
        EXPECT_LE(bolt->time, 0.0);
        EXPECT_GE(bolt->time, -0.8);
        EXPECT_GE(bolt->duration, 0.2 - 1e-6);
        EXPECT_LE(bolt->duration, 0.35 + 1e-6);
        EXPECT_EQ(bolt->start, p);
        const D3DXVECTOR3 e = bolt->end - p;
        EXPECT_NEAR(std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z), 2 * s, 1e-4f);
    }
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef060", "ef073", "ef704", "ef810", "ef933", "ef153", "ef930b"}));
}

TEST_F(SpinComboSpawnersTest, RotateBlowMembers) {
    const D3DXVECTOR3 p(0, 0, 0);
    const float s = 3.0f;
    SpawnRotateBlow_Id195(p, s);
    auto blows = InTable<efEffect::CRotateBlow>();
    ASSERT_EQ(blows.size(), 1u);
    EXPECT_DOUBLE_EQ(blows[0]->life, 0.9);
    EXPECT_FLOAT_EQ(blows[0]->size, 1.0f);
    EXPECT_FLOAT_EQ(blows[0]->height, s);
    EXPECT_EQ(blows[0]->style, 0);
    EXPECT_EQ(Placed("circle_11", 0x64C86432u).size(), 2u);
    const auto streaks = Placed("ball_03", 0xC8C83232u);
    ASSERT_EQ(streaks.size(), 40u);
    for (CBillboard* b : streaks) {
        const D3DXVECTOR3 o = b->initial.position - p;
        // Only the horizontal distance counts: the streaks start in a ring from 0.5 s to s around
        // p, 1.5 to 3 here, which leaves the middle free.
        const float r = std::hypot(o.x, o.z);
        EXPECT_GE(r, 0.5f * s - 1e-4f);
        EXPECT_LE(r, s + 1e-4f);
        // The track's end is an absolute position, so the rise of 6 s, 18 here, is added to the
        // streak's own starting height.
        EXPECT_FLOAT_EQ(P1(b, kTrackPosition)[1], b->initial.position.y + 6 * s);
        EXPECT_EQ(b->depth_test, 0);
    }
    EXPECT_EQ(Count("effect06"), 40u);
    EXPECT_EQ(Sounds(),
              (std::vector<std::string>{"ef909", "ef933", "ef044", "ef703", "ef061", "ef810", "ef931", "ef077"}));

    NextRound();
    SpawnRotateBlow_Id212(p, s);
    blows = InTable<efEffect::CRotateBlow>();
    ASSERT_EQ(blows.size(), 1u);
    EXPECT_EQ(blows[0]->style, 1);
    EXPECT_EQ(Placed("circle_11", 0x646464C8u).size(), 2u);
    // Id212 differs in more than its colour and style: it places none of the 40 effect06 sparks of
    // Id195.
    EXPECT_EQ(Count("effect06"), 0u);
}

TEST_F(SpinComboSpawnersTest, SkillHitMembers) {
    const D3DXVECTOR3 p(0, 0, 0);
    const float s = 10.0f;
    SpawnSkillHit10_Id440(p, s);
    auto hits = InTable<CSkillHit10>();
    ASSERT_EQ(hits.size(), 7u);  // the shared hit's and six in place
    EXPECT_FLOAT_EQ(hits[0]->ring_scale, 0.1f * s);
    // The factors of the three pairs, from the innermost outwards.
    const float k[3] = {0.8f, 0.7f, 0.6f};
    for (int i = 1; i <= 3; ++i) {
        for (int side = 0; side < 2; ++side) {
            // Index 0 is the shared hit, so pair i occupies 2i - 1 (positive x) and 2i (negative
            // x): pair 1 is at 1 and 2, pair 3 at 5 and 6.
            const CSkillHit10* h = hits[size_t(2 * i - 1 + side)];
            EXPECT_EQ(h->position, D3DXVECTOR3(side == 0 ? 5.0f * float(i) : -5.0f * float(i), 0, 0));
            // For s = 10 the ring scales fall from 0.8 to 0.6 outwards.
            EXPECT_FLOAT_EQ(h->ring_scale, 0.1f * s * k[i - 1]);
            EXPECT_FLOAT_EQ(h->size, 12 * 0.1f * s * k[i - 1]);
            // Only the innermost pair is flagged to sound, so the outer four stay silent.
            EXPECT_EQ(h->sound, i == 1 ? 1 : 0);
            // The pairs wait 0.15, 0.3 and 0.45 s, so the row spreads outwards from the centre.
            EXPECT_DOUBLE_EQ(h->time, -0.15 * i);
            EXPECT_EQ(h->direction, D3DXVECTOR3(0, 1, 0));
        }
    }

    NextRound();
    SpawnSkillHit10_Id191(p, s);
    hits = InTable<CSkillHit10>();
    ASSERT_EQ(hits.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        // Six hits at steps of 60 degrees on a circle of radius 8. For i = 1 the point is x = 4, z
        // = 6.93. Index 0 is again the shared hit, hence the i + 1 below.
        const float t = float(i) * 3.1415927f / 3;
        EXPECT_NEAR(hits[size_t(i + 1)]->position.x, std::cos(t) * 8.0f, 1e-4f);
        EXPECT_NEAR(hits[size_t(i + 1)]->position.z, std::sin(t) * 8.0f, 1e-4f);
        EXPECT_FLOAT_EQ(hits[size_t(i + 1)]->ring_scale, 0.6f);
        EXPECT_EQ(hits[size_t(i + 1)]->sound, 1);
    }
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef078c", "ef079"}));

    NextRound();
    SpawnSkillHit10_Id231(p, s);
    hits = InTable<CSkillHit10>();
    ASSERT_EQ(hits.size(), 7u);
    // Here the order is the reverse of Id440 and Id191: the six smaller hits, each waiting 0.3 s,
    // come first and the full-sized one is last, at index 6.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(hits[size_t(i)]->ring_scale, 0.1f * 0.7f * s);
        EXPECT_DOUBLE_EQ(hits[size_t(i)]->time, -0.3);
    }
    EXPECT_FLOAT_EQ(hits[6]->ring_scale, 0.1f * s);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef933"});

    NextRound();
    SpawnSkillHit10_Id230(p, s);
    EXPECT_EQ(InTable<CSkillHit10>().size(), 1u);
    EXPECT_EQ(Placed("circle_11", 0x64C86432u).size(), 2u);

    NextRound();
    SpawnSkillHit10_Id188(p, s);
    EXPECT_EQ(InTable<CSkillHit10>().size(), 1u);
    // Id188 and Id230 each make one hit; the circle_11 pair of Id230 is what tells them apart.
    EXPECT_EQ(Count("circle_11"), 0u);

    NextRound();
    SpawnSkillHit1(p, s);
    const auto ones = InTable<efEffect::CSkillHit1>();
    ASSERT_EQ(ones.size(), 1u);
    EXPECT_FLOAT_EQ(ones[0]->size, 7 * 0.15f * s);
    EXPECT_EQ(ones[0]->color_a, 0xC8C83232u);
    EXPECT_EQ(ones[0]->color_b, 0x00C86432u);
    EXPECT_EQ(Count("hit2"), 12u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef044", "ef073"}));
}

// The rising streaks of Id195 stand along the vertical and turn about it
// towards the eye: the effect camera, once applied, moves the eye and the
// streak's quad turns with it.
TEST_F(SpinComboSpawnersTest, RotateBlowStreaksFaceTheEffectCamera) {
    const D3DXVECTOR3 p(0, 0, 0);
    SpawnRotateBlow_Id195(p, 2.0f);
    CBillboard* streak = Placed("ball_03", 0xC8C83232u).at(0);
    // The start time is drawn between 0 and -0.8, so the streak may still be waiting. Setting it
    // past zero and updating by 0 brings it to a known moment without moving it on.
    streak->time = 0.1;
    streak->Update(0);
    struct View {
        float yaw;
        D3DXVECTOR3 eye;
    };
    // Eye = the look-at point + RotationY(yaw) (0, 0, -distance).
    for (const View& v : {View{0, D3DXVECTOR3(0, 0, -50)}, View{1.5707964f, D3DXVECTOR3(-50, 0, 0)}}) {
        SCOPED_TRACE(v.yaw);
        // The camera is shared state; each view starts from a clean one so that the path and user
        // of the view before don't carry over.
        EffectCamera::Reset();
        EffectCameraKey key;
        key.v[EffectCameraKey::kUp + 1] = 1;
        key.v[EffectCameraKey::kYaw] = v.yaw;
        key.v[EffectCameraKey::kDistance] = 50;
        // A path of one key at time 0 holds the same pose throughout, so advancing to 0.5 of its
        // 1.0 s gives exactly the yaw and distance set above.
        ASSERT_TRUE(EffectCamera::StartPath({key}, {0}, 1.0, nullptr));
        EffectCamera::AddUser();
        EffectCamera::Advance(0.5);
        ASSERT_EQ(EffectCamera::Apply(), 1);
        // The eye is read from the application, which shows that Apply() really moved it. With a
        // yaw of a quarter turn, (0, 0, -50) turns to x = -50 and z = 0.
        const D3DXVECTOR3 eye = D3DApplication::Get()->eye;
        EXPECT_NEAR(eye.x, v.eye.x, 1e-3f);
        EXPECT_NEAR(eye.z, v.eye.z, 1e-3f);
        BillboardWorldVertex q[4];
        ASSERT_EQ(streak->WriteVertices(q), 4);
        const D3DXVECTOR3 a(q[1].x - q[0].x, q[1].y - q[0].y, q[1].z - q[0].z);
        const D3DXVECTOR3 b(q[2].x - q[0].x, q[2].y - q[0].y, q[2].z - q[0].z);
        D3DXVECTOR3 normal;
        // Two edges from the same corner span the quad, so their cross product is its normal.
        D3DXVec3Cross(&normal, &a, &b);
        D3DXVec3Normalize(&normal, &normal);
        D3DXVECTOR3 to_eye = eye - streak->position;
        // The streak turns about the vertical only and can't tilt, so it can face the eye just in
        // the horizontal plane; the height is dropped before comparing.
        to_eye.y = 0;
        D3DXVec3Normalize(&to_eye, &to_eye);
        // The absolute value is taken because the order of the corners decides which way the
        // normal points. 1 means parallel to the direction of the eye.
        EXPECT_NEAR(std::abs(D3DXVec3Dot(&normal, &to_eye)), 1.0f, 1e-4f);
        EXPECT_NEAR(normal.y, 0.0f, 1e-4f);
    }
    EffectCamera::Reset();
}

// The first streak and the first spark of a seeded Id195, drawn again here in
// the stated order.
TEST_F(SpinComboSpawnersTest, GoldenTraceOfTheRotateBlow) {
    const D3DXVECTOR3 p(1, 0, -1);
    const float s = 2.0f;
    // The same four seeds are set again below, so the draws there repeat those made inside the
    // spawner. An added, dropped or reordered draw in the spawner shifts all later values and
    // breaks the trace.
    Seed(2, 7, 1, 8);
    SpawnRotateBlow_Id195(p, s);
    const auto streaks = Placed("ball_03", 0xC8C83232u);
    std::vector<CBillboard*> sparks;
    for (const auto& b : placed)
        if (b.texture == "effect06") sparks.push_back(b.billboard);
    ASSERT_EQ(streaks.size(), 40u);
    ASSERT_EQ(sparks.size(), 40u);

    Seed(2, 7, 1, 8);
    D3DXVECTOR3 o;
    RandomInRingXZ(&o, 0.5f * s, s);
    // Each draw is a statement of its own, as the order of evaluation inside one argument list is
    // not fixed.
    const double start = RandomDouble(0, -0.8);
    EXPECT_EQ(streaks[0]->initial.position, p + o);
    EXPECT_FLOAT_EQ(streaks[0]->initial.size.x, 0.03f * s);
    EXPECT_FLOAT_EQ(streaks[0]->initial.size.y, 0.25f * s);
    EXPECT_DOUBLE_EQ(streaks[0]->time, start);
    // Uses up the draws of the other 39 streaks, a ring point and a start time each, to reach the
    // first spark. The values themselves are dropped.
    for (int i = 1; i < 40; ++i) {
        RandomInRingXZ(&o, 0.5f * s, s);
        RandomDouble(0, -0.8);
    }
    // All sparks are drawn after all streaks. Their ring is wider, 1.4 to 2.8 for s = 2, and each
    // one draws in the order point, alpha, width, height, life, rise, start.
    RandomInRingXZ(&o, 0.7f * s, 1.4f * s);
    const float draw = RandomFloat(0.6f, 1.0f);
    // Rounded to the nearest step by adding 0.5 and cutting off: a draw of 0.6 gives 153. A draw
    // of 1 or more is pinned to 255.
    const uint32_t alpha = draw >= 1 ? 255u : uint32_t(draw * 255.0f + 0.5f);
    const float w = RandomFloat(0.02f, 0.06f) * 0.5f * s;
    const float h = RandomFloat(0.8f, 1.6f) * 0.5f * s;
    const double life = RandomDouble(0.3, 0.45);
    const float rise = RandomFloat(3.0f, 4.5f) * s;
    const double start2 = RandomDouble(0, -0.8);
    CBillboard* spark = sparks[0];
    EXPECT_EQ(spark->initial.position, p + o);
    EXPECT_EQ(spark->initial.color, alpha << 24 | 0xC85032u);
    // Exact equality works because the expression above multiplies the same draw in the same
    // order; regrouping the factors could change the last bit.
    EXPECT_EQ(spark->initial.size.x, w);
    EXPECT_EQ(spark->initial.size.y, h);
    EXPECT_DOUBLE_EQ(spark->duration, life);
    EXPECT_FLOAT_EQ(P1(spark, kTrackPosition)[1], p.y + o.y + rise);
    EXPECT_DOUBLE_EQ(spark->time, start2);
    EXPECT_EQ(spark->depth_test, 1);
}

// The battle's tables call these spawners now: a command row and the
// attendant combo reach the real objects.
TEST_F(SpinComboSpawnersTest, BattleTablesCallTheBuiltSpawners) {
    namespace fx = ronsel::battle::effect;
    const fx::command_spawners_t& t = fx::command_spawners();
    // The leading :: picks the global spawner, so this compares the table's entry with the real
    // function's address and fails if the table points at anything else.
    EXPECT_EQ(t.SpawnHitThrust2_Id199, &::SpawnHitThrust2_Id199);
    EXPECT_EQ(t.SpawnHitThrust2_Id62, &::SpawnHitThrust2_Id62);
    EXPECT_EQ(t.SpawnKnifeSkill04, &::SpawnKnifeSkill04);
    EXPECT_EQ(t.SpawnNerithSkill7_Id351, &::SpawnNerithSkill7_Id351);
    EXPECT_EQ(t.SpawnRotateHit_Id55, &::SpawnRotateHit_Id55);
    EXPECT_EQ(t.SpawnCombo_Id5, &::SpawnCombo_Id5);
    EXPECT_EQ(t.SpawnSkillHit10_Id231, &::SpawnSkillHit10_Id231);
    // Calling through the table must give what the direct call gives: two combos and the three
    // sounds of Id7 with sound.
    t.SpawnCombo_Id7(D3DXVECTOR3(0, 0, 0), 1.0f, true);
    EXPECT_EQ(InTable<CCombo>().size(), 2u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef802", "ef082", "ef109"}));

    NextRound();
    SpawnRequest r;
    r.effect_id = 338;
    r.scale = 1;
    r.value_a = 1;
    // Type 1 comes from float parameter A, hence the ring colour 0x64C86432. The group shows that
    // the group-2 guard works when the call goes through the table as well.
    ronsel::battle::effect::command_spawners().SpawnCombo_Id338(r);
    const auto combos = InTable<CCombo>();
    ASSERT_EQ(combos.size(), 1u);
    EXPECT_EQ(combos[0]->ring_color, 0x64C86432u);
    EXPECT_EQ(combos[0]->pause_group, 2u);
}

TEST_F(SpinComboSpawnersTest, SweepOverExtremeParameters) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SetCamera(D3DXVECTOR3(0, 1, 0));  // straight down: no horizontal view direction
    // Each value goes into the point and the scale together, and there is no reset between the
    // spawners, so the updates run over the effects of all of them at once.
    for (const float v : {0.0f, -1.0f, 1e30f, -inf, nan}) {
        const D3DXVECTOR3 p(v, 0, v);
        SpawnRequest r;
        r.position = p;
        r.scale = v;
        r.value_a = v;
        SpawnRotateAttack_Id189(p, v);
        SpawnRotateAttack_Id248(p, v);
        SpawnRotateAttack_Id209(p, v);
        SpawnRotateHit_Id439(p, v);
        SpawnRotateHit_Id437(p, v);
        SpawnRotateHit_Id84(p, v);
        SpawnRotateHit_Id55(p, v);
        SpawnRotateHit_Id463(p, v);
        SpawnRotateHit_Id464(p, v);
        SpawnRotateBlow_Id195(p, v);
        SpawnRotateBlow_Id212(p, v);
        // The smallest int stands for a type far outside the colour table, on top of the extreme
        // point and scale.
        SpawnCombo_Id5(p, v, std::numeric_limits<int32_t>::min());
        SpawnCombo_Id7(p, v, 1);
        SpawnCombo_Id8(p, v, 0);
        SpawnCombo_Id10(p, v);
        SpawnCombo_Id185(p, v);
        SpawnCombo_Id186(p, v);
        SpawnCombo_Id338(r);
        SpawnSkillHit1(p, v);
        SpawnSkillHit10_Id188(p, v);
        SpawnSkillHit10_Id230(p, v);
        SpawnSkillHit10_Id231(p, v);
        SpawnSkillHit10_Id440(p, v);
        SpawnSkillHit10_Id191(p, v);
        // The delay is extreme as well, so the sparks' start times become infinite or NaN in some
        // rounds.
        EmitRisingSparkDisc(p, v, 0xFFFFFFFFu, double(v));
        // The camera-dependent parts draw in the updates.
        for (int k = 0; k < 3; ++k) UpdateEffects(0.1);
        NextRound();
    }
    // No value is compared: the test passes when every spawner and update returns for every
    // extreme value.
    SUCCEED();
}

}  // namespace
