// The catastrophe: the big earth spell. An invisible controller that for 4.4 s
// tears rocks out of the earth over a wide circle and lifts them into the
// sky, bursts explosions, flying stones and sparks over the area until 6 s,
// rumbles at 2 s and 4 s, and ends at 7.5 s. While it lives it holds one use
// of the effect camera; when it goes it gives the use back and starts a field
// fade.
#pragma once
#include <cstdint>
#include <optional>

#include "effect/effect_camera.h"
#include "effect/effect_mesh.h"
#include "effect/effect_resources.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

class CCatastrophe final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered. Keeps "explo_16" loaded
    // for the explosion sprites and takes one use of the effect camera.
    CCatastrophe(const D3DXVECTOR3& centre, float scale);
    // Gives the camera use back (the last use empties the camera's path),
    // starts a one-second field fade and releases the resource list.
    ~CCatastrophe() override;
    // Rocks, explosions and rumbles by the effect time; false from 7.5 s on.
    bool Update(double dt) override;

    SEffectResources resources;
    D3DXVECTOR3 centre;
    float scale;
    int32_t explosion_count = 0;

private:
    void RaiseRock();
    void BurstExplosion();

    std::optional<EffectCameraUser> camera_use_;
};

// One rising rock: a private copy of a mesh that rises from its start by
// rise x a^2 (a = time / life) while turning about the vertical axis.
class CCatasStone : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered. The mesh comes from
    // "mesh\<name>.x" (path key 25); a mesh that loads starts at scale 0.
    CCatasStone(const char* mesh_name, double life, const D3DXVECTOR3* scale, const D3DXVECTOR3* start, float rise,
                float turn);
    ~CCatasStone() override;
    // Places the mesh; false without a mesh or once the life is over.
    bool Update(double dt) override;

    EffectMesh mesh;
    double life;
    D3DXVECTOR3 start;
    D3DXVECTOR3 position;
    D3DXVECTOR3 scale;
    float rise;
    float start_angle;
    float angle;
    float turn;
};

}  // namespace efEffect
