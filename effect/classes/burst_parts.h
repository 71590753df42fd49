// What the burst and hit effect classes add to the shared class steps
// (effect_class_steps.h): allocation through the gate, mesh models made
// with their mesh and texture, and an angle that turns at a rate.
#pragma once
#include <cstdint>
#include <new>
#include <utility>

#include "effect/effect_model.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {
class CSmoke;
}

namespace burst_parts {

// Allocates and constructs an effect class through the allocation gate
// (asked with the class name); null when the allocation yields nothing.
template <class T, class... Args>
T* NewGated(const char* class_name, Args&&... args) {
    if (!SpawnAllocationAllowed(class_name)) return nullptr;
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

// What became of a mesh model asked for.
enum class MeshResult { kMade, kNotAllocated, kMeshFailed };

// Allocates a model (through the allocation gate, as "CEffectModel"), builds
// its cylinder mesh (columns, rows, top radius, bottom radius) and loads the
// texture. A model whose mesh cannot be built is deleted at once (null, with
// kMeshFailed in *result).
CEffectModel* MakeMeshModel(const EffectModelParams& params, double life, int32_t kind, uint32_t columns,
                            uint32_t rows, float top_radius, float bottom_radius, const char* texture,
                            MeshResult* result = nullptr);

// The angle turns at `rate` radians per second from its base.
void ModelAngleRate(CEffectModel* m, float rate);

// A smoke ring (efEffect::CSmoke, through the allocation gate) at `at` with
// size factor 1, the emission period, start radius 0, the end radius and
// colour, no drift, its own time set to `time` (negative: a start delay).
efEffect::CSmoke* NewSmokeRing(const D3DXVECTOR3& at, double period, float end_radius, D3DCOLOR colour, double time);

// One ray of the sprays that spinning blows throw out (SpawnSlidingRay from
// `at`): with v = RandomUnitFloat, the length (1 - shrink v^2) x
// RandomFloat(1.6, 2.6) x 1.6 x reach_scale, then the life
// RandomDouble(life_lo, life_hi), the width RandomFloat(0.002, 0.02) x the
// length, the alpha RandomUintRange(160, 240) over `rgb`, the tilt from the
// base angle by -/+0.62831855 v^2 (minus when RandomUint(2) is not 0) and
// the pivot reach RandomFloat(2.7, 3.2), drawn in this order.
struct RaySpray {
    double life_lo, life_hi;
    float shrink;
    float reach_scale;
    float base_angle;
};
void SprayRay(const D3DXVECTOR3& at, D3DCOLOR rgb, const RaySpray& spray);

}  // namespace burst_parts
