// What the unit steps ask of the effect subsystems and of the battle screen,
// one adapter per peer, each replaced by installing the peer's
// implementation:
// - effect_spawner_port: the dust puff and the miss and number popups of the
//   effect spawners;
// - screen_shade_port: the battle's single darkening panel and its single
//   quake set (screen_shading.h), and the element power gauge of the battle
//   screen (element_gauge.h).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/d3dx/d3dx9math.h"

namespace ronsel::core {
class core_t;
}
namespace ronsel::battle::calculator {
class units_fix_t;
}

namespace ronsel::battle::presentation {

// The parameters of one zoom blur of the screen (effect/screen_effects.h):
// the duration in seconds, the ends of its rise and the start of its fall as
// fractions of the duration, the spread as a fraction of the screen width
// and the number of copies including the untouched picture.
struct screen_blur_t {
    double duration = 0.0;
    double rise_end = 0.0;
    double fall_start = 0.0;
    float spread = 0.0f;
    int32_t copies = 0;
};

class effect_spawner_port {
public:
    virtual ~effect_spawner_port() = default;
    // The dust puff (effect id 2, colour 0xA0F0F0F0) at a point with a size
    // and an optional drift velocity.
    virtual void dust_puff(const win::D3DXVECTOR3& point, float size, const win::D3DXVECTOR3* drift);
    // The "miss" popup at a world point.
    virtual void popup_miss(const win::D3DXVECTOR3& point);
    // A number popup in style 0 to 4 showing |value| (other styles show nothing).
    virtual void popup_number(int32_t style, const win::D3DXVECTOR3& point, int32_t value, bool emphasis);
};

class screen_shade_port {
public:
    virtual ~screen_shade_port() = default;
    // The battle's darkening panel, made on first use, stays dark while any
    // added hold is owned somewhere.
    virtual void add_hold(core::core_t& battle, const std::shared_ptr<void>& hold);
    // A quake decaying from the amplitude to 0 over the duration; ignored
    // unless both are greater than 0.
    virtual void add_quake(core::core_t& battle, float amplitude, double duration);
    // Hands an element-power change (calculator::ep_change_t) to the element
    // power gauge; the record goes in every case, also without a gauge.
    virtual void fix_unit_display(std::unique_ptr<calculator::units_fix_t> record);
};

// The installed implementations (the defaults while none is installed).
effect_spawner_port& effect_spawner();
screen_shade_port& screen_shade();
// nullptr puts the default back.
void install_effect_spawner(effect_spawner_port* port);
void install_screen_shade(screen_shade_port* port);

}  // namespace ronsel::battle::presentation
