#include "effect/classes/burst_parts.h"

#include "effect/builders/model_builders.h"
#include "effect/effect_tracks.h"
#include "effect/spawners/spawn_conventions.h"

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

EffectModelParams MeshParams(const D3DXVECTOR3& position, const D3DXVECTOR3& scale, float angle, D3DCOLOR color0,
                             D3DCOLOR color1, float u0, float v0, float u1, float v1) {
    return ModelParams(position, scale, angle, color0, color1, u0, v0, u1, v1);
}

void ModelScaleTo(CEffectModel* m, const D3DXVECTOR3& to, curve_t easing) {
    m->SetTrack(kModelScale, TrackBlendVec3, easing, &to.x);
}

void ModelAngleTo(CEffectModel* m, float to, curve_t easing) { m->SetTrack(kModelAngle, TrackBlendFloat, easing, &to); }

void ModelAngleRate(CEffectModel* m, float rate) { m->SetTrack(kModelAngle, TrackRateFloat, t_lerp, &rate); }

void ModelAlphaFade(CEffectModel* m, float fade_in_end, float fade_out_start, curve_t easing) {
    m->SetTrack(kModelAlpha, TrackFadeEnvelope, easing, &fade_in_end, &fade_out_start);
}

void ModelColourRamp(CEffectModel* m, D3DCOLOR from, D3DCOLOR to) {
    float a[4], b[4];
    ColourFloats(from, a);
    ColourFloats(to, b);
    m->model.SetColorRamp(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], t_lerp);
}

void ModelAlphas(CEffectModel* m, uint32_t alpha0, uint32_t alpha1) {
    m->params.color0 = WithAlpha(m->params.color0, alpha0);
    m->params.color1 = WithAlpha(m->params.color1, alpha1);
}

}  // namespace burst_parts
