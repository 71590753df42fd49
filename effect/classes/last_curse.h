// The last curse: a dark violet cloud gathers into a point while twisting
// pillars rise, three dark rings collapse onto it, it bursts in an explosion
// with a screen-wide flash of streaks, and the screen fades to black. Its
// clock runs at twice the real rate: every update adds dt to the effect time
// a second time, and all its marks and tick periods are in that doubled time.
#pragma once
#include <cstdint>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

class CLastCurse final : public CEffect {
public:
    // The curse's own time at which it ends.
    static constexpr double kEndTime = 6.5;

    // Kind 16, pause group 1, draw mask 1, registered (nobody holds it).
    // Plays "ef075" and "ef104".
    CLastCurse(const D3DXVECTOR3& position, float size);

    // Doubles the step, then gathers while the previous time is below 3.0;
    // afterwards a ring at 3.8, 3.9 or 4.0 (one per update), the burst at 4.5,
    // the fade to black at 5.5. False once the time reaches 6.5.
    bool Update(double dt) override;

    int32_t phase = 0;  // 1 from time 1.0 on
    D3DXVECTOR3 position;
    float size;
};

}  // namespace efEffect
