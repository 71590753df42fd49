/*
 * Checks the rules for units: ids, level and experience, gem growth, equipment and sockets, status
 * sums, and the skills, magics and passives a unit ends up with. Tests stock items through the
 * party held by user_dat_t and then equip them on units, which moves counts from stock to rental.
 * Socketed gems in turn feed passives, magics, statuses and gem experience, so an item has to be
 * equipped before its sockets can be filled. The expected numbers follow from the fixture's tables
 * and change with them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>

#include "tests/battle/data/party_fixture.h"

namespace {

using namespace partytest;
using battletest::Table;
using battletest::Tree;
using battletest::WriteData;

class UnitData : public PartyTest {};

TEST(DataIds, KindNormalizeAndDerivedIds) {
    // Under the 0x0B prefix the second byte picks the kind: 0x00 gives 3, 0x01 gives 4, 0x02 gives
    // 5 and 0x07 gives 10. Another prefix gives kind 0 and normalizes to 0. Of these ids just the
    // 0x0B02 one maps to a different item, its 0x0B01 partner.
    struct {
        int32_t id, kind, normalized;
    } ids[] = {
        {0x0B000001, 3, 0x0B000001}, {0x0B010100, 4, 0x0B010100}, {0x0B020100, 5, 0x0B010100},
        {0x0B070001, 10, 0x0B070001}, {0x01010110, 0, 0}, {0, 0, 0},
    };
    for (auto c : ids) {
        EXPECT_EQ(battle::data_id_kind(c.id), c.kind) << std::hex << c.id;
        EXPECT_EQ(battle::data_id_normalize(c.id), c.normalized) << std::hex << c.id;
    }
    // The prefix becomes 0x01 and the level goes into the second hex digit from the right: 3 << 4
    // = 0x30.
    EXPECT_EQ(battle::make_data_id(0x0B010100, 3), 0x01010130);
    EXPECT_EQ(battle::make_data_id(0, 3), 0);
    // The arguments after the id are slot and level: 0x100 | 2 << 4 | 1 = 0x121 under the prefix
    // 0x13.
    EXPECT_EQ(battle::make_data_id(0x0B010100, 1, 2), 0x13000121);
    // Oversized slot and level values are cut to fit the low 12 bits and cannot spill into the
    // prefix.
    EXPECT_EQ(battle::make_data_id(0x0B010100, 0x1FF, 0x1FF), 0x13000FFF);
    EXPECT_EQ(battle::make_data_id(0, 1, 1), 0);
    // Nothing in the low 16 bits: no passive.
    EXPECT_EQ(battle::make_data_id(0x0B010000, 0, 0x1000), 0);
}

TEST_F(UnitData, LevelAndExperienceCaps) {
    auto hero = Member(kHero);
    EXPECT_EQ(hero->set_level(1000), 5);  // the table's maximum
    EXPECT_EQ(hero->exp(), 100);
    EXPECT_EQ(hero->set_level(2), 2);     // lowering: one below level 3's requirement
    EXPECT_EQ(hero->exp(), 29);
    // Level 0 is raised to 1, and experience becomes one below level 2's requirement: 10 - 1 = 9.
    EXPECT_EQ(hero->set_level(0), 1);
    EXPECT_EQ(hero->exp(), 9);
    EXPECT_EQ(hero->next_exp(), 10);
    EXPECT_EQ(hero->remain_exp(), 1);

    // A huge gain stops at the top level's requirement instead of wrapping.
    EXPECT_EQ(hero->add_exp(INT32_MAX), 91);
    EXPECT_EQ(hero->level(), 5);
    EXPECT_EQ(hero->next_exp(), 0);
    // Experience stops at 0, so the applied change is -100 and not the amount asked for.
    EXPECT_EQ(hero->add_exp(INT32_MIN), -100);
    EXPECT_EQ(hero->level(), 1);

    // set_exp may go past the top level's 100, up to its own limit of 999999999; the level still
    // stays at 5.
    EXPECT_EQ(hero->set_exp(2000000000), 999999999);
    EXPECT_EQ(hero->level(), 5);
    EXPECT_EQ(hero->add_exp(5), 0);  // already above the cap: kept, no gain
    EXPECT_EQ(hero->exp(), 999999999);
    // Losses do apply above the cap: 999999999 - 999999969 = 30, exactly level 3's requirement.
    EXPECT_EQ(hero->add_exp(-999999969), -999999969);
    EXPECT_EQ(hero->exp(), 30);
    EXPECT_EQ(hero->level(), 3);

    auto foe = user_dat_t::instance()->unit_en(kFoe, 0);
    ASSERT_NE(foe, nullptr);
    // This unit gathers no experience, yet its level can be set directly.
    EXPECT_EQ(foe->add_exp(50), 0);
    EXPECT_EQ(foe->set_exp(50), 0);
    EXPECT_EQ(foe->set_level(1000), 999);  // other races are not held to the table
}

TEST_F(UnitData, GemGrowth) {
    auto hero = Member(kHero);
    // kGem and kGemFull share one growth record: the level set through one is read back through
    // the other, capped at 5.
    EXPECT_EQ(hero->set_gem_level(kGem, 9), 5);
    EXPECT_EQ(hero->gem_exp(kGemFull), 80.0);
    EXPECT_EQ(hero->gem_level(kGemFull), 5);
    EXPECT_EQ(hero->set_gem_level(kSword, 3), 1);  // not a gem
    EXPECT_EQ(hero->set_gem_level(kGemFull, 2), 2);
    // Lowering to level 2 leaves one below level 3's requirement: 20 - 1 = 19.
    EXPECT_EQ(hero->gem_exp(kGem), 19.0);
    // The gain stops at level 5's requirement: 80 - 19 = 61.
    EXPECT_EQ(hero->add_gem_exp(kGem, 1e30), 61.0);
    EXPECT_EQ(hero->gem_level(kGem), 5);
    EXPECT_EQ(hero->set_gem_exp(kGem2, 25.0), 25.0);
    EXPECT_EQ(hero->gem_level(kGem2), 3);
    EXPECT_EQ(hero->gem_exp_range(kGem2), std::make_pair(20.0, 40.0));
    // 25 lies in level 3's range from 20 to 40, so 40 - 25 = 15 remain.
    EXPECT_EQ(hero->remain_gem_exp(kGem2), 15.0);
}

// Growth towards a next level is asked only of gems the unit holds an entry for.
TEST_F(UnitData, NextGemExpAnswersOnlyForHeldGems) {
    auto hero = Member(kHero);
    EXPECT_EQ(hero->next_gem_exp(kSword), 0.0) << "not a gem";
    EXPECT_EQ(hero->remain_gem_exp(kSword), 0.0);
    EXPECT_EQ(hero->next_gem_exp(kGem2), 0.0) << "a gem without an entry";
    EXPECT_EQ(hero->remain_gem_exp(kGem2), 0.0);
    // Setting experience creates the entry. From then on level 2's requirement of 10 is reported,
    // with 10 - 4 = 6 remaining.
    EXPECT_EQ(hero->set_gem_exp(kGem2, 4.0), 4.0);
    EXPECT_EQ(hero->next_gem_exp(kGem2), 10.0);
    EXPECT_EQ(hero->remain_gem_exp(kGem2), 6.0);
}

// Every equipment and socket operation in order, with its {id, code}.
TEST_F(UnitData, EquipmentAndSocketCodes) {
    auto party = user_dat_t::instance();
    auto hero = Member(kHero);
    auto foe = party->unit_en(kFoe, 0);
    party->add_item(kSword, 1, false);
    party->add_item(kGem, 3, false);
    using r = item_result_t;
    // A refused equip or equip_gem returns the id it was given with a non-zero code. Success is
    // code 0 with the id that was in the place before, so {0, 0} means the place was empty.
    EXPECT_EQ(hero->equip(0, false), r(0, 2));
    EXPECT_EQ(hero->equip(0x0B000099, false), r(0x0B000099, 7));
    EXPECT_EQ(hero->equip(kOdd, false), r(kOdd, 4));
    EXPECT_EQ(hero->equip(kRobe, false), r(kRobe, 6));
    EXPECT_EQ(foe->equip(kSword, false), r(kSword, 6));
    EXPECT_EQ(hero->equip(kDagger, false), r(kDagger, 3));  // not owned
    EXPECT_EQ(hero->equip(kSword, false), r(0, 0));
    EXPECT_EQ(hero->equip(kSword, false), r(kSword, 0));    // already there
    EXPECT_EQ(hero->gem_row(1), std::vector<int32_t>({0, 0, 0}));
    // Two big sockets and one little one, matching the three zeros in the row.
    EXPECT_EQ(hero->gem_slots(1), std::make_pair(2, 1));

    // The arguments are gem, slot and socket. Code 2 is a zero id, 8 an id that is not a gem, 6 a
    // unit that may not use it, 4 a bad slot and 9 a socket that does not exist.
    EXPECT_EQ(hero->can_equip_gem(0, 1, 0), std::make_pair(false, 2));
    EXPECT_EQ(hero->can_equip_gem(0x01010110, 1, 0), std::make_pair(false, 8));
    EXPECT_EQ(foe->can_equip_gem(kGem, 1, 0), std::make_pair(false, 6));
    EXPECT_EQ(hero->can_equip_gem(kGem, 4, 0), std::make_pair(false, 4));
    EXPECT_EQ(hero->can_equip_gem(kGem, 1, 3), std::make_pair(false, 9));
    EXPECT_EQ(hero->can_equip_gem(kGem, 2, 0), std::make_pair(false, 9));  // no item, no sockets
    EXPECT_EQ(hero->equip_gem(kGem2, 1, 0, false), r(kGem2, 3));
    EXPECT_EQ(hero->equip_gem(kGem, 1, 0, false), r(0, 0));
    // Fitting the same gem again hands back the old one, so it must not be counted twice: after
    // sockets 0 and 2 are filled, three gems are 1 in stock and 2 rented.
    EXPECT_EQ(hero->equip_gem(kGem, 1, 0, false), r(kGem, 0));
    EXPECT_EQ(hero->equip_gem(kGem, 1, 2, false), r(0, 0));
    EXPECT_EQ(party->find_item(kGem).stock, 1);
    EXPECT_EQ(party->find_item(kGem).rental, 2);

    EXPECT_EQ(foe->unequip_gem(1, 0), r(0, 6));
    EXPECT_EQ(hero->unequip_gem(0, 0), r(0, 4));
    EXPECT_EQ(hero->unequip_gem(1, 3), r(0, 9));
    // Emptying an empty socket is a success with id 0, unlike socket 3, which does not exist.
    EXPECT_EQ(hero->unequip_gem(1, 1), r(0, 0));
    EXPECT_EQ(hero->unequip_gem(1, 2), r(kGem, 0));

    EXPECT_EQ(hero->unequip(4), r(0, 4));
    EXPECT_EQ(hero->unequip(2), r(0, 0));
    // Socket 0 still holds a gem here. Taking the sword off must return that gem as well, or its
    // rental would stay at 1.
    EXPECT_EQ(hero->unequip(1), r(kSword, 0));
    EXPECT_TRUE(hero->gem_row(1).empty());
    EXPECT_EQ(hero->gem_slots(1), std::make_pair(0, 0));
    for (int32_t id : {kSword, kGem}) {
        const item_count_t& e = party->find_item(id);
        EXPECT_EQ(e.stock, e.total) << std::hex << id;
        EXPECT_EQ(e.rental, 0) << std::hex << id;
    }
}

TEST_F(UnitData, SmallerItemDropsEmptySocketsFirstThenReturnsGems) {
    auto party = user_dat_t::instance();
    auto hero = Member(kHero);
    party->add_item(kSword, 1, false);
    party->add_item(kDagger, 1, false);
    party->add_item(kGem, 2, false);
    party->add_item(kGem2, 1, false);
    hero->equip(kSword, false);
    // The row is now {0, kGem, 0}. Dropping the empty sockets first lets the gem move to index 0
    // and survive the change to a one-socket item.
    hero->equip_gem(kGem, 1, 1, false);
    // One empty socket, two filled: the dagger keeps one socket.
    EXPECT_EQ(hero->equip(kDagger, false), item_result_t(kSword, 0));
    EXPECT_EQ(hero->gem_row(1), std::vector<int32_t>({kGem}));
    // Going back to the larger item pads the row with empty sockets behind the kept gem.
    hero->equip(kSword, false);
    EXPECT_EQ(hero->gem_row(1), std::vector<int32_t>({kGem, 0, 0}));
    hero->equip_gem(kGem2, 1, 1, false);
    hero->equip_gem(kGem, 1, 2, false);
    // The row {kGem, kGem2, kGem} has no empty socket to drop, so the first gem stays and the
    // other two go back to stock.
    EXPECT_EQ(hero->equip(kDagger, false), item_result_t(kSword, 0));
    EXPECT_EQ(hero->gem_row(1), std::vector<int32_t>({kGem}));
    EXPECT_EQ(party->find_item(kGem).rental, 1);
    EXPECT_EQ(party->find_item(kGem).stock, 1);
    EXPECT_EQ(party->find_item(kGem2).stock, 1);
    EXPECT_EQ(party->find_item(kGem2).rental, 0);
}

TEST_F(UnitData, StatusMathsInFloat32) {
    // In the rows checked below, the third number is added and the fourth is a rate: 3 and 0.5 for
    // max_hp, 1 and 0.25 for attack, 0.5 and 2 for offensive[1].
    WriteData("btPassive", Tree(R"([
        [318767377, [11, 0, 3, 0.5, 1], [11, 0, 1, 0.25, 3], [3, 0, 0.5, 2, 1], [11, 0, 9, 9, 10]]
    ])"));  // 0x13000111: kGem in slot 1 at level 1
    auto party = user_dat_t::instance();
    auto hero = Member(kHero);
    // Level 3 is two steps above level 1, hence the factor 2 in the max_hp sum.
    hero->set_level(3);
    const auto& plain = hero->statuses();
    // 100 + 2 * (100 * 0.25)
    EXPECT_EQ(plain.first.max_hp, 150.0f);
    EXPECT_EQ(plain.first.dexterity, 4.5f);
    // Bits are compared because the order of operations shows in the last one: 10 * 0.01f ends in
    // CC, while 0.1f, or 10 / 100, ends in CD.
    EXPECT_EQ(std::bit_cast<uint32_t>(plain.first.offensive[1]), 0x3DCCCCCCu);  // 10 * 0.01f
    EXPECT_EQ(std::bit_cast<uint32_t>(plain.first.defensive[2]), 0x3E999999u);  // 30 * 0.01f

    party->add_item(kSword, 1, false);
    party->add_item(kGem, 1, false);
    hero->equip(kSword, false);
    hero->equip_gem(kGem, 1, 0, false);
    // Stops the test here if the gem's passive is not active, since the totals below depend on it.
    ASSERT_EQ(hero->passives(), std::vector<int32_t>({0x13000111}));
    const auto& s = hero->statuses();
    // first is the unit without equipment and keeps its 150; second includes items and passives.
    EXPECT_EQ(s.first.max_hp, 150.0f);
    // (150 + 5.5) = 155.5; + 155.5 * 0.5 + 3 = 236.25; floored.
    EXPECT_EQ(s.second.max_hp, 236.0f);
    // (15 + 4) * 1.25 + 1
    EXPECT_EQ(s.second.attack, 24.75f);
    // offensive[1]: (10 + 20) * 0.01f = s0; then + s0 * 2 + 0.5
    float s0 = 30.0f * 0.01f;
    EXPECT_EQ(std::bit_cast<uint32_t>(s.second.offensive[1]), std::bit_cast<uint32_t>(s0 + (s0 * 2.0f + 0.5f)));
    EXPECT_EQ(hero->elements().size(), 12u);
    EXPECT_EQ(hero->attack_element(), 4);
    EXPECT_EQ(hero->picture_id(), 12);
}

TEST_F(UnitData, VitalFloorsAndFullness) {
    WriteData("btRace", Table<bt_race_t>({Race(kHero, 1, 123.9f), Race(kMage, 1, 0.25f)}));
    auto hero = Member(kHero);
    EXPECT_EQ(hero->statuses().first.max_hp, 123.9f);
    // The base status keeps 123.9; the total drops the fraction, and current hp starts from that
    // total.
    EXPECT_EQ(hero->total_status().max_hp, 123.0f);
    EXPECT_EQ(hero->current_hp(), 123.0f);
    EXPECT_EQ(hero->current_mp(), 20.0f);
    // The floor applies to current hp too: 0.5 counts as 0, so the unit is dead.
    hero->set_hp(0.5f);
    EXPECT_EQ(hero->current_hp(), 0.0f);
    EXPECT_FALSE(hero->is_alive());
    // 0.25 would floor to 0, but a total max_hp does not go below 1.
    EXPECT_EQ(Member(kMage)->total_status().max_hp, 1.0f);
}

TEST_F(UnitData, GemsGrantMagicsAndPassivesBySocket) {
    auto party = user_dat_t::instance();
    auto hero = Member(kHero);
    party->add_item(kSword, 1, false);
    party->add_item(kGem, 1, false);
    party->add_item(kGemFull, 1, false);
    hero->equip(kSword, false);
    hero->set_gem_level(kGem, 5);
    hero->equip_gem(kGem, 1, 0, false);  // big socket
    // Gem level 5 counts as level 3 for the half gem kGem.
    EXPECT_EQ(hero->passives(), std::vector<int32_t>({battle::make_data_id(kGem, 1, 3)}));
    // Magics in btSkill file order (levels 3, 2, 1 for a half gem).
    EXPECT_EQ(hero->magics(), std::vector<int32_t>({0x01010130, 0x01010120, 0x01010110}));
    hero->unequip_gem(1, 0);
    hero->equip_gem(kGemFull, 1, 2, false);  // little socket: magics only
    EXPECT_TRUE(hero->passives().empty());
    // The full gem uses the shared level 5 undiminished, which gives magics for all five levels.
    EXPECT_EQ(hero->magics().size(), 5u);
    hero->unequip_gem(1, 2);
    hero->equip_gem(kGemFull, 1, 1, false);
    // Back in a big socket the passive returns, and its id is built from kGem even though kGemFull
    // is fitted.
    EXPECT_EQ(hero->passives(), std::vector<int32_t>({battle::make_data_id(kGem, 1, 5)}));
}

TEST_F(UnitData, SkillsByLevel) {
    auto hero = Member(kHero);
    // The normal attack has its own accessor and does not appear in skills().
    EXPECT_EQ(hero->normal_attack_skill(), 0x1000001);
    EXPECT_EQ(hero->skills(), std::vector<int32_t>({0x1000002}));
    hero->set_level(4);
    EXPECT_EQ(hero->skills(), std::vector<int32_t>({0x1000002, 0x1000003}));
    skill_t s;
    // Starts from a value the lookup has to replace, so the 2 below comes from the skill data.
    s.point_type = -1;
    EXPECT_EQ(hero->normal_attack(s).point_type, 2);
}

TEST_F(UnitData, GainGemExpFromSockets) {
    auto party = user_dat_t::instance();
    auto hero = Member(kHero);
    party->add_item(kSword, 1, false);
    party->add_item(kGem, 2, false);
    hero->equip(kSword, false);
    hero->equip_gem(kGem, 1, 0, false);
    hero->equip_gem(kGem, 1, 1, false);
    // 2 sockets * 2.5 * 2 = 10: level 2.
    EXPECT_EQ(hero->gain_gem_exp(2.0), std::vector<int32_t>({kGem}));
    EXPECT_EQ(hero->gem_exp(kGem), 10.0);
    gem_rate_t rate{kGemFull, {1, 4, 1, 1}};
    // Adds 3 * 4 * 1.0 = 12 to the 10 already there; 22 passes level 3's 20. The result names kGem
    // although the rate was given for kGemFull.
    EXPECT_EQ(hero->gain_gem_exp_from(rate, 3, 1.0), kGem);  // 12 more: level 3
    EXPECT_EQ(hero->gem_level(kGem), 3);
}

}  // namespace
