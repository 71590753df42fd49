// Checksums, identity, curves, font offsets, lottery and chance decks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "foundation/system/checksums.h"
#include "foundation/system/curves.h"
#include "foundation/system/encoding.h"
#include "foundation/system/font_offsets.h"
#include "foundation/system/lottery.h"
#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "platform/win32/fake/memory_registry.h"
#include "platform/win32/text.h"
#include "tests/support/fake_platform.h"
#include <set>

namespace {

// Checks the small calculation services against fixed expected values, then the weighted card
// decks in more depth. The deck types take their random generator as a template argument, so the
// tests pass deterministic ones and assert exact card orders and exact numbers of generator steps.
// A draw that finds no deck builds one and deals its last card, so a test draws once and reads
// deck.size() + 1 to learn the full size. The font tests run on the fake platform because
// overrides go through its registry.
TEST(Checksums, PublishedExamples) {
    // 0xCBF43926 is the standard check value of CRC-32 for these nine digits, so a wrong
    // polynomial, bit order or final inversion shows at once.
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32("", 0), 0u);
    // With no bytes the hash stays at the FNV offset basis. One byte then proves the order of
    // FNV-1a: 0x811C9DC5 xor 0x61 is 0x811C9DA4, and only afterwards comes the multiplication by
    // the prime.
    EXPECT_EQ(fnv1a_32("", 0), 0x811C9DC5u);
    EXPECT_EQ(fnv1a_32("a", 1), 0xE40C292Cu);
}

TEST(Checksums, GlobalRandomBelow) {
    for (int i = 0; i < 100; ++i) EXPECT_EQ(global_random_below(1), 0);
    for (int i = 0; i < 100; ++i) {
        int v = global_random_below(7);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 7);
    }
    // A bound of zero has to return 0, where a plain modulo would divide by zero.
    EXPECT_EQ(global_random_below(0), 0);
}

TEST(Version, NumbersAndAboutText) {
    using namespace foundation::version_detail;
    auto v = make_record(1, 2, 1, 0);
    // Major and minor take one byte each above a 16-bit patch, so comparing two such numbers
    // orders versions. The script form is shorter: 0x0115 is major 1 in the high byte and 2 * 10 +
    // 1 = 21 in the low byte.
    EXPECT_EQ(version_number(&v), 0x01020001u);
    EXPECT_EQ(script_version(&v), 0x0115);
    EXPECT_EQ(about_text("orven4", &v, "Quellmoor", true), u"orven4 Ver.1.02a\r\nCopyright Quellmoor");
    EXPECT_EQ(about_text("orven4", &v, "Quellmoor", false), u"orven4 Ver.1.02a Copyright Quellmoor");
    auto w = make_record(3, 30, 0, 0);
    // Minor 30 would give 300, which does not fit the low byte. It stops at 255 instead of
    // wrapping to 44 or carrying into the major byte.
    EXPECT_EQ(script_version(&w) & 0xFF, 255);
    // A null record is accepted by both functions, but the fallbacks differ: 0 for the full number
    // and 256, which reads as version 1.0, for scripts.
    EXPECT_EQ(version_number(nullptr), 0u);
    EXPECT_EQ(script_version(nullptr), 256);

    EXPECT_EQ(get_product_description(), "orven4");
    const fixed_version_info_t* built = get_program_version();
    ASSERT_TRUE(built);
    // The expected values come from the build's own macros, so a version bump needs no edit here.
    EXPECT_EQ(built->product_version_ms, (uint32_t(ORVEN4_VERSION_MAJOR) << 16) | ORVEN4_VERSION_MINOR);
    EXPECT_EQ(built->product_version_ls >> 16, uint32_t(ORVEN4_VERSION_PATCH));
    EXPECT_EQ(get_version_number(), version_number(built));
}

TEST(Curves, ValuesAtTheEnds) {
    // The t_r curves come back to their start, the others end at 1 apart from t_pi. Tiny values
    // stand where zero might be expected because pi rounded to single precision lies slightly
    // above pi, so its sine is -8.742278e-8, and t_pi takes the absolute value. EXPECT_FLOAT_EQ
    // has a relative tolerance, so plain zeros would fail there.
    struct Case {
        const char* name;
        float at0, at1;
    } cases[] = {
        {"t_none", 0, 1},  {"t_lerp", 0, 1},   {"t_sin", 0, 1.0f},  {"t_cos", 1.887379e-15f, 1},
        {"t_sqrt", 0, 1},  {"t_sqrt2", 0, 1},  {"t_sqrt3", 0, 1},   {"t_sqrt4", 0, 1},
        {"t_pow2", 0, 1},  {"t_pow3", 0, 1},   {"t_pow4", 0, 1},    {"t_rlerp", 0, 0},
        {"t_rsin", 0, -8.742278e-8f}, {"t_rcos", 1.887379e-15f, 1.887379e-15f},
        {"t_rsqrt", 0, 0}, {"t_rsqrt2", 0, 0}, {"t_rsqrt3", 0, 0},  {"t_rsqrt4", 0, 0},
        {"t_rpow2", 0, 0}, {"t_rpow3", 0, 0},  {"t_rpow4", 0, 0},   {"t_pi", 0, 8.742278e-8f},
    };
    for (const Case& c : cases) {
        curve_t f = find_curve(c.name);
        ASSERT_TRUE(f) << c.name;
        EXPECT_FLOAT_EQ(f(0.0), c.at0) << c.name;
        EXPECT_FLOAT_EQ(f(1.0), c.at1) << c.name;
    }
}

TEST(Curves, SinglePrecisionValues) {
    EXPECT_EQ(t_cos(0.5), 0.49999997f);
    // A t_r curve runs its plain curve at double speed in the first half, so t_rcos at 0.25 equals
    // t_cos at 0.5. Both sit just under one half, and the exact comparison pins that rounding.
    EXPECT_EQ(t_rcos(0.25), 0.49999997f);
    EXPECT_NEAR(t_sqrt4(0.25), 0.9170040, 5e-8);
    // The digit counts nested square roots, not the root's degree: t_sqrt4 is the 16th root, and
    // 0.25 to the power 1/16 is 0.917004.
    EXPECT_EQ(t_sqrt4(0.25), float(std::pow(0.25, 1.0 / 16.0)));
    EXPECT_NEAR(t_rsqrt2(0.25), 0.8408964, 5e-8);
    EXPECT_EQ(t_pow4(0.5), 0.0625f);
    EXPECT_EQ(t_rpow3(0.25), 0.125f);
    EXPECT_EQ(t_rlerp(0.5), 1.0f);
    EXPECT_EQ(t_rsin(0.5), 1.0f);
    EXPECT_EQ(t_pi2(0.25), 1.0f);
    // Here the sine is taken at one and a half pi, where it is -1, so the result of 1 also proves
    // the absolute value.
    EXPECT_EQ(t_pi3(0.5), 1.0f);
    EXPECT_EQ(t_pi4(0.125), 1.0f);
    // The constants are half pi and four pi rounded to single precision and then widened. The sine
    // is computed in double and rounded once at the end, and using exact pi would change the last
    // bits.
    EXPECT_EQ(t_sin(1.0), float(std::sin(1.5707963705062866)));
    EXPECT_EQ(t_pi4(1.0), float(std::fabs(std::sin(12.566370964050293))));
    // The first members of the power families are the plain ramps.
    EXPECT_EQ(t_pow(0.3), 0.3f);
    EXPECT_EQ(t_rpow(0.25), 0.5f);
}

TEST(Curves, NamesAndIndices) {
    EXPECT_STREQ(curve_name_table[0].name, "t_none");
    EXPECT_STREQ(curve_name_table[26].name, "t_pi4");
    // Only rows 1 to 22 are asserted to be reachable by number. Rows 0 and 23 give null although
    // the name table runs on to row 26, so inserting a row would shift the meaning of the indices.
    EXPECT_EQ(curve_by_index(0), nullptr);
    EXPECT_EQ(curve_by_index(23), nullptr);
    for (int i = 1; i <= 22; ++i) EXPECT_EQ(curve_by_index(i), curve_name_table[i].curve) << i;
    // Names are matched with case, and a null name is a miss, not a crash.
    EXPECT_EQ(find_curve("T_LERP"), nullptr);
    EXPECT_EQ(find_curve(nullptr), nullptr);
}

class FontOffsetTest : public testsupport::FakePlatformTest {};

TEST_F(FontOffsetTest, TableAndOverrides) {
    EXPECT_EQ(get_font_vertical_offset("Gabriola", true), 0.5f);
    EXPECT_EQ(get_font_vertical_offset("Arial", true), 0.0f);
    // Faces are matched with case too. A face that is not found gets an offset of 0, the same
    // answer as a table row that holds 0.
    EXPECT_EQ(get_font_vertical_offset("gabriola", true), 0.0f);
    // The table is keyed by CP932 bytes, so a UTF-8 literal must be converted before the lookup.
    std::string sitka = win::text::Utf8ToCp932("源ノ角ゴシック Heavy");
    EXPECT_EQ(get_font_vertical_offset(sitka.c_str(), true), 0.34f);

    ASSERT_EQ(set_font_vertical_offset("Gabriola", 0.3f), 1);
    EXPECT_EQ(get_font_vertical_offset("Gabriola", true), 0.3f);
    // Passing false skips the stored override and reads the built-in table, which the override
    // never alters.
    EXPECT_EQ(get_font_vertical_offset("Gabriola", false), 0.5f);
    EXPECT_TRUE(platform::fake::Registry().Get("Software\\Quellmoor\\Common\\v1_font", "Gabriola"));
    EXPECT_EQ(delete_font_vertical_offset("Gabriola"), 1);
    EXPECT_EQ(get_font_vertical_offset("Gabriola", true), 0.5f);
    // Deleting an override that is already gone still counts as success.
    EXPECT_EQ(delete_font_vertical_offset("Gabriola"), 1);

    // Eight bytes are not the size of a float, so this stored value is passed over. Had its zeros
    // been used, the offset would read 0 instead of 0.07.
    platform::fake::Registry().Put("Software\\Quellmoor\\Common\\v1_font", "Candara", win::REG_BINARY,
                                   std::string(8, '\0'));
    EXPECT_EQ(get_font_vertical_offset("Candara", true), 0.07f);
    float nan = std::nanf("");
    // Only the outcome is fixed here: after a NaN is set, a lookup still gives the table's number,
    // so NaN cannot reach text layout through this function.
    set_font_vertical_offset("Candara", nan);
    EXPECT_EQ(get_font_vertical_offset("Candara", true), 0.07f);
}

TEST_F(FontOffsetTest, BuiltInTableRowsInOrder) {
    struct Row {
        const char* face;  // UTF-8
        float shift;
    } rows[] = {
        {"Cambria Math", 2.48f},
        {"Candara", 0.07f},
        {"Gabriola", 0.5f},
        {"Gadugi", -0.07f},
        {"Lucida Sans Unicode", 0.0f},
        {"Malgun Gothic", 0.16f},
        {"Microsoft Himalaya", -0.07f},
        {"Microsoft JhengHei", -0.07f},
        {"Microsoft New Tai Lue", 0.16f},
        {"Microsoft Sans Serif", 0.16f},
        {"Microsoft Tai Le", 0.16f},
        {"Microsoft YaHei", 0.16f},
        {"Microsoft YaHei UI", 0.21f},
        {"MS Reference Sans Serif", 0.16f},
        {"MV Boli", 0.0f},
        {"PMingLiU-ExtB", 0.0f},
        {"Sitka Banner", 0.38f},
        {"Sitka Display", 0.38f},
        {"Sitka Heading", 0.38f},
        {"Sitka Small", 0.43f},
        {"Sitka Subheading", 0.38f},
        {"Sitka Text", 0.38f},
        {"源ノ角ゴシック ExtraLight", 0.25f},
        {"源ノ角ゴシック Light", 0.2f},
        {"源ノ角ゴシック Normal", 0.2f},
        {"源ノ角ゴシック Regular", 0.2f},
        {"源ノ角ゴシック Medium", 0.25f},
        {"源ノ角ゴシック Bold", 0.3f},
        {"源ノ角ゴシック Heavy", 0.34f},
    };
    // The counts must agree before the loop, which indexes both arrays with the same i.
    ASSERT_EQ(kFontOffsetRows, int(std::size(rows)));
    for (int i = 0; i < kFontOffsetRows; ++i) {
        const std::string face = win::text::Utf8ToCp932(rows[i].face);
        EXPECT_EQ(font_offset_table[i].face, face) << "row " << i + 1;
        EXPECT_EQ(font_offset_table[i].shift, rows[i].shift) << rows[i].face;
        // The lookup by name has to agree with the row found by position, so two rows with one
        // name and different shifts could not both pass.
        EXPECT_EQ(get_font_vertical_offset(face.c_str(), false), rows[i].shift) << rows[i].face;
    }
}

// A generator for the decks: counts up, so tests are reproducible.
struct CountingRng {
    uint32_t n = 0;
    int steps = 0;
    uint32_t next() {
        // The step count lets a test prove that a path used no randomness at all.
        ++steps;
        return n = n * 1103515245u + 12345u;
    }
    double next_uint53() {
        // The top 27 bits of one step and the top 26 of the next form a 53-bit integer, since
        // 67108864 is 2^26. The declaration fixes the order of the two steps, which the deck
        // comparison below relies on.
        uint32_t a = next(), b = next();
        return double(a >> 5) * 67108864.0 + double(b >> 6);
    }
};

TEST(Lottery, DeckSizesFollowTheWeights) {
    struct Case {
        std::vector<uint32_t> weights;
        // Each weight is multiplied by the smallest whole number that brings the deck to 200 cards
        // or more: a total of 4 takes 50 copies for 200 cards, 3 takes 67 for 201, and 250 takes
        // one.
        size_t deck;
    } cases[] = {{{3, 1}, 200}, {{1, 1, 1}, 201}, {{150, 100}, 250}};
    for (const Case& c : cases) {
        lottery_t<int, CountingRng> lot;
        for (size_t i = 0; i < c.weights.size(); ++i) {
            lot.entries.push_back({int(i), c.weights[i]});
            lot.total_weight += c.weights[i];
        }
        std::map<int, int> counts;
        counts[lot.draw()]++;
        EXPECT_EQ(lot.deck.size() + 1, c.deck);
        while (!lot.deck.empty()) counts[lot.draw()]++;
        uint32_t copies = (200 + lot.total_weight - 1) / lot.total_weight;
        for (size_t i = 0; i < c.weights.size(); ++i) EXPECT_EQ(uint32_t(counts[int(i)]), copies * c.weights[i]);
    }
}

TEST(Lottery, LargeWeightsDealTheirProportionsWithoutACardPerUnit) {
    struct Case {
        std::vector<uint32_t> weights;
        int draws;
        std::vector<int> low, high;  // bounds of each item's count over the draws
    } cases[] = {
        // The users' 32-bit total wraps to 0 here; the deal still follows the weights.
        {{0x7FFFFFFFu, 0x7FFFFFFFu, 2}, 10000, {4500, 4500, 0}, {5500, 5500, 2}},
        {{3000000, 3000000}, 10000, {4500, 4500}, {5500, 5500}},
        // Past the 2^20-card deck, a full round deals every item exactly its weight.
        {{1000000, 48576, 1}, 1048577, {1000000, 48576, 1}, {1000000, 48576, 1}},
    };
    for (const Case& c : cases) {
        lottery_t<int, CountingRng> lot;
        for (size_t i = 0; i < c.weights.size(); ++i) {
            lot.entries.push_back({int(i), c.weights[i]});
            lot.total_weight += c.weights[i];
        }
        std::vector<int> counts(c.weights.size());
        for (int k = 0; k < c.draws; ++k) {
            int item = lot.draw();
            ASSERT_GE(item, 0);
            ASSERT_LT(size_t(item), counts.size());
            ++counts[size_t(item)];
        }
        EXPECT_TRUE(lot.deck.empty());
        // Capacity is the stronger check: a deck that was built and dealt out would be empty but
        // would normally still hold its memory.
        EXPECT_EQ(lot.deck.capacity(), 0u) << "no deck is built";
        for (size_t i = 0; i < counts.size(); ++i) {
            EXPECT_GE(counts[i], c.low[i]) << "item " << i << " of " << c.weights.size();
            EXPECT_LE(counts[i], c.high[i]) << "item " << i << " of " << c.weights.size();
        }
    }
    // A new round after a full one, and a changed weight starts one at once.
    lottery_t<int, CountingRng> lot;
    // The total is 2^20 + 1, one card too many for a deck. total_weight is not set here, so the
    // proportions have to come from the entries themselves.
    lot.entries = {{0, 1000000}, {1, 48577}};
    std::vector<int> counts(2);
    for (int k = 0; k < 2 * 1048577; ++k) ++counts[size_t(lot.draw())];
    EXPECT_EQ(counts, (std::vector<int>{2000000, 97154}));
    lot.entries = {{0, 1000000}, {1, 48576}};  // 2^20 cards: a deck as for small weights
    lot.draw();
    EXPECT_EQ(lot.deck.size() + 1, 1048576u);
}

// Weights whose deck can be held are dealt from a deck of one card per unit
// of weight, however many thousand cards that is: weights 3000, 1100 and 1
// give a deck of 4,101 cards that deals each item exactly its weight.
TEST(Lottery, DecksOfThousandsOfCardsAreBuilt) {
    lottery_t<int, CountingRng> lot;
    lot.entries = {{0, 3000}, {1, 1100}, {2, 1}};
    lot.total_weight = 4101;
    std::vector<int> counts(3);
    ++counts[size_t(lot.draw())];
    EXPECT_EQ(lot.deck.size() + 1, 4101u);
    while (!lot.deck.empty()) ++counts[size_t(lot.draw())];
    EXPECT_EQ(counts, (std::vector<int>{3000, 1100, 1}));
}

// The deck a lottery builds is the one the spread cards inserted one by one
// into a growing deck give (each before the card at its index, modulo the
// deck's size then), cut once: built here the slow way from the same draws.
TEST(Lottery, TheDeckIsTheOneTheInsertionsOneByOneGive) {
    // Each case lists its heaviest entry first, with ties going to the first, because the slow
    // build below lays down entry 0 as the base deck.
    const std::vector<std::vector<uint32_t>> cases = {
        {3, 1}, {1, 1, 1}, {150, 100}, {5, 4, 3, 2, 1}, {2000, 700, 300, 1}, {1, 1, 1, 1, 1, 1, 1}, {4000, 97}};
    for (const std::vector<uint32_t>& weights : cases) {
        lottery_t<int, CountingRng> lot;
        uint64_t total = 0;
        for (size_t i = 0; i < weights.size(); ++i) {
            lot.entries.push_back({int(i), weights[i]});
            total += weights[i];
        }
        // Copied before the first draw, so both builds consume the same steps in the same order.
        CountingRng rng = lot.rng;
        // The slow way: the heaviest entry's cards, then every other entry's
        // cards inserted one by one, then the cut.
        const uint64_t c = std::max<uint64_t>((200 + total - 1) / total, 1);
        std::vector<int> deck(size_t(c * weights[0]), 0);
        for (size_t e = 1; e < weights.size(); ++e) {
            // L is the size after this entry's cards are in. For weights 3 and 1, 50 cards go into
            // 150, so L is 200, the spacing is 4 and the offset o is 0 to 3. One offset is drawn
            // per entry, ahead of its jitters.
            const uint64_t h = c * weights[e], L = h + deck.size();
            const uint64_t o = rng.next() % std::max<uint64_t>(L / h, 2);
            for (uint64_t j = 0; j < h; ++j) {
                // The position can pass the end of the growing deck. The last of those 50 cards
                // may reach 196 + 2 + 3 = 201 while the deck holds 199, and the modulo then puts
                // it at index 2.
                const uint64_t position = (j * L) / h + (rng.next() % 3) + o;
                deck.insert(deck.begin() + long(position % deck.size()), int(e));
            }
        }
        const double x = rng.next_uint53() * (1.0 / 9007199254740992.0);
        // x is below 1, but rounding can still give the full deck size. That cut, like one at 0,
        // leaves the order alone, hence the two bounds on the next line.
        const size_t k = size_t(std::floor(double(deck.size()) * x + 0.5));
        if (k != 0 && k < deck.size()) std::rotate(deck.begin(), deck.begin() + long(k), deck.end());

        std::vector<int> dealt;
        dealt.push_back(lot.draw());
        while (!lot.deck.empty()) dealt.push_back(lot.draw());
        std::reverse(dealt.begin(), dealt.end());  // a draw takes the last card
        EXPECT_EQ(dealt, deck) << "weights of " << weights.size() << " entries, first " << weights[0];
    }
}

TEST(Lottery, LighterItemsAreSpreadOverTheDeck) {
    lottery_t<char, CountingRng> lot;
    lot.entries = {{'a', 3}, {'b', 1}};
    lot.total_weight = 4;
    std::string order;
    // Exactly one deck of 200 cards is drawn, so the count of 150 is exact and not a statistical
    // estimate.
    for (int i = 0; i < 200; ++i) order += lot.draw();
    EXPECT_EQ(std::count(order.begin(), order.end(), 'a'), 150);
    // No long run without the lighter item: it is spread, not bunched.
    size_t longest = 0, run = 0;
    for (char ch : order) {
        run = ch == 'a' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 12u) << order;
}

// A generator that gives the steps it is handed (then 0) and never cuts.
struct ScriptedRng {
    std::deque<uint32_t> steps;
    uint32_t next() {
        if (steps.empty()) return 0;
        uint32_t v = steps.front();
        steps.pop_front();
        return v;
    }
    // A zero here makes the cut floor(0 + 0.5) = 0, so cards stay where the scripted steps put
    // them.
    double next_uint53() { return 0.0; }
};

TEST(Lottery, SpreadCardsJitterByZeroToTwoPlaces) {
    struct Case {
        uint32_t step;
        // The jitter is the step modulo 3; 0xFFFFFFFF divides evenly by 3 and so gives 0.
        size_t jitter;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 1}, {5, 2}, {7, 1}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        // 199 cards of 'a', then the one 'b' at 0 (offset step 0) plus the jitter.
        lottery_t<char, ScriptedRng> lot;
        lot.entries = {{'a', 199}, {'b', 1}};
        lot.total_weight = 200;
        lot.rng.steps = {0, c.step};
        // The draw removes the last card, an 'a', so the index of 'b' in the remaining deck is
        // still the one it was built at.
        EXPECT_EQ(lot.draw(), 'a');
        EXPECT_EQ(size_t(std::find(lot.deck.begin(), lot.deck.end(), 'b') - lot.deck.begin()), c.jitter) << c.step;

        // Two "yes" cards among 200, evenly at 0 and 100, each plus its jitter.
        basic_chance_deck_t<ScriptedRng> deck(0.01);
        // Both scripted steps are used as jitters: unlike the lottery, the chance deck draws no
        // offset first.
        deck.rng.steps = {c.step, c.step};
        EXPECT_FALSE(deck.draw());
        std::vector<size_t> yes;
        for (size_t i = 0; i < deck.deck.size(); ++i)
            if (deck.deck[i]) yes.push_back(i);
        EXPECT_EQ(yes, (std::vector<size_t>{c.jitter, 100 + c.jitter})) << c.step;
    }
}

TEST(Lottery, SingleAndNoEntries) {
    lottery_t<int, CountingRng> lot;
    lot.default_item = -1;
    EXPECT_EQ(lot.draw(), -1);
    lot.entries = {{7, 5}};
    lot.total_weight = 5;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(lot.draw(), 7);
    // With a single entry there is nothing to choose, so no deck is shuffled and the generator is
    // not touched.
    EXPECT_EQ(lot.rng.steps, 0);
    // A zero total (not made by the users) still deals every entry.
    lot.entries = {{1, 0}, {2, 0}};
    // The number of copies is found by dividing by the total, so a zero total needs its own path.
    lot.total_weight = 0;
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) seen.insert(lot.draw());
    EXPECT_EQ(seen, (std::set<int>{1, 2}));
}

TEST(ChanceDeck, DealsExactCounts) {
    struct Case {
        double p;
        // The count is 200 times the probability, but 0.001 would give 0.2 and still gets one yes,
        // so a small chance does not become an impossible one.
        int yes;
    } cases[] = {{0.3, 60}, {0.5, 100}, {0.995, 199}, {0.001, 1}, {0.7, 140}};
    for (const Case& c : cases) {
        basic_chance_deck_t<CountingRng> deck(c.p);
        int yes = 0;
        for (int i = 0; i < 200; ++i) yes += deck.draw() ? 1 : 0;
        EXPECT_EQ(yes, c.yes) << c.p;
        EXPECT_TRUE(deck.deck.empty());
    }
    basic_chance_deck_t<CountingRng> always(1.0), never(0.0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(always.draw());
        EXPECT_FALSE(never.draw());
    }
    // Certain and impossible chances are answered without a deck, so they use no generator steps.
    EXPECT_EQ(always.rng.steps + never.rng.steps, 0);
}

TEST(ChanceDeck, RollsShareDecksByQuantisedProbability) {
    basic_chance_cache_t<CountingRng> cache;
    roll_chance(cache, 0.3004);
    roll_chance(cache, 0.2996);
    ASSERT_EQ(cache.decks.size(), 1u);
    // Probabilities are rounded to thousandths for the key, so 0.3004 and 0.2996 both become 300.
    // Both rolls came out of one 200-card deck, which leaves 198.
    EXPECT_EQ(cache.decks.begin()->first, 300);
    EXPECT_EQ(cache.decks.begin()->second.deck.size(), 198u);
    // 0.0004 rounds to key 0, so it gets a cached deck that gives no yes.
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(roll_chance(cache, 0.0004));
    EXPECT_EQ(cache.decks.count(0), 1u);
    EXPECT_TRUE(roll_chance(cache, 1.5));
    EXPECT_FALSE(roll_chance(cache, -1.0));
    EXPECT_FALSE(roll_chance(cache, std::nan("")));  // converting NaN to a deck key was undefined
    // The three rolls outside the range were answered directly and added no decks: only keys 300
    // and 0 exist.
    EXPECT_EQ(cache.decks.size(), 2u);
}

}  // namespace
