// The example data files under tools/vtree/fixtures load cleanly.
#include <gtest/gtest.h>

#include <cfloat>
#include <fstream>
#include <iterator>

#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;

class DataFixtures : public battletest::BattleDataTest {
protected:
    static std::string Fixture(const std::string& name) {
        std::ifstream in(std::string(ORVEN4_SOURCE_DIR) + "/tools/vtree/fixtures/" + name + ".json");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Install(const std::string& name) {
        std::string json = Fixture(name);
        ASSERT_FALSE(json.empty()) << name;
        battletest::WriteData(name, battletest::Tree(json));
    }
};

// The configuration a game maker starts from (the guide's): grids the two
// sides can stand on, a second of caption, the usual hit curves; no entry is
// named in the log.
TEST_F(DataFixtures, ConfigurationPassesItsCheckWithTheDocumentedValues) {
    Install("btConfig");
    EXPECT_EQ(bt_config_entries().size(), 69u);
    EXPECT_EQ(bt_config_real(4, 0), 1.0);
    EXPECT_EQ(bt_config_real(5, 0), 1.0);
    EXPECT_EQ(bt_config_int(7, 0), 3);
    EXPECT_EQ(bt_config_int(8, 0), 5);
    EXPECT_EQ(bt_config_float(9, 0), -6.0f);
    EXPECT_EQ(bt_config_float(15, 0), 2.0f);
    EXPECT_EQ(bt_config_int(20, 9), -1);
    EXPECT_EQ(bt_config_float(26, 0), 0.95f);
    EXPECT_EQ(bt_config_float(31, 0), 0.5f);
    EXPECT_EQ(bt_config_float(53, 0), 0.75f);
    EXPECT_EQ(bt_config_real(39, 0), 1.0);
    EXPECT_TRUE(Log().empty()) << Log();
}

TEST_F(DataFixtures, TextsAndPassivesLoadWithoutWarnings) {
    Install("btText");
    Install("btPassive");
    EXPECT_EQ(find_bt_text(1, 2).view(), "Slime");
    EXPECT_EQ(find_bt_text_item(2, 2, 2).view(), "Halves the damage taken.");
    EXPECT_EQ(build_passive_commands(0x13000001)->size(), 2u);
    EXPECT_EQ(passiveinf::condition_passive_commands(0x02000111)->size(), 1u);
    EXPECT_TRUE(Log().empty()) << Log();
}

}  // namespace
