#include "battle/system/unit_peers.h"

#include "battle/system/battle_system.h"
#include "battle/system/presentation_hooks.h"
#include "contracts/contract.h"

namespace ronsel::battle::unit {

namespace {
unit_battle_port& battle_default() {
    static unit_battle_port s;
    return s;
}
contracts::ContractSwitch<unit_battle_port, battle_default> g_battle;
unit_presentation_port& presentation_default() {
    static unit_presentation_port s;
    return s;
}
contracts::ContractSwitch<unit_presentation_port, presentation_default> g_presentation;
}  // namespace

// The battle group's automatic-command factor (command 13), 1.0 by default.
double unit_battle_port::normal_attack_factor() { return double(auto_command_factor()); }

// A guarded unit keeps to its normal attack while its race is protected.
bool unit_battle_port::normal_attack_only(core::core_t* battle, int32_t unit_id) {
    auto* system = dynamic_cast<system_t*>(battle);
    return system && unit_id == kGuardedRace && has_protection(system->event_rules, unit_id);
}

// The marker belongs to the battle presentation.
std::shared_ptr<head_display_t> unit_presentation_port::make_head_condition(core::core_t* battle,
                                                                            std::weak_ptr<head_unit_getter_t> getter) {
    if (!presentation_hooks().make_head_condition) return nullptr;
    return presentation_hooks().make_head_condition(battle, std::move(getter));
}

std::shared_ptr<faced_panel_t> unit_presentation_port::make_faced_status(core::core_t* battle, int32_t unit_id,
                                                                         int32_t attack_element,
                                                                         std::weak_ptr<faced_unit_getter_t> getter) {
    // The panel belongs to the battle presentation.
    if (!presentation_hooks().make_faced_status) return nullptr;
    return presentation_hooks().make_faced_status(battle, unit_id, attack_element, std::move(getter));
}

// The attendant effects belong to the battle presentation.
std::shared_ptr<void> unit_presentation_port::make_attendant(core::core_t* battle, int32_t id, detail::outer_t* body,
                                                             float scale) {
    if (!presentation_hooks().make_attendant) return nullptr;
    return presentation_hooks().make_attendant(battle, id, body, scale);
}

// The body asks nothing more of the codes it is sent: its down look comes
// from the idle override that the unit's conditions set.
void unit_presentation_port::notify_body(core::core_t*, detail::outer_t*, int32_t) {}

unit_battle_port& unit_battle() { return g_battle.get(); }
unit_presentation_port& unit_presentation() { return g_presentation.get(); }
void install_unit_battle(unit_battle_port* port) { g_battle.set(port); }
void install_unit_presentation(unit_presentation_port* port) {
    g_presentation.set(port);
}

}  // namespace ronsel::battle::unit
