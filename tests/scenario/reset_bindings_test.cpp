// What a scenario reset leaves in the shell and answers to the window menu.
#include "scenario/neighbours.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "shell/shell_state.h"
#include "tests/scenario/scenario_fixture.h"

namespace {

using scenariotest::ScenarioTest;

TEST_F(ScenarioTest, TheLiveResetFlagEndsAQuitUnderWay) {
    shell::shell_state().quitting = 1;
    scenario::Neighbours live;
    live.SetScenarioResetFlag();
    EXPECT_EQ(shell::shell_state().quitting, 0);
}

TEST_F(ScenarioTest, ReturnToTitleIsAllowedExactlyWhileSystemFlagTwoIsOn) {
    scenario::scenario_state().systemFlags[2] = false;
    EXPECT_FALSE(IsReturnToTitleAllowed());
    ResetScenarioState();
    EXPECT_TRUE(scenario::scenario_state().systemFlags[2]);
    EXPECT_TRUE(IsReturnToTitleAllowed());
    scenario::scenario_state().systemFlags[2] = false;
    EXPECT_FALSE(IsReturnToTitleAllowed());
}

}  // namespace
