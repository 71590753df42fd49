// Three fire effects that stand at a place or fly to it:
//   CFire      a half-second burst of fire at a point: a column of smoke
//              puffs, bouncing embers and up to two widening ground rings;
//   CFireball  a fire ball flying in a straight line from one point to
//              another in a given time, with an after-image trail and puffs;
//   CFireStorm a spiral column of flame rings rising from the ground with
//              sparks and fire geysers, opened by three flat fire rings.
// All three are kind 16, pause group 1, draw mask 1, registered (nobody
// holds them) and draw nothing themselves: what they spawn lives on by itself.
#pragma once
#include <cstdint>

#include "effect/effect_resources.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

class CFire final : public CResourceEffect {
public:
    // Keeps "smoke_00" loaded (a texture that does not load leaves the list empty).
    CFire(const D3DXVECTOR3* position, float puff_size, float ring_size, double ember_interval, double ember_lifetime,
          float ember_size, float ember_reach, int32_t ember_limit, D3DCOLOR colour, D3DCOLOR ember_colour,
          uint8_t kind3);
    // Puffs every 0.01 s, embers on their grid up to the limit, rings every
    // 0.1 s (at most two, none for a ring size of 0 or less); false from 0.5 s on.
    bool Update(double dt) override;

    D3DXVECTOR3 position;
    float puff_size;
    float ring_size;
    int32_t rings_made = 0;
    double ember_interval;
    double ember_lifetime;
    float ember_size;
    float ember_reach;
    int32_t embers_made = 0;
    int32_t ember_limit;
    D3DCOLOR colour;
    D3DCOLOR ember_colour;
    uint8_t kind3;  // puffs, rings and ring models in billboard kind 3, else 5
};

class CFireball final : public CEffect {
public:
    // Hands its trail (an after-image billboard under "smoke") to its manager
    // and plays "ef064" and "ef063".
    CFireball(double flight_time, const D3DXVECTOR3* start, const D3DXVECTOR3* end, float size, D3DCOLOR colour);
    // Fire puffs along the line every 0.025 s; false on arrival.
    bool Update(double dt) override;

    double flight_time;
    D3DXVECTOR3 start;
    D3DXVECTOR3 end;
    float size;
    D3DCOLOR colour;
};

class CFireStorm final : public CEffect {
public:
    // The most flame rings one storm makes.
    static constexpr int32_t kMaxRings = 1000;

    // Three flat fire rings 0.1 s apart, then "ef077", "ef933", "ef803",
    // "ef063", "ef064" and "ef072".
    CFireStorm(const D3DXVECTOR3* position, float scale);
    // Flame rings up a two-turn spiral at 250 a second, sparks, six geysers;
    // false 0.4 s after the last flame ring is due.
    bool Update(double dt) override;

    D3DXVECTOR3 position;
    float scale;
    float radius;  // 6 scale
    float height;  // 12 scale
    int32_t rings_made = 0;
    int32_t ring_count;  // trunc(36 scale), 0 for a scale not above 0
    int32_t geysers_made = 0;
};

}  // namespace efEffect
