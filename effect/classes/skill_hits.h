// Hit effects that play where a skill strikes: the shock pierce that runs
// out along a direction (cone flashes, shells, rings, wind streaks, a spray
// and sparks), the one-shot star hit, the one-shot shear mark, and the two
// counter-turning rings of a rotating hit with their spinning wind streaks.
// All are invisible controllers (kind 16); the one-shot ones make their
// parts on their first update and end at once.
#pragma once
#include <cstdint>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

// Size S = 12 k; the direction is up. A start time below 0 delays it.
class CSkillHit10 final : public CEffect {
public:
    CSkillHit10(const D3DXVECTOR3& position, float ring_scale, int32_t sound, double start_time = 0);
    bool Update(double dt) override;

    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 direction{0, 1, 0};
    float size = 0;        // S
    float ring_scale = 0;  // k
    int32_t sound = 0;
};

// Size S = 7 x; from x = 2.5 up the constructor adds a ring blast.
class CSkillHit1 final : public CEffect {
public:
    CSkillHit1(const D3DXVECTOR3* position, float x, D3DCOLOR color_a, D3DCOLOR color_b);
    bool Update(double dt) override;

    D3DXVECTOR3 position{0, 0, 0};
    float size = 0;
    D3DCOLOR color_a = 0, color_b = 0;
};

// Size S = 0.2 x; its spawners play its sounds.
class CShearHit final : public CEffect {
public:
    CShearHit(const D3DXVECTOR3& position, float x);
    bool Update(double dt) override;

    D3DXVECTOR3 position{0, 0, 0};
    float size = 0;
};

class CRotateHit final : public CEffect {
public:
    CRotateHit(const D3DXVECTOR3* position, float size, D3DCOLOR color, double duration);
    bool Update(double dt) override;

    D3DXVECTOR3 position{0, 0, 0};
    float size = 0;
    D3DCOLOR color = 0;
    double duration = 0;
};

}  // namespace efEffect
