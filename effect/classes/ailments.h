// Effects of harmful magic and failed actions: a blinding smoke (ten smoke
// clouds), a failed item (a plume of smoke puffs), poison (smoke, then
// rising bubbles), a stat-down (sparks raining down around the target) and a
// curse (700 dark raindrops over two seconds with a score of sounds). All
// five are invisible controllers (kind 16, pause group 1, draw mask 1, in the
// effect table) that emit on fixed time grids and end by themselves.
#pragma once
#include <cstdint>

#include "effect/effect_resources.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

class CBatBlind final : public CEffect {
public:
    CBatBlind(const D3DXVECTOR3* position, float size, D3DCOLOR colour = 0xA0C86432u);
    // A smoke cloud on the first update and on each frame that crosses a
    // boundary of the 0.1-s grid; false once ten are made.
    bool Update(double dt) override;

    D3DXVECTOR3 position;
    float size;
    D3DCOLOR colour;
    int32_t clouds_made = 0;
};

class CBatFailItem final : public CEffect {
public:
    // The creators pass a third of their size and the height factor 0.8.
    CBatFailItem(const D3DXVECTOR3* position, float size, float height_factor, D3DCOLOR colour);
    // "ef072", "ef103" and "ef098" at 0.01 s; a smoke plume every 0.02 s; true while t < 1.2 s.
    bool Update(double dt) override;

    D3DXVECTOR3 position;
    float size;
    float height_factor;
    D3DCOLOR colour;
    // The failed-item spawners also give it a second, fainter colour and a
    // particle kind; the plume is drawn in the first colour only.
    D3DCOLOR second_colour = 0;
    int32_t particle_kind = 5;
};

class CBatPoison final : public CResourceEffect {
public:
    // Loads "smoke_00".
    CBatPoison(const D3DXVECTOR3* position, float size, float height_factor, D3DCOLOR smoke_colour,
               D3DCOLOR bubble_colour, int32_t bubble_kind);
    // Every 0.04 s a smoke plume while t < 0.6 s, a bubble from then on; true while t < 1.2 s.
    bool Update(double dt) override;

    D3DXVECTOR3 position;
    float size;
    float height_factor;
    D3DCOLOR smoke_colour;
    D3DCOLOR bubble_colour;
    int32_t bubble_kind;
};

class CDowner final : public CEffect {
public:
    CDowner(const D3DXVECTOR3* position, float height, float radius, D3DCOLOR colour);
    // A falling spark every 0.015 s; false as soon as 60 are made.
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { position = p; }

    D3DXVECTOR3 position;
    float height;
    float radius;
    D3DCOLOR colour;
    int32_t sparks_made = 0;
};

class CCurseRain final : public CEffect {
public:
    // Schedules the whole sound score: "ef940" at once, "ef077" at 0, 1 and
    // 2 s, "ef807z" at 0.75 to 2.75 s every 0.5 s, then 40 times "ef703" and
    // "ef704" at random delays from 0.75 to 2.75 s.
    CCurseRain(const D3DXVECTOR3* centre, float size, uint8_t side);
    // A raindrop every 1/350 s; false as soon as 700 are made.
    bool Update(double dt) override;

    D3DXVECTOR3 centre;
    float size;
    int32_t drops_made = 0;
    uint8_t side;
};

}  // namespace efEffect
