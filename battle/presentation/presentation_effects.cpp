/*
 * Keeps a switch for the effect spawners and one for the screen shading, and supplies the default
 * behaviour behind both. A getter asks its switch on each call, so a reference fetched before an
 * install may still be the earlier port. The defaults hold no data of their own and pass each
 * request on to the spawners, the shading or the gauge.
 */
#include "battle/presentation/presentation_effects.h"

#include <iterator>

#include "battle/presentation/element_gauge.h"
#include "battle/presentation/screen_shading.h"
#include "battle/system/presentation_inputs.h"
#include "contracts/contract.h"
#include "effect/popups.h"
#include "effect/spawners/composed_hit_spawners.h"
#include "foundation/system/seam_log.h"

namespace ronsel::battle::presentation {

namespace {

// The local static is built on the first call, so the default does not depend on the start-up
// order of other global objects.
effect_spawner_port& effect_spawner_default() {
    static effect_spawner_port s;
    return s;
}
contracts::ContractSwitch<effect_spawner_port, effect_spawner_default> g_effect_spawner;
screen_shade_port& screen_shade_default() {
    static screen_shade_port s;
    return s;
}
contracts::ContractSwitch<screen_shade_port, screen_shade_default> g_screen_shade;

}  // namespace

effect_spawner_port& effect_spawner() { return g_effect_spawner.get(); }
screen_shade_port& screen_shade() { return g_screen_shade.get(); }
void install_effect_spawner(effect_spawner_port* port) { g_effect_spawner.set(port); }
void install_screen_shade(screen_shade_port* port) { g_screen_shade.set(port); }

// ---- the defaults: the effect spawners, the darkening, the quakes and the gauge

void effect_spawner_port::dust_puff(const win::D3DXVECTOR3& point, float size, const win::D3DXVECTOR3* drift) {
    SpawnBillboards_Id2(point, size, drift);
}
void effect_spawner_port::popup_miss(const win::D3DXVECTOR3& point) { SpawnPopupMiss(point); }
void effect_spawner_port::popup_number(int32_t style, const win::D3DXVECTOR3& point, int32_t value, bool emphasis) {
    using spawn_t = efEffect::CPopup* (*)(const win::D3DXVECTOR3&, int32_t, bool);
    static constexpr spawn_t kByStyle[] = {SpawnPopupNumber0, SpawnPopupNumber1, SpawnPopupNumber2, SpawnPopupNumber3,
                                           SpawnPopupNumber4};
    // The range check comes before the table read: style 4 picks the last spawner, while -1 or 5
    // does nothing.
    if (style >= 0 && style < int32_t(std::size(kByStyle))) kByStyle[style](point, value, emphasis);
}

void screen_shade_port::add_hold(core::core_t& battle, const std::shared_ptr<void>& hold) {
    request_darkness(battle, hold);
}
void screen_shade_port::add_quake(core::core_t& battle, float amplitude, double duration) {
    // The qualifier is needed: a bare add_quake would find this member and call itself without
    // end.
    battle::add_quake(battle, amplitude, duration);
}
// An element-power change goes to the gauge; any record goes in every case.
void screen_shade_port::fix_unit_display(std::unique_ptr<calculator::units_fix_t> record) {
    // The cast only looks at the record, which still owns the object until release() hands it to
    // the new pointer. A record of another type is destroyed with the parameter.
    if (auto* change = dynamic_cast<calculator::ep_change_t*>(record.get())) {
        (void)record.release();
        Interface::apply_ep_change(std::unique_ptr<calculator::ep_change_t>(change));
    }
}

}  // namespace ronsel::battle::presentation
