// Stat raise and lower spawners: the members' colours, part kinds and sounds,
// the requests that make nothing, the rainbow against the plain colour, the
// spell circle's 157 swirls, the rain of crosses (a golden trace), and the
// enchant aura that only its owner keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effect/classes/ailments.h"
#include "effect/classes/uppers.h"
#include "effect/effect_random.h"
#include "effect/spawners/stat_change_spawners.h"
#include "foundation/system/random.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

using efEffect::CDowner;
using efEffect::CUpper;
using Strings = std::vector<std::string>;
using Delayed = std::vector<std::pair<std::string, double>>;

// Fixture for this group of tests. Each test starts with the rainbow state of CUpper reset as well
// as the shared builder set-up.
class StatChangeSpawnersTest : public effecttest::SpawnerFamilyTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        // A static call, so what it resets belongs to the class and not to one upper. Without it a
        // test could depend on which tests ran before it in the same process.
        CUpper::ResetRainbowCycles();
    }
};

// Three different coordinates, so a spawner that swapped or dropped an axis would fail the
// position checks.
const D3DXVECTOR3 kStatAt(1, 2, 3);
// Compared as a whole vector, so the order of the names matters as well as the set.
const Strings kRaiseSounds{"ef064", "ef109", "ef802"};

TEST_F(StatChangeSpawnersTest, RaisesWithASoundFlag) {
    struct Case {
        void (*spawn)(const D3DXVECTOR3&, float, bool);
        D3DCOLOR colour;
        int32_t kind;
    };
    // Id85 and Id86 share one colour and differ only in the part kind, 5 against 2. That pair is
    // what the rainbow test below relies on.
    const Case cases[] = {
        {&SpawnUpper_Id41, 0xC8C85032u, 5}, {&SpawnUpper_Id42, 0xC8C83232u, 5}, {&SpawnUpper_Id43, 0xC8643296u, 5},
        {&SpawnUpper_Id44, 0xC83232C8u, 5}, {&SpawnUpper_Id45, 0xC8FFFFFFu, 5}, {&SpawnUpper_Id85, 0xC8000000u, 5},
        {&SpawnUpper_Id86, 0xC8000000u, 2},
    };
    for (const Case& c : cases) {
        for (const bool sound : {true, false}) {
            // The check for exactly one upper holds only if the previous round's upper is gone, so
            // every spawn needs its own round.
            NextRound();
            c.spawn(kStatAt, 2.5f, sound);
            const auto uppers = InTable<CUpper>();
            ASSERT_EQ(uppers.size(), 1u) << std::hex << c.colour;
            EXPECT_EQ(uppers[0]->position, kStatAt);
            EXPECT_EQ(uppers[0]->size, 2.5f);
            EXPECT_EQ(uppers[0]->colour, c.colour);
            EXPECT_EQ(uppers[0]->kind_of_parts, c.kind);
            EXPECT_EQ(uppers[0]->height_factor, 1.0f);
            EXPECT_EQ(uppers[0]->sparks_made, 0);
            EXPECT_EQ(uppers[0]->time, 0.0);
            EXPECT_EQ(Sounds(), sound ? kRaiseSounds : Strings{}) << std::hex << c.colour;
        }
    }
}

TEST_F(StatChangeSpawnersTest, SameColourRainbowOnlyWithPartKindFive) {
    // Both spawns share one round on purpose: the table is read in spawn order, so index 0 is Id85
    // and index 1 is Id86.
    SpawnUpper_Id85(kStatAt, 1.0f, false);
    SpawnUpper_Id86(kStatAt, 1.0f, false);
    const auto uppers = InTable<CUpper>();
    ASSERT_EQ(uppers.size(), 2u);
    EXPECT_TRUE(uppers[0]->rainbow());
    EXPECT_FALSE(uppers[1]->rainbow());
}

TEST_F(StatChangeSpawnersTest, RequestedRaisesOnlyWhenParameterAIsZero) {
    struct Case {
        void (*spawn)(const SpawnRequest&);
        D3DCOLOR colour;
    };
    const Case cases[] = {{&SpawnUpper_Id357, 0xC8C83232u}, {&SpawnUpper_Id358, 0xC8C86432u},
                          {&SpawnUpper_Id359, 0xC8643296u}, {&SpawnUpper_Id360, 0xC864F064u},
                          {&SpawnUpper_Id361, 0xC83232C8u}};
    for (const Case& c : cases) {
        // The edges of an exact comparison with zero. -0.0f equals 0.0f and must raise; 1e-30f is
        // tiny but not zero, so it must not be rounded away; NaN compares unequal to everything
        // and so makes nothing.
        for (const float a : {0.0f, -0.0f, 1.0f, 1e-30f, std::nanf("")}) {
            NextRound();
            SpawnRequest r;
            r.position = kStatAt;
            r.scale = 3;
            r.value_a = a;
            c.spawn(r);
            const auto uppers = InTable<CUpper>();
            if (a == 0.0f) {
                ASSERT_EQ(uppers.size(), 1u);
                EXPECT_EQ(uppers[0]->colour, c.colour);
                EXPECT_EQ(uppers[0]->size, 3.0f);
                EXPECT_EQ(uppers[0]->kind_of_parts, 5);
                EXPECT_EQ(Sounds(), kRaiseSounds);
            } else {
                // Looks at the whole effect table and not just at the uppers, so an effect of
                // another type would also fail here.
                EXPECT_EQ(EffectTableSize(), 0) << a;
                EXPECT_TRUE(Sounds().empty());
            }
        }
    }
}

TEST_F(StatChangeSpawnersTest, LowersOneDownerEach) {
    struct Case {
        void (*spawn)(const D3DXVECTOR3&, float);
        D3DCOLOR colour;
    };
    const Case cases[] = {{&SpawnDowner_Id364, 0xC8643296u}, {&SpawnDowner_Id38, 0xC8969632u},
                          {&SpawnDowner_Id39, 0xC8C83232u},  {&SpawnDowner_Id40, 0xC8C86432u},
                          {&SpawnDowner_Id365, 0xC832C832u}, {&SpawnDowner_Id366, 0xC83232C8u}};
    for (const Case& c : cases) {
        NextRound();
        c.spawn(kStatAt, 2.0f);
        const auto downers = InTable<CDowner>();
        ASSERT_EQ(downers.size(), 1u);
        EXPECT_EQ(downers[0]->position, kStatAt);
        // Height and radius are both 1.5 times the scale passed in: 1.5 x 2.0 = 3.0.
        EXPECT_EQ(downers[0]->height, 3.0f);
        EXPECT_EQ(downers[0]->radius, 3.0f);
        EXPECT_EQ(downers[0]->colour, c.colour);
        EXPECT_EQ(downers[0]->sparks_made, 0);
        EXPECT_EQ(Sounds(), (Strings{"ef064", "ef098"}));
        // The downer is the only thing made: the spawner places no billboard of its own at this
        // point.
        EXPECT_TRUE(placed.empty());
    }
}

TEST_F(StatChangeSpawnersTest, SpellCircleWithPentagramsAndClosingRing) {
    const float s = 0.5f;
    SpawnUpper_Id430(kStatAt, s);
    ASSERT_EQ(Textures(), Strings{"magic_00"});
    CBillboard* circle = At(0);
    // The same 8 is the radius of ring 10 and of the closing ring below, so the circle's size and
    // the outermost swirls have to change together.
    EXPECT_EQ(circle->initial.size.x, 8);
        EXPECT_EQ(circle->initial.size.y, 8);
    EXPECT_EQ(circle->initial.color, 0xC8C83232u);
    EXPECT_EQ(circle->duration, 2.5);
    EXPECT_EQ(circle->kind, 5);
    EXPECT_EQ(Fn(circle, kTrackColor), TrackBlendVec4);
    EXPECT_EQ(Fn(circle, kTrackAlpha), TrackFadeEnvelope);
    EXPECT_EQ(P1(circle, kTrackAlpha)[0], 0.4f);
    EXPECT_EQ(P2(circle, kTrackAlpha)[0], 0.8f);
    auto* quad = dynamic_cast<CPrimitive*>(circle);
    ASSERT_NE(quad, nullptr);

    const auto uppers = InTable<CUpper>();
    // 11 rings of 5 swirls give 55, and 51 closing steps of 2 give 102, together 157. Ring n
    // therefore starts at index 5n and closing step v at 55 + 2v, which is how the indices below
    // are found.
    ASSERT_EQ(uppers.size(), 157u);
    for (const CUpper* u : uppers) {
        EXPECT_EQ(u->size, s);
        EXPECT_EQ(u->kind_of_parts, 5);
        EXPECT_EQ(u->height_factor, 1.0f);
    }
    // Ring 0: five swirls at the centre, at once, red.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(uppers[k]->position, kStatAt);
        EXPECT_EQ(uppers[k]->colour, 0xC8C83232u);
        // A start delay is stored as a negative time, so 0.0 means at once and -0.25 means a
        // quarter of a second later.
        EXPECT_EQ(uppers[k]->time, 0.0);
    }
    // Ring 5: radius 4, green 50 + 15 = 65; 0.25 s late. Its first point is
    // at the angle pi/2, the second 1.2 pi further on.
    const CUpper* mid = uppers[25];
    EXPECT_NEAR(mid->position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(mid->position.z, 3.0f + 4.0f, 1e-5f);
    EXPECT_EQ(mid->colour, 0xC8C84132u);
    EXPECT_DOUBLE_EQ(mid->time, -0.25);
    // The angle is 0.5 pi + 1.2 pi = 1.7 pi. A step of 1.2 pi is three fifths of a turn, so five
    // steps visit five evenly spaced points in star order and close after three turns.
    EXPECT_NEAR(uppers[26]->position.x, 1.0f + 4.0f * std::cos(1.7f * 3.14159265f), 1e-4f);
    EXPECT_NEAR(uppers[26]->position.z, 3.0f + 4.0f * std::sin(1.7f * 3.14159265f), 1e-4f);
    // Ring 10: radius 8, 0xC8C85032, 0.5 s late.
    EXPECT_NEAR(uppers[50]->position.z, 11.0f, 1e-5f);
    // Green rises by 3 per ring: 50 + 3 x 10 = 80, which is 0x50. The delay grows by 0.05 s per
    // ring, giving the 0.5 s checked next.
    EXPECT_EQ(uppers[50]->colour, 0xC8C85032u);
    EXPECT_DOUBLE_EQ(uppers[50]->time, -0.5);
    // The closing ring: step v makes a pair on opposite sides.
    EXPECT_NEAR(uppers[55]->position.z, 11.0f, 1e-5f);
    // The partner lies half a turn away: 3 - 8 = -5, where the first of the pair is at 3 + 8 = 11.
    EXPECT_NEAR(uppers[56]->position.z, -5.0f, 1e-5f);
    EXPECT_EQ(uppers[55]->colour, 0xC8C83232u);
    // Step 25 of 0 to 50 is the midpoint of a blend from red 200, green 50 to red 50, green 200,
    // so both channels are 125, or 0x7D. Each step starts 0.04 s after the one before: 25 x 0.04 =
    // 1.0 s.
    EXPECT_EQ(uppers[55 + 2 * 25]->colour, 0xC87D7D32u);  // halfway: 125, 125
    EXPECT_DOUBLE_EQ(uppers[55 + 2 * 25]->time, -1.0);
    // Index 156 is the second swirl of step 50, where the blend has reached its end colour and the
    // delay is 50 x 0.04 = 2.0 s.
    EXPECT_EQ(uppers[156]->colour, 0xC832C832u);
    EXPECT_DOUBLE_EQ(uppers[156]->time, -2.0);

    EXPECT_EQ(Sounds(), (Strings{"ef064", "ef109", "ef802", "ef104"}));
    // Every sound played at once is also queued a second time, the first three after 0.15 s and
    // the last after 0.5 s. Each list holds a name once, although 157 swirls were made.
    EXPECT_EQ(DelayedSounds(), (Delayed{{"ef064", 0.15}, {"ef109", 0.15}, {"ef802", 0.15}, {"ef104", 0.5}}));
}

TEST_F(StatChangeSpawnersTest, SixPlainUppersThreeTimes) {
    SpawnUpper_Id467(kStatAt, 2.0f);
    const auto uppers = InTable<CUpper>();
    ASSERT_EQ(uppers.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(uppers[i]->kind_of_parts, 2);
        // The uppers come in pairs, black first. The integer division i / 2 gives 0, 0, 1, 1, 2,
        // 2, so the pairs start at 0, 0.3 and 0.6 s. Black stays plain here because the part kind
        // is 2.
        EXPECT_EQ(uppers[i]->colour, i % 2 == 0 ? 0xC8000000u : 0xC8C85032u);
        EXPECT_FALSE(uppers[i]->rainbow());
        EXPECT_NEAR(uppers[i]->time, -0.3 * double(i / 2), 1e-12);
    }
    EXPECT_EQ(Sounds(), (Strings{"ef026", "ef098"}));
}

TEST_F(StatChangeSpawnersTest, ChipShowersAndGreenUpper) {
    SpawnUpper_Id411(kStatAt, 2.0f);
    auto uppers = InTable<CUpper>();
    ASSERT_EQ(uppers.size(), 1u);
    // This form shrinks the upper to 0.8 of the scale, 0.8 x 2.0 = 1.6, while Id412 below uses the
    // full 2.0.
    EXPECT_EQ(uppers[0]->size, 1.6f);
    EXPECT_EQ(uppers[0]->colour, 0xC864FA14u);
    EXPECT_EQ(Sounds(), (Strings{"ef064", "ef109"}));
    const size_t one_shower = Count("kyper0");
    // Guards the comparison at the end: with a count of zero, three times one shower would match
    // even if no chip were made.
    EXPECT_GT(one_shower, 0u);

    NextRound();
    SpawnUpper_Id412(kStatAt, 2.0f);
    uppers = InTable<CUpper>();
    ASSERT_EQ(uppers.size(), 1u);
    EXPECT_EQ(uppers[0]->size, 2.0f);
    EXPECT_EQ(uppers[0]->colour, 0xC864FA14u);
    EXPECT_EQ(Sounds(), kRaiseSounds);
    EXPECT_EQ(Count("kyper0"), 3 * one_shower);
}

// The rain of crosses replayed from the same seed: every draw in the order
// u, direction, w, v, size.
TEST_F(StatChangeSpawnersTest, CrossRainGoldenTrace) {
    const float s = 2.0f;
    Seed(5, 6, 7, 8);
    SpawnDowner_Id398(kStatAt, s);
    ASSERT_EQ(Count("cross_01"), 40u);
    // Reseeding restarts the same sequence, so the loop can redo the draws. One more or one fewer
    // draw in the spawner before or among the crosses would shift every value after it.
    Seed(5, 6, 7, 8);
    for (int i = 0; i < 40; ++i) {
        // The square root spreads the crosses evenly over the disc's area instead of crowding them
        // at the centre. The radius stays within 1.3 x 2 = 2.6.
        const float r = std::sqrt(RandomUnitFloat()) * 1.3f * s;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const float w = RandomFloat(-0.2f, 0.2f);
        const float v = RandomFloat(3.2f, 4.0f);
        // Later crosses start lower. The bracket runs from 0.8 to 1.2 for i = 0 and from 0.1175 to
        // 0.5175 for i = 39, so it stays positive and every cross starts above the given point.
        const float h = (w + 1.0f - 0.7f * float(i) / 40.0f) * v * s;
        const float z = RandomFloat(0.15f, 0.3f) * s;
        CBillboard* b = At(size_t(i));
        const D3DXVECTOR3 expected = kStatAt + d * r + D3DXVECTOR3(0, h, 0);
        EXPECT_NEAR(b->initial.position.x, expected.x, 1e-5f) << i;
        EXPECT_NEAR(b->initial.position.y, expected.y, 1e-5f) << i;
        EXPECT_NEAR(b->initial.position.z, expected.z, 1e-5f) << i;
        EXPECT_EQ(b->initial.size.x, z);
        EXPECT_EQ(b->initial.size.y, z);
        EXPECT_FLOAT_EQ(b->initial.rotation, 3.1415927f / 4);
        EXPECT_EQ(b->initial.color, 0xB46464C8u);
        EXPECT_EQ(b->duration, 0.3);
        EXPECT_EQ(b->kind, 5);
        EXPECT_EQ(b->depth_test, 0);
        EXPECT_DOUBLE_EQ(b->time, -0.02 * i);
        // A plain billboard, unlike the spell circle, which has to be a CPrimitive.
        EXPECT_EQ(dynamic_cast<CPrimitive*>(b), nullptr);
    }
    const auto downers = InTable<CDowner>();
    ASSERT_EQ(downers.size(), 1u);
    EXPECT_EQ(downers[0]->colour, 0xC86464C8u);
    EXPECT_EQ(Sounds(), (Strings{"ef064", "ef098"}));
}

TEST_F(StatChangeSpawnersTest, EnchantAuraIsOwnedByTheCaller) {
    SpawnRequest r;
    r.position = kStatAt;
    r.scale = 2.0f;
    r.value_b = 1.5f;
    std::unique_ptr<efEffect::CEffectEnchant> aura = SpawnEffectEnchant(r);
    ASSERT_NE(aura, nullptr);
    // The aura is not in the effect table, so the returned handle alone keeps it alive. The upper
    // made by the same call does go into the table.
    EXPECT_FALSE(aura->registered());
    EXPECT_EQ(aura->kind, 5);
    EXPECT_EQ(aura->position, kStatAt);
    // Scale times parameter B: 2.0 x 1.5 = 3.0. Parameter B also becomes the height factor of the
    // upper.
    EXPECT_EQ(aura->size, 3.0f);
    EXPECT_EQ(aura->colour, 0x64000000u);
    const auto uppers = InTable<CUpper>();
    ASSERT_EQ(uppers.size(), 1u);
    EXPECT_TRUE(uppers[0]->rainbow());
    EXPECT_EQ(uppers[0]->height_factor, 1.5f);
    EXPECT_EQ(Sounds(), kRaiseSounds);
    // It never ends by itself: an hour on it still runs.
    for (const double t : {0.05, 1.0, 3600.0}) {
        aura->time = t;
        EXPECT_TRUE(aura->Update(0.05)) << t;
    }

    // Parameter A not 0: only the aura.
    DeleteAllEffects();
    r.value_a = 1.0f;
    aura = SpawnEffectEnchant(r);
    ASSERT_NE(aura, nullptr);
    // The table was emptied just before, and the aura itself is never counted there, so zero shows
    // that no upper was made.
    EXPECT_EQ(EffectTableSize(), 0);
    // A dropped result is destroyed with its handle (LSan checks this run).
    (void)SpawnEffectEnchant(r);
}

TEST_F(StatChangeSpawnersTest, FailedAllocationsAreSkipped) {
    // The index is zero-based: allocation 0 is the upper and allocation 1 the aura.
    fail_allocation_at = 0;
    SpawnRequest r;
    r.scale = 1;
    EXPECT_NE(SpawnEffectEnchant(r), nullptr);  // the upper is skipped, the aura made
    EXPECT_EQ(EffectTableSize(), 0);
    fail_allocation_at = 1;
    // The index counts from the last clear, so the record is emptied before each new failure
    // point.
    allocations.clear();
    EXPECT_EQ(SpawnEffectEnchant(r), nullptr);
    // A null aura does not undo the call: the upper made before it stays in the table.
    EXPECT_EQ(InTable<CUpper>().size(), 1u);
    DeleteAllEffects();
    // Index 0 is the circle, so index 3 is the third swirl. One lost swirl leaves 157 - 1 = 156,
    // which shows that the loop carries on after a failure.
    fail_allocation_at = 3;  // the circle, then the third swirl
    allocations.clear();
    SpawnUpper_Id430(kStatAt, 1.0f);
    EXPECT_EQ(InTable<CUpper>().size(), 156u);
    EXPECT_EQ(Count("magic_00"), 1u);
}

}  // namespace
