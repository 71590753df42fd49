/*
 * Throws thin sparks from a point in two separate ways. The streak functions pass through
 * EmitStreaks to EmitStreak, which creates one world quad with its tracks and random start; the
 * upright flag picks the plane. The flares are screen billboards: EmitSpray makes a fixed batch
 * with random shapes, while EmitFlareGrow and EmitFlareShrink make one from exact values and hand
 * it back, so that the caller can still change its start or tracks.
 */
#include "effect/builders/streak_builders.h"

#include <cmath>

#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"

namespace {

using namespace effect_math;

// Texture rectangles as left, top, right, bottom; the flipped one swaps top and bottom, so the
// picture stands on its head.
constexpr float kLeftQuarter[4] = {0, 0, 0.25f, 1};
constexpr float kLeftQuarterFlipped[4] = {0, 1, 0.25f, 0};

// One streak; `upright` flies in the x-y plane, else in the x-z plane.
void EmitStreak(const D3DXVECTOR3& position, float s, D3DCOLOR colour, double life, float f, double delay,
                bool upright) {
    const float g = RandomUnitFloat() * kPi * 2.0f;
    const float r = RandomFloat(0.8f, 1.2f) * s;
    CPrimitive* q = AddWorldQuad("hit2", BillboardInit(position, 0.21f * r * f, 0, colour, g), 0.35 * life, 5);
    if (!q) return;
    SizeTo(q, 0.07f * r * f, r, t_lerp);
    // The distance is negative, so the streak travels against dir while its long side stays along
    // it. With s = 10 it grows to a length of 8 to 12 and flies 12 to 18.
    const float d = RandomFloat(-1.2f, -1.8f) * s;
    const D3DXVECTOR3 dir = upright ? D3DXVECTOR3(Sin(g), Cos(g), 0) : D3DXVECTOR3(Sin(g), 0, Cos(g));
    PositionTo(q, position + dir * d, t_lerp);
    AlphaFade(q, 0, 0.7f);
    DepthTestOff(q);
    // The random part and the delay both push the start later: for life 1 and delay 0.2 the start
    // lies between -0.2 and -0.25.
    StartAt(q, RandomDouble(0, -0.05 * life) - delay);
    q->orient = 1;
    q->face_camera = 1;
    q->axis = dir;
}

void EmitStreaks(const D3DXVECTOR3& position, float s, D3DCOLOR colour, double life, int32_t count, float f,
                 double delay, bool upright) {
    const int32_t n = SpawnCount(count);
    for (int32_t i = 0; i < n; ++i) EmitStreak(position, s, colour, life, f, delay, upright);
}

void EmitSpray(const D3DXVECTOR3& position, float scale, D3DCOLOR rgb) {
    for (int i = 0; i < 24; ++i) {
        const double life = RandomDouble(0.4, 0.5);
        // The factors give a length of 0.84 to 1.365 times scale, and the width is 0.2 % to 2 % of
        // that length.
        const float length = RandomFloat(1.6f, 2.6f) * 1.5f * 0.35f * scale;
        const float rotation = RandomFloat(0, kTwoPi);
        const float width = RandomFloat(0.002f, 0.02f) * length;
        // This draw replaces the alpha of the caller's colour, so just its RGB part has an effect.
        const uint32_t alpha = RandomUintRange(160, 240);
        const float pivot_end = RandomFloat(2.7f, 3.2f);
        const BillboardRecord r = BillboardInit(position, 0.7f * width, 0.7f * length, WithAlpha(rgb, alpha), rotation,
                                                D3DXVECTOR2(0, 0), kLeftQuarter);
        CBillboard* b = AddScreenBillboard("spark_ball", r, life, 5);
        if (!b) continue;
        SizeTo(b, width, length, t_sqrt);
        PivotTo(b, 0, pivot_end, t_sqrt);
        AlphaFade(b, 0.1f, 0.8f);
        DepthTestOff(b);
        StartAt(b, RandomDouble(0, -0.2));
    }
}

}  // namespace

void EmitStreakBurstFlat(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, double life, int32_t count,
                         float width_factor, double delay) {
    EmitStreaks(position, scale, colour, life, count, width_factor, delay, false);
}

void EmitStreakBurstUpright(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, double life, int32_t count,
                            float width_factor, double delay) {
    EmitStreaks(position, scale, colour, life, count, width_factor, delay, true);
}

// h comes before w here, the reverse of the order BillboardInit and SizeTo take, and a swapped
// call still compiles. The flare starts at once; the result is null when no billboard was made.
CBillboard* EmitFlareGrow(double life, const D3DXVECTOR3& position, float h, float w, D3DCOLOR colour, float rotation,
                          float pivot_end) {
    const BillboardRecord r = BillboardInit(position, 0.7f * w, 0.7f * h, colour, rotation, D3DXVECTOR2(0, 0), kLeftQuarter);
    CBillboard* b = AddScreenBillboard("spark_ball", r, life, 5);
    if (!b) return nullptr;
    SizeTo(b, w, h, t_sqrt);
    PivotTo(b, 0, pivot_end, t_sqrt);
    AlphaFade(b, 0.1f, 0.8f);
    DepthTestOff(b);
    return b;
}

CBillboard* EmitFlareShrink(double life, const D3DXVECTOR3& position, float h, float w, D3DCOLOR colour,
                            float rotation, float pivot_end) {
    const BillboardRecord r =
        BillboardInit(position, w, h, colour, rotation, D3DXVECTOR2(0, pivot_end), kLeftQuarterFlipped);
    CBillboard* b = AddScreenBillboard("spark_ball", r, life, 5);
    if (!b) return nullptr;
    SizeTo(b, 0.4f * w, 0.4f * h, t_sqrt);
    // Size and pivot follow different curves, t_sqrt and t_pow2, so the flare does not shrink and
    // fall back in step.
    PivotTo(b, 0, 0.4f, t_pow2);
    AlphaFade(b, 0.2f, 0.9f);
    DepthTestOff(b);
    return b;
}

void EmitFlareSpray(const SpawnRequest& request) {
    EmitSpray(request.position, request.scale, 0x00FFFFFFu);
    PlayEffectSound("ef061", 100, 0);
    PlayEffectSound("sb006", 100, 0);
}

void EmitFlareSprayAt(const D3DXVECTOR3& position, float scale, D3DCOLOR colour) {
    // The test is on the whole colour value: 0 means white, but opaque black 0xFF000000 is not 0
    // and stays black.
    EmitSpray(position, scale, colour == 0 ? 0x00FFFFFFu : colour);
}
