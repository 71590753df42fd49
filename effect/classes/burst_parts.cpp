#include "effect/classes/burst_parts.h"

#include "effect/builders/model_builders.h"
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

}  // namespace burst_parts
