// Two fire effects drawn along a line:
//   CFireBreath one puff stream of a breath attack: smoke puffs shed along the
//               line from the breather's mouth to the far end, growing from a
//               fifth of their size to the full size as they go. Its creators
//               set the members directly after construction.
//   CFireSpear  an animated spear of fire that rises to a poise point, holds,
//               thrusts to the target and ends in an impact; with a trail
//               start it drags a smoke trail and lands in a fire pillar, without
//               one it lands in a spark burst.
// Both are registered (nobody holds them), pause group 1, draw mask 1.
#pragma once
#include <cstdint>
#include <memory>

#include "effect/billboard.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

class CFireBreath final : public CEffect {
public:
    // Kind 16; the members are left for the creator to set.
    CFireBreath();
    // One puff every 0.01 s along the line; false once the stream has run
    // its flight time.
    bool Update(double dt) override;

    double flight_time = 0;  // seconds from the start to the end (|end - start| / 100)
    D3DXVECTOR3 start{0, 0, 0};
    D3DXVECTOR3 end{0, 0, 0};
    float size = 0;
    D3DCOLOR colour = 0;
    uint8_t kind3 = 0;  // puffs in billboard kind 3 when set, else 5
};

class CFireSpear final : public CEffect {
public:
    // Kind 2. The points are copied; the spear sprite loads `texture` (a
    // sprite sheet of eight cells) and fades in over the rise.
    CFireSpear(const char* texture, double rise, double hold, double thrust, const D3DXVECTOR3* start,
               const D3DXVECTOR3* poise, const D3DXVECTOR3* target, float size, float impact_size,
               int32_t ring_count, double trail_start);
    ~CFireSpear() override;
    // Moves the spear, sheds the trail, throws the rings at the thrust and the
    // impact on arrival; false on the frame it arrives.
    bool Update(double dt) override;
    // Draws the spear sprite with lighting off and the identity world transform.
    bool Draw() override;

    // The spear head at progress p in [0, 1].
    D3DXVECTOR3 Head(double p) const;

    double total_time;
    double trail_start;
    float rise_fraction;
    float thrust_fraction;
    D3DXVECTOR3 start;
    D3DXVECTOR3 poise;
    D3DXVECTOR3 target;
    D3DXVECTOR3 direction;
    float size;
    float impact_size;
    int32_t ring_count;
    uint8_t trail_variant;
    std::unique_ptr<CPRSprite> sprite;  // may be null
};

}  // namespace efEffect
