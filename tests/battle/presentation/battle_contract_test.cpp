// The battle's answers to its contract: the party data that save files carry,
// appended to what the buffer holds, and read back from a position.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "battle/presentation/battle_contract.h"
#include "tests/battle/data/party_fixture.h"

namespace {

using namespace partytest;

class BattleContract : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        contracts::install_battle(&ronsel::battle::services());
    }
    void TearDown() override {
        contracts::install_battle(nullptr);
        PartyTest::TearDown();
    }
};

TEST_F(BattleContract, ThePartyDataAreAppendedAndReadBackFromTheirPosition) {
    user_dat_t::instance()->add_item(kGem, 5, false);
    std::vector<uint8_t> data = {0xAB, 0xCD};  // what the save file holds before the party
    ASSERT_TRUE(contracts::battle().WritePartyData(data));
    ASSERT_GT(data.size(), 2u);
    EXPECT_EQ(data[0], 0xAB);
    EXPECT_EQ(data[1], 0xCD);

    user_dat_t::release_instance();
    const uint8_t* position = data.data() + 2;
    const uint8_t* end = data.data() + data.size();
    ASSERT_TRUE(contracts::battle().LoadPartyData(&position, end));
    EXPECT_EQ(position, end);
    EXPECT_EQ(user_dat_t::instance()->find_item(kGem).total, 5);
}

TEST_F(BattleContract, DataThatDoNotReadLeaveThePositionWhereItWas) {
    const std::vector<uint8_t> junk = {0xFF, 0xFF, 0xFF};
    const uint8_t* position = junk.data();
    EXPECT_FALSE(contracts::battle().LoadPartyData(&position, junk.data() + junk.size()));
    EXPECT_EQ(position, junk.data());
    EXPECT_FALSE(contracts::battle().LoadPartyData(nullptr, junk.data()));
}

// The script port's globals reach the state once; the reset drops the party.
TEST_F(BattleContract, TheScriptPortIsBoundAndTheResetDropsTheParty) {
    lua_State* L = luaL_newstate();
    contracts::battle().BindScenarioPort(L);
    lua_getglobal(L, "user_data");
    EXPECT_TRUE(lua_iscfunction(L, -1));
    lua_close(L);
    user_dat_t::instance()->add_item(kGem, 5, false);
    contracts::battle().ResetBattleData();
    EXPECT_EQ(user_dat_t::current(), nullptr);
}

TEST_F(BattleContract, ItemsAreAddedWithinTheirMaximumAndMembersAreListedAscending) {
    // kGem is of the kind held up to 99, kSword of a kind held once.
    EXPECT_EQ(contracts::battle().PartyAddItem(0, 5), 0);
    EXPECT_EQ(contracts::battle().PartyAddItem(kGem, 5), 5);
    EXPECT_EQ(contracts::battle().PartyItemCount(kGem), 5);
    EXPECT_FALSE(contracts::battle().PartyItemOverflow(kGem, 94));
    EXPECT_TRUE(contracts::battle().PartyItemOverflow(kGem, 95));
    EXPECT_EQ(contracts::battle().PartyAddItem(kGem, 200), 94);
    EXPECT_EQ(contracts::battle().PartyAddItem(kGem, -100), -99);
    EXPECT_EQ(contracts::battle().PartyItemCount(kSword), 0);
    EXPECT_TRUE(contracts::battle().PartyItemOverflow(kSword, 2));

    user_dat_t::instance()->set_exist(kMage, true);
    user_dat_t::instance()->set_exist(kHero, true);
    EXPECT_EQ(contracts::battle().PartyMemberIds(), (std::vector<int32_t>{kHero, kMage}));
    user_dat_t::instance()->set_exist(kHero, false);
    EXPECT_EQ(contracts::battle().PartyMemberIds(), std::vector<int32_t>{kMage});
}

// Without the battle installed, the stand-in answers: nothing is written or read.
TEST_F(BattleContract, TheStandInWritesAndReadsNothing) {
    contracts::install_battle(nullptr);
    std::vector<uint8_t> data;
    EXPECT_FALSE(contracts::battle().WritePartyData(data));
    EXPECT_TRUE(data.empty());
    const uint8_t* position = data.data();
    EXPECT_FALSE(contracts::battle().LoadPartyData(&position, position));
}

}  // namespace
