/*
 * Builds one crystal from a mesh and the billboards around it. EmitIceCrystal draws the width once
 * and hands it to Crystal and to the three glows, so these keep their proportions. The recipe's
 * delay reaches all the parts, which therefore start together, although their lives differ. Every
 * part is made on its own, so one that fails leaves the others in place.
 */
#include "effect/builders/ice_crystal.h"

#include <climits>
#include <cmath>

#include "effect/builders/grow_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/builders/wind_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/random.h"

namespace {

using namespace effect_math;

// Holds its end value from the start.
float EaseOne(double) { return 1.0f; }

// Keeps 24 bits of the draw, which a float holds exactly, so rounding cannot lift the largest
// value, 16777215/16777216, to 1.
float Fraction24() { return float(double(global_xorshift128().next() >> 8) * 0x1p-24); }

float GlowHeight(const IceCrystalRecipe& r) { return r.fresh_fraction ? Fraction24() : RandomUnitFloat(); }

void Crystal(const IceCrystalRecipe& r, const D3DXVECTOR3& p, const D3DXVECTOR3& up, float m, float h, double life) {
    // The height starts at 0 and the scale track below raises it to h, while the width is full
    // from the start.
    CEffectModel* model = NewEffectModel(ModelParams(p, {m, 0, m}, 0, 0x006464C8u, 0x006464C8u, 0, 0, 2, 3), life, 5);
    if (!model) return;
    const uint32_t sides = RandomUintRange(3, 5);
    // So few sides with two stacks from pole to pole make a double pyramid rather than a round
    // ball.
    if (!model->model.BuildSphere(sides, 2, 0, kPi)) {
        delete model;
        return;
    }
    model->SetTexture("ice_00");
    model->end_callback = ShatterModelEndIce;
    // The lower bound of 0 keeps a negative unit from wrapping to a huge unsigned value. A unit of
    // 0.5 gives 8.5 and so 8.
    model->spark_radius = uint32_t(SpawnInt(17.0 * double(r.unit), 0, INT_MAX));
    model->model.SetAlphaRamp(255, -240, t_lerp);
    if (r.hold_alpha) {
        const float one = 1.0f;
        model->SetTrack(kModelAlpha, TrackBlendFloat, EaseOne, &one);
    }
    const float u0 = RandomFloatUpTo(0.1f);
    const float v0 = RandomFloat(0.1f, 0.3f);
    const float uv[4] = {u0, v0, 2, 3};
    model->SetTrack(kModelRect, TrackBlendVec4, t_lerp, uv);
    model->axis = up;
    model->aim = true;
    const D3DXVECTOR3 full(m, h, m);
    model->SetTrack(kModelScale, TrackBlendVec3, EaseSqrtIn15, &full.x);
    model->time = -r.delay;
}

}  // namespace

void EmitIceCrystal(const IceCrystalRecipe& r, const D3DXVECTOR3& p, const D3DXVECTOR3& up, float h, double life) {
    const float m = RandomFloat(0.9f, 1.1f) * 4 * r.unit;
    Crystal(r, p, up, m, h, life);
    if (r.swirl > 0) {
        for (int j = 0; j < 2; ++j) {
            // Both swirls of a pair share this life and the factor i, so they end together. With i
            // = 10 their sizes are 4 and 10, then 2 and 7.
            const double l = RandomDouble(0.7, 0.9);
            const float i = RandomFloat(0.8f, 1.2f) * r.swirl;
            if (CBillboard* s = EmitGroundSwirl(l, p, 0.4f * i, i, 0xC8FFFFFFu, 2)) StartAt(s, -r.delay);
            if (CBillboard* s = EmitGroundSwirl(l, p, 0.2f * i, 0.7f * i, 0xC8FFFFFFu, 2)) StartAt(s, -r.delay);
        }
    }
    if (CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(p, 1.2f * m, 1.2f * m, 0x406464C8u), life, 5)) {
        AlphaFade(b, 0.1f, 0.9f);
        DepthTestOff(b);
        StartAt(b, -r.delay);
    }
    for (D3DCOLOR colour : {0xA0643296u, 0xA03232C8u}) {
        const D3DXVECTOR3 at = p + D3DXVECTOR3(0, GlowHeight(r) * h, 0);
        if (CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(at, 0.8f * m, 0.8f * m, colour), life, 5)) {
            AlphaFade(b, 0.1f, 0.9f);
            DepthTestOff(b);
            StartAt(b, -r.delay);
        }
    }
    // The glint has its own life: beside a crystal of 0.8 seconds it goes on for at least 0.7
    // more.
    const double glint_life = RandomDouble(1.5, 2.2);
    const D3DXVECTOR3 at = p + D3DXVECTOR3(0, GlowHeight(r) * h, 0);
    const float size = RandomFloat(4, 8) * r.glint;
    EmitCrossFlash(glint_life, at, size, kPi / 4, 0xFF6464C8u, 0, r.delay);
}
