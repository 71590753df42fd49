// Small steps the effect classes of rock, fire, thrust and ice share: the
// time-mark test of their timelines, the 24-bit and 53-bit fractions drawn in
// place from the global generator, and the model track recipes (scale to, alpha
// envelope, colour ramp, parameter alphas).
#pragma once
#include <cstdint>

#include "effect/effect_model.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/random.h"
#include "platform/d3dx/d3dx9math.h"

namespace effect_steps {

// True on the frame on which the time t (after the frame's advance by dt)
// first reaches `mark`.
inline bool ReachesMark(double t, double dt, double mark) { return t >= mark && t - dt < mark; }

// The boundaries of the time grid of `period` crossed in (t - dt, t], as a
// count kept to [0, kSpawnCountCap].
inline int32_t GridTicks(double period, double t, double dt) { return SpawnCount(CountPeriodicTicks(period, t, dt)); }

// (r >> 8) * 2^-24 of one step r of the global generator: [0, 1).
inline float Fraction24() { return float(double(global_xorshift128().next() >> 8) * 0x1p-24); }

// next_uint53() * 2^-53 of two steps of the global generator: a fraction in
// [0, 1) that keeps all 53 bits (every double operation here is done in
// double precision, which the draw needs).
inline double Fraction53() { return global_xorshift128().next_uint53() * 0x1p-53; }

// A curve that always gives 1: a blend track with it holds its end value.
inline float HoldOne(double) { return 1.0f; }

inline void ModelScaleTo(CEffectModel* m, const D3DXVECTOR3& to, curve_t easing) {
    m->SetTrack(kModelScale, TrackBlendVec3, easing, &to.x);
}
inline void ModelAngleTo(CEffectModel* m, float to) { m->SetTrack(kModelAngle, TrackBlendFloat, t_lerp, &to); }
inline void ModelRectTo(CEffectModel* m, float u0, float v0, float u1, float v1, curve_t easing) {
    const float to[4] = {u0, v0, u1, v1};
    m->SetTrack(kModelRect, TrackBlendVec4, easing, to);
}
// Alpha envelope in over a and out from b with the curve.
inline void ModelAlphaEnvelope(CEffectModel* m, float a, float b, curve_t easing = t_lerp) {
    m->SetTrack(kModelAlpha, TrackFadeEnvelope, easing, &a, &b);
}
// An alpha track that holds the factor at 1 (the vertex alphas stay as written).
inline void ModelAlphaHeld(CEffectModel* m) {
    const float one = 1.0f;
    m->SetTrack(kModelAlpha, TrackBlendFloat, HoldOne, &one);
}
// Vertex colours from the top row's red, green, blue to the bottom row's, alpha 0 in both.
inline void ModelRgbRamp(CEffectModel* m, D3DCOLOR top, D3DCOLOR bottom) {
    float a[4], b[4];
    ColourFloats(top, a);
    ColourFloats(bottom, b);
    m->model.SetColorRamp(a[0], a[1], a[2], 0, b[0], b[1], b[2], 0, t_lerp);
}
// The alphas of the two parameter colours, which the alpha track scales.
inline void ModelParamAlphas(CEffectModel* m, uint32_t a0, uint32_t a1) {
    m->params.color0 = WithAlpha(m->params.color0, a0);
    m->params.color1 = WithAlpha(m->params.color1, a1);
}
inline void ModelAim(CEffectModel* m, const D3DXVECTOR3& axis) {
    m->axis = axis;
    m->aim = true;
}

}  // namespace effect_steps
