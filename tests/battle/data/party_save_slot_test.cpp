// The party data in a save slot: written as part 2 of section 1 and read back on load.
#include <gtest/gtest.h>

#include "app/save_peers.h"
#include "battle/presentation/battle_contract.h"
#include "contracts/battle.h"
#include "contracts/field.h"
#include "contracts/menus.h"
#include "dungeon/dungeon_progress.h"
#include "dungeon/dungeon_services.h"
#include "foundation/files/game_data_peers.h"
#include "foundation/system/state_reset.h"
#include "foundation/files/save_slots.h"
#include "menus/menus_contract.h"
#include "platform/win32/windows.h"
#include "scenario/script_variables.h"
#include "tests/battle/data/party_fixture.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace partytest;

class PartySaveSlot : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        MakeSureDirectoryPathExists("\\documents\\Quellmoor\\orven4\\save\\");
        reset_save_slots_for_tests();
        foundation::reset_state("foundation.game_data_peers");
        InstallSavePeers();
        // No script runs here: the save names a script of the game folder,
        // and the load starts nothing.
        platform::fake::Files().WriteFile("\\game\\script\\main.scb",
                                          "function _main_jump_(label) end\nfunction _main_loop_(label) end\n");
        scenario_save_peer_t scenario;
        scenario.top_script = [](std::string* name, std::string* label) {
            *name = "main";
            *label = "top";
        };
        scenario.start_script = [](const char*, const char*) { return true; };
        install_scenario_save_peer(scenario);
        contracts::install_battle(&ronsel::battle::services());
    }
    void TearDown() override {
        contracts::install_battle(nullptr);
        foundation::reset_state("foundation.game_data_peers");
        reset_save_slots_for_tests();
        PartyTest::TearDown();
    }
};

TEST_F(PartySaveSlot, PartyComesBackFromTheSlot) {
    auto party = user_dat_t::instance();
    party->add_item(kGem, 7, false);
    ASSERT_EQ(PushGameData("party", nullptr, false, false, false), 0);
    ASSERT_EQ(pending_game_data().parts.size(), 3u);
    EXPECT_GT(pending_game_data().parts[1].second, 0u);
    ASSERT_EQ(SaveGameData(save_command_of_slot(12), false, false), 0);

    user_dat_t::release_instance();
    user_dat_t::instance()->add_item(kGem, 1, false);
    ASSERT_EQ(LoadGameData(load_command_of_slot(12), false), 0);
    auto loaded = user_dat_t::current();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->find_item(kGem).total, 7);
}

TEST_F(PartySaveSlot, DamagedPartyDataRefusesTheLoad) {
    game_data_t d;
    std::strcpy(d.header.build, "release");
    d.section1 = {0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(write_game_data_file(slot_data_path(3).c_str(), d));
    EXPECT_EQ(LoadGameData(load_command_of_slot(3), false), 3);
}

TEST_F(PartySaveSlot, ASaveMadeBeforeAnyPartyExistsLoadsBack) {
    user_dat_t::release_instance();
    ASSERT_FALSE(user_dat_t::current());
    ASSERT_EQ(PushGameData("no party yet", nullptr, false, false, false), 0);
    ASSERT_EQ(pending_game_data().parts.size(), 3u);
    EXPECT_GT(pending_game_data().parts[1].second, 0u);  // the empty map
    ASSERT_EQ(SaveGameData(save_command_of_slot(14), false, false), 0);
    user_dat_t::instance()->add_item(kGem, 2, false);
    EXPECT_EQ(LoadGameData(load_command_of_slot(14), false), 0);
    // The loaded game has no party until it uses one, as a new game: a game
    // without battles loads without reading battle data or running the
    // party's hook. Its first use makes a party as new as ever.
    EXPECT_FALSE(user_dat_t::current());
    ASSERT_TRUE(user_dat_t::instance());
    EXPECT_EQ(user_dat_t::current()->find_item(kGem).total, 0);
}

TEST_F(PartySaveSlot, DamagedPartyDataLeavesTheRunningGameAlone) {
    // The slot: whole script data (Chapter 9), then party bytes that do not read.
    scenario::SetScriptVar("Chapter", 9);
    game_data_t d;
    std::strcpy(d.header.build, "release");
    ASSERT_TRUE(scenario::SaveScriptData(d.section1));
    d.section1.insert(d.section1.end(), {0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(write_game_data_file(slot_data_path(5).c_str(), d));

    // The running game: chapter 3, a party with 7 gems, its pending save point.
    scenario::SetScriptVar("Chapter", 3);
    auto party = user_dat_t::instance();
    party->add_item(kGem, 7, false);
    ASSERT_EQ(PushGameData("running", nullptr, false, false, false), 0);
    const std::vector<uint8_t> pending = pending_game_data().section1;

    EXPECT_EQ(LoadGameData(load_command_of_slot(5), false), 3);
    EXPECT_EQ(user_dat_t::current(), party);  // not reset, not replaced
    EXPECT_EQ(party->find_item(kGem).total, 7);
    EXPECT_EQ(scenario::GetScriptVar("Chapter"), 3);
    EXPECT_EQ(pending_game_data().section1, pending);
    EXPECT_STREQ(get_loaded_game_header().description, "running");
}

// A slot whose progress part ends in a dungeon record that does not read
// (a mover count past its end) is refused before anything is reset: the
// running game's script variables, party and dungeon progress stay as they are.
TEST_F(PartySaveSlot, ADamagedDungeonRecordLeavesTheRunningGameAlone) {
    contracts::install_menus(&menus::services());
    contracts::install_field(&dungeon::services());
    dungeon::Progress() = dungeon::DungeonProgress{};
    // The slot: the whole game as saved (chapter 9, a party, one box opened),
    // with the dungeon record's mover count raised past the record's end.
    scenario::SetScriptVar("Chapter", 9);
    user_dat_t::instance()->add_item(kGem, 3, false);
    dungeon::Progress().boxFlags = {11};
    ASSERT_EQ(PushGameData("damaged", nullptr, false, false, false), 0);
    game_data_t d = pending_game_data();
    ASSERT_EQ(d.parts.size(), 3u);
    // The mover count is the record's last word (no movers saved).
    const size_t count_at = d.section1.size() - 4;
    ASSERT_EQ(d.section1[count_at], 0);
    d.section1[count_at] = 0x40;  // 64 movers of 12 bytes, none there
    ASSERT_TRUE(write_game_data_file(slot_data_path(7).c_str(), d));

    // The running game: chapter 3, another party, other dungeon progress.
    scenario::SetScriptVar("Chapter", 3);
    user_dat_t::release_instance();
    auto party = user_dat_t::instance();
    party->add_item(kGem, 7, false);
    dungeon::Progress().boxFlags = {5};
    dungeon::Progress().movers = {{12, 1, 2}};
    dungeon::Progress().savedX = 4;
    ASSERT_EQ(PushGameData("running", nullptr, false, false, false), 0);
    const std::vector<uint8_t> pending = pending_game_data().section1;

    EXPECT_EQ(LoadGameData(load_command_of_slot(7), false), 3);
    EXPECT_EQ(scenario::GetScriptVar("Chapter"), 3);
    EXPECT_EQ(user_dat_t::current(), party);  // not reset, not replaced
    EXPECT_EQ(party->find_item(kGem).total, 7);
    EXPECT_EQ(dungeon::Progress().boxFlags, std::vector<int32_t>{5});
    ASSERT_EQ(dungeon::Progress().movers.size(), 1u);
    EXPECT_EQ(dungeon::Progress().movers[0].number, 12);
    EXPECT_EQ(dungeon::Progress().savedX, 4);
    EXPECT_EQ(pending_game_data().section1, pending);
    EXPECT_STREQ(get_loaded_game_header().description, "running");
    EXPECT_NE(testsupport::LogText().find("progress data: the dungeon's record does not read."), std::string::npos)
        << testsupport::LogText();
    contracts::install_field(nullptr);
    contracts::install_menus(nullptr);
    dungeon::Progress() = dungeon::DungeonProgress{};
}

}  // namespace
