#include "battle/presentation_effects.h"

#include "foundation/system/seam_log.h"

namespace ronsel::battle::presentation {

namespace {

screen_blur_port g_screen_blur_stand_in;
effect_spawner_port g_effect_spawner_stand_in;
screen_shade_port g_screen_shade_stand_in;
// These pointers start from constant addresses, and installing never stores null, so the accessors
// need no check.
screen_blur_port* g_screen_blur = &g_screen_blur_stand_in;
effect_spawner_port* g_effect_spawner = &g_effect_spawner_stand_in;
screen_shade_port* g_screen_shade = &g_screen_shade_stand_in;

}  // namespace

screen_blur_port& screen_blur() { return *g_screen_blur; }
effect_spawner_port& effect_spawner() { return *g_effect_spawner; }
screen_shade_port& screen_shade() { return *g_screen_shade; }
// The pointer is stored without ownership: the port must outlive its installation, or be taken out
// first by installing nullptr.
void install_screen_blur(screen_blur_port* port) { g_screen_blur = port ? port : &g_screen_blur_stand_in; }
void install_effect_spawner(effect_spawner_port* port) {
    g_effect_spawner = port ? port : &g_effect_spawner_stand_in;
}
void install_screen_shade(screen_shade_port* port) { g_screen_shade = port ? port : &g_screen_shade_stand_in; }

// ---- stand-ins

void screen_blur_port::start_blur(core::core_t&, const screen_blur_t&) { foundation::seam_called("screen blur"); }

// The base methods are not pure, so a port that overrides only some of them still logs calls to
// the rest.
void effect_spawner_port::dust_puff(const win::D3DXVECTOR3&, float, const win::D3DXVECTOR3*) {
    foundation::seam_called("dust puff effect");
}
void effect_spawner_port::popup_miss(const win::D3DXVECTOR3&) { foundation::seam_called("miss popup effect"); }
void effect_spawner_port::popup_number(int32_t, const win::D3DXVECTOR3&, int32_t, bool) {
    foundation::seam_called("number popup effect");
}

void screen_shade_port::add_hold(core::core_t&, const std::shared_ptr<void>&) {
    foundation::seam_called("battle darkening panel");
}
void screen_shade_port::add_quake(core::core_t&, float, double) { foundation::seam_called("battle quake set"); }

}  // namespace ronsel::battle::presentation
