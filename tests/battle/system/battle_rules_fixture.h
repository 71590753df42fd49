// Battles for the event rules and the results: the group fixture with the
// group's rules kept by the battle itself, and master tables of party races 2
// and 1 (race 2 first in the file), foe races 50 (drop group 2), 60 (group
// 3), 70 (group 4), the bond race and the guarded race; experience rewards
// 33.0 at level 10 and 1.0 at level 20; gems of groups 2 and 3.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "battle/system/event_rules.h"
#include "battle/system/results.h"
#include "tests/battle/system/group_fixture.h"

namespace rulestest {

using namespace ronsel;

constexpr int32_t kFoe = 50;
constexpr int32_t kOther = 60;
constexpr int32_t kNoGems = 70;
constexpr int32_t kGemA = 0x0B010001;  // kind 4, group 2
constexpr int32_t kGemB = 0x0B010002;  // kind 4, group 2
constexpr int32_t kGemC = 0x0B010003;  // kind 5, group 2 (never dropped)
constexpr int32_t kGemD = 0x0B010004;  // kind 4, group 3

inline bt_race_t RaceOf(int32_t id, uint32_t flags, int32_t element) {
    bt_race_t r = partytest::Race(id, flags, 100);
    r.element = element;
    return r;
}

inline bt_gem_t Gem(int32_t id, int32_t kind, int32_t group) {
    bt_gem_t g{};
    g.id = id;
    g.kind = kind;
    g.group = group;
    return g;
}

class BattleRulesTest : public grouptest::GroupBattleTest {
protected:
    void SetUp() override {
        GroupBattleTest::SetUp();
        battle::install_group_rules(nullptr);
        const std::vector<bt_race_t> races = {RaceOf(2, 1, 1),       RaceOf(1, 1, 1),
                                              RaceOf(kFoe, 0x4, 2),  RaceOf(kOther, 0, 3),
                                              RaceOf(kNoGems, 0, 4), RaceOf(battle::kBondRace, 0, 1),
                                              RaceOf(battle::kGuardedRace, 0, 1)};
        std::vector<bt_unit_t> units;
        for (const bt_race_t& r : races) units.push_back(grouptest::UnitRecord(r.id, 0, 0));
        battletest::WriteData("btRace", battletest::Table<bt_race_t>(races));
        battletest::WriteData("btUnit", battletest::Table<bt_unit_t>(units));
        battletest::WriteData("btExp", battletest::Table<bt_exp_t>(
                                           {{1, 0, 0.0}, {10, 100, 33.0}, {20, 1000, 1.0}, {30, -1, 0.0}}));
        battletest::WriteData("btGem", battletest::Table<bt_gem_t>({Gem(kGemA, 4, 2), Gem(kGemB, 4, 2),
                                                                    Gem(kGemC, 5, 2), Gem(kGemD, 4, 3)}));
    }

    // The battle's units of a race, in the order they were made.
    static std::vector<std::shared_ptr<battle::unit::unit_t>> Of(const battle::system_t& b, int32_t race) {
        std::vector<std::shared_ptr<battle::unit::unit_t>> out;
        for (const auto& u : b.units)
            if (u->unit_id == race) out.push_back(u);
        return out;
    }
    // Sets the unit's hit points to a share of its maximum.
    static void Share(battle::unit::unit_t& u, float share) { u.change_hp(share * u.total_status().max_hp); }
    static std::vector<battle::event_pair_t> Events(battle::system_t& b, int32_t turn, bool extra = false) {
        return battle::collect_turn_events(b, turn, extra);
    }
};

}  // namespace rulestest
