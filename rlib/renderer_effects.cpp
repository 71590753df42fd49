#include "rlib/renderer_effects.h"

#include "effect/effect_table.h"

namespace ronsel::renderer {

namespace {

effect_services_t with_defaults(effect_services_t s) {
    if (!s.get_pause_mask) s.get_pause_mask = [] { return GetEffectPauseMask(); };
    if (!s.set_pause_mask) s.set_pause_mask = [](uint32_t m) { return SetEffectPauseMask(m); };
    if (!s.update_all) s.update_all = [](double dt) { UpdateEffects(dt); };
    if (!s.begin_frame) s.begin_frame = [] { BeginEffectFrame(); };
    if (!s.end_frame) s.end_frame = [] { EndEffectFrame(); };
    if (!s.draw_kind) s.draw_kind = [](int32_t kind, uint32_t mask) { DrawEffects(kind, mask, true); };
    if (!s.delete_all) s.delete_all = [] { DeleteAllEffects(); };
    return s;
}

effect_services_t& installed() {
    static effect_services_t s = with_defaults({});
    return s;
}

}  // namespace

void install_effect_services(const effect_services_t& services) { installed() = with_defaults(services); }
const effect_services_t& effect_services() { return installed(); }

}  // namespace ronsel::renderer
