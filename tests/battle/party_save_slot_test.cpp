// The party data in a save slot: written as part 2 of section 1 and read back on load.
#include <gtest/gtest.h>

#include "app/save_peers.h"
#include "battle/battle_contract.h"
#include "contracts/battle.h"
#include "foundation/files/game_data_peers.h"
#include "foundation/system/state_reset.h"
#include "foundation/files/save_slots.h"
#include "platform/win32/windows.h"
#include "tests/battle/party_fixture.h"

namespace {

using namespace partytest;

// Runs real save and load calls against the fake file system. The slot, peer and battle
// registrations outlive a single test, so SetUp resets the slots and peer state before installing
// its own, and TearDown clears them again before the base fixture goes down.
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
        platform::fake::Files().WriteFile("\\game\\script\\main.scb", "-- main");
        scenario_save_peer_t scenario;
        scenario.top_script = [](std::string* name, std::string* label) {
            *name = "main";
            *label = "top";
        };
        // Reports success without running anything, so a load can get past its script step.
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
    // Parts are indexed from zero, so index 1 is the party's part 2.
    EXPECT_GT(pending_game_data().parts[1].second, 0u);
    ASSERT_EQ(SaveGameData(save_command_of_slot(12), false, false), 0);

    // Drops the party that was saved and gives a fresh one a single gem. The final total of 7 then
    // proves that loading replaces the live data: leftover data would give 1, merging 8.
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
    // Three 0xFF bytes stand where the party's section belongs. The file itself is written
    // successfully, so the refusal comes from the load.
    d.section1 = {0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(write_game_data_file(slot_data_path(3).c_str(), d));
    // The expected 3 is a result code that only happens to equal the slot number; a successful
    // load returns 0, as with slot 12 above.
    EXPECT_EQ(LoadGameData(load_command_of_slot(3), false), 3);
}

}  // namespace
