// The battle core's own rules: the outcome of the two sides' live units, the
// start check of its start record, automatic play and the per-frame callback.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>
#include <string>

#include "battle/system/battle_system.h"
#include "battle/data/bt_config.h"
#include "battle/data/party_data.h"
#include "battle/presentation/presentation_services.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_steps.h"
#include "battle/data/unit_data.h"
#include "foundation/system/log.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace ronsel;

// Battles here are made from a bare start record on fake files. The tests put their units in by
// hand, so each outcome depends on nothing but the units a test names.
class BattleSystem : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        // An empty log to start with, so a search finds only lines written from here on.
        platform::fake::Files().WriteFile(get_log_path(), "");
        // The table for group 2, which the start records ask for. Its empty list brings no units
        // into the battle.
        battletest::WriteData("btG00002", battletest::Tree("[]"));
        battletest::WriteEmptyActiveTable();
    }
    void TearDown() override {
        // The installed screen can be a local object of the test that has just ended, so the
        // pointer must not stay for the next one.
        battle::install_battle_screen(nullptr);
        user_dat_t::release_instance();
        FakePlatformTest::TearDown();
    }
    // Takes the base type of the start records, so a test can also hand over one of another kind.
    static std::shared_ptr<battle::system_t> Make(std::unique_ptr<core::initialize_t> record) {
        return pre_shared_make<battle::system_t>(record);
    }
    // Leaves the party unset; tests that need the party's element points fill in a record of their
    // own.
    static std::shared_ptr<battle::system_t> MakeBattle() {
        auto record = std::make_unique<battle::battle_initialize_t>();
        record->base_level = 4;
        record->group = 2;
        return Make(std::move(record));
    }
    // A unit of the side, alive or not.
    std::shared_ptr<battle::unit::unit_t> Unit(int32_t side, bool alive) {
        // Hit points of 10 or 0 are all that makes the unit alive or not. It belongs to no battle
        // until the test adds it.
        auto data = std::make_shared<unit_dat_t>(unit_dat_t::private_tag{}, nullptr, race, 0);
        data->set_hp(alive ? 10.0f : 0.0f);
        auto u = std::make_shared<battle::unit::unit_t>();
        u->side = side;
        u->data = data;
        return u;
    }
    // A zeroed race record shared by the units; as a member it outlives the ones a test body
    // holds.
    bt_race_t race{};
};

TEST_F(BattleSystem, OutcomeFollowsTheLiveUnitsOfBothSides) {
    struct case_t {
        bool party_alive, enemies_alive;
        int32_t outcome;
    };
    // While both sides have a live unit the outcome is -3, undecided. A fallen party loses with -1
    // even when no enemy is left, so 1 needs a live party unit.
    for (const case_t c : {case_t{true, true, -3}, case_t{false, true, -1}, case_t{true, false, 1},
                           case_t{false, false, -1}}) {
        auto b = MakeBattle();
        b->units = {Unit(1, c.party_alive), Unit(2, c.enemies_alive)};
        EXPECT_EQ(b->outcome(), c.outcome) << c.party_alive << c.enemies_alive;
        // The hand-made units are taken out first, so that what the battle does when it goes, such
        // as writing its results, does not meet them.
        b->units.clear();
    }
}

// The tickets of the look and caption channels start from nothing with every
// battle core and are cleared again when it goes.
TEST_F(BattleSystem, ABattleCoreMadeAndDestroyedResetsTheStepTickets) {
    // Four different values, none of them 0, so a reset that misses one of them shows.
    auto dirty = [] {
        serial::serial_counter<1> = 7;
        serial::latest_ticket<1> = 6;
        serial::serial_counter<5> = 3;
        serial::latest_ticket<5> = 2;
    };
    auto clean = [] {
        return serial::serial_counter<1> == 0 && serial::latest_ticket<1> == 0 && serial::serial_counter<5> == 0 &&
               serial::latest_ticket<5> == 0;
    };
    dirty();
    auto b = MakeBattle();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(clean()) << "made";
    // Tickets count up from the cleared 0, so the first one of a battle is 1.
    EXPECT_EQ(serial::take_ticket<1>(), 1u);
    // Making the battle has already cleared the values. Without new ones the check after the reset
    // would pass even if the destructor did nothing.
    dirty();
    b.reset();
    EXPECT_TRUE(clean()) << "destroyed";
}

TEST_F(BattleSystem, ADecidedResultWordIsKept) {
    auto b = MakeBattle();
    // These units alone would give 1, so the 0 below can only come from finish.
    b->units = {Unit(1, true), Unit(2, false)};
    b->finish(0, 0);
    EXPECT_EQ(b->outcome(), 0);
    b->units.clear();
}

TEST_F(BattleSystem, TheStartRecordIsCheckedOnceAndTaken) {
    auto b = MakeBattle();
    // The constructor has already read the record, before initialize is called.
    EXPECT_EQ(b->base_level, 4);
    EXPECT_TRUE(b->initialize());
    // The first call took the record, so the second finds none and logs the same message as for an
    // unknown one.
    EXPECT_FALSE(b->initialize());
    EXPECT_NE(testsupport::LogText().find("battle\\btMain(89): error: unknown initial data."), std::string::npos);
}

TEST_F(BattleSystem, AnotherStartRecordIsUnknownAtConstructionAndAtRun) {
    // A record of another type still gives a battle core: the constructor only logs, and it is
    // initialize that answers false.
    auto b = Make(std::make_unique<battle::initialize_t>());
    // The number in the message tells the check at construction (75) from the one in initialize
    // (89).
    EXPECT_NE(testsupport::LogText().find("battle\\btMain(75): error: unknown initial data."), std::string::npos);
    EXPECT_FALSE(b->initialize());
}

TEST_F(BattleSystem, AutomaticPlaySpeed) {
    auto b = MakeBattle();
    b->speed = 2.5;
    // Of the three modes tried here only 1 sets the speed: 2 leaves 2.5 and 0 leaves 3.0. Going
    // back to 1.0 is the work of reset_speed.
    b->set_auto(2);
    EXPECT_EQ(b->speed, 2.5);
    b->set_auto(1);
    EXPECT_EQ(b->speed, 1.0);  // btConfig entry 5 missing: 1.0
    b->speed = 3.0;
    b->set_auto(0);
    EXPECT_EQ(b->speed, 3.0);
    b->reset_speed();
    EXPECT_EQ(b->speed, 1.0);
}

// The automatic battle's speed is btConfig entry 5; a speed that would stop
// the battle's clock (0 or below) is refused with a log line, and the
// automatic battle runs at the normal speed instead.
TEST_F(BattleSystem, AnAutomaticSpeedThatWouldStopTheBattleIsRefused) {
    struct case_t {
        const char* entry;
        double speed;
        bool refused;
    };
    // The bound is 0 itself: 0.5 only slows the battle down and is taken as it is.
    for (const case_t c : {case_t{"2.5", 2.5, false}, case_t{"0", 1.0, true}, case_t{"-2", 1.0, true},
                           case_t{"0.5", 0.5, false}}) {
        // Emptied for each case, or the refusal of "0" would still be found when "0.5" is checked.
        platform::fake::Files().WriteFile(get_log_path(), "");
        battletest::WriteData("btConfig", battletest::Tree(std::string("[0, 0, 0, 0, 0, ") + c.entry + "]"));
        // A loaded table is kept, so it has to be dropped before the battle can see the entry just
        // written.
        unload_bt_config();
        auto b = MakeBattle();
        b->set_auto(1);
        EXPECT_EQ(b->speed, c.speed) << c.entry;
        const std::string log = testsupport::LogText();
        EXPECT_EQ(log.find("automatic battle's speed (btConfig 5)") != std::string::npos, c.refused) << c.entry << log;
        b->set_auto(0);
    }
    // Drops the last test value; AutomaticPlaySpeed counts on entry 5 being missing.
    unload_bt_config();
}

TEST_F(BattleSystem, ThePendingCallbackRunsOnce) {
    auto b = MakeBattle();
    int calls = 0;
    b->pending_callback = [&] { ++calls; };
    b->invoke_callback();
    // Nothing is pending any more, so this call must do nothing.
    b->invoke_callback();
    EXPECT_EQ(calls, 1);
}

TEST_F(BattleSystem, TheAutomaticCommandFactorStartsAtOne) {
    // The factor is not part of a battle object: it can be set before there is one, and making a
    // battle puts it back to 1.
    battle::auto_command_factor() = 3.0f;
    auto b = MakeBattle();
    EXPECT_EQ(battle::auto_command_factor(), 1.0f);
}

// Records the element displays the battle asks the screen for.
class recording_screen_t : public battle::battle_screen_port {
public:
    std::shared_ptr<void> make_element_guide(core::core_t&) override {
        calls.push_back("guide");
        // Any pointer that is not null will do: the battle holds it as the display, and null would
        // count as a missing one.
        return std::make_shared<int>(0);
    }
    std::shared_ptr<void> make_element_power(core::core_t&, const std::array<int32_t, 6>& p) override {
        // Notes entries 1 and 5, the two the test sets, to show that the points arrive under their
        // own index.
        calls.push_back("power " + std::to_string(p[1]) + " " + std::to_string(p[5]));
        return std::make_shared<int>(0);
    }
    std::vector<std::string> calls;
};

TEST_F(BattleSystem, ElementDisplaysAreMadeWhenMissingAndReleased) {
    user_dat_t::instance()->set_ep(1, 7);
    user_dat_t::instance()->set_ep(5, 99);
    auto record = std::make_unique<battle::battle_initialize_t>();
    record->party = user_dat_t::instance();
    record->group = 2;
    auto b = Make(std::move(record));
    recording_screen_t screen;
    // Installed after the battle is made, so the calls recorded are those of
    // show_element_displays.
    battle::install_battle_screen(&screen);
    b->show_element_displays(true);
    b->show_element_displays(true);  // both there: nothing made
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"guide", "power 7 99"}));
    b->show_element_displays(false);
    EXPECT_FALSE(b->element_guide);
    EXPECT_FALSE(b->element_power);
    b->show_element_displays(true);
    // Released displays are made anew: two calls from before and two more now.
    EXPECT_EQ(screen.calls.size(), 4u);
}

TEST_F(BattleSystem, TheFieldContainerIsTheDrawingRootAndTheUnitSetStartsFromTheParty) {
    user_dat_t::instance()->set_ep(3, 12);
    auto record = std::make_unique<battle::battle_initialize_t>();
    record->party = user_dat_t::instance();
    record->flag = 1;
    record->group = 2;
    auto b = Make(std::move(record));
    EXPECT_EQ(b->drawer_root, &b->field);
    EXPECT_TRUE(b->field.camera_keys);  // the start flag
    ASSERT_TRUE(b->unit_set);
    // Side 1 starts with the party's points, the 12 set above at index 3 and 0 elsewhere.
    EXPECT_EQ(b->unit_set->element_points(1), (std::array<int32_t, 6>{0, 0, 0, 12, 0, 0}));
    // MakeBattle does not set the flag, and the keys stay off.
    EXPECT_FALSE(MakeBattle()->field.camera_keys);
}

TEST_F(BattleSystem, ThePresentationWalksTheUnitSetOfTheBattle) {
    auto b = MakeBattle();
    auto first = Unit(1, true);
    auto gone = Unit(2, true);
    auto last = Unit(2, false);
    b->add_unit(first);
    // Goes into the unit set alone, not into the battle's units. The set does not keep it alive,
    // so the reset below ends the unit while the set may still list it.
    b->unit_set->add_unit(gone);
    b->add_unit(last);
    gone.reset();
    auto& system = battle::presentation::battle_system();
    EXPECT_EQ(system.units_state(*b), b->unit_set.get());
    std::vector<battle::unit::unit_t*> seen;
    // The last unit has no hit points and is visited all the same: what counts is that it exists,
    // not that it is alive.
    system.for_each_unit(*b, [&](const battle::presentation::unit_ref& u) { seen.push_back(u.get()); });
    // The roster in the order of adding, without the unit that no longer exists.
    EXPECT_EQ(seen, (std::vector<battle::unit::unit_t*>{first.get(), last.get()}));
    b->units.clear();
}

}  // namespace
