/*
 * Passes the renderer's effect calls on to the global effect table, through a switch that lets
 * other services take its place.
 */
#include "rlib/renderer_effects.h"

#include "contracts/contract.h"
#include "effect/effect_table.h"

namespace ronsel::renderer {

namespace {

effect_services_t& effect_table() {
    static effect_services_t s;
    return s;
}
contracts::ContractSwitch<effect_services_t, effect_table> g_services;

}  // namespace

uint32_t effect_services_t::get_pause_mask() { return GetEffectPauseMask(); }
uint32_t effect_services_t::set_pause_mask(uint32_t mask) { return SetEffectPauseMask(mask); }
void effect_services_t::update_all(double seconds) { UpdateEffects(seconds); }
void effect_services_t::begin_frame() { BeginEffectFrame(); }
void effect_services_t::end_frame() { EndEffectFrame(); }
// warm_up_ holds what warm_up_kinds last set, so that call must come before the draws it should
// affect.
void effect_services_t::draw_kind(int32_t kind, uint32_t mask) { DrawEffects(kind, mask, true, warm_up_); }
void effect_services_t::delete_all() { DeleteAllEffects(); }

// Asks the switch on each call, so newly installed services take effect from the next call.
effect_services_t& effect_services() { return g_services.get(); }
void install_effect_services(effect_services_t* services) { g_services.set(services); }

}  // namespace ronsel::renderer
