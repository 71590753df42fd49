// Spawner conventions: whole numbers from data, the group-2 creation switch
// held for a scope, colour packing and the billboard recipe's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect/billboard_manager.h"
#include "effect/spawners/spawn_conventions.h"
#include "tests/effect/spawn_support.h"

namespace {

// Checks the conversions and creation rules that spawners share. Floats from data become bounded
// integers, reciprocals and packed colours, with a defined result for NaN, infinity and overflow.
// The group tests construct effects inside and outside a creation scope and read the switch's
// effect from their pause group. The recipe tests place billboards through the fixture's gates,
// then fill tracks and run them at a chosen time.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SpawnNumbers, CountsAndIntegersFromData) {
    struct Case {
        // One value drives both conversions. Finite values are cut towards zero and then held to
        // the range, so -3.7 gives -3 and 1e30 gives the cap. An infinity gives 0 and not the cap,
        // just like NaN.
        double v;
        int32_t count;        // SpawnCount(v), cap 1000
        int32_t in_range;     // SpawnInt(v, -10, 10)
    } cases[] = {
        {kNaN, 0, 0},       {kInf, 0, 0},        {-kInf, 0, 0},     {1e30, 1000, 10},
        {-1e30, 0, -10},    {-3.7, 0, -3},       {2.9, 2, 2},       {1000.5, 1000, 10},
        {0.0, 0, 0},        {-0.5, 0, 0},        {12.0, 12, 10},    {999.0, 999, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(SpawnCount(c.v), c.count);
        EXPECT_EQ(SpawnInt(c.v, -10, 10), c.in_range);
    }
    EXPECT_EQ(SpawnCount(5000.0, 24), 24);
    // The casts pick the integer overload, which keeps the same bounds: negatives become 0 and 1
    // << 30 is held to the cap.
    EXPECT_EQ(SpawnCount(int32_t(-4)), 0);
    EXPECT_EQ(SpawnCount(int32_t(1 << 30)), kSpawnCountCap);
    EXPECT_EQ(SpawnCount(int32_t(7)), 7);
    SpawnRequest r;
    r.value_a = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(RequestCount(r), 0);
    r.value_a = 3.99f;
    EXPECT_EQ(RequestCount(r), 3);
}

TEST(SpawnNumbers, ElementTypesFromFloats) {
    EXPECT_EQ(ElementTypeOf(3.9f), 3u);
    EXPECT_EQ(ElementTypeOf(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(ElementTypeOf(std::numeric_limits<float>::infinity()), 0u);
    EXPECT_EQ(ElementTypeOf(-1.0f), 0xFFFFFFFFu);
    // A huge value stops at the largest signed integer, while -1 keeps its signed bit pattern and
    // so reads as 0xFFFFFFFF.
    EXPECT_EQ(ElementTypeOf(1e30f), 0x7FFFFFFFu);
}

TEST(SpawnNumbers, ReciprocalsOfALife) {
    EXPECT_EQ(InverseLife(0.5), 2.0f);
    EXPECT_EQ(InverseLifeSquared(0.5), 4.0f);
    EXPECT_EQ(InverseLife(0), 0.0f);
    EXPECT_EQ(InverseLifeSquared(0), 0.0f);
    EXPECT_EQ(InverseLife(kNaN), 0.0f);
    // 1e30 squared is 1e60, beyond the single-precision limit of about 3.4e38, and the result is
    // then 0, as for a life of 0.
    EXPECT_EQ(InverseLifeSquared(1e30), 0.0f);  // T^2 overflows single precision
}

TEST(SpawnColours, PackingAndAlphaForms) {
    // Alpha is the last argument but the top byte of the result. 2.0 is held to 1 and gives 0xFF.
    EXPECT_EQ(PackColour(1.0f, 0.0f, 0.5f, 2.0f), 0xFFFF0080u);  // 0.5 x 255 + 0.5 = 128
    EXPECT_EQ(PackColour(std::nanf(""), -1.0f, 0.2f, 0.0f), 0x00000033u);  // 51.5 -> 51
    EXPECT_EQ(WithAlpha(0xFF6464C8u, 0x55), 0x556464C8u);
    EXPECT_EQ(AlphaHalved(0xFF6464C8u), 0x7F6464C8u);
    // The alpha byte is halved as an integer, so 1 becomes 0 and nothing spills into the red byte.
    EXPECT_EQ(AlphaHalved(0x01C86432u), 0x00C86432u);
    float f[4];
    ColourFloats(0x80FF0033u, f);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[1], 0.0f);
    EXPECT_FLOAT_EQ(f[2], 0.2f);
    EXPECT_FLOAT_EQ(f[3], 128.0f / 255.0f);
}

class Group2Test : public effecttest::EffectTableTest {};

TEST_F(Group2Test, TheScopeSetsTheSwitchAndPutsBackWhatItFound) {
    ASSERT_FALSE(EffectGroup2Updating());
    {
        Group2CreationScope scope;
        EXPECT_TRUE(EffectGroup2Updating());
        auto* e = new effecttest::ProbeEffect(&journal, "made", 16);
        EXPECT_EQ(e->pause_group, 2u);
        // An explicit group of -1 wins over the switch, even inside the scope.
        auto* kept = new effecttest::ProbeEffect(&journal, "all groups", 16, 0, kRegisterByKind, -1);
        EXPECT_EQ(kept->pause_group, 0xFFFFFFFFu);
        CBillboard b(BillboardInit({0, 0, 0}, 1, 1, 0xFFFFFFFFu), 1, 5);
        EXPECT_EQ(b.pause_group, 2u);
    }
    EXPECT_FALSE(EffectGroup2Updating());
    auto* after = new effecttest::ProbeEffect(&journal, "after", 16);
    EXPECT_EQ(after->pause_group, 1u);
}

TEST_F(Group2Test, ASpawnerInsideAGroup2UpdateLeavesTheSwitchSet) {
    // The parent is put in group 2 explicitly, so UpdateEffects has the switch set while its
    // callback runs.
    auto* parent = new effecttest::ProbeEffect(&journal, "parent", 16, 0, kRegisterByKind, 2);
    uint32_t before = 0, after = 0;
    bool set_after = false;
    parent->on_update = [&] {
        {
            // The scope must put back the set switch it found. If its end simply cleared the
            // switch, "made later" would land in group 1 although the group-2 update is still
            // running.
            Group2CreationScope spawner;  // a spawner called from the group-2 update
            before = (new effecttest::ProbeEffect(&journal, "spawned", 16))->pause_group;
        }
        set_after = EffectGroup2Updating();
        after = (new effecttest::ProbeEffect(&journal, "made later", 16))->pause_group;
    };
    UpdateEffects(0.1);
    EXPECT_EQ(before, 2u);
    EXPECT_TRUE(set_after);
    EXPECT_EQ(after, 2u);
    EXPECT_FALSE(EffectGroup2Updating());  // the effect update clears it after the parent
}

class RecipeTest : public effecttest::SpawnTest {};

TEST_F(RecipeTest, ABillboardComesBackOnlyWhenPlaced) {
    CBillboard* b = AddScreenBillboard("ball_02", BillboardInit({1, 2, 3}, 0.5f, 0.25f, 0x80FFFFFFu, 0.1f), 0.4, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->registered());
    EXPECT_EQ(BillboardManager(5)->EntryAt(b->manager_index), b);
    EXPECT_EQ(b->initial.size.x, 0.5f);
    EXPECT_EQ(b->initial.size.y, 0.25f);
    EXPECT_FLOAT_EQ(b->initial_alpha, 128.0f / 255.0f);
    EXPECT_EQ(Textures(), std::vector<std::string>{"ball_02"});
    // AddBillboard itself refuses a kind without a manager.
    EXPECT_EQ(AddScreenBillboard("ball_02", BillboardInit({0, 0, 0}, 1, 1, 0), 0.4, 16), nullptr);
    // The gates: an allocation that yields nothing, a refusal.
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(AddWorldQuad("circle_02", BillboardInit({0, 0, 0}, 1, 1, 0), 0.4, 5), nullptr);
    // The allocation gate records the name before it decides, so a failed allocation is still
    // listed.
    EXPECT_EQ(allocations.back(), "CPrimitive");
    refuse_all = true;
    EXPECT_EQ(AddScreenBillboard("ball_02", BillboardInit({0, 0, 0}, 1, 1, 0), 0.4, 5), nullptr);
    // The refused attempts leave no trace: the record and the manager still hold just the first
    // billboard.
    EXPECT_EQ(placed.size(), 1u);
    EXPECT_EQ(BillboardManager(5)->LiveCount(), 1);
}

TEST_F(RecipeTest, RecipeTracksFillTheirSlots) {
    CBillboard* b = AddScreenBillboard("ball_02", BillboardInit({0, 0, 0}, 0, 0, 0xFF000000u), 1.0, 5);
    ASSERT_NE(b, nullptr);
    SizeTo(b, 2, 3, t_sqrt);
    // The target's alpha of 0x80 does not show in the half-way colour below: the fade envelope
    // sets the alpha byte, which is 0xFF there.
    ColourTo(b, 0x80FF0000u);
    AlphaFade(b, 0.2f, 0.6f);
    RotationTo(b, 1.5f);
    EXPECT_EQ(Fn(b, kTrackSize), TrackBlendVec2);
    EXPECT_EQ(Curve(b, kTrackSize), t_sqrt);
    EXPECT_EQ(P1(b, kTrackSize)[1], 3.0f);
    EXPECT_EQ(Fn(b, kTrackColor), TrackBlendVec4);
    EXPECT_FLOAT_EQ(P1(b, kTrackColor)[0], 1.0f);
    EXPECT_FLOAT_EQ(P1(b, kTrackColor)[3], 128.0f / 255.0f);
    EXPECT_EQ(Fn(b, kTrackAlpha), TrackFadeEnvelope);
    EXPECT_EQ(P1(b, kTrackAlpha)[0], 0.2f);
    EXPECT_EQ(P2(b, kTrackAlpha)[0], 0.6f);
    EXPECT_EQ(Fn(b, kTrackRotation), TrackBlendFloat);
    EXPECT_EQ(Curve(b, kTrackRotation), t_lerp);
    // Half-way: size (sqrt(0.5) x 2, sqrt(0.5) x 3), full alpha between 20 % and 60 %.
    b->time = 0.5;
    // A step of 0 runs the tracks at the time just set without moving it on.
    b->Update(0);
    EXPECT_NEAR(b->size.x, 1.4142135f, 1e-5f);
    EXPECT_EQ(b->color, 0xFF7F0000u);  // red half-way to 0xFF (truncated), alpha full
    EXPECT_NEAR(b->rotation, 0.75f, 1e-6f);
}

}  // namespace
