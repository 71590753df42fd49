// Two effects that gather power at a point and release it.
//
// CGalaxyBall: the swirling ball of the galaxy-ball skill: a dark core and three coloured
// "galaxy01" discs turning at different rates, growing over the first part of
// its life, crackling with ever longer lightning and fading at the end. Its
// creator sets the members directly and delays it with a negative clock.
//
// CGodPower: converging light cones along a direction (made at construction,
// one every 0.15 s), then the release: a blue thrust hit, a star burst of
// sparks, 24 coloured sparks shooting along the direction and three
// expanding blast cones.
//
// Both are kind 16, pause group 1, draw mask 1, registered (nobody holds them).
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

class CGodPower final : public CEffect {
public:
    static constexpr int32_t kSparkCount = 24;
    static constexpr int32_t kBlastCount = 3;

    // The direction is normalised. Makes the charge cones (none for a count
    // below 1); with the sound flag every second cone plays "ef109" and
    // "ef70z" as it starts.
    CGodPower(const D3DXVECTOR3* position, const D3DXVECTOR3* direction, float size, int32_t sound, int32_t cones);
    // Waits out the charge, releases, then makes a spark every 0.02 s and a
    // blast every 0.1 s; false once all sparks and blasts are made.
    bool Update(double dt) override;

    double charge_time;  // cone count x 0.15 s
    D3DXVECTOR3 position;
    D3DXVECTOR3 direction;
    float size;
    int32_t sparks_made = 0;
    int32_t blasts_made = 0;
};

}  // namespace efEffect
