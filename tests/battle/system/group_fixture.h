// Battle group tests: a battle core made from a group file (its lines a JSON
// array) over small master tables: party races 1 to 7 in formation rows 0, 1,
// 2, 0, ... of columns 0 to 6, enemy races 50 (race flag bit 2) and 51 (a
// large unit), race 77 without unit record, the fields 5 "forest" and 8
// (a name with a parent step), and a
// btConfig whose grids and camera values are given below. The group's rules
// kept elsewhere are recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "battle/system/battle_system.h"
#include "battle/system/group_loader.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/system/unit_body.h"
#include "effect/effect_table.h"
#include "foundation/system/log.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/data/party_fixture.h"
#include "tests/support/fake_platform.h"

namespace grouptest {

using namespace ronsel;
using battle::system_t;
using battletest::Table;
using battletest::Tree;
using battletest::WriteData;

constexpr int32_t kFoe = 50;    // an enemy race with a unit record
constexpr int32_t kBig = 51;    // an enemy race whose unit record has size 150
constexpr int32_t kNoUnit = 77; // a race without unit record

inline std::shared_ptr<puppet::puppet_t> no_puppet(core::core_t&, const char*, bool) { return nullptr; }

// Records what the group hands on to the rules kept elsewhere.
class recording_rules_t : public battle::group_rules_port {
public:
    void reset_reinforcement_rule(system_t&) override { calls.push_back("reset"); }
    void place_automatically(system_t& b, const std::vector<packed_value_t>& lines) override {
        calls.push_back("place " + std::to_string(lines.size()) + " at columns " +
                        std::to_string(b.encounter.enemy_columns));
    }
    void add_reinforcement(system_t&, const packed_value_t&) override { calls.push_back("9"); }
    void set_reinforcement_rule(system_t&, const packed_value_t&) override { calls.push_back("10"); }
    void add_hit_point_event(system_t&, const packed_value_t&) override { calls.push_back("8"); }
    void add_protected_race(system_t&, const packed_value_t&) override { calls.push_back("11"); }
    void set_bond_events(system_t&, const packed_value_t&) override {
        calls.push_back("12");
        bond = true;
    }
    bool has_bond_events(system_t&) override { return bond; }
    void link_bond_unit(system_t&) override { calls.push_back("link"); }
    std::vector<std::string> calls;
    bool bond = false;
};

// btConfig: camera value 0 = 90 degrees, value 1 not a number, value 2 = 0;
// side 1 a 3 x 3 grid from x -14 to -6, side 2 a 5 x 5 grid from x 6 to 14
// (both from z -4 to 4); row base -1 for a party of 3; further values as given.
inline std::string ConfigTree(const std::vector<std::pair<size_t, std::string>>& values = {}) {
    std::vector<std::string> v(69, "0");
    v[0] = "90";
    v[1] = "\"none\"";
    v[2] = "0";
    const char* side1[6] = {"3", "3", "-14", "-4", "-6", "4"};
    const char* side2[6] = {"5", "5", "6", "-4", "14", "4"};
    for (int i = 0; i < 6; ++i) v[size_t(7 + i)] = side1[i], v[size_t(13 + i)] = side2[i];
    v[21] = "-1";
    for (const auto& [index, value] : values) v[index] = value;
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i];
    return Tree(s + "]");
}

inline bt_unit_t UnitRecord(int32_t race, int16_t column, int16_t row) {
    bt_unit_t u{};
    u.race = race;
    u.size = 1.0f;
    u.half_width = 1.0f;
    u.height = 2.0f;
    u.formation_column = column;
    u.formation_row = row;
    return u;
}

class GroupBattleTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        battletest::ForgetBattleData();
        battletest::WriteEmptyActiveTable();
        user_dat_t::release_instance();
        user_dat_t::erase_retry();
        battle::unit::detail::set_unit_puppet_maker(no_puppet);
        battle::install_group_rules(&rules);
        // Party races 1 to 7 (formation rows 0, 1, 2, 0, ...), foe races.
        std::vector<bt_race_t> races;
        std::vector<bt_unit_t> units;
        for (int32_t r = 1; r <= 7; ++r) {
            races.push_back(partytest::Race(r, 1, 100));
            units.push_back(UnitRecord(r, int16_t(r - 1), int16_t((r - 1) % 3)));
        }
        races.push_back(partytest::Race(kFoe, 0x4, 50));
        races.push_back(partytest::Race(kBig, 0, 50));
        races.push_back(partytest::Race(kNoUnit, 0, 50));
        units.push_back(UnitRecord(kFoe, 0, 0));
        bt_unit_t big = UnitRecord(kBig, 0, 0);
        big.size = 150.0f;
        units.push_back(big);
        WriteData("btRace", Table<bt_race_t>(races));
        WriteData("btUnit", Table<bt_unit_t>(units));
        WriteData("btExp", Table<bt_exp_t>({{1, 0, 0}, {2, 10, 0}, {3, 30, 0}, {4, 60, 0}, {5, 100, 0}, {6, -1, 0}}));
        bt_field_t forest{};
        forest.id = 5;
        std::snprintf(forest.field_name, sizeof forest.field_name, "forest");
        bt_field_t outside{};  // a name that would leave the field folder
        outside.id = 8;
        std::snprintf(outside.field_name, sizeof outside.field_name, "..\\up");
        WriteData("btField", Table<bt_field_t>({forest, outside}));
        WriteData("btConfig", ConfigTree());
        ClearLog();
    }
    void TearDown() override {
        made.clear();
        // Effects the battles left running go with the test, not at exit.
        DeleteAllEffects();
        battle::install_group_rules(nullptr);
        battle::unit::detail::set_unit_puppet_maker(nullptr);
        battle::unit::clear_last_positions();
        user_dat_t::release_instance();
        user_dat_t::erase_retry();
        battletest::ForgetBattleData();
        FakePlatformTest::TearDown();
    }
    static void ClearLog() { platform::fake::Files().WriteFile(get_log_path(), ""); }
    static std::string Log() { return testsupport::LogText(); }

    // A battle of group 1 with the lines (a JSON array) at a base level.
    std::shared_ptr<system_t> Battle(const std::string& lines, int32_t base_level = 4) {
        WriteData("btG00001", Tree(lines));
        auto record = std::make_unique<battle::battle_initialize_t>();
        record->party = user_dat_t::instance();
        record->base_level = base_level;
        record->group = 1;
        std::unique_ptr<core::initialize_t> holder = std::move(record);
        auto b = pre_shared_make<system_t>(holder);
        made.push_back(b);
        return b;
    }
    // Party members 1..n present.
    static void Party(int32_t n) {
        for (int32_t r = 1; r <= n; ++r) user_dat_t::instance()->set_exist(r, true);
    }
    static std::vector<std::string> Cells(const system_t& b) {
        std::vector<std::string> out;
        for (const auto& u : b.units)
            out.push_back(std::to_string(u->unit_id) + "@" +
                          battle::grid_position_text({u->grid_x, u->grid_y, u->side}));
        return out;
    }

    recording_rules_t rules;
    std::vector<std::shared_ptr<system_t>> made;
};

}  // namespace grouptest
