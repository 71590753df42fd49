// Small pieces the burst and hit effect classes share: the one-time event
// test of an effect timeline and the set-up of the textured mesh models they
// emit (mesh, texture, tracks and the colour bytes the alpha track scales).
#pragma once
#include <cstdint>
#include <new>
#include <utility>

#include "effect/effect_model.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace burst_parts {

// Allocates and constructs an effect class through the allocation gate
// (asked with the class name); null when the allocation yields nothing.
template <class T, class... Args>
T* NewGated(const char* class_name, Args&&... args) {
    if (!SpawnAllocationAllowed(class_name)) return nullptr;
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

// True on the frame on which the effect time first reaches x: t >= x and t - dt < x.
inline bool Reaches(double x, double t, double dt) { return t >= x && t - dt < x; }

// What became of a mesh model asked for.
enum class MeshResult { kMade, kNotAllocated, kMeshFailed };

// Allocates a model (through the allocation gate, as "CEffectModel"), builds
// its cylinder mesh (columns, rows, top radius, bottom radius) and loads the
// texture. A model whose mesh cannot be built is deleted at once (null, with
// kMeshFailed in *result).
CEffectModel* MakeMeshModel(const EffectModelParams& params, double life, int32_t kind, uint32_t columns,
                            uint32_t rows, float top_radius, float bottom_radius, const char* texture,
                            MeshResult* result = nullptr);

// A parameter block: position, scale, angle, both colours and the UV rectangle.
EffectModelParams MeshParams(const D3DXVECTOR3& position, const D3DXVECTOR3& scale, float angle, D3DCOLOR color0,
                             D3DCOLOR color1, float u0, float v0, float u1, float v1);

// Tracks in the notation of the effect timelines.
void ModelScaleTo(CEffectModel* m, const D3DXVECTOR3& to, curve_t easing);
void ModelAngleTo(CEffectModel* m, float to, curve_t easing);
// The angle turns at `rate` radians per second from its base.
void ModelAngleRate(CEffectModel* m, float rate);
void ModelAlphaFade(CEffectModel* m, float fade_in_end, float fade_out_start, curve_t easing);
// The vertex colour ramp from the first to the last row (ARGB bytes), linear.
void ModelColourRamp(CEffectModel* m, D3DCOLOR from, D3DCOLOR to);
// The alpha bytes of colour 0 and colour 1, which the alpha track scales.
void ModelAlphas(CEffectModel* m, uint32_t alpha0, uint32_t alpha1);

}  // namespace burst_parts
