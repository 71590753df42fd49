// Glaciation: twenty-five ice crystals shoot out of the ground one after
// another along a fixed dome of directions (the upward ones longest), each
// with two glints and a sparkle; white wind rings swirl around the spot for
// the first 0.6 s; when the crystals' time is up they shatter together, the
// shatter sounds play, and the effect ends 1.9 s later. The effect draws
// nothing itself; an undrawn marker billboard gives its screen rectangle
// while the crystals stand.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "effect/billboard.h"
#include "effect/effect_resources.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

class CGlaciation final : public CEffect {
public:
    static constexpr uint32_t kCrystalCount = 25;

    // Kind 5, pause group 1, draw mask 1, registered (nobody holds it). The
    // last two arguments (a spawner's start time and flag) are not used.
    // Keeps "ice_00", "cross_00" and "wind_00" loaded; plays "ef376" and "ef051".
    CGlaciation(double lifetime, const D3DXVECTOR3* position, float size, double unused_start = 0,
                int32_t unused_flag = 0);
    ~CGlaciation() override;

    // Wind rings every 0.1 s until 0.6 s, a crystal every 0.01 s until 25
    // stand, the shatter sounds at the lifetime; false from lifetime + 1.9 s
    // on, or at once without a marker.
    bool Update(double dt) override;
    // The marker's rectangle while the time is below the lifetime.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    CBillboard* marker = nullptr;  // owned; not in a manager, never drawn
    SEffectResources resources;
    double lifetime;
    D3DXVECTOR3 position;
    float size;
    uint32_t crystals_made = 0;
};

// The crystal directions in the order the crystals take them: straight up,
// then rings of 3, 6, 9 and 6 directions at pitch 3pi/8, pi/4, pi/8 and 0.
const std::array<D3DXVECTOR3, CGlaciation::kCrystalCount>& GlaciationDirections();

}  // namespace efEffect
