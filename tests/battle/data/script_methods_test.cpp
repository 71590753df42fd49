// The unit and party script methods and the data globals as scripts use them:
// argument numbering after the object is taken, results and their counts,
// the item and energy-point rules, socket columns counted from 1, the id
// lists and their orders, and the reset and save hooks of the party.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "battle/data/party_port.h"
#include "battle/system/port.h"
#include "tests/battle/data/party_fixture.h"

namespace {

using namespace partytest;
using battletest::Table;
using battletest::WriteData;

class ScriptMethods : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        L = luaL_newstate();
        luaL_openlibs(L);
        port::bind_to_global(L);
        ASSERT_EQ(Run("p = user_data() hero = p:unit(" + std::to_string(kHero) + ")"), "");
    }
    void TearDown() override {
        lua_close(L);
        PartyTest::TearDown();
    }
    // Runs the chunk; its results joined by ",", or "error: <message>".
    std::string Run(const std::string& chunk) {
        int base = lua_gettop(L);
        if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            std::string error = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, base);
            return error;
        }
        std::string out;
        for (int i = base + 1; i <= lua_gettop(L); ++i) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            if (i > base + 1) out += ",";
            out += lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        lua_settop(L, base);
        return out;
    }
    std::string Eval(const std::string& expr) { return Run("return " + expr); }
    // The message of the error the statement raises.
    // The message of the error the statement raises, after the position of
    // the calling line.
    std::string ErrorOf(const std::string& statement) {
        std::string e = Run("local ok, e = pcall(function() " + statement + " end) return e");
        size_t at = e.find("]:1: ");
        return at == std::string::npos ? e : e.substr(at + 5);
    }

    lua_State* L = nullptr;
};

const char* const kUnitMethods[] = {
    "race", "name", "exist", "storable", "get_level", "set_level", "get_exp", "set_exp", "add_exp", "next_exp",
    "remain_exp", "get_gem_level", "set_gem_level", "get_gem_exp", "set_gem_exp", "add_gem_exp", "next_gem_exp",
    "remain_gem_exp", "equip_slots", "get_hard_point", "can_equip", "equip", "unequip", "gem_slots", "gem_limit",
    "can_equip_gem", "equip_gem", "unequip_gem", "get_normal", "get_skills", "get_magics", "get_passive",
    "is_alive", "is_dead", "get_hp", "get_mp", "set_hp", "set_mp", "get_base_status", "get_status", "get_max_hp",
    "get_max_mp", "get_attack", "get_intelligence", "get_defense", "get_resistance", "get_agility",
    "get_dexterity", "get_evasion", "get_offensive", "get_defensive"};
const char* const kPartyMethods[] = {
    "units", "unit", "unit_en", "is_exist", "set_exist", "is_storable", "ep", "set_ep", "add_ep", "max_ep",
    "items", "item", "set_total_item", "set_stock_item", "set_item", "add_item", "has_item", "all_repair",
    "all_down"};

TEST_F(ScriptMethods, EveryNameIsAMethodAndTheTwoItemSettersAreOneEntry) {
    for (const char* name : kUnitMethods) EXPECT_EQ(Eval(std::string("type(hero.") + name + ")"), "function") << name;
    for (const char* name : kPartyMethods) EXPECT_EQ(Eval(std::string("type(p.") + name + ")"), "function") << name;
    EXPECT_EQ(std::size(kUnitMethods), 51u);
    EXPECT_EQ(std::size(kPartyMethods), 19u);
    EXPECT_EQ(Eval("rawequal(p.set_item, p.set_stock_item)"), "true");
}

// The object is taken out before the arguments are read: Lua counts the
// script's first argument as the bad self and the second as argument 1.
TEST_F(ScriptMethods, ArgumentsCountFromTheFirstAfterTheObject) {
    EXPECT_EQ(ErrorOf("hero:set_level('x')"), "calling 'set_level' on bad self (number expected, got string)");
    EXPECT_EQ(ErrorOf("hero:set_gem_level(1, 'x')"), "bad argument #1 to 'set_gem_level' (number expected, got string)");
    EXPECT_EQ(ErrorOf("hero.get_level(5)"), "no obejct. no shared_ptr");
    EXPECT_EQ(ErrorOf("hero.get_level()"), "no obejct. no augument.");
    EXPECT_EQ(ErrorOf("hero.get_level(p)"),
              "no obejct. type mismatch. class ronsel::unit_dat_t != class ronsel::user_dat_t");
    EXPECT_EQ(ErrorOf("p.max_ep(hero)"),
              "no obejct. type mismatch. class ronsel::user_dat_t != class ronsel::unit_dat_t");
    // Extra arguments are ignored; a setter returns nothing, a test one boolean.
    EXPECT_EQ(Eval("hero:get_level(7, 8)"), "1");
    EXPECT_EQ(Eval("select('#', hero:set_hp(0.5))"), "0");
    EXPECT_EQ(Eval("select('#', hero:is_alive())"), "1");
}

TEST_F(ScriptMethods, IdentityLevelsAndVitals) {
    EXPECT_EQ(Eval("hero:race(), hero:exist(), hero:storable(), hero:name()"), "1,false,-1,");
    EXPECT_EQ(Eval("p:unit_en(" + std::to_string(kFoe) + "):storable()"), "0");
    EXPECT_EQ(Eval("hero:set_level(0), hero:set_level(5000), hero:get_exp()"), "1,5,100");
    EXPECT_EQ(Eval("hero:set_level(2), hero:next_exp(), hero:remain_exp()"), "2,30,1");
    EXPECT_EQ(Eval("hero:add_exp(0), p:unit_en(" + std::to_string(kFoe) + "):add_exp(50)"), "0,0");
    // Fresh: the stored HP stands for full and reads back as the maximum.
    EXPECT_EQ(Eval("hero:get_hp(), hero:is_alive()"), "125,true");
    EXPECT_EQ(Run("hero:set_hp(0.5) return hero:get_hp(), hero:is_dead()"), "0,true");
    // A gem never socketed is at level 1; levels stop at 5.
    EXPECT_EQ(Eval("hero:get_gem_level(" + std::to_string(kGem) + "), hero:set_gem_level(" + std::to_string(kGem) +
                   ", 9)"),
              "1,5");
}

// Level 1 hero: the race's base values; the sword adds 5.5 HP (floored in the
// total), 4 attack and 20 % to offensive element 2.
TEST_F(ScriptMethods, StatusTablesAndGetters) {
    ASSERT_EQ(Run("p:add_item(" + std::to_string(kSword) + ", 1) hero:equip(" + std::to_string(kSword) + ")"), "");
    EXPECT_EQ(Eval("hero:get_max_hp(), hero:get_max_mp(), hero:get_attack(), hero:get_intelligence(), "
                   "hero:get_defense(), hero:get_resistance(), hero:get_agility(), hero:get_dexterity(), "
                   "hero:get_evasion()"),
              "105,20,14,8,6,5,4,3,2");
    EXPECT_EQ(Run("local b = hero:get_base_status() local s = b.status return b.max.hp, b.max.mp, s.vital.hp, "
                  "s.offensive.physical, s.offensive.magical, s.defensive.physical, s.defensive.magical, "
                  "s.velocity.agility, s.velocity.dexterity, s.velocity.evasion"),
              "100,20,100,10,8,6,5,4,3,2");
    EXPECT_EQ(Run("local e = hero:get_status().elements return #e.offensive, #e.defensive, "
                  "string.format('%.2f %.2f', e.offensive[2], e.defensive[3])"),
              "6,6,0.30 0.30");
    EXPECT_EQ(Eval("string.format('%.2f', hero:get_offensive()[2]), #hero:get_defensive()"), "0.30,6");
}

// The sword has 3 sockets: scripts name them 1 to 3.
TEST_F(ScriptMethods, SocketColumnsCountFromOneInScripts) {
    const std::string gem = std::to_string(kGem);
    ASSERT_EQ(Run("p:add_item(" + std::to_string(kSword) + ", 1) p:add_item(" + gem + ", 3) return hero:equip(" +
                  std::to_string(kSword) + ")"),
              "0,0");
    EXPECT_EQ(Eval("hero:can_equip_gem(" + gem + ", 1, 0)"), "false,9");
    EXPECT_EQ(Eval("hero:can_equip_gem(" + gem + ", 1, 3)"), "true,0");
    EXPECT_EQ(Eval("hero:can_equip_gem(" + gem + ", 1, 4)"), "false,9");
    EXPECT_EQ(Eval("hero:equip_gem(" + gem + ", 1, 1)"), "0,0");
    EXPECT_EQ(Eval("hero:equip_gem(" + gem + ", 1, 3)"), "0,0");
    EXPECT_EQ(Run("local s = hero:gem_slots(1) return #s, s[1], s[2], s[3]"), "3," + gem + ",0," + gem);
    EXPECT_EQ(Eval("hero:unequip_gem(1, 3)"), gem + ",0");
    EXPECT_EQ(Eval("hero:unequip_gem(1, 4)"), "0,9");
    EXPECT_EQ(Run("local l = hero:gem_limit(1) return l.big, l.little, l.count"), "2,1,3");
    EXPECT_EQ(Run("local l = hero:gem_limit(4) return l.big, l.little, l.count, #hero:gem_slots(0)"), "0,0,0,0");
}

TEST_F(ScriptMethods, EquipmentThroughScripts) {
    const std::string sword = std::to_string(kSword);
    EXPECT_EQ(Eval("hero:get_hard_point(" + sword + ")"), "1,0");
    EXPECT_EQ(Eval("hero:can_equip(" + std::to_string(kRobe) + ")"), "false,6");
    EXPECT_EQ(Eval("hero:equip(" + sword + ")"), sword + ",3");  // none in stock
    ASSERT_EQ(Run("p:add_item(" + sword + ", 1)"), "");
    EXPECT_EQ(Eval("hero:equip(" + sword + ")"), "0,0");
    EXPECT_EQ(Eval("hero:equip(" + sword + ")"), sword + ",0");  // already there: nothing taken
    EXPECT_EQ(Run("local s = hero:equip_slots() return #s, s[1], s[2], s[3]"), "3," + sword + ",0,0");
    EXPECT_EQ(Eval("hero:unequip(1)"), sword + ",0");
    EXPECT_EQ(Eval("hero:unequip(1)"), "0,0");
    EXPECT_EQ(Eval("hero:unequip(4)"), "0,4");
}

TEST_F(ScriptMethods, ItemCountsFollowTheStackLimits) {
    const std::string gem = std::to_string(kGem), full = std::to_string(kGemFull), sword = std::to_string(kSword);
    EXPECT_EQ(Eval("p:add_item(" + gem + ", 500), p:add_item(" + full + ", 500), p:add_item(" + sword + ", 500)"),
              "99,9,1");
    EXPECT_EQ(Eval("p:add_item(0, 5), p:set_item(0, 5), p:set_total_item(0, 5)"), "0,0,0");
    // One gem and the sword lent out: total 1, stock 0, rental 1 each.
    ASSERT_EQ(Run("p:set_total_item(" + gem + ", 1) hero:equip(" + sword + ") hero:equip_gem(" + gem + ", 1, 1)"), "");
    EXPECT_EQ(Run("local i = p:item(" + gem + ") return i.total, i.stock, i.rental"), "1,0,1");
    EXPECT_EQ(Eval("p:set_item(" + gem + ", 3)"), "3");
    EXPECT_EQ(Run("local i = p:item(" + gem + ") return i.total, i.stock, i.rental"), "4,3,1");
    EXPECT_EQ(Eval("p:set_stock_item(" + sword + ", 3)"), "0");  // limit 1, already lent
    EXPECT_EQ(Eval("p:set_total_item(" + gem + ", 0)"), "1");    // the rental stays
    EXPECT_EQ(Run("local i = p:items()[" + gem + "] return i.total, i.stock, i.rental, p:has_item(" + gem + ")"),
              "1,0,1,true");
    // An id never held reads all zero and makes no entry.
    EXPECT_EQ(Run("local i = p:item(" + std::to_string(kGem2) + ") return i.total, i.stock, i.rental, p:items()[" +
                  std::to_string(kGem2) + "]"),
              "0,0,0,nil");
}

TEST_F(ScriptMethods, EnergyPoints) {
    EXPECT_EQ(Eval("p:set_ep(6, 50), p:set_ep(1, 150), p:set_ep(2, 4), p:add_ep(2, -10), p:add_ep(3, 0), p:max_ep()"),
              "0,99,4,-4,0,99");
    EXPECT_EQ(Run("local e = p:ep() return #e, e[1], e[2]"), "5,99,0");
}

TEST_F(ScriptMethods, CharactersOfTheParty) {
    const std::string foe = std::to_string(kFoe), mage = std::to_string(kMage), hero_id = std::to_string(kHero);
    EXPECT_EQ(Eval("p:unit(" + foe + ")"), "nil");
    EXPECT_EQ(Eval("rawequal(p:unit_en(" + foe + "), p:unit_en(" + foe + ")), p:unit_en(" + foe + "):race()"),
              "false,9");
    EXPECT_EQ(Eval("p:unit_en(77)"), "nil");
    // A member starts absent: kept, but not listed.
    EXPECT_EQ(Eval("#p:units(), p:is_storable(" + hero_id + "), p:is_exist(" + hero_id + ")"), "0,true,false");
    EXPECT_EQ(Eval("p:set_exist(" + mage + ", false), p:is_storable(" + mage + ")"), "true,false");
    EXPECT_EQ(Eval("p:set_exist(" + foe + ", true), p:set_exist(" + mage + ", true)"), "false,true");
    EXPECT_EQ(Run("local u = p:units() return #u, u[1]:race()"), "1," + mage);
    // all_down touches present members only; all_repair every member.
    ASSERT_EQ(Run("hero:set_hp(50) p:all_down()"), "");
    EXPECT_EQ(Eval("hero:get_hp(), p:unit(" + mage + "):get_hp()"), "50,1");
    ASSERT_EQ(Run("p:all_repair()"), "");
    EXPECT_EQ(Eval("hero:get_hp(), p:unit(" + mage + "):get_hp()"), "100,80");
}

// Races 5 (variant 2), 3 (party race), 5 (variant 0) and 7 (party race) in this
// file order: race 5 stands where its lower variant stands.
TEST_F(ScriptMethods, IdListsInFileOrderWithOneEntryPerId) {
    bt_race_t late = Race(5, 0, 10), early = Race(5, 0, 10);
    late.variant = 2;
    WriteData("btRace", Table<bt_race_t>({late, Race(3, 1, 10), early, Race(7, 1, 10)}));
    bt_equip_t a = partytest::Equip(0x0B000011, 2, 3, 0, 0), b = partytest::Equip(0x0B000012, 1, 3, 0, 0),
               c = partytest::Equip(0x0B000010, 1, 4, 0, 0), d = partytest::Equip(0x0B000013, 3, 3, 0, 0);
    WriteData("btEquip", Table<bt_equip_t>({a, b, c, d}));
    bt_gem_t half{}, full{}, jinn{};
    half.id = 0x0B010300, half.kind = 4;
    full.id = 0x0B020300, full.kind = 5;
    jinn.id = 0x0B030100, jinn.kind = 6;
    WriteData("btGem", Table<bt_gem_t>({jinn, half, full}));
    battletest::ForgetBattleData();

    EXPECT_EQ(Eval("table.concat(race_ids(), ' ')"), "3 5 7");
    EXPECT_EQ(Eval("table.concat(pc_race_ids(), ' '), table.concat(en_race_ids(), ' ')"), "3 7,5");
    EXPECT_EQ(Eval("table.concat(equip_ids(), ' ')"), "184549393 184549394 184549392 184549395");
    // The race argument filters (read before the stack is cleared).
    EXPECT_EQ(Eval("table.concat(equip_ids(3), ' ')"), "184549393 184549394 184549395");
    EXPECT_EQ(Eval("table.concat(weapon_ids(3), ' '), table.concat(weapon_ids(), ' ')"),
              "184549394,184549394 184549392");
    EXPECT_EQ(Eval("table.concat(protect_ids(), ' '), table.concat(accessory_ids(3), ' '), #accessory_ids(4)"),
              "184549393,184549395,0");
    // Gems in file order; the combined list has every equipment before the gems.
    EXPECT_EQ(Eval("table.concat(gem_ids(), ' ')"), "184746240 184615680 184681216");
    EXPECT_EQ(Eval("half_gem_ids()[1], full_gem_ids()[1], jinn_gem_ids()[1], #half_gem_ids()"),
              "184615680,184681216,184746240,1");
    EXPECT_EQ(Eval("table.concat(item_ids(), ' ')"),
              "184549393 184549394 184549392 184549395 184746240 184615680 184681216");
}

TEST_F(ScriptMethods, ListsOnMissingTablesAreEmpty) {
    platform::fake::Files().WriteFile("\\game\\data\\btEquip.dat", "");
    battletest::ForgetBattleData();
    EXPECT_EQ(Eval("#equip_ids(), #weapon_ids(1), type(equip_ids())"), "0,0,table");
}

// The globals go in once per state: a global a script replaced stays replaced.
TEST_F(ScriptMethods, DataGlobalsAreInstalledOncePerState) {
    ASSERT_EQ(Run("race_ids = 5"), "");
    port::bind_to_global(L);
    EXPECT_EQ(Eval("race_ids, type(user_data), user_data():max_ep()"), "5,function,99");
    port::bind_to_global(nullptr);  // nothing to bind to
}

// The reset lets go of the party and empties it; the next use makes a fresh
// one. Objects a script still holds stay usable, detached.
TEST_F(ScriptMethods, TheResetDropsAndEmptiesTheParty) {
    const std::string gem = std::to_string(kGem), hero_id = std::to_string(kHero);
    ASSERT_EQ(Run("p:add_item(" + gem + ", 2)"), "");
    port::reset_battle_state();
    EXPECT_EQ(user_dat_t::current(), nullptr);
    EXPECT_EQ(Eval("rawequal(user_data(), p), user_data():has_item(" + gem + ")"), "false,false");
    EXPECT_EQ(Eval("p:has_item(" + gem + "), p:is_storable(" + hero_id + "), hero:race()"), "false,false," + hero_id);
}

TEST_F(ScriptMethods, PartyServices) {
    const std::string gem = std::to_string(kGem);
    EXPECT_EQ(port::add_item(kGem, 5), 5);
    EXPECT_EQ(port::add_item(0, 5), 0);
    ITEMSTOCK s = port::item_stock(kGem);
    EXPECT_EQ(std::string(s.__tostring()), "5=5+0");
    EXPECT_TRUE(s.check_item_count());
    EXPECT_EQ(std::string(port::item_stock(kGem2).__tostring()), "0=0+0");
    EXPECT_FALSE(port::is_item_overflow(kGem, 94));
    EXPECT_TRUE(port::is_item_overflow(kGem, 95));
    EXPECT_TRUE(port::is_item_overflow(kSword, 2));
    ASSERT_TRUE(user_dat_t::instance()->set_exist(kMage, true));
    ASSERT_TRUE(user_dat_t::instance()->set_exist(kHero, true));
    EXPECT_EQ(port::party_unit_ids(), (std::vector<int32_t>{kHero, kMage}));
    Member(kHero)->set_hp(3);
    port::reset_status(kMage);
    EXPECT_EQ(Member(kHero)->stored_hp(), 3.0f);
    port::reset_status(0);
    EXPECT_EQ(Member(kHero)->stored_hp(), 100.0f);
}

TEST_F(ScriptMethods, SavedPartyDataLoadBackAndCorruptDataFail) {
    user_dat_t::instance()->add_item(kGem, 7, false);
    std::vector<uint8_t> saved = {0x42};
    ASSERT_TRUE(port::save_party_data(saved));
    ASSERT_GT(saved.size(), 1u);
    user_dat_t::release_instance();
    EXPECT_TRUE(port::load_party_data(saved.data() + 1, saved.size() - 1));
    EXPECT_EQ(user_dat_t::instance()->find_item(kGem).total, 7);
    // Bytes that are no party: a fresh party, and the load reports the failure.
    const std::vector<uint8_t> junk = {0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(port::load_party_data(junk.data(), junk.size()));
    EXPECT_EQ(user_dat_t::instance()->find_item(kGem).total, 0);
}

}  // namespace
