/*
 * Checks pure functions on battle ids, side names and arrays of six floats against results written
 * out by hand. No data file or fixture is involved, so the tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "battle/data/battle_ids.h"

namespace {

using namespace ronsel::battle;

TEST(BattleIds, KindsAndTwins) {
    struct case_t {
        uint32_t id;
        int32_t kind, normalized, kind2;
    };
    // Among these 0x0B ids the third byte decides: 0x0B000007 gives 3, 0x0B010005 gives 4,
    // 0x0B020005 gives 5. Ids with another top byte give 0 from all three functions.
    const std::vector<case_t> cases = {
        {0x0B020005u, 5, 0x0B010005, 0x0B020005},  // kind 2: normalizes to its kind-1 twin
        {0x0B010005u, 4, 0x0B010005, 0x0B020005},  // kind 1: stays; its twin is kind 2
        {0x0B030000u, 6, 0x0B030000, 0x0B030000},  // kind 3: no twin
        {0x0B000007u, 3, 0x0B000007, 0x0B000007},
        {0x0C000001u, 0, 0, 0},                    // not a skill id
        {0x02000011u, 0, 0, 0},
        {0u, 0, 0, 0},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(data_id_kind(int32_t(c.id)), c.kind);
        EXPECT_EQ(data_id_normalize(int32_t(c.id)), c.normalized);
        EXPECT_EQ(data_id_kind1_to_kind2(int32_t(c.id)), c.kind2);
    }
}

TEST(BattleIds, PassiveAndCompositeIds) {
    // The low 24 bits stay and the top byte becomes 0x13; 0 stays 0 instead of becoming
    // 0x13000000.
    EXPECT_EQ(passive_id_of(0x02000011), 0x13000011);
    EXPECT_EQ(passive_id_of(int32_t(0xFF123456u)), 0x13123456);
    EXPECT_EQ(passive_id_of(0), 0);

    EXPECT_EQ(make_data_id(5, 2, 3), 0x13000037);
    // 0x1234 | 0x01 | (0xFF << 4) = 0x1FF5, below the top byte 0x13.
    EXPECT_EQ(make_data_id(0x1234, 0x101, 0x1FF), 0x13001FF5);  // b and c masked to a byte
    EXPECT_EQ(make_data_id(0, 2, 3), 0);
    EXPECT_EQ(make_data_id(0x10000, 0, 0), 0);    // nothing in the low 16 bits
    EXPECT_EQ(make_data_id(0x10000, 0x100, 0), 0);  // b's masked bits do not count

    // The two-argument form works alike: 0x1234 | (0x1F << 4) = 0x13F4, under 0x0101.
    EXPECT_EQ(make_data_id(0x1234, 0x1F), 0x010113F4);
    EXPECT_EQ(make_data_id(0x51234, 0x1F), 0x010113F4);  // id masked to 16 bits
    EXPECT_EQ(make_data_id(0, 0x1F), 0);
}

TEST(BattleIds, SideTexts) {
    EXPECT_EQ(side_text(0), "none");
    EXPECT_EQ(side_text(1), "pc");
    EXPECT_EQ(side_text(2), "en");
    EXPECT_EQ(side_text(7), "group(7)");
    EXPECT_EQ(side_text(-1), "group(-1)");
    std::string s = "side ";
    // This overload appends, so the text already in s must survive.
    side_text(s, 2);
    EXPECT_EQ(s, "side en");
}

TEST(BattleIds, SixValues) {
    float a[6] = {1, 2, 3, 4, 5, 6};
    const float b[6] = {0.5f, 0, -1, 0, 0, 10};
    six_values_scale(a, 2.0f);
    EXPECT_EQ(std::vector<float>(a, a + 6), (std::vector<float>{2, 4, 6, 8, 10, 12}));
    six_values_add(a, b);
    EXPECT_EQ(std::vector<float>(a, a + 6), (std::vector<float>{2.5f, 4, 5, 8, 10, 22}));
}

}  // namespace
