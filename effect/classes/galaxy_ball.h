// The swirling ball of the galaxy-ball skill: a dark core and three coloured
// "galaxy01" discs turning at different rates, growing over the first part of
// its life, crackling with ever longer lightning and fading at the end. Its
// creator sets the members directly and delays it with a negative clock.
// Kind 16, pause group 1, draw mask 1, registered (nobody holds it).
#pragma once
#include <cstdint>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

class CGalaxyBall final : public CEffect {
public:
    CGalaxyBall();
    // Lays the four layers at 0.01 s, fires three bolts on every lightning
    // tick until 0.2 s before the fade, and ends at the lifetime.
    bool Update(double dt) override;

    double lifetime = 3.0;
    D3DXVECTOR3 centre{0, 0, 0};
    float radius = 0;
    float grow_fraction = 0.6f;  // the layers reach full size at this fraction of the lifetime
    float fade_start = 0.98f;    // fraction of the lifetime at which the layers fade
};

}  // namespace efEffect
