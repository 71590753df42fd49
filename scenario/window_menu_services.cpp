// The scenario's answers to the window menu. What the scenario state holds is
// answered from it; the backlog view is one of the scenario's later parts.
#include "contracts/scenario.h"
#include "scenario/button_bar.h"
#include "scenario/later_hooks.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "scenario/skip_auto.h"
#include "scenario/system_functions.h"

bool CanSkip() { return scenario::CanSkipNow(); }
bool CanAuto() { return scenario::CanAutoNow(); }
bool CanOpenBacklog() { return scenario::CanOpenBacklogNow(); }
bool IsSkipModeOn() { return scenario::scenario_state().skipMode; }
bool IsAutoModeOn() { return scenario::scenario_state().autoMode; }
void ToggleSkipMode() { scenario::later().ToggleSkip(); }
void ToggleAutoMode() { scenario::ToggleAuto(); }
void LogAction() { scenario::LogAction(); }
// Only opens: an open view stays as it is.
bool OpenBacklog() {
    if (scenario::later().BacklogViewOpen() || !scenario::CanOpenBacklogNow()) return false;
    return scenario::LogAction();
}
bool IsLoadAllowed() { return scenario::scenario_state().loadEnabled; }
bool IsSaveAllowed() { return scenario::scenario_state().saveEnabled; }
bool IsReturnToTitleAllowed() {
    return scenario::scenario_state().systemFlags[contracts::system_flags::kReturnToTitleAllowed];
}
bool IsSystemMenuAllowed() { return scenario::SystemMenuAllowed(); }
bool IsPostingAllowed() {
    return scenario::scenario_state().systemFlags[contracts::system_flags::kPostingAllowed];
}
