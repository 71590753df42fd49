/*
 * Scatters streaks, balls, chips and glints around a point. The usual pattern is to draw a
 * direction and sizes, create a billboard or quad at the start point, skip it if it comes back
 * null, then attach its motion, fade and start time. Streaks share FlyAlong, which needs the start
 * point as well as the target. Random values come from generators that advance with each draw, so
 * reordering or removing a draw changes the look of what follows. Bursts shift their start times
 * at random so that the pieces do not appear at once.
 */
#include "effect/builders/particle_builders.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/builders/scatter_builders.h"
#include "effect/builders/track_functions.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/random.h"

namespace {

using namespace effect_math;

// The colour with an alpha of 0.6 to 1 drawn.
D3DCOLOR WithRandomAlpha(D3DCOLOR colour) {
    float c[4];
    ColourFloats(colour, c);
    // The alpha byte of the given colour is dropped; the other three channels pass through.
    return PackColour(c[0], c[1], c[2], RandomFloat(0.6f, 1.0f));
}

// With 24 bits the fraction is exact in a float and stays below 1.
float ParticleFraction24() { return float(double(global_xorshift128().next() >> 8) * 0x1p-24); }

}  // namespace

// Here q must be the point where the streak was created: the track moves it from there, and the
// axis is taken from q to the target. A different q would tilt the streak away from its path.
void FlyAlong(CPrimitive* streak, const D3DXVECTOR3& q, const D3DXVECTOR3& target) {
    PositionTo(streak, target, t_lerp);
    AlphaFade(streak, 0.2f, 0.8f);
    const D3DXVECTOR3 flight = target - q;
    D3DXVec3Normalize(&streak->axis, &flight);
    streak->orient = 1;
    streak->face_camera = 1;
}

CBillboard* EmitAxisStreak(const D3DXVECTOR3& position, const D3DXVECTOR3& axis, float radius, float s, float red,
                           float green, float blue, float) {
    // Very short lives: between 0.14 and 0.21 seconds.
    const double life = RandomDouble(0.4, 0.6) * 0.35;
    const float w = RandomFloat(0.02f, 0.06f) * s;
    const float h = RandomFloat(0.8f, 1.6f) * s;
    const float k = RandomFloat(0.7f, 0.9f);
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMATRIX m;
    // The streak is worked out as if the axis were y and then turned by this matrix, so a ring in
    // the xz plane becomes a ring around the axis.
    MakeRotationBetween(&m, &up, &axis);
    D3DXVECTOR3 d, e;
    RandomDirectionXZ(&d);
    D3DXVec3TransformNormal(&e, &d, &m);
    const D3DXVECTOR3 q = position + e * (k * radius);
    const D3DCOLOR colour = PackColour(red, green, blue, RandomFloat(0.6f, 1.0f));
    CPrimitive* b = AddWorldQuad("effect06", BillboardInit(q, w, h, colour), life, 5);
    if (!b) return nullptr;
    const float j = RandomFloat(4, 6);
    // The outward part grows by a quarter while the streak travels against the axis by 2 to 3
    // times s. With radius 2 and k = 0.8 it goes from 1.6 to 2.0 away from the axis.
    const D3DXVECTOR3 local = d * (1.25f * k * radius) - D3DXVECTOR3(0, j * s * 0.5f, 0);
    D3DXVECTOR3 turned;
    D3DXVec3TransformNormal(&turned, &local, &m);
    FlyAlong(b, q, position + turned);
    return b;
}

void EmitRisingStreak(double life_scale, const D3DXVECTOR3& position, float b, D3DCOLOR colour) {
    const double life = RandomDouble(0.4, 0.6) * life_scale;
    const float w = RandomFloat(0.02f, 0.06f) * b;
    const float h = RandomFloat(0.8f, 1.6f) * b;
    // Here k already contains b, unlike in EmitAxisStreak, where the radius is multiplied in
    // later.
    const float k = RandomFloat(0.7f, 0.9f) * b;
    D3DXVECTOR3 d;
    RandomDirectionXZ(&d);
    const D3DXVECTOR3 q = position + d * k;
    CPrimitive* streak = AddWorldQuad("effect06", BillboardInit(q, w, h, WithRandomAlpha(colour)), life, 5);
    if (!streak) return;
    // The path leads up and slightly outwards. With b = 2 the streak starts 1.4 to 1.8 from the
    // centre and rises 4 to 6.
    const D3DXVECTOR3 target = position + d * (1.25f * k) + D3DXVECTOR3(0, RandomFloat(4, 6) * b * 0.5f, 0);
    FlyAlong(streak, q, target);
}

void EmitRisingStreaks(const D3DXVECTOR3& position, float a, float b, int32_t count, double delay) {
    const int32_t n = SpawnCount(count);
    for (int32_t i = 0; i < n; ++i) {
        // Size and radius have separate factors, so a and b can be changed independently; s = 1
        // makes a streak 0.3 wide and 4 high.
        const float s = RandomFloat(0.7f, 1.4f) * a;
        const float m = RandomFloat(0.9f, 1.0f) * b;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const D3DXVECTOR3 q = position + d * m;
        CPrimitive* streak = AddWorldQuad("ball_03", BillboardInit(q, 0.3f * s, 4 * s, 0x7864FA14u), 0.5, 5);
        if (!streak) continue;
        const D3DXVECTOR3 target = position + d * (1.25f * m) + D3DXVECTOR3(0, RandomFloat(3.2f, 4.0f) * b, 0);
        FlyAlong(streak, q, target);
        // Starts are spread over 0.6 seconds after the delay: a delay of 1 sets the clock between
        // -1.6 and -1.
        StartAt(streak, RandomDouble(-0.6, 0) - delay);
    }
}

CBillboard* EmitRisingBall(const char* texture, double life, const D3DXVECTOR3& position, float b,
                           D3DCOLOR start_colour, D3DCOLOR end_colour, int32_t kind) {
    // The draw still advances the generator, so taking it out would change the values drawn below.
    RandomFloatUpTo(kTwoPi);  // drawn and not used
    const float s = RandomFloat(0.8f, 1.0f) * b;
    const float rho = RandomFloatUpTo(kTwoPi);
    CBillboard* ball = AddScreenBillboard(texture, BillboardInit(position, s, s, start_colour, rho), life, kind);
    if (!ball) return nullptr;
    const float n = RandomFloatUpTo(5);
    D3DXVECTOR3 d;
    RandomDirectionXZ(&d);
    const D3DXVECTOR3 o = d * (n * b);
    const float u = RandomFloat(-1.3f, -1.6f);
    const float v = RandomFloat(7.5f, 12.0f);
    // Dividing the speed by the life and the acceleration by its square gives the same path for
    // any life. As u is negative, the sideways motion turns back: with u = -1.5 it goes from o to
    // -0.5 o over the life, while the rise keeps getting faster.
    Ballistic(ball, D3DXVECTOR3(o.x, b, o.z) * InverseLife(life),
              D3DXVECTOR3(u * o.x, v * b, u * o.z) * InverseLifeSquared(life));
    SizeTo(ball, 1.6f * s, 1.6f * s, t_lerp);
    ColourTo(ball, end_colour);
    AlphaFade(ball, 0.2f, 0.6f);
    return ball;
}

void EmitBouncingChips(double life_scale, const D3DXVECTOR3& position, float b, float c, float d, int32_t count,
                       double delay) {
    // Four neighbouring cells, the second row of a sheet of four by four.
    static constexpr float kCells[4][4] = {
        {0, 0.25f, 0.25f, 0.5f}, {0.25f, 0.25f, 0.5f, 0.5f}, {0.5f, 0.25f, 0.75f, 0.5f}, {0.75f, 0.25f, 1, 0.5f}};
    const int32_t n = SpawnCount(count);
    for (int32_t i = 0; i < n; ++i) {
        const double life = RandomDouble(0.8, 1.2) * life_scale;
        const float s = RandomFloat(0.8f, 1.2f) * b;
        const float g = RandomUnitFloat();
        // The clamp guarantees a valid index into kCells whatever the draw returns.
        const int32_t cell = std::clamp(RandomInt(4), 0, 3);
        D3DXVECTOR3 dir;
        RandomDirectionXZ(&dir);
        const float lift = RandomFloat(1.4f, 1.6f) * d;
        const float l = RandomFloat(0.9f, 1.1f);
        const D3DXVECTOR3 start = position + dir * (0.5f * l * c) + D3DXVECTOR3(0, lift, 0);
        const BillboardRecord record =
            BillboardInit(start, s, s, 0xFFFFFFFFu, kTwoPi * g, D3DXVECTOR2(0, 0), kCells[cell]);
        CBillboard* chip = AddScreenBillboard("kyper0", record, life, 2);
        if (!chip) continue;
        // The control point lies at the height of the position, below both ends, which makes the
        // chip dip and rise. With c = 2 and d = 1 it starts about 1 out and 1.5 up and ends about
        // 3 out and 0.5 up; three quarters along the curve it is lowest, at about 0.375.
        const D3DXVECTOR3 control = position + dir * (RandomFloat(0.8f, 1.2f) * c);
        const float height = RandomFloat(0.4f, 0.6f) * d;
        const D3DXVECTOR3 end = position + dir * (RandomFloat(1.3f, 1.7f) * c) + D3DXVECTOR3(0, height, 0);
        chip->SetTrack(kTrackPosition, TrackBezierVec3, t_lerp, &control.x, &end.x);
        // The turn starts from the angle the chip was created with, so it rotates by at most 60
        // degrees either way.
        RotationTo(chip, kTwoPi * g + RandomFloat(-1, 1) * kPi / 3);
        AlphaFade(chip, 0.2f, 0.8f);
        StartAt(chip, RandomDouble(-0.6, 0) - delay);
    }
}

void EmitRisingGlint(const D3DXVECTOR3& position, float a, float b, float c, double delay) {
    const double life = RandomDouble(0.8, 1.2);
    const float f = ParticleFraction24();
    // The square root spreads the glints evenly over the disc instead of crowding them at the
    // centre: f = 0.25 gives half the radius, and a quarter of the disc lies within that.
    const float r = std::sqrt(f) * RandomFloat(1.0f, 1.2f) * a;
    D3DXVECTOR3 d;
    RandomDirectionXZ(&d);
    const D3DXVECTOR3 q = position + d * r + D3DXVECTOR3(0, b / 5, 0);
    CBillboard* glint = AddScreenBillboard("ball_02", BillboardInit(q, 0, 0, 0x646464C8u), life, 5);
    if (!glint) return;
    // It starts with no size and stretches into a shape four times as high as wide.
    SizeTo(glint, c, 4 * c, t_lerp);
    PositionTo(glint, q + D3DXVECTOR3(0, RandomFloat(0.8f, 1.6f) * b, 0), t_lerp);
    AlphaFade(glint, 0.1f, 0.8f);
    StartAt(glint, -delay);
}

void EmitGravityBalls(const D3DXVECTOR3& position, float x, D3DCOLOR colour, int32_t count) {
    // The clamped k affects the ball size alone; speeds and gravity use x itself.
    const float k = std::clamp(x, 1.5f, 4.5f);
    // Small effects fall more slowly: x = 4 or more gives 33, x = 2 gives 13.
    const float gravity = 33 - std::max(0.0f, (4 - x) * 10);
    const int32_t n = SpawnCount(count);
    for (int32_t i = 0; i < n; ++i) {
        const double life = RandomDouble(0.25, 0.35);
        const float s = RandomFloat(0.05f, 0.12f) * k;
        CBillboard* ball = AddScreenBillboard("ball_03", BillboardInit(position, s, s, colour), life, 5);
        if (!ball) continue;
        const float e = RandomFloat(0.6f, 1.2f) * 3 * x;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // The upward 3x usually outweighs the random part. With x = 2 it is 6 against an e of 3.6
        // to 7.2, so a few balls start downwards.
        const D3DXVECTOR3 velocity(d.x * e, 3 * x + d.y * e, d.z * e);
        const D3DXVECTOR3 acceleration(0, -gravity, 0);
        // The track is set directly because it needs the square root curve: the balls burst out
        // fast and then slow along their path.
        ball->SetTrack(kTrackPosition, TrackBallistic, t_sqrt, &velocity.x, &acceleration.x);
        AlphaFade(ball, 0.2f, 0.8f);
        DepthTestOff(ball);
    }
}

CBillboard* EmitAfterImage(const char* texture, double life, const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                           float size, D3DCOLOR colour, curve_t alpha_curve) {
    if (!SpawnAllocationAllowed("CBBAfter")) return nullptr;
    // The image is created with alpha 0 and the alpha track below brings it up to the alpha of the
    // colour.
    auto* image = new (std::nothrow) CBBAfter(BillboardInit(from, size, size, WithAlpha(colour, 0)), life, 5);
    if (image) {
        // The widened float is slightly more than 0.1, about 0.1000000015, so a plain double 0.1
        // would not be the same interval.
        image->interval = double(0.1f);
        image->lifetime = life;
    }
    CBillboard* b = PlaceBillboard(texture, image);
    if (!b) return nullptr;
    PositionTo(b, to, t_sqrt);
    const float alpha = float(AlphaOf(colour)) / 255.0f;
    // Without a curve from the caller a random flicker is picked for this image. The target is the
    // alpha byte as a fraction: 0x80 gives about 0.502.
    b->SetTrack(kTrackAlpha, TrackBlendFloat, alpha_curve ? alpha_curve : RandomFlickerCurve(), &alpha);
    DepthTestOff(b);
    return b;
}
