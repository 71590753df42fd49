// The contracts between the game subsystems: each answers through its
// stand-in until an implementation is installed, which one call installs and
// nullptr takes away again; the stand-ins answer what the program goes on
// with and note each call in the seam log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/wiring.h"
#include "battle/presentation/battle_contract.h"
#include "contracts/battle.h"
#include "contracts/camp.h"
#include "contracts/dialogs.h"
#include "contracts/effects.h"
#include "contracts/field.h"
#include "contracts/menus.h"
#include "contracts/scenario.h"
#include "effect/effect_contract.h"
#include "dungeon/dungeon_services.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "scenario/scenario_contract.h"
#include "shell/process.h"
#include "shell/process_names.h"
#include "shell/shell_state.h"
#include "tests/support/fake_platform.h"

namespace {

class Contracts : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        foundation::clear_traced_steps();
        foundation::set_trace_recording(true);
    }
    void TearDown() override {
        foundation::set_trace_recording(false);
        foundation::clear_traced_steps();
        pop_all_processes();
        FakePlatformTest::TearDown();
    }
};

// The seams of the stand-ins, in the order of the calls.
TEST_F(Contracts, TheStandInsNoteEachCallAndAnswerWhatTheProgramGoesOnWith) {
    contracts::battle().ResetBattleData();
    std::vector<uint8_t> out;
    EXPECT_FALSE(contracts::battle().WritePartyData(out));
    contracts::camp().ResetCamp();
    contracts::effects().DeleteAllEffects();
    contracts::field().ResetDungeonState();
    CFieldMap* map = reinterpret_cast<CFieldMap*>(&out);  // any non-null value
    EXPECT_FALSE(contracts::field().CreateFieldMap("field", &map));
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(contracts::dialogs().ShowModeFailureDialog(1), 0);
    EXPECT_EQ(contracts::scenario().CaptureLayer("BG", nullptr, 0, 1.0f), -1);
    contracts::menus().ResetTopLevelMenus();
    EXPECT_EQ(foundation::traced_steps(),
              (std::vector<std::string>{"ResetBattleData", "party data (write)", "ResetCamp",
                                        "DeleteAllEffects", "ResetDungeonState",
                                        "CFieldMap::Create", "mode-switch failure dialog (dialog 256)",
                                        "CaptureLayer", "ResetTopLevelMenus"}));
}

// The scenario's stand-in keeps script variables in a table of its own.
TEST_F(Contracts, TheScenarioStandInKeepsItsScriptVariables) {
    EXPECT_EQ(contracts::scenario().GetScriptVariable("Difficulty"), 0);
    contracts::scenario().SetScriptVariable("Difficulty", 2);
    contracts::scenario().SetScriptVariable("ContinueFlag", -1);
    EXPECT_EQ(contracts::scenario().GetScriptVariable("Difficulty"), 2);
    EXPECT_EQ(contracts::scenario().GetScriptVariable("ContinueFlag"), -1);
    contracts::reset_scenario_stand_in();
    EXPECT_EQ(contracts::scenario().GetScriptVariable("Difficulty"), 0);
}

// Installed, the implementation answers; nullptr puts the stand-in back.
TEST_F(Contracts, OneCallInstallsAnImplementationAndNullPutsTheStandInBack) {
    struct Menus : contracts::MenusStandIn {
        bool IsSystemMenuActive() override { return true; }
        bool ToggleSystemMenu() override { return true; }
    } menus;
    EXPECT_FALSE(contracts::menus().ToggleSystemMenu());
    contracts::install_menus(&menus);
    EXPECT_TRUE(contracts::menus().ToggleSystemMenu());
    EXPECT_TRUE(contracts::menus().IsSystemMenuActive());
    // What the implementation leaves to its stand-in base answers as before.
    EXPECT_EQ(contracts::menus().DisguiseShowCommand(7), 7);
    contracts::install_menus(nullptr);
    EXPECT_FALSE(contracts::menus().ToggleSystemMenu());
    EXPECT_EQ(foundation::traced_steps(), (std::vector<std::string>{"ToggleSystemMenu", "ToggleSystemMenu"}));
}

// The menus' stand-in: the system menu is a process of its name, and it may
// open only while none is open, the program is not quitting and no dialog box is up.
TEST_F(Contracts, TheSystemMenuMayOpenOnlyWhenNothingHoldsItBack) {
    EXPECT_FALSE(contracts::menus().IsSystemMenuActive());
    EXPECT_TRUE(contracts::menus().CanOpenSystemMenu());
    shell::shell_state().quitting = 1;
    EXPECT_FALSE(contracts::menus().CanOpenSystemMenu());
    shell::shell_state().quitting = 0;
    shell::shell_state().dialog_box_mode = 1;
    EXPECT_FALSE(contracts::menus().CanOpenSystemMenu());
    shell::shell_state().dialog_box_mode = 0;
    new CProcess(process_names::kSystemMenu);  // joins the list at the top
    EXPECT_TRUE(contracts::menus().IsSystemMenuActive());
    EXPECT_FALSE(contracts::menus().CanOpenSystemMenu());
}

// The wiring installs what is built; unwired, every contract answers through its stand-in.
TEST_F(Contracts, TheWiringInstallsWhatIsBuiltAndUnwiringPutsTheStandInsBack) {
    app::wire_services();
    EXPECT_EQ(&contracts::scenario(), static_cast<contracts::Scenario*>(&scenario::services()));
    EXPECT_EQ(&contracts::battle(), static_cast<contracts::Battle*>(&ronsel::battle::services()));
    EXPECT_EQ(&contracts::effects(), static_cast<contracts::Effects*>(&effect::services()));
    EXPECT_EQ(&contracts::field(), static_cast<contracts::Field*>(&dungeon::services()));
    EXPECT_NE(dynamic_cast<contracts::MenusStandIn*>(&contracts::menus()), nullptr);
    app::unwire_services();
    EXPECT_NE(&contracts::scenario(), static_cast<contracts::Scenario*>(&scenario::services()));
    EXPECT_NE(&contracts::battle(), static_cast<contracts::Battle*>(&ronsel::battle::services()));
    EXPECT_NE(dynamic_cast<contracts::EffectsStandIn*>(&contracts::effects()), nullptr);
    EXPECT_NE(&contracts::field(), static_cast<contracts::Field*>(&dungeon::services()));
}

// Wiring left behind by a run of the program is undone by the state reset.
TEST_F(Contracts, TheStateResetPutsTheStandInsBackAfterWiring) {
    app::wire_services();
    ASSERT_TRUE(foundation::reset_state("app.wiring"));
    EXPECT_NE(&contracts::scenario(), static_cast<contracts::Scenario*>(&scenario::services()));
    EXPECT_NE(dynamic_cast<contracts::EffectsStandIn*>(&contracts::effects()), nullptr);
    EXPECT_NE(dynamic_cast<contracts::BattleStandIn*>(&contracts::battle()), nullptr);
}

}  // namespace
