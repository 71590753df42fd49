/*
 * Builds ice clusters, two kinds of tube model and a light that ends by itself. The tower runs the
 * cluster builder five times and times its own sounds by the life that builder returns. The tube
 * makers and the light maker hand back one object, or null after deleting what was already made.
 * Delays are positive seconds in arguments and sounds, but become negative start times on
 * billboards and models.
 */
#include "effect/builders/cone_light_builders.h"

#include <new>

#include "effect/builders/ice_crystal.h"
#include "effect/builders/model_builders.h"
#include "effect/builders/wind_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/spawners/spawn_conventions.h"

namespace {

using namespace effect_math;

}  // namespace

// The offsets do not scale with a, so a larger a gives taller crystals on the same footprint. The
// yaw turns only the direction of lean; the crystals stay at their unrotated offsets.
double EmitIceCrystals(const D3DXVECTOR3& position, float a, double delay, float c, float d, float e) {
    static const D3DXVECTOR3 kOffsets[kIceCrystalCount] = {{0, 0, 0},  {0, 0, 4},  {0, 0, -4},
                                                           {4, 0, 0},  {-4, 0, 0}, {2, 0, -2},
                                                           {-2, 0, 2}, {-2, 0, -2}, {2, 0, 2}};
    IceCrystalRecipe recipe;
    recipe.unit = a;
    recipe.swirl = 7 * c;
    recipe.glint = a;
    recipe.delay = delay;
    D3DXMATRIX yaw;
    D3DXMatrixRotationY(&yaw, d);
    for (int i = 0; i < kIceCrystalCount; ++i) {
        const D3DXVECTOR3& o = kOffsets[i];
        // The lean follows from the offset against the fixed 14: with e = 1 the crystal at (0, 0,
        // 4) points along (0, 14, 4), about 16 degrees off vertical, and with e = 2.5 along (0,
        // 14, 10), about 36. The 14 also keeps the vector from being zero when it is normalised.
        D3DXVECTOR3 up(o.x * e, 14 + o.y * e, o.z * e);
        D3DXVec3Normalize(&up, &up);
        if (d != 0) D3DXVec3TransformNormal(&up, &up, &yaw);
        EmitIceCrystal(recipe, position + o, up, 24 * a, 0.8 - 0.01 * i);
    }
    PlayEffectSound("ef376", 100, delay);
    PlayEffectSound("ef051", 100, delay);
    // These two sounds fall at the end of the centre crystal's life, so the 0.8 here, in the loop
    // and in the return value must change together.
    PlayEffectSound("ef095", 100, delay + 0.8);
    PlayEffectSound("ef376", 100, delay + 0.8);
    return 0.8;
}

void EmitIceCrystalTower(const D3DXVECTOR3& position, float a, double delay) {
    const float b = 0.5f * a;
    for (int i = 0; i < 5; ++i) {
        const D3DXVECTOR3 p = position + D3DXVECTOR3(0, 4.0f * float(i), 0);
        const double d = 0.1 * i + delay;
        // The bottom cluster is the largest: with a = 2, b is 1 and its crystals are 36 high,
        // those above 24. The swirl size is 0 because the loop below makes the tower's swirls.
        const double t = EmitIceCrystals(p, i == 0 ? b * 1.5f : b, d, 0, kPi / 4, i == 0 ? 2.5f : 1.0f);
        for (int j = 0; j < 2; ++j) {
            const double l = RandomFloat(0.7f, 0.9f);
            const float s = RandomFloat(0.8f, 1.2f) * 23.8f * b;
            const double start = -(d + 0.1 * j);
            if (CBillboard* w = EmitGroundSwirl(l, p, 0.4f * s, s, 0xC8FFFFFFu, 2)) StartAt(w, start);
            if (CBillboard* w = EmitGroundSwirl(l, p, 0.2f * s, 0.7f * s, 0xC8FFFFFFu, 2)) StartAt(w, start);
        }
        if (i == 0) {
            PlayEffectSound("ef806", 100, t + d);
            PlayEffectSound("ef803", 100, t + d);
        }
    }
}

CEffectModel* MakeConeModel(double life, const D3DXVECTOR3& position, float w, float h, float end_rotation,
                            D3DCOLOR colour) {
    CEffectModel* m = NewEffectModel(ModelParams(position, {w, h, w}, 0, colour, colour, 0, 0, 3, 1), life, 5);
    if (!m) return nullptr;
    // A cone without its mesh would stand in the table showing nothing.
    if (!m->model.BuildCylinder(12, 1, 1.0f, 0.1f)) {
        delete m;
        return nullptr;
    }
    m->SetTexture("effect09");
    // Only color0 loses its alpha, which makes the tube fade out towards one end.
    m->params.color0 = WithAlpha(m->params.color0, 0);
    m->SetTrack(kModelAngle, TrackBlendFloat, t_lerp, &end_rotation);
    const float fade[2] = {0.1f, 0.9f};
    m->SetTrack(kModelAlpha, TrackFadeEnvelope, t_lerp, &fade[0], &fade[1]);
    m->cull_back = false;
    return m;
}

CEffectModel* MakeHopCone(double life, const D3DXVECTOR3& position, float w, float h, float top_radius,
                          D3DCOLOR colour, int32_t kind, double delay) {
    // The scale starts at zero and comes from the hop track alone.
    CEffectModel* m = NewEffectModel(ModelParams(position, {0, 0, 0}, 0, colour, colour, 0, 0, 4, 1), life, kind);
    if (!m) return nullptr;
    if (!m->model.BuildCylinder(12, 1, top_radius, 1.0f)) {
        delete m;
        return nullptr;
    }
    m->SetTexture("effect01");
    m->params.color0 = WithAlpha(m->params.color0, 0);
    const D3DXVECTOR3 to(w, h, w);
    m->SetTrack(kModelScale, TrackHop, t_lerp, &to.x);
    const float fade[2] = {0.1f, 0.9f};
    m->SetTrack(kModelAlpha, TrackFadeEnvelope, t_lerp, &fade[0], &fade[1]);
    m->cull_back = kind != 2;
    m->time = -delay;
    return m;
}

efEffect::CAutoLight* MakeAutoLight(double fade_in, double hold, double fade_out, const D3DXVECTOR3& position,
                                    const float colour[4], float intensity, curve_t easing) {
    if (!SpawnAllocationAllowed("efEffect::CAutoLight")) return nullptr;
    auto* auto_light = new (std::nothrow) efEffect::CAutoLight();
    if (!auto_light) return nullptr;
    // Counted from the start of the fade-in: 0.1 s of fade-in and 0.3 s of hold give 0.4.
    auto_light->hold_end = fade_in + hold;
    auto_light->fade_out = fade_out;
    efEffect::CLight* light = SpawnAllocationAllowed("efEffect::CLight")
                                  ? new (std::nothrow) efEffect::CLight(fade_in, position, colour, intensity, easing)
                                  : nullptr;
    if (!light) {
        delete auto_light;
        return nullptr;
    }
    auto_light->light = light->handle();
    return auto_light;
}
