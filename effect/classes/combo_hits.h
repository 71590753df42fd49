// Two short bursts built from rings: the hit of a combo attack (a flat ring,
// sparks thrown up and out, and series of cone bands that flatten as they
// grow) and an explosion (domes, band rings, a flat ring, an optional flash
// and spinning wind rings). Both are invisible controllers (kind 16) that
// emit billboards and mesh models on fixed time grids and end after a fixed
// time; what they made plays on after them.
#pragma once
#include <cstdint>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

class CCombo final : public CEffect {
public:
    // The spawners pass billboard kind 5 and sound flag 1.
    CCombo(const D3DXVECTOR3* position, float size, D3DCOLOR ring_color, D3DCOLOR spark_color, int32_t sound,
           int32_t billboard_kind);
    bool Update(double dt) override;

    double base_life = 0.35;
    D3DXVECTOR3 centre{0, 0, 0};  // the given position raised by 0.3
    float size = 1.0f;
    D3DCOLOR ring_color = 0;
    D3DCOLOR spark_color = 0;
    int32_t billboard_kind = 5;
    int32_t bands_made = 0;       // 0..4
    int32_t wide_bands_made = 0;  // 0..3
};

// Its creator writes the members after construction (the start delay as a
// negative start time).
class CExplosion final : public CEffect {
public:
    explicit CExplosion(double start_time = 0);
    bool Update(double dt) override;

    D3DXVECTOR3 centre{0, 0, 0};
    float size = 1.0f;
    uint8_t sound = 0;
    float flash_alpha = 0;        // 0..1; 0 makes no flash
    uint8_t started_flag = 0;
};

}  // namespace efEffect
