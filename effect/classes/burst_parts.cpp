/*
 * Builds models, smoke rings and rays from their parameters for other effect classes. Allocation
 * passes through a gate, and a refusal comes back as null, so callers must test the model or smoke
 * pointer before they use it.
 */
#include "effect/classes/burst_parts.h"

#include "effect/builders/model_builders.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_builders.h"
#include "effect/effect_random.h"
#include "effect/effect_tracks.h"

namespace burst_parts {

CEffectModel* MakeMeshModel(const EffectModelParams& params, double life, int32_t kind, uint32_t columns,
                            uint32_t rows, float top_radius, float bottom_radius, const char* texture,
                            MeshResult* result) {
    CEffectModel* m = NewEffectModel(params, life, kind);
    if (!m) {
        if (result) *result = MeshResult::kNotAllocated;
        return nullptr;
    }
    // The model is useless without its mesh, so it is deleted here and the caller never owns a
    // half-built one. The result tells this case from a refused allocation.
    if (!m->model.BuildCylinder(columns, rows, top_radius, bottom_radius)) {
        delete m;
        if (result) *result = MeshResult::kMeshFailed;
        return nullptr;
    }
    m->SetTexture(texture);
    if (result) *result = MeshResult::kMade;
    return m;
}

void ModelAngleRate(CEffectModel* m, float rate) { m->SetTrack(kModelAngle, TrackRateFloat, t_lerp, &rate); }

efEffect::CSmoke* NewSmokeRing(const D3DXVECTOR3& at, double period, float end_radius, D3DCOLOR colour, double time) {
    efEffect::SmokeRecord record;
    record.position = &at;
    record.size_factor = 1.0f;
    record.period = period;
    record.start_radius = 0;
    record.end_radius = end_radius;
    record.color = colour;
    efEffect::CSmoke* smoke = NewGated<efEffect::CSmoke>("efEffect::CSmoke", record);
    // The time is set after construction, as the record carries no start time.
    if (smoke) smoke->time = time;
    return smoke;
}

void SprayRay(const D3DXVECTOR3& at, D3DCOLOR rgb, const RaySpray& spray) {
    // One v drives both length and tilt, so the rays that lean furthest are also the most
    // shortened. Squaring it crowds rays around the base angle: v = 0.5 tilts by 9 degrees, v = 1
    // by 36.
    const float v = RandomUnitFloat();
    const float length = (1 - spray.shrink * v * v) * RandomFloat(1.6f, 2.6f) * 1.6f * spray.reach_scale;
    const double life = RandomDouble(spray.life_lo, spray.life_hi);
    const float width = RandomFloat(0.002f, 0.02f) * length;
    const D3DCOLOR colour = WithAlpha(rgb, RandomUintRange(160, 240));
    const float tilt = (RandomUint(2) != 0 ? -0.62831855f : 0.62831855f) * v * v;
    const float reach = RandomFloat(2.7f, 3.2f);
    SpawnSlidingRay(life, &at, length, width, colour, spray.base_angle + tilt, reach);
}

}  // namespace burst_parts
