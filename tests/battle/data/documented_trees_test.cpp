// The examples of the battle's optional value trees in docs/game-files.md
// (btMotion, btEffect, btPassive, btPuppet) are read by the engine as the page
// says they are.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "battle/data/battle_ids.h"
#include "battle/data/motion_table.h"
#include "battle/data/passive.h"
#include "battle/presentation/effect_cmd/effect_commands.h"
#include "foundation/values/value_tree.h"
#include "rlib/puppet_timing.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;

// The JSON example of a section of the page: the first block after the
// section's anchor.
std::string PageExample(const std::string& anchor) {
    std::ifstream in(std::string(ORVEN4_SOURCE_DIR) + "/docs/game-files.md", std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t section = page.find("<a id=\"" + anchor + "\"></a>");
    if (section == std::string::npos) return {};
    const std::string open = "```json\n";
    const size_t start = page.find(open, section);
    if (start == std::string::npos) return {};
    const size_t end = page.find("```", start + open.size());
    if (end == std::string::npos) return {};
    return page.substr(start + open.size(), end - start - open.size());
}

class DocumentedTrees : public battletest::BattleDataTest {
protected:
    void Install(const std::string& name) {
        const std::string json = PageExample(name);
        ASSERT_FALSE(json.empty()) << name << " has no example in docs/game-files.md";
        const std::string tree = battletest::Tree(json);
        ASSERT_EQ(tree.rfind("bad ", 0), std::string::npos) << name << ": " << tree;
        battletest::WriteData(name, tree);
    }
    void SetUp() override {
        BattleDataTest::SetUp();
        puppet::reset_timing_table_for_tests();
    }
    void TearDown() override {
        puppet::reset_timing_table_for_tests();
        BattleDataTest::TearDown();
    }
};

int64_t Head(const packed_value_t* command) { return command->at(0).as_int64(); }

// The attack: 0.6 s, one blow at 0.3 s, its hit mark set at the motion's
// start; the shaking magic: an effect and a shake at its first hit (code 3).
TEST_F(DocumentedTrees, MotionExampleTimesItsActions) {
    Install("btMotion");
    const battle::motion_set_t* attack = battle::find_motion_set(1, 0x01000001);
    ASSERT_NE(attack, nullptr);
    EXPECT_TRUE(attack->has_timing);
    EXPECT_EQ(attack->duration, 0.6);
    EXPECT_EQ(attack->times, std::vector<double>{0.3});
    EXPECT_EQ(attack->motion, "attack");
    ASSERT_EQ(attack->sections.size(), 1u);
    ASSERT_EQ(attack->sections.at(1).at(0.0).size(), 1u);
    EXPECT_EQ(Head(attack->sections.at(1).at(0.0)[0]), 2);

    const battle::motion_set_t* magic = battle::find_motion_set(1, 0x01010210);
    ASSERT_NE(magic, nullptr);
    EXPECT_EQ(magic->duration, 1.0);
    EXPECT_EQ(magic->times, std::vector<double>{0.6});
    ASSERT_EQ(magic->sections.size(), 1u);
    const auto& at_first_hit = magic->sections.at(3).at(0.0);
    ASSERT_EQ(at_first_hit.size(), 2u);
    EXPECT_EQ(Head(at_first_hit[0]), 4);
    EXPECT_EQ(at_first_hit[0]->at(1).as_int64(), 1002);
    EXPECT_EQ(Head(at_first_hit[1]), 8);
    EXPECT_FLOAT_EQ(at_first_hit[1]->at(1).as_float().first, 0.3f);
    EXPECT_FLOAT_EQ(at_first_hit[1]->at(2).as_float().first, 0.4f);
}

TEST_F(DocumentedTrees, EffectExampleHoldsOneCommandAnEntry) {
    Install("btEffect");
    const battle::effect::command_entry* explosion = battle::effect::find_entry(1001);
    ASSERT_NE(explosion, nullptr);
    ASSERT_EQ(explosion->size(), 1u);
    EXPECT_EQ((*explosion)[0]->number, 2);
    EXPECT_EQ((*explosion)[0]->params, nullptr);
    const battle::effect::command_entry* smoke = battle::effect::find_entry(1002);
    ASSERT_NE(smoke, nullptr);
    ASSERT_EQ(smoke->size(), 1u);
    EXPECT_EQ((*smoke)[0]->number, 4);
}

// The page's passive id is that of the sample's gem 0x0B010100 in the weapon
// row at gem level 2; its two commands: a fifth more damage, a tenth drained.
TEST_F(DocumentedTrees, PassiveExampleBelongsToTheGemItNames) {
    EXPECT_EQ(battle::make_data_id(0x0B010100, 1, 2), 318767393);
    Install("btPassive");
    auto list = build_passive_commands(318767393);
    ASSERT_EQ(list->size(), 2u);
    const auto* harder = dynamic_cast<const passiveinf::addscl_command_t<1>*>((*list)[0].get());
    ASSERT_NE(harder, nullptr);
    EXPECT_FLOAT_EQ(harder->scale, 0.2f);
    const auto* drain = dynamic_cast<const passiveinf::addscl_command_t<18>*>((*list)[1].get());
    ASSERT_NE(drain, nullptr);
    EXPECT_FLOAT_EQ(drain->scale, 0.1f);
    EXPECT_EQ(drain->add, 0.0f);
}

// Defaults of the sprite section reach every sprite unit: DAMAGE twice, which
// may be cut short, and DEAD after one DAMAGE, held.
TEST_F(DocumentedTrees, PuppetExampleGivesEverySpriteUnitItsSteps) {
    Install("btPuppet");
    const puppet::timing_record_t& unit = *puppet::timing_record_for('S', puppet::string_t("UNIT\\CH001"));
    const puppet::step_list_t& damage = unit.steps.at(puppet::string_t("DAMAGE"));
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].name.view(), "DAMAGE");
    EXPECT_EQ(damage[0].repeat, 2u);
    EXPECT_TRUE(damage[0].interruptible);
    const puppet::step_list_t& dead = unit.steps.at(puppet::string_t("DEAD"));
    ASSERT_EQ(dead.size(), 2u);
    EXPECT_EQ(dead[0].name.view(), "DAMAGE");
    EXPECT_TRUE(std::isnan(dead[0].time));
    EXPECT_EQ(dead[1].name.view(), "DEAD");
    EXPECT_EQ(dead[1].time, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(dead[1].interruptible);
    EXPECT_TRUE(Log().empty()) << Log();
}

}  // namespace
