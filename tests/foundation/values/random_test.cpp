/*
 * Checks the random generator against worked values and bounds, then the ways it gets its seed. A
 * step shifts the four state words down by one and puts the new number in the last, so a given
 * state fixes the whole sequence. A default-made generator seeds itself from a clock and a
 * counter, which is why the scripted test resets both before it compares runs. The real-number
 * test goes through the one global generator and puts its state back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/system/random.h"
#include "foundation/system/state_reset.h"
#include "platform/fake/install.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/time.h"
#include "foundation/values/numeric.h"

namespace {

TEST(Xorshift128, KnownSequenceFromAGivenState) {
    xorshift128_t g(1, 2, 3, 4);
    // With t = 1 ^ (1 << 11) = 2049, the new word is 4 ^ (4 >> 19) ^ t ^ (t >> 8) = 4 ^ 0 ^ 2049 ^
    // 8 = 2061.
    EXPECT_EQ(g.next(), 2061u);
    EXPECT_EQ(g.x, 2u);
    EXPECT_EQ(g.y, 3u);
    EXPECT_EQ(g.z, 4u);
    EXPECT_EQ(g.w, 2061u);
    const uint32_t rest[] = {6175u, 4u, 8224u, 4194381u};
    for (uint32_t v : rest) EXPECT_EQ(g.next(), v);

    xorshift128_t copy = g;  // copying copies the state
    EXPECT_EQ(copy.next(), g.next());
}

TEST(Xorshift128, RealsFromTwoSteps) {
    xorshift128_t a(1, 2, 3, 4), b(1, 2, 3, 4);
    EXPECT_EQ(a.next_uint52(), 2147483744.0);  // (2061 >> 6) * 2^26 + (6175 >> 6)
    // One more bit comes from the first step: (2061 >> 5) * 2^26 + (6175 >> 6) = 4294967296 + 96.
    EXPECT_EQ(b.next_uint53(), 4294967392.0);
    xorshift128_t g(0x9E3779B9u, 0x7F4A7C15u, 0x85EBCA6Bu, 0xC2B2AE35u);
    for (int i = 0; i < 2000; ++i) {
        double v52 = g.next_uint52(), v53 = g.next_uint53();
        ASSERT_LT(v52, 0x1p52);
        ASSERT_LT(v53, 0x1p53);
        ASSERT_EQ(v52, std::floor(v52));
        ASSERT_EQ(v53, std::floor(v53));
    }
}

TEST(Xorshift128, SeedingMixesTheWordsAndStepsFourTimes) {
    EXPECT_EQ(xorshift128_seed_word(0xdeadbeefu, 1, 0x89abcdefu, 0x01d9c0deu), 0x1bdacd1au);
    EXPECT_EQ(xorshift128_seed_word(0, 30, 0x80000001u, 3u), 0x40000001u);
    struct Case {
        uint32_t m, x, y, z, w;
    } cases[] = {
        {0u, 0x4807714du, 0x181b859bu, 0x3f2c551au, 0x4cda87ebu},
        {0x12345678u, 0x4bb878eeu, 0x5c066d33u, 0x130ad179u, 0x872afc5cu},
    };
    // The zero start state is fully replaced. Even the seed word 0 has to give nonzero words,
    // since xorshift never leaves an all-zero state.
    for (const Case& c : cases) {
        xorshift128_t g(0, 0, 0, 0);
        g.seed_from_word(c.m);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.z, c.z);
        EXPECT_EQ(g.w, c.w);
    }
}

// On the fixed step of a scripted run a generator is seeded from the game's
// clock and the seeding counter alone: the same frame of the same run seeds
// it the same, whatever the wall time and the process.
TEST(Xorshift128, OnTheFixedStepTheSeedComesFromTheGamesClockAndTheCounter) {
    platform::fake::Install();
    auto seeded_at_frame = [](int frames, double wall_seconds) {
        // The reset comes first so that the seeding counter starts over. Setting the step already
        // counts as frame 1, so frame 3 takes two advances. Wall time moves separately and must
        // not show in the eight words.
        foundation::reset_all_state();
        win::SetFixedStep(60);
        for (int i = 1; i < frames; ++i) win::AdvanceFixedStep();
        platform::fake::Clock().AdvanceSeconds(wall_seconds);
        xorshift128_t first, second;
        return std::vector<uint32_t>{first.x, first.y, first.z, first.w, second.x, second.y, second.z, second.w};
    };
    const std::vector<uint32_t> a = seeded_at_frame(3, 0.0);
    EXPECT_EQ(seeded_at_frame(3, 1234.5), a);
    // The first generator made: counter 1, the clock at frame 3 (3/60 s = 50 000 000 ns).
    xorshift128_t expected(0, 0, 0, 0);
    expected.seed_from_word(xorshift128_seed_word(0, 1, 50000000u, 0u));
    EXPECT_EQ((std::vector<uint32_t>{expected.x, expected.y, expected.z, expected.w}),
              std::vector<uint32_t>(a.begin(), a.begin() + 4));
    EXPECT_NE(seeded_at_frame(4, 0.0), a);  // another frame, another seed
    platform::fake::Uninstall();
    foundation::reset_all_state();
}

TEST(Xorshift128, GeneratorsMadeInOneInstantDiffer) {
    xorshift128_t a, b;  // same clock tick likely; the seeding counter differs
    EXPECT_FALSE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w);
}

TEST(RandomReal, UsesTheTop24BitsOfOneGlobalStep) {
    xorshift128_t saved = global_xorshift128();
    global_xorshift128() = xorshift128_t(1, 2, 3, 4);
    // 2061 >> 8 = 8; 8 / 2^24 scaled to [10, 20).
    EXPECT_FLOAT_EQ(ronsel::random_real(10.0f, 20.0f), float(8 * 0x1p-24) * 10.0f + 10.0f);
    // The largest fraction is (2^24 - 1) / 2^24, which a float holds exactly, so the upper bound
    // is never reached.
    for (int i = 0; i < 1000; ++i) {
        float v = ronsel::random_real(-1.0f, 1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
    global_xorshift128() = saved;
}

}  // namespace
