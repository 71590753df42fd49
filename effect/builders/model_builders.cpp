/*
 * Turns simple tubes and spheres into rings, columns and domes by squashing or stretching them
 * with scale tracks. The makers get their object from NewEffectModel with a block filled by
 * ModelParams, and the two ring makers share Ring and differ in the flags set after it.
 * EmitIceCluster works a level higher: it fills one recipe and passes it to EmitIceCrystal for
 * each place in its tables, and the crystal code comes back to NewEffectModel for its mesh.
 */
#include "effect/builders/model_builders.h"

#include <cmath>
#include <new>

#include "effect/builders/ice_crystal.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/spawners/spawn_conventions.h"

namespace {

using namespace effect_math;

// Both values are fractions of the life: 0 and 0.7 mean no fade in and a fade out over the last 30
// percent.
void AlphaFade(CEffectModel* m, float fade_in_end, float fade_out_start) {
    m->SetTrack(kModelAlpha, TrackFadeEnvelope, t_lerp, &fade_in_end, &fade_out_start);
}

void ScaleTo(CEffectModel* m, const D3DXVECTOR3& to, curve_t easing) {
    m->SetTrack(kModelScale, TrackBlendVec3, easing, &to.x);
}

// Steps 1 to 7 of the ring: the flat annulus with its tracks and axis.
CEffectModel* Ring(double life, const D3DXVECTOR3& position, float b, D3DCOLOR c, D3DCOLOR d,
                   const D3DXVECTOR3* axis, float f) {
    CEffectModel* m = NewEffectModel(ModelParams(position, {0, 0, 0}, 0, c, d, 0, 0, 8, f), life, 5);
    if (!m) return nullptr;
    // A tube with end radii 0.5 and 1 becomes a flat ring because the y scale stays 0. With b = 6
    // the ring ends with an inner radius of 3 and an outer one of 6.
    if (!m->model.BuildCylinder(32, 1, 0.5f, 1.0f)) {
        delete m;
        return nullptr;
    }
    m->SetTexture("effect06");
    ScaleTo(m, {b, 0, b}, t_sqrt);
    AlphaFade(m, 0, 0.7f);
    ModelColourRamp(m, c, d);
    // Without an axis the aim flag keeps the value from construction and the ring lies in its own
    // flat plane.
    if (axis) {
        m->aim = true;
        m->axis = *axis;
    }
    return m;
}

}  // namespace

void ModelColourRamp(CEffectModel* m, D3DCOLOR from, D3DCOLOR to) {
    // The ramp takes floats, so a channel of 0xC8 goes in as 200/255, about 0.784.
    float a[4], b[4];
    ColourFloats(from, a);
    ColourFloats(to, b);
    m->model.SetColorRamp(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], t_lerp);
}

CEffectModel* NewEffectModel(const EffectModelParams& params, double life, int32_t kind) {
    // The gate is asked before anything is allocated. Callers see the same null for a refusal and
    // for a failed allocation.
    if (!SpawnAllocationAllowed("CEffectModel")) return nullptr;
    return new (std::nothrow) CEffectModel(params, life, kind);
}

EffectModelParams ModelParams(const D3DXVECTOR3& position, const D3DXVECTOR3& scale, float rotation, D3DCOLOR a,
                              D3DCOLOR b, float u0, float v0, float u1, float v1) {
    EffectModelParams p;
    p.position = position;
    p.scale = scale;
    p.angle = rotation;
    p.color0 = a;
    p.color1 = b;
    p.rect[0] = u0;
    p.rect[1] = v0;
    p.rect[2] = u1;
    p.rect[3] = v1;
    return p;
}

CEffectModel* MakeModelRing(double life, const D3DXVECTOR3& position, float b, D3DCOLOR c, D3DCOLOR d,
                            const D3DXVECTOR3* axis, float f) {
    CEffectModel* m = Ring(life, position, b, c, d, axis, f);
    if (!m) return nullptr;
    // These flags are set after Ring has finished, so they apply with or without an axis; the flat
    // maker leaves both as constructed.
    m->face_viewer = true;
    m->depth_test = false;
    return m;
}

CEffectModel* MakeModelRingFlat(double life, const D3DXVECTOR3& position, float b, D3DCOLOR c, D3DCOLOR d,
                                const D3DXVECTOR3* axis, float f) {
    return Ring(life, position, b, c, d, axis, f);
}

CEffectModel* MakeSwirlColumn(const D3DXVECTOR3& position, const D3DXVECTOR3& axis, float b, float red, float green,
                              float blue, float alpha) {
    const float rho = RandomFloatUpTo(kTwoPi);
    const D3DCOLOR colour = PackColour(red, green, blue, alpha);
    // The tube begins as a line of length b with no width. With b = 2 its scale goes from (0, 2,
    // 0) to (1, 6, 1).
    CEffectModel* m = NewEffectModel(ModelParams(position, {0, b, 0}, rho, colour, colour, 0, 0.98f, 3, 0), 0.225, 5);
    if (!m) return nullptr;
    if (!m->model.BuildCylinder(20, 1, 1.0f, 0.9f)) {
        delete m;
        return nullptr;
    }
    m->SetTexture("effect09");
    ScaleTo(m, {0.5f * b, 3 * b, 0.5f * b}, t_sqrt);
    // In a life of 0.225 seconds the fade in ends at about 0.079 and the fade out begins at 0.09,
    // so the column is at full strength for about a hundredth of a second.
    AlphaFade(m, 0.35f, 0.4f);
    m->model.SetColorRamp(1, 1, 1, 0, 30 / 255.0f, 145 / 255.0f, 1, 0, t_lerp);
    // These bytes replace the alpha packed above. The alpha track multiplies them, which is why
    // the ramp can carry alpha 0 and the column still shows.
    m->params.color0 = WithAlpha(m->params.color0, 150);
    m->params.color1 = WithAlpha(m->params.color1, 100);
    m->aim = true;
    m->axis = axis;
    return m;
}

CEffectModel* MakeModelDome(double life, const D3DXVECTOR3& position, float s, D3DCOLOR colour, int32_t kind) {
    CEffectModel* m = NewEffectModel(ModelParams(position, {0, 0, 0}, 0, colour, colour, 0, 0, 1, 3), life, kind);
    if (!m) return nullptr;
    // The cap reaches 108 degrees from the pole, 18 past the equator, so its rim curls slightly
    // inwards.
    if (!m->model.BuildSphere(16, 16, 0, 0.6f * kPi)) {
        delete m;
        return nullptr;
    }
    m->SetTexture("effect06");
    ScaleTo(m, {s, s, s}, t_sqrt);
    // Opposite edges of the rectangle get equal rates, so the texture slides without being
    // stretched.
    const float rates[4] = {0.1f, 1.0f, 0.1f, 1.0f};
    m->SetTrack(kModelRect, TrackRateVec4, t_lerp, rates);
    AlphaFade(m, 0, 0.6f);
    m->params.color1 = WithAlpha(m->params.color1, 0);
    return m;
}

void EmitIceCluster(const D3DXVECTOR3& position, float x, int32_t count, int32_t sound_level) {
    // Four crystals stand on the diagonals and four on the axes. With x = 6 the diagonal ones are
    // about 5.5 from the centre and the others 6.24.
    const float k = 0.65f * x, f = 1.04f * x;
    const D3DXVECTOR3 offsets[kIceCrystalCount] = {{0, 0, 0},  {k, 0, -k}, {-k, 0, k}, {-k, 0, -k}, {k, 0, k},
                                                   {0, 0, f},  {0, 0, -f}, {f, 0, 0},  {-f, 0, 0}};
    static constexpr float kHeight[kIceCrystalCount] = {1.3f, 1, 1, 1, 1, 0.8f, 0.8f, 0.8f, 0.8f};
    // A size of 6 is one unit: the centre crystal is then 1.3 * 24 = 31.2 high and the outermost
    // four are 19.2.
    const float unit = x / 6.0f;
    IceCrystalRecipe recipe;
    recipe.unit = unit;
    recipe.swirl = 9 * unit;
    recipe.glint = unit;
    recipe.hold_alpha = true;
    recipe.fresh_fraction = true;
    // The tables hold nine crystals: a larger count makes the nine.
    const int32_t n = SpawnCount(count, kIceCrystalCount);
    for (int32_t i = 0; i < n; ++i) {
        const D3DXVECTOR3& o = offsets[i];
        // Adding the offset to a fixed height of 14 leans the crystals outwards, the centre one
        // not at all. With x = 6 an outermost one leans about 24 degrees, and a larger cluster
        // leans more.
        D3DXVECTOR3 up = o + D3DXVECTOR3(0, 14, 0);
        D3DXVec3Normalize(&up, &up);
        // Lives shrink from 0.8 for the centre to 0.72 for the ninth, so the outer crystals
        // shatter first and the centre ends with the sounds delayed by 0.8.
        EmitIceCrystal(recipe, position + o, up, kHeight[i] * 24 * unit, 0.8 - 0.01 * i);
    }
    PlayEffectSound("ef376", 100, 0);
    PlayEffectSound("ef051", 100, 0);
    PlayEffectSound("ef095", 100, 0.8);
    PlayEffectSound("ef376", 100, 0.8);
    // The levels add up: level 2 plays this sound and the next one.
    if (sound_level >= 1) PlayEffectSound("ef806", 100, 0.8);
    if (sound_level >= 2) PlayEffectSound("ef803", 100, 0.8);
}
