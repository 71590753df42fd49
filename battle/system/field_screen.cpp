/*
 * Routes requests for the field condition's display to the installed port, or to a default object
 * built on first use.
 */
#include "battle/system/field_screen.h"

#include "contracts/contract.h"

namespace ronsel::battle {

namespace {

field_screen_port& field_screen_stand_in() {
    static field_screen_port s;
    return s;
}
contracts::ContractSwitch<field_screen_port, field_screen_stand_in> g_field_screen;

}  // namespace

// The empty handle suffices, since the field state only stores it.
std::shared_ptr<void> field_screen_port::make_field_condition(core::core_t&, int32_t) { return {}; }

field_screen_port& field_screen() { return g_field_screen.get(); }
void install_field_screen(field_screen_port* port) { g_field_screen.set(port); }

}  // namespace ronsel::battle
