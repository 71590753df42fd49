// The explosion cloud, which keeps throwing "explo_00" puffs on a ring (or a
// shell) whose radius grows from an inner to an outer value, or fills a disc
// (or ball); and the falling strike, a heavy mesh that drops onto a point,
// squashes on impact with smoke and rings, rests and fades away. Both are
// invisible controllers (kind 16) registered at once.
#pragma once
#include <cfloat>
#include <cstdint>

#include "effect/effect_mesh.h"
#include "effect/effect_resources.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

// An outer radius that asks for a filled disc (or ball) instead of a ring.
inline constexpr float kExplodeFill = FLT_MAX;

class CExplode final : public CResourceEffect {
public:
    // Loads "explo_00". A duration of 0 ends the effect on its first update.
    CExplode(double duration, const D3DXVECTOR3* centre, float puff_size, float inner_radius, float outer_radius,
             uint8_t sphere, D3DCOLOR colour, int32_t puff_group, uint8_t puff_depth_test);
    // Four puffs per tick (every 0.05 s with the sphere flag, else 0.1 s);
    // true until a puff was made and the duration has passed.
    bool Update(double dt) override;

    double duration = 0;
    D3DXVECTOR3 centre{0, 0, 0};
    float puff_size = 0;
    float inner_radius = 0;
    float outer_radius = 0;
    uint8_t sphere = 0;
    D3DCOLOR colour = 0;
    int32_t puff_group = 1;   // pause group and draw mask of every puff (-1: all)
    int32_t puffs_made = 0;
    double interval = 0.1;
    uint8_t puff_depth_test = 1;

private:
    void Puff(const D3DXVECTOR3& at);
};

class CTarvStrike final : public CEffect {
public:
    // Loads its own copy of the mesh (path key 25); plays "ef70z".
    CTarvStrike(const char* mesh_name, double fall_time, double hold_time, double fade_time, float object_size,
                float impact_size, const D3DXVECTOR3* position, float drop_height, float start_angle, float turn);
    ~CTarvStrike() override;
    // Falls over a, squashes over the first 70 % of b, rests, fades over c;
    // the impact on the frame the fall ends. False without a mesh or once
    // a + b + c has passed.
    bool Update(double dt) override;

    EffectMesh mesh;
    double fall_time = 0, hold_time = 0, fade_time = 0;  // a, b, c
    float object_size = 0;
    float impact_size = 0;
    D3DXVECTOR3 position{0, 0, 0};
    float drop_height = 0;
    float start_angle = 0;
    float turn = 0;
};

}  // namespace efEffect
