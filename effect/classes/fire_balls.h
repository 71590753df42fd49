// CFireShoot: a fire ball thrown in an arc through an apex to a landing
// point, with an after-image trail and puffs, optionally setting two rows of
// ground flames burning where it lands.
#pragma once
#include <cstdint>
#include <vector>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class CBillboard;

namespace efEffect {

class CGroundFlame;

class CFireShoot final : public CEffect {
public:
    // Kind 5, pause group 1, draw mask 1, the start delay; registered (the
    // spawners keep no reference). A distance of 0 is taken as 20, a flight
    // time of 0 as 1 s. Plays "ef064" and "ef063"; with the flame flag, two
    // flame rows (held by this effect) start 0.1 s before the ball lands.
    CFireShoot(const D3DXVECTOR3* position, float direction, float size, D3DCOLOR colour, float distance,
               float flight_time, float apex_height, uint8_t ground_flames, double start_delay);
    ~CFireShoot() override;
    // Steps the flame rows, then the ball with a puff every 0.025 s; after
    // the flight it lives while flame rows remain.
    bool Update(double dt) override;
    // The ball's rectangle.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    double flight_time;
    D3DXVECTOR3 start;
    D3DXVECTOR3 end;
    float size;
    D3DCOLOR colour;
    CBillboard* ball = nullptr;            // owned; not in a manager, never drawn
    std::vector<CEffect*> children;        // owned flame rows
};

}  // namespace efEffect
