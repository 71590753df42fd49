// The sword techniques: the slash along a blade (spinning ring models, a glow
// and a growing circle at the tip, then streak sparks along the blade and, for
// the stronger form, lightning over it), the pillar of light with rising
// rings and ground smoke, the double spiral of smoke puffs, and the pillar
// with four lightning strikes of Nerith's seventh skill.
//
// A ring model is a CEffectModel whose mesh is a 12-column frustum (top
// radius 1.5, bottom 1.0) textured "effect09"; one whose mesh cannot be
// built plays out its life without mesh, texture or tracks.
#pragma once
#include <cstdint>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

class CSwordSkill final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered. `angle` turns the blade
    // about the vertical axis: its direction is (sin, 0, cos).
    CSwordSkill(const D3DXVECTOR3* position, float blade_length, float size, float angle, uint8_t lightning);
    // Rings at the first three 0.1-s ticks, streaks from 0.1 s, lightning at
    // 0.1 s with the flag; false from 0.6 s on.
    bool Update(double dt) override;

    D3DXVECTOR3 position;
    float blade_length;
    float size;
    float angle;
    uint8_t lightning;
    uint32_t ring_count = 0;
};

class CSwordSkill04 final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered; makes the pillar and
    // its three glows for `duration` (1 s).
    CSwordSkill04(const D3DXVECTOR3* position, float size);
    // A ring every 0.1 s (false on the update that makes the sixth) and
    // smoke puffs every 0.01 s.
    bool Update(double dt) override;

    double duration = 1.0;
    D3DXVECTOR3 position;
    float size;
    uint32_t ring_count = 0;
};

class CSwordSkill05 final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered.
    CSwordSkill05(double duration, const D3DXVECTOR3& centre, float radius, float puff_size, float turns);
    // A pair of puffs on opposite sides every 0.01 / turns seconds, winding
    // out from half the radius to the radius; false once the duration is over.
    bool Update(double dt) override;

    double duration;
    D3DXVECTOR3 centre;
    float radius;
    float puff_size;
    float turns;
    uint32_t emitted = 0;
};

class CNerithSkill7 final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered. The pillar, glows,
    // strikes and sounds wait `delay` seconds; a positive delay adds a glow
    // that brightens meanwhile. blue 0 is the orange colouring.
    CNerithSkill7(const D3DXVECTOR3* position, float size, int32_t blue, double delay);
    // Ground rings at 0.01 s, a ring model every 0.1 s (false on the update
    // that makes the ninth).
    bool Update(double dt) override;

    double duration = 1.3;
    D3DXVECTOR3 position;
    float size;
    int32_t blue;
    uint32_t ring_count = 0;
    int32_t depth_test = 0;
};

}  // namespace efEffect
