// The use of a skill outside battle on party data: the caster's cost, the
// repair and rebirth procedures on the chosen members with the recovery
// factors of the player's side, and the members each procedure may reach.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/system/calc/active_table.h"
#include "battle/system/calc/procedures.h"
#include "battle/data/master_tables.h"
#include "battle/data/unit_data.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle::calculator;

constexpr int32_t kFieldSkill = 0x1000007;

// Members of 100 HP and 20 MP with intelligence 30; the difficulty's recovery
// factors of side 1 are 1.5 (HP) and 1.25 (MP), those of side 2 are 2.
class FieldMagic : public battletest::BattleDataTest {
protected:
    void SetUp() override {
        BattleDataTest::SetUp();
        race.id = 3;
        race.base[0] = 100.0f;  // max HP
        race.base[1] = 20.0f;   // max MP
        race.base[2] = 50.0f;   // attack
        race.base[3] = 30.0f;   // intelligence
        bt_difficulty_t difficulty{};
        difficulty.value[2] = 0.5f;   // side 1 HP
        difficulty.value[3] = 0.25f;  // side 1 MP
        difficulty.value[4] = 1.0f;   // side 2 HP
        difficulty.value[5] = 1.0f;   // side 2 MP
        battletest::WriteData("btDifficulty", battletest::Table(std::vector<bt_difficulty_t>{difficulty}));
        record.id = kFieldSkill;
        record.power_add = 10.0f;
    }
    std::shared_ptr<unit_dat_t> Member(float hp, float mp = 20.0f) {
        auto m = std::make_shared<unit_dat_t>(unit_dat_t::private_tag{}, nullptr, race, 0);
        m->set_vitals({hp, mp});
        return m;
    }
    // The skill's procedure list, as the descriptions of one active entry.
    void Procedures(const std::string& descriptions) {
        battletest::WriteData("btActive", battletest::Tree("[[16777223, [], " + descriptions + "]]"));
        unload_active_table();
    }
    ronsel::skill_t Skill() {
        ronsel::skill_t s;
        s.id = kFieldSkill;
        s.record = &record;
        s.level = 100;
        s.mp_cost = mp_cost;
        return s;
    }

    bt_race_t race{};
    bt_skill_t record{};
    int32_t mp_cost = 0;
};

TEST_F(FieldMagic, RepairModesAddTheirAmountToTheVitalTheyName) {
    struct { const char* procedure; float hp; float mp; float hp_after; float mp_after; } cases[] = {
        {"[2, 0]", 20.0f, 4.0f, 80.0f, 4.0f},           // (30 + 10) x 1.5
        {"[2, 0]", 90.0f, 4.0f, 100.0f, 4.0f},          // within the maximum
        {"[2, 0, true]", 20.0f, 4.0f, 20.0f, 20.0f},    // 40 x 1.25 = 50, MP up to 20
        {"[2, 1, false, 0.25]", 20.0f, 4.0f, 58.0f, 4.0f},  // 25 x 1.5 = 37.5, halves to even 38
        {"[2, 1, true, 0.5]", 20.0f, 4.0f, 20.0f, 16.0f},   // 10 x 1.25 = 12.5, halves to even 12
        {"[2, 3]", 20.0f, 4.0f, 81.5f, 4.0f},           // the cost 41 x 1.5, not rounded
        {"[2, 2]", 20.0f, 4.0f, 20.0f, 4.0f},           // nothing for the user's own mode
        {"[1]", 20.0f, 4.0f, 20.0f, 4.0f},              // an attack does nothing here
        {"[4]", 20.0f, 4.0f, 20.0f, 4.0f},              // nor a kill
    };
    mp_cost = 41;
    for (const auto& c : cases) {
        Procedures(c.procedure);
        auto caster = Member(100.0f);
        auto member = Member(c.hp, c.mp);
        apply_field_magic(caster, {member}, Skill(), 0);
        EXPECT_FLOAT_EQ(member->current_hp(), c.hp_after) << c.procedure << " at " << c.hp;
        EXPECT_FLOAT_EQ(member->current_mp(), c.mp_after) << c.procedure << " at " << c.hp;
    }
}

TEST_F(FieldMagic, ACostOrAPowerBelowZeroTakesNothing) {
    record.power_add = -40.0f;  // 30 - 40 < 0
    mp_cost = -5;
    for (const char* procedure : {"[2, 0]", "[2, 3]", "[2, 1, false, -0.5]"}) {
        Procedures(procedure);
        auto member = Member(20.0f, 4.0f);
        apply_field_magic(Member(100.0f), {member}, Skill(), 0);
        EXPECT_FLOAT_EQ(member->current_hp(), 20.0f) << procedure;
        EXPECT_FLOAT_EQ(member->current_mp(), 4.0f) << procedure;
    }
}

TEST_F(FieldMagic, TheCasterPaysFirstAndNeverBelowZero) {
    Procedures("[2, 0]");
    struct { float mp; int32_t cost; float mp_after; } cases[] = {
        {20.0f, 8, 12.0f}, {20.0f, 0, 20.0f}, {5.0f, 8, 0.0f},
    };
    for (const auto& c : cases) {
        auto caster = Member(100.0f, c.mp);
        apply_field_magic(caster, {}, Skill(), c.cost);
        EXPECT_FLOAT_EQ(caster->current_mp(), c.mp_after) << c.mp << " less " << c.cost;
    }
    // A caster healing itself pays before the procedures run.
    Procedures("[2, 1, true, 0.5]");
    auto caster = Member(100.0f, 20.0f);
    apply_field_magic(caster, {caster}, Skill(), 8);
    EXPECT_FLOAT_EQ(caster->current_mp(), 20.0f);  // 12 + 12 (12.5 halves to even), within 20
}

TEST_F(FieldMagic, LivingMembersOrWithTheFlagOnlyTheDown) {
    Procedures("[2, 0], [3, 10, 0.25]");
    struct { uint32_t flags2; float alive_after; float down_after; } cases[] = {
        // Alive: 20 + 60 = 80, then the rebirth's (10 + 25) x 1.5 = 52.5, within 100.
        {0x0, 100.0f, 0.0f},
        // Down: 0 + 60 = 60, after which the rebirth no longer reaches it.
        {0x1, 20.0f, 60.0f},
    };
    for (const auto& c : cases) {
        record.flags2 = c.flags2;
        auto alive = Member(20.0f), down = Member(0.0f);
        apply_field_magic(Member(100.0f), {alive, nullptr, down}, Skill(), 0);
        EXPECT_FLOAT_EQ(alive->current_hp(), c.alive_after) << c.flags2;
        EXPECT_FLOAT_EQ(down->current_hp(), c.down_after) << c.flags2;
    }
}

TEST_F(FieldMagic, RebirthRevivesTheDownWithTheFactorOfThePlayersSide) {
    record.flags2 = 0x1;
    struct { const char* procedure; float hp_after; } cases[] = {
        {"[3, 10, 0.25]", 52.5f},  // (10 + 25) x 1.5
        {"[3, 0, 0.125]", 18.0f},  // 12.5 halves to 12, x 1.5
        {"[3, -50, 0.1]", 1.0f},   // -40 raised to 1, no factor
    };
    for (const auto& c : cases) {
        Procedures(c.procedure);
        auto down = Member(0.0f);
        apply_field_magic(Member(100.0f), {down}, Skill(), 0);
        EXPECT_FLOAT_EQ(down->current_hp(), c.hp_after) << c.procedure;
        EXPECT_TRUE(down->is_alive());
    }
}

}  // namespace
