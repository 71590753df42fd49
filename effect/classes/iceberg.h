// The iceberg: a mesh iceberg ("ice04") rises out of the ground; frost falls
// around it while it grows (until 1.27 s), rings and a charge gather at its
// top, and at 4.9 s it bursts: blasts, sparks and ice shards fly out into the
// half-space facing the camera and frost streaks rise. It ends at 6.8 s. While
// it lives it holds one use of the effect camera; when it goes it gives the
// use back, starts a field fade and lets the mesh go.
#pragma once
#include <cstdint>
#include <optional>

#include "effect/effect_camera.h"
#include "effect/effect_mesh.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

class CIceberg final : public CEffect {
public:
    static constexpr double kLife = 6.8;

    // Kind 16, pause group 1, draw mask 1, start 0, registered. R = 70 x
    // scale.x, H = 60 x scale.y. Loads "ice04" (mesh effect key), makes it
    // opaque, places it (scaled by the scale vector, moved to the position)
    // on animation set 0, and plays "ef077b".
    CIceberg(const D3DXVECTOR3* position, const D3DXVECTOR3* scale, float size_factor);
    // Gives the camera use back (the last one empties its path), starts a
    // one-second field fade and releases the mesh.
    ~CIceberg() override;
    // The timeline by the effect time; false at once without the mesh, else
    // from 6.8 s on.
    bool Update(double dt) override;

    EffectMesh mesh;
    D3DXVECTOR3 position;
    float size_factor;  // Z
    float radius;       // R
    float height;       // H
    float spare = 0;

private:
    void BreakGround();
    void FallFrost(double t, double dt);
    void GatherAtTop();
    void Burst();
    void RiseFrost(double t, double dt);

    std::optional<EffectCameraUser> camera_use_;
};

}  // namespace efEffect
