// Fixtures of the unit and party data tests: a small set of master tables
// (two party races and a foe race, five levels, one weapon with sockets, gems
// with their magics and passives) and a clean party before and after each test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "battle/data/party_data.h"
#include "tests/battle/data/battle_fixture.h"

namespace partytest {

using namespace ronsel;

constexpr int32_t kHero = 1;      // party race
constexpr int32_t kMage = 2;      // party race
constexpr int32_t kFoe = 9;       // not a party race
constexpr int32_t kSword = 0x0B000001;   // slot 1, hero only, 2 big + 1 little sockets
constexpr int32_t kDagger = 0x0B000002;  // slot 1, hero only, 1 big socket
constexpr int32_t kRobe = 0x0B000003;    // slot 2, mage only
constexpr int32_t kOdd = 0x0B000004;     // its slot number is 7
constexpr int32_t kArmor = 0x0B000005;   // slot 2, hero only, no sockets
constexpr int32_t kGem = 0x0B010100;     // half gem
constexpr int32_t kGemFull = 0x0B020100; // its full twin
constexpr int32_t kGem2 = 0x0B010200;

inline bt_race_t Race(int32_t id, uint32_t flags, float hp) {
    bt_race_t r{};
    r.id = id;
    r.element = 2;
    float base[9] = {hp, 20, 10, 8, 6, 5, 4, 3, 2};
    for (int i = 0; i < 9; ++i) {
        r.base[i] = base[i];
        r.growth[i] = 0.25f;
    }
    r.offensive[1] = 10;
    r.defensive[2] = 30;
    r.flags = flags;
    return r;
}

inline bt_equip_t Equip(int32_t id, int32_t kind, int32_t race, int32_t big, int32_t little) {
    bt_equip_t e{};
    e.id = id;
    e.kind = kind;
    e.race = race;
    e.big_sockets = big;
    e.little_sockets = little;
    e.attack_element = -1;
    return e;
}

// Writes the tables into the fake data folder.
inline void WriteTables() {
    using battletest::Table;
    using battletest::WriteData;
    WriteData("btRace", Table<bt_race_t>({Race(kHero, 1, 100), Race(kMage, 1, 80), Race(kFoe, 0, 50)}));
    bt_unit_t u{};
    u.race = kHero;
    u.picture = 7;
    u.skills[0] = {0x1000001, 0, 0};
    u.skills[1] = {0x1000002, 1, 0};
    u.skills[2] = {0x1000003, 4, 0};
    WriteData("btUnit", Table<bt_unit_t>({u}));
    WriteData("btExp", Table<bt_exp_t>({{1, 0, 0}, {2, 10, 0}, {3, 30, 0}, {4, 60, 0}, {5, 100, 0}, {6, -1, 0}}));
    WriteData("btGemExp", Table<bt_gem_exp_t>({{1, 0}, {2, 10}, {3, 20}, {4, 40}, {5, 80}}));
    bt_equip_t sword = Equip(kSword, 1, kHero, 2, 1);
    sword.status[0] = 5.5f;
    sword.status[2] = 4;
    sword.offensive[1] = 20;
    sword.attack_element = 4;
    sword.picture = 12;
    WriteData("btEquip", Table<bt_equip_t>({sword, Equip(kDagger, 1, kHero, 1, 0), Equip(kRobe, 2, kMage, 0, 0),
                                           Equip(kOdd, 7, kHero, 0, 0), Equip(kArmor, 2, kHero, 0, 0)}));
    bt_gem_t g{};
    g.id = kGem;
    g.kind = 4;
    for (float& r : g.growth) r = 2.5f;
    bt_gem_t g2 = g;
    g2.id = kGem2;
    WriteData("btGem", Table<bt_gem_t>({g, g2}));
    // Magics of kGem at levels 1..5, in file order 5, 4, 3, 2, 1.
    std::vector<bt_skill_t> skills;
    for (int level = 5; level >= 1; --level) {
        bt_skill_t s{};
        s.id = battle::make_data_id(kGem, level);
        skills.push_back(s);
    }
    WriteData("btSkill", Table<bt_skill_t>(skills));
}

class PartyTest : public battletest::BattleDataTest {
protected:
    void SetUp() override {
        BattleDataTest::SetUp();
        user_dat_t::release_instance();
        user_dat_t::erase_retry();
        WriteTables();
    }
    void TearDown() override {
        user_dat_t::release_instance();
        user_dat_t::erase_retry();
        BattleDataTest::TearDown();
    }
    // A member of the current party.
    std::shared_ptr<unit_dat_t> Member(int32_t race) { return user_dat_t::instance()->unit(race); }
};

}  // namespace partytest
