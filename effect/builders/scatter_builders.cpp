/*
 * Throws small billboards out from a point and leaves the rest of their motion to tracks: each
 * emitter draws random sizes, lives and directions, adds a billboard, then gives it a flight and
 * an alpha fade. Nothing is kept here between calls; the tally in ExplodePuffSource belongs to the
 * caller. A billboard that could not be added is skipped, so flashes, lights and sounds that
 * follow a loop still happen. Motion set-up needs the billboard, so those draws are made only once
 * it exists.
 */
#include "effect/builders/scatter_builders.h"

#include <algorithm>
#include <cmath>

#include "effect/builders/flash_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/spawners/spawn_conventions.h"

namespace {

using namespace effect_math;

// Keeps the red, green and blue bytes. Callers run it after AlphaFade, so the fade is set up while
// the colour still holds its drawn alpha.
void ClearAlpha(CBillboard* b) { b->color &= 0x00FFFFFFu; }

// A "ball_03" spark of the sprays: life, size and alpha drawn; null when not placed.
CBillboard* Spark(const D3DXVECTOR3& position, D3DCOLOR colour) {
    const double life = RandomFloat(0.3f, 0.5f);
    const float s = RandomFloat(0.3f, 0.7f) * 0.7f;
    // The drawn alpha replaces the colour's own, so a caller's alpha has no effect on these
    // sparks.
    const uint32_t alpha = RandomUintRange(128, 255);
    return AddScreenBillboard("ball_03", BillboardInit(position, s, s, WithAlpha(colour, alpha)), life, 5);
}

void SparkFade(CBillboard* b) {
    AlphaFade(b, 0.2f, 0.8f);
    ClearAlpha(b);
    DepthTestOff(b);
}

void ThrowUp(CBillboard* b, const D3DXVECTOR3& velocity, const D3DXVECTOR3& acceleration) {
    b->SetTrack(kTrackPosition, TrackBallistic, t_sqrt, &velocity.x, &acceleration.x);
}

}  // namespace

curve_t RandomFlickerCurve() {
    // The first draw decides half the cases alone; only a 0 takes a second draw. A call therefore
    // uses up one or two random values.
    if (RandomUint(2) != 0) return t_pi3;
    if (RandomUint(2) != 0) return t_pi4;
    return t_pi2;
}

void EmitSparkFountain(const D3DXVECTOR3& position, float x, D3DCOLOR spark, D3DCOLOR flash, D3DCOLOR flash_end) {
    for (int i = 0; i < 16; ++i) {
        const double life = RandomDouble(0.35, 0.5);
        const float size = RandomFloat(0.25f, 0.5f);
        CBillboard* b = AddScreenBillboard("ball_03", BillboardInit(position, size, size, spark), life, 5);
        if (!b) continue;
        // The speed is 1.5 to 3 times x. At x = 2 that is 3 to 6, on top of a fixed upward 3.6.
        const float e = RandomFloat(0.6f, 1.2f) * x * 2.5f;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // The pull of -20 does not grow with x, so a larger fountain leaps higher in proportion
        // than a small one.
        ThrowUp(b, D3DXVECTOR3(d.x * e, 1.8f * x + d.y * e, d.z * e), D3DXVECTOR3(0, -20, 0));
        AlphaFade(b, 0.2f, 0.8f);
        DepthTestOff(b);
    }
    EmitShineFlash(0.2, position, x, flash, flash_end, 0);
    PlayEffectSound(x <= 3 ? "sb002" : "sb000", 100, 0);
}

CBillboard* EmitGlowScatter(double life, const D3DXVECTOR3& position, float spread, float size, D3DCOLOR colour,
                            uint8_t depth_test) {
    const uint32_t alpha = RandomUintRange(128, 255);
    const char* texture = RandomUint(2) == 0 ? "ball_03" : "ball_05";
    CBillboard* b = AddScreenBillboard(texture, BillboardInit(position, size, size, WithAlpha(colour, alpha)), life, 5);
    if (!b) return nullptr;
    // Reach and direction are drawn only for a placed spark; alpha and texture are drawn before
    // the add and used up either way.
    const float reach = RandomFloat(0.8f, 1.2f) * spread;
    D3DXVECTOR3 d;
    RandomDirection(&d);
    PositionTo(b, position + d * reach, t_sqrt);
    AlphaFade(b, 0.4f, 0.65f);
    ClearAlpha(b);
    b->depth_test = depth_test;
    return b;
}

void EmitBallScatter(double, const D3DXVECTOR3& position, float x, D3DCOLOR colour) {
    for (int i = 0; i < 20; ++i) {
        float r = RandomFloat(1.4f, 2.1f) * 0.2f;
        // The first ten sparks are 0.28 to 0.42 in size, the last ten 0.14 to 0.21.
        if (i >= 10) r *= 0.5f;
        CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(position, r, r, colour), 0.49, 5);
        if (!b) continue;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // The negative factor only turns the random direction round. With x = 2 a spark travels
        // 3.36 to 5.04.
        const float k = RandomFloat(-1.2f, -1.8f);
        PositionTo(b, position + d * (x * 1.4f * k), t_sqrt);
        AlphaFade(b, 0, 0.9f);
        DepthTestOff(b);
        // A negative start time holds the spark back, here by up to 0.07 s, so the twenty do not
        // leave as one shell.
        StartAt(b, RandomDouble(0, -0.07));
    }
}

void EmitRisingMotes(const D3DXVECTOR3& position, float x, D3DCOLOR colour, int32_t kind) {
    const uint32_t a = AlphaOf(colour);
    // Squares the alpha before scaling, so faint colours give much fainter motes: 255 becomes 153,
    // while 128 becomes 64 and then 38.
    const D3DCOLOR mote = WithAlpha(colour, uint32_t(std::trunc(double(a * a / 255) * 0.6)));
    for (int i = 0; i < 120; ++i) {
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        // The square root spreads the motes evenly over the disc; a plain random radius would
        // crowd them at the centre.
        const float r = std::sqrt(RandomUnitFloat()) * x;
        const D3DXVECTOR3 p = position + d * r;
        const float s = RandomFloat(0.2f, 0.4f) * x;
        CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(p, s, 2 * s, mote), 1.0, kind);
        if (!b) continue;
        PositionTo(b, p + D3DXVECTOR3(0, RandomFloat(1.0f, 1.25f) * x, 0), t_lerp);
        AlphaFade(b, 0.1f, 0.7f);
        // The last mote waits 1.19 s and lives 1 s, so the whole effect runs about 2.2 s.
        StartAt(b, -0.01 * i);
    }
    PlayEffectSound("ef077b", 100, 0);
}

efEffect::CAutoLight* EmitSparksWithLight(const D3DXVECTOR3& position, float x, D3DCOLOR colour, int32_t count) {
    // The loop is bounded by what SpawnCount returns, not by the count itself.
    const int32_t n = SpawnCount(count);
    for (int32_t i = 0; i < n; ++i) {
        CBillboard* b = Spark(position, colour);
        if (!b) continue;
        const float g = RandomFloat(0.6f, 1.2f) * x;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // The absolute value folds downward directions up. At x = 1 a spark goes at most 0.72
        // sideways but up to 3.6 high.
        PositionTo(b, position + D3DXVECTOR3(d.x * g * 0.6f, std::fabs(d.y * g * 3), d.z * g * 0.6f), t_sqrt);
        SparkFade(b);
    }
    float c[4];
    ColourFloats(colour, c);
    return MakeAutoLight(0.05, 0.3, 0.2, position, c, 3 * x, t_lerp);
}

void EmitSparkSpray(const D3DXVECTOR3& position, float x, D3DCOLOR colour, int32_t count) {
    const int32_t n = SpawnCount(count);
    for (int32_t i = 0; i < n; ++i) {
        CBillboard* b = Spark(position, colour);
        if (!b) continue;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        PositionTo(b, position + d * (RandomFloat(0.6f, 1.2f) * 1.5f * x), t_sqrt);
        SparkFade(b);
    }
}

bool EmitBallisticShards(const char* texture, const D3DXVECTOR3& position, float a, float b, float c,
                         D3DCOLOR colour, int32_t kind, int32_t count, uint8_t depth_test) {
    const int32_t n = SpawnCount(count);
    for (int32_t i = 0; i < n; ++i) {
        D3DXVECTOR3 o;
        RandomInShell(&o, 0.2f * a, a);
        // From here c is the piece size, b the strength of the throw and a the outer radius of the
        // shell.
        const float size = RandomFloat(0.3f * c, 1.5f * c);
        const float rotation = RandomFloatUpTo(kTwoPi);
        // The random factor can push the alpha past a byte, as 200 x 1.3 = 260, hence the cap at
        // 255 on the next line.
        const double alpha = std::trunc(double(RandomFloat(0.7f, 1.3f)) * double(AlphaOf(colour)));
        const D3DCOLOR tint = WithAlpha(colour, uint32_t(std::min(255.0, alpha)));
        const double life = RandomDouble(0.8, 1.2);
        CBillboard* piece =
            AddScreenBillboard(texture, BillboardInit(position + o, size, size, tint, rotation), life, kind);
        if (!piece) continue;
        const float cx = RandomFloat(1, 2);
        const float ay = RandomFloat(1, 2);
        // The shell offset doubles as the sideways velocity, so pieces move away from the centre.
        // With o.y = 0 and ay = 1 a piece is back at its start height after 1 s, whatever b is.
        Ballistic(piece, D3DXVECTOR3(o.x * cx, o.y + ay * b, o.z * cx), D3DXVECTOR3(0, -2 * b, 0));
        AlphaFade(piece, 0, 0.7f);
        piece->depth_test = depth_test;
    }
    return true;
}

void EmitExplodePuff(ExplodePuffSource& explosion, const D3DXVECTOR3& point) {
    // Scales the drawn alpha by the explosion's own: with 128 there, the puff gets 50 to 100.
    const uint32_t alpha = RandomUintRange(100, 200) * AlphaOf(explosion.colour) / 255;
    const float rotation = RandomFloatUpTo(kTwoPi);
    const double life = RandomFloat(0.6f, 0.9f);
    CBillboard* b = AddScreenBillboard("explo_00", BillboardInit(point, 0, 0, WithAlpha(explosion.colour, alpha), rotation),
                                       life, 5);
    if (b) {
        // Passed to the track without adding the point, unlike the targets given to PositionTo.
        const D3DXVECTOR3 rise(0, RandomFloatUpTo(0.4f * explosion.particle_size), 0);
        b->SetTrack(kTrackPosition, TrackRateVec3, t_lerp, &rise.x);
        const float m = RandomFloat(0.7f, 1.4f) * explosion.particle_size;
        SizeTo(b, m, m, t_sqrt2);
        AlphaFade(b, 0, 0.6f);
        ClearAlpha(b);
        b->pause_group = explosion.pause_group;
        // The pause-group value also serves as the draw mask, so both must change together.
        b->draw_mask = explosion.pause_group;
        b->depth_test = explosion.depth_test;
    }
    // Counts the attempt even when no puff was placed, so a caller waiting for a number of puffs
    // still gets there.
    ++explosion.emitted;
}

CBillboard* EmitFlickerDart(const char* texture, double life, const D3DXVECTOR3& position, const D3DXVECTOR3& target,
                            float size, D3DCOLOR colour, curve_t alpha_curve) {
    CBillboard* b = AddScreenBillboard(texture, BillboardInit(position, size, size, WithAlpha(colour, 0)), life, 5);
    if (!b) return nullptr;
    PositionTo(b, target, t_sqrt);
    // The colour's alpha is only the goal of the pulse; the dart itself is added with alpha 0.
    const float to = float(AlphaOf(colour)) / 255.0f;
    b->SetTrack(kTrackAlpha, TrackBlendFloat, alpha_curve ? alpha_curve : RandomFlickerCurve(), &to);
    return b;
}
