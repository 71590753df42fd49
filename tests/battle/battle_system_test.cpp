// The battle core's own rules: the outcome of the two sides' live units, the
// start check of its start record, automatic play and the per-frame callback.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battle/battle_system.h"
#include "battle/unit_body.h"
#include "battle/unit_data.h"
#include "foundation/system/log.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/battle/battle_fixture.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace ronsel;

// Builds battles directly from a start record, without a script or process list, and checks the
// answers of the battle object itself. Each test makes its battle through the fixture, places
// units by hand where the outcome matters, and reads either the returned values or the log. The
// base class has to be set up first, since the user folder, the emptied log and the active table
// are written to its fake platform.
class BattleSystem : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        platform::fake::Files().WriteFile(get_log_path(), "");
        battletest::WriteEmptyActiveTable();
    }
    static std::shared_ptr<battle::system_t> Make(std::unique_ptr<core::initialize_t> record) {
        return pre_shared_make<battle::system_t>(record);
    }
    static std::shared_ptr<battle::system_t> MakeBattle() {
        auto record = std::make_unique<battle::battle_initialize_t>();
        record->base_level = 4;
        record->group = 2;
        return Make(std::move(record));
    }
    // A unit of the side, alive or not.
    std::shared_ptr<battle::unit::unit_t> Unit(int32_t side, bool alive) {
        auto data = std::make_shared<unit_dat_t>(unit_dat_t::private_tag{}, nullptr, race, 0);
        // Hit points alone decide whether the unit counts as live: 10 for a standing one, 0 for a
        // fallen one.
        data->set_hp(alive ? 10.0f : 0.0f);
        auto u = std::make_shared<battle::unit::unit_t>();
        u->side = side;
        u->data = data;
        return u;
    }
    bt_race_t race{};
};

// While both sides have a live unit the outcome is -3, undecided. The party's fall is tested ahead
// of the enemies', so a battle with nobody left is a loss (-1), not a win.
TEST_F(BattleSystem, OutcomeFollowsTheLiveUnitsOfBothSides) {
    struct case_t {
        bool party_alive, enemies_alive;
        int32_t outcome;
    };
    for (const case_t c : {case_t{true, true, -3}, case_t{false, true, -1}, case_t{true, false, 1},
                           case_t{false, false, -1}}) {
        auto b = MakeBattle();
        b->units = {Unit(1, c.party_alive), Unit(2, c.enemies_alive)};
        EXPECT_EQ(b->outcome(), c.outcome) << c.party_alive << c.enemies_alive;
        b->units.clear();
    }
}

TEST_F(BattleSystem, ADecidedResultWordIsKept) {
    auto b = MakeBattle();
    b->units = {Unit(1, true), Unit(2, false)};
    // The units alone would give 1, as the enemy is down; the stored 0 takes precedence over them.
    b->finish(0, 0);
    EXPECT_EQ(b->outcome(), 0);
    b->units.clear();
}

TEST_F(BattleSystem, TheStartRecordIsCheckedOnceAndTaken) {
    auto b = MakeBattle();
    EXPECT_EQ(b->base_level, 4);
    EXPECT_TRUE(b->initialize());
    // The first call used up the start record, so a second finds none it knows and reports
    // failure.
    EXPECT_FALSE(b->initialize());
    EXPECT_NE(testsupport::LogText().find("battle\\btMain(89): error: unknown initial data."), std::string::npos);
}

// A record of the wrong type still yields a battle object; the constructor only logs the error,
// and the caller learns of it from the false returned by initialize.
TEST_F(BattleSystem, AnotherStartRecordIsUnknownAtConstructionAndAtRun) {
    auto b = Make(std::make_unique<battle::initialize_t>());
    EXPECT_NE(testsupport::LogText().find("battle\\btMain(75): error: unknown initial data."), std::string::npos);
    EXPECT_FALSE(b->initialize());
}

TEST_F(BattleSystem, AutomaticPlaySpeed) {
    auto b = MakeBattle();
    b->speed = 2.5;
    // Modes 2 and 0 leave the speed as it was; only mode 1 replaces it with the configured value.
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

TEST_F(BattleSystem, ThePendingCallbackRunsOnce) {
    auto b = MakeBattle();
    int calls = 0;
    b->pending_callback = [&] { ++calls; };
    b->invoke_callback();
    // The first call consumes the callback, so this one must cope with an empty one.
    b->invoke_callback();
    EXPECT_EQ(calls, 1);
}

TEST_F(BattleSystem, TheAutomaticCommandFactorStartsAtOne) {
    // The factor is shared by all battles, so a value left by an earlier one is planted before
    // construction to show the reset.
    battle::auto_command_factor() = 3.0f;
    auto b = MakeBattle();
    EXPECT_EQ(battle::auto_command_factor(), 1.0f);
}

}  // namespace
