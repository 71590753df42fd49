// Effect random numbers: the generator's golden step, the step count of
// every helper and the ends of the ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "effect/effect_random.h"
#include "foundation/system/random.h"

namespace {

// The helpers draw from one global generator, so its state is saved before a test seeds it and put
// back afterwards. Otherwise later tests would see a sequence that depends on what ran before
// them.
class EffectRandomTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = global_xorshift128(); }
    void TearDown() override { global_xorshift128() = saved_; }
    static void Seed(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
        global_xorshift128() = xorshift128_t(x, y, z, w);
    }
    xorshift128_t saved_{1, 2, 3, 4};
};

bool SameState(const xorshift128_t& a, const xorshift128_t& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

TEST_F(EffectRandomTest, GoldenStep) {
    Seed(1, 2, 3, 4);
    // With x = 1, t = x ^ (x << 11) = 2049 and t ^ (t >> 8) = 2057. w = 4 contributes 4 ^ (4 >>
    // 19) = 4, so the output is 2057 ^ 4 = 2061. The other words move down one place and the
    // output becomes the new w.
    EXPECT_EQ(global_xorshift128().next(), 2061u);
    const xorshift128_t& g = global_xorshift128();
    EXPECT_EQ(g.x, 2u);
    EXPECT_EQ(g.y, 3u);
    EXPECT_EQ(g.z, 4u);
    EXPECT_EQ(g.w, 2061u);
    Seed(1, 2, 3, 4);
    // The same output modulo 10: 2061 leaves 1.
    EXPECT_EQ(RandomUint(10), 1u);
}

// An extra or missing draw would shift the random numbers that follow, so the step counts are part
// of the contract. An empty range returns its bound without drawing.
TEST_F(EffectRandomTest, StepsTakenByEachHelper) {
    D3DXVECTOR3 v;
    struct Case {
        const char* name;
        int steps;
        std::function<void()> call;
    } cases[] = {
        {"RandomUnitFloat", 1, [] { RandomUnitFloat(); }},
        {"RandomFloatUpTo", 1, [] { RandomFloatUpTo(3); }},
        {"RandomFloat", 1, [] { RandomFloat(1, 2); }},
        {"RandomDouble", 2, [] { RandomDouble(1, 2); }},
        {"RandomInt", 1, [] { RandomInt(7); }},
        {"RandomInt 0", 0, [] { EXPECT_EQ(RandomInt(0), 0); }},
        {"RandomUint 0", 0, [] { EXPECT_EQ(RandomUint(0), 0u); }},
        {"RandomIntRange equal", 0, [] { EXPECT_EQ(RandomIntRange(5, 5), 5); }},
        {"RandomUintRange equal", 0, [] { EXPECT_EQ(RandomUintRange(7, 7), 7u); }},
        {"RandomIntRange", 1, [] { RandomIntRange(1, 9); }},
        {"RandomUintRange", 1, [] { RandomUintRange(1, 9); }},
        {"DirectionXZ", 0, [&] { DirectionXZ(&v, 1); }},
        {"DirectionFromAngles", 0, [&] { DirectionFromAngles(&v, 1, 2); }},
        {"RandomDirectionXZ", 1, [&] { RandomDirectionXZ(&v); }},
        {"RandomDirectionXY", 1, [&] { RandomDirectionXY(&v); }},
        {"RandomDirection", 2, [&] { RandomDirection(&v); }},
        {"RandomInDiskXZ", 2, [&] { RandomInDiskXZ(&v, 1); }},
        {"RandomInRingXZ", 2, [&] { RandomInRingXZ(&v, 1, 2); }},
        {"RandomInDiskYZ", 2, [&] { RandomInDiskYZ(&v, 1); }},
        {"RandomInBall", 3, [&] { RandomInBall(&v, 1); }},
        {"RandomInShell", 3, [&] { RandomInShell(&v, 1, 2); }},
    };
    for (const Case& c : cases) {
        Seed(11, 22, 33, 44);
        // A twin with the same seed is stepped by hand; equal states mean the helper took exactly
        // that many steps.
        xorshift128_t expected(11, 22, 33, 44);
        for (int i = 0; i < c.steps; ++i) expected.next();
        c.call();
        EXPECT_TRUE(SameState(global_xorshift128(), expected)) << c.name;
    }
}

// A negative argument counts downwards: RandomInt(-4) gives 0 to -3. Range bounds may come in
// either order, and 9 is left out both times. The fixed seed makes the 400 draws repeatable.
TEST_F(EffectRandomTest, SignedRangesDropTheLowBitAndExcludeTheLargerBound) {
    Seed(5, 6, 7, 8);
    std::set<int32_t> negative, range, reversed;
    for (int i = 0; i < 400; ++i) {
        negative.insert(RandomInt(-4));
        range.insert(RandomIntRange(9, 5));
        reversed.insert(RandomIntRange(5, 9));
    }
    EXPECT_EQ(negative, (std::set<int32_t>{0, -1, -2, -3}));
    EXPECT_EQ(range, (std::set<int32_t>{5, 6, 7, 8}));
    EXPECT_EQ(reversed, range);
    // Extreme bounds do not overflow.
    for (int i = 0; i < 50; ++i) {
        // The span is 2^32 - 1, too wide for int32_t.
        int32_t r = RandomIntRange(INT32_MIN, INT32_MAX);
        EXPECT_LT(r, INT32_MAX);
    }
}

TEST_F(EffectRandomTest, AllBitsSetGivesTheTopOfEveryRange) {
    // x = 0 and w = 0xFFFFE000 make the next output 0xFFFFFFFF; with y =
    // 0xF8FF1FE0 the output after it is 0xFFFFFFFF too.
    auto all_ones = [] { Seed(0, 0xF8FF1FE0u, 0, 0xFFFFE000u); };
    all_ones();
    EXPECT_EQ(RandomUnitFloat(), 1.0f);
    all_ones();
    EXPECT_EQ(RandomFloat(2.0f, 3.0f), 3.0f);
    all_ones();
    // RandomDouble takes two steps, so both outputs must be all ones. In the second, t = 0x1FE0
    // and t ^ (t >> 8) = 0x1FFF, which fills the low bits that w ^ (w >> 19) = 0xFFFFE000 leaves
    // clear.
    EXPECT_EQ(RandomDouble(0.0, 1.0), 1.0);
    // Only the top 24 bits count, so the fraction stops at 1 - 2^-24, which a float holds exactly,
    // and the angle stays below a full turn.
    EXPECT_EQ(AngleOf(0xFFFFFFFFu), float(double(0xFFFFFF) * 0x1p-24) * 6.2831855f);
    EXPECT_LT(AngleOf(0xFFFFFFFFu), 6.2831855f);
    EXPECT_EQ(UnitFractionOf(0xFFu), 0.0f);  // the low 8 bits do not count
}

TEST_F(EffectRandomTest, RingRadiusRunsFromQToP) {
    D3DXVECTOR3 v;
    Seed(0, 0, 0, 0);  // output 0: u = 0, angle 0
    // An all-zero state stays zero, so both draws are 0. u = 0 gives the second radius, 0.7, and
    // angle 0 points along +x.
    RandomInRingXZ(&v, 0.5f, 0.7f);
    EXPECT_FLOAT_EQ(v.x, 0.7f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    Seed(9, 8, 7, 6);
    for (int i = 0; i < 200; ++i) {
        RandomInRingXZ(&v, 0.5f, 0.7f);
        float length = std::sqrt(v.x * v.x + v.z * v.z);
        EXPECT_GE(length, 0.5f - 1e-6f);
        EXPECT_LE(length, 0.7f + 1e-6f);
    }
}

TEST_F(EffectRandomTest, RandomDirectionTakesPitchFromTheFirstStep) {
    Seed(3, 1, 4, 1);
    xorshift128_t copy(3, 1, 4, 1);
    // Separate statements fix the order of the draws: pitch first, then yaw, although
    // DirectionFromAngles takes yaw first. Stepping a copy leaves the global generator at the seed
    // for RandomDirection.
    float pitch = AngleOf(copy.next());
    float yaw = AngleOf(copy.next());
    D3DXVECTOR3 v, expected;
    RandomDirection(&v);
    DirectionFromAngles(&expected, yaw, pitch);
    EXPECT_EQ(v.x, expected.x);
    EXPECT_EQ(v.y, expected.y);
    EXPECT_EQ(v.z, expected.z);
    EXPECT_FLOAT_EQ(v.y, float(std::sin(double(pitch))));
}

}  // namespace
