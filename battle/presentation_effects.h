// What the unit steps ask of the effect subsystems and of the battle's shared
// screen effects, one adapter per peer, each with a logged stand-in that
// answers until the peer is built and is replaced by installing the peer's
// implementation:
// - screen_blur_port: the full-screen zoom blur of the effect framework,
//   started on the battle;
// - effect_spawner_port: the dust puff and the miss and number popups of the
//   effect spawners;
// - screen_shade_port: the battle's single darkening panel and single quake
//   set.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/d3dx/d3dx9math.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel::battle::presentation {

// One zoom blur: with t = time / duration the strength is t / rise_end up to
// rise_end, 1 until fall_start, then (1 - t) / (1 - fall_start); layers 1 to
// copies - 1 are drawn, each grown by i x strength x spread x view width.
struct screen_blur_t {
    double duration = 0.0;
    double rise_end = 0.0;
    double fall_start = 0.0;
    float spread = 0.0f;
    int32_t copies = 0;
};

class screen_blur_port {
public:
    virtual ~screen_blur_port() = default;
    // Starts the blur as a node of the battle's advancer list and drawing
    // tree, alive while its time runs.
    virtual void start_blur(core::core_t& battle, const screen_blur_t& blur);
};

class effect_spawner_port {
public:
    virtual ~effect_spawner_port() = default;
    // The dust puff (effect id 2, colour 0xA0F0F0F0) at a point with a size
    // and an optional drift velocity.
    virtual void dust_puff(const win::D3DXVECTOR3& point, float size, const win::D3DXVECTOR3* drift);
    // The "miss" popup at a world point.
    virtual void popup_miss(const win::D3DXVECTOR3& point);
    // A number popup in style 0 to 3 showing |value|.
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
};

// The installed implementations (the stand-ins while none is installed).
screen_blur_port& screen_blur();
effect_spawner_port& effect_spawner();
screen_shade_port& screen_shade();
// nullptr puts the stand-in back.
void install_screen_blur(screen_blur_port* port);
void install_effect_spawner(effect_spawner_port* port);
void install_screen_shade(screen_shade_port* port);

}  // namespace ronsel::battle::presentation
