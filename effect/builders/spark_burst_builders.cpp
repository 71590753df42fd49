/*
 * Builds hit effects at a point: sparks dart through it along a given screen angle while rings,
 * flashes and streaks open around it. Burst makes the part common to the red, blue and ice
 * versions, and the public functions add smoke arms or ice shards, further rings and sounds.
 * Timing ties the pieces together, with negative start times holding billboards and models back.
 * The first spark crosses the point at 0.1 s, just when the first rings, flashes and many of the
 * sounds begin.
 */
#include "effect/builders/spark_burst_builders.h"

#include <cmath>

#include "effect/builders/grow_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/builders/smoke_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace {

using namespace effect_math;

// The palettes below fill these fields by position, and all four have the same type, so reordering
// them would swap colours without a compile error. The top byte is alpha: 0xC8 is 200, 0x64 is
// 100.
struct BurstColours {
    D3DCOLOR spark;        // sparks and hit flashes
    D3DCOLOR ring_outer;   // model ring outer edge, "circle_11" rings
    D3DCOLOR spray;        // streak spray
    D3DCOLOR ring_inner;   // model ring inner edge
};
constexpr BurstColours kRed{0xC8DC4669u, 0x64C85032u, 0xC8C86432u, 0x50DC4669u};
constexpr BurstColours kBlue{0xC86464C8u, 0x643250C8u, 0xC83264C8u, 0x506464C8u};
constexpr BurstColours kIce{0xC85046F0u, 0x643232C8u, 0xC85A5AE6u, 0x506464C8u};

struct Sound {
    const char* name;
    double delay;
};

// The screen rotation: local +z onto the view direction, local +y onto the camera's up.
D3DXMATRIX ScreenRotation() {
    // The camera is read once, when the burst is made; the world positions derived from it do not
    // follow later camera moves.
    const ApplicationCamera camera = CurrentApplicationCamera();
    const D3DXVECTOR3 z(0, 0, 1), y(0, 1, 0);
    D3DXMATRIX m;
    MakeRotationBetweenEx(&m, &z, &y, &camera.view_direction, &camera.up);
    return m;
}

// The orientation of the effect view: about y by its first angle, then
// about its second axis by the second and its third axis by the third.
D3DXMATRIX ViewOrientation() {
    const CD3DXInfo& view = EffectView();
    const D3DXVECTOR3 y(0, 1, 0);
    D3DXQUATERNION a, b, c, ab, abc;
    D3DXQuaternionRotationAxis(&a, &y, view.yaw);
    D3DXQuaternionRotationAxis(&b, &view.side, view.pitch);
    D3DXQuaternionRotationAxis(&c, &view.view_direction, view.roll);
    // D3DX applies the left factor first, so the order is yaw, pitch, roll; swapping the factors
    // gives another orientation.
    D3DXQuaternionMultiply(&ab, &a, &b);
    D3DXQuaternionMultiply(&abc, &ab, &c);
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &abc);
    return m;
}

// Steps 1 to 7 of a burst and its rings; returns the spark direction v.
D3DXVECTOR3 Burst(const D3DXVECTOR3& p, float a, float angle, float mirror, float d, const BurstColours& c) {
    // The angle is in degrees, 0 pointing along the camera's up. For example, -90 becomes 270, and
    // a negative mirror turns that into 90, flipping left and right but keeping the height.
    float theta = angle;
    if (theta < 0) theta += 360;
    if (mirror < 0) theta = 360 - theta;
    theta *= kPi / 180.0f;
    const D3DXMATRIX m = ScreenRotation();
    const D3DXVECTOR3 local(Sin(theta), Cos(theta), 0);
    D3DXVECTOR3 v;
    D3DXVec3TransformNormal(&v, &local, &m);
    // From here v is a world offset of length 1.5 a, no longer a unit direction.
    v *= 1.5f * a;

    static constexpr float kRightQuarter[4] = {0.75f, 0, 1, 1};
    for (int i = 0; i < 3; ++i) {
        // The spark starts as far behind the point as it ends beyond it. With a = 2 and d = 1 it
        // covers 6 units in 0.2 s and is at the point halfway through.
        const BillboardRecord r =
            BillboardInit(p - v * d, 0.06f * a, 0.06f * a * d, c.spark, theta, D3DXVECTOR2(0, 0), kRightQuarter);
        CBillboard* spark = AddScreenBillboard("spark_ball", r, 0.2, 5);
        if (!spark) continue;
        PositionTo(spark, p + v * d, t_lerp);
        SizeTo(spark, 0.4f * a, 2 * a * d, t_lerp);
        AlphaFade(spark, 0.1f, 0.7f);
        DepthTestOff(spark);
        // Three copies follow each other at 0, 0.05 and 0.1 s, so the last is gone at 0.3 s.
        StartAt(spark, -0.05 * i);
    }
    // The model rings have no StartAt call; their time is set directly, to open at 0.1 and 0.17 s.
    for (int j = 0; j < 2; ++j)
        if (CEffectModel* ring = MakeModelRing(0.4, p, 2 * a, c.ring_inner, c.ring_outer, nullptr, 1.0f))
            ring->time = -(0.1 + 0.07 * j);
    const float a2 = 0.7f * a;
    for (int j = 0; j < 2; ++j) {
        CBillboard* flash = AddScreenBillboard("hit1", BillboardInit(p, 0, 0, c.spark), 0.2, 5);
        if (!flash) continue;
        // Flashes open from nothing to 1.4 a, since a2 is already 0.7 a.
        SizeTo(flash, 2 * a2, 2 * a2, t_sqrt);
        AlphaFade(flash, 0, 0.7f);
        DepthTestOff(flash);
        StartAt(flash, -(0.1 + 0.05 * j));
    }
    EmitStreakSpray(p, 0.1f, a2, c.spray, 1.0, 12, 0.1);
    return v;
}

void Rings(const D3DXVECTOR3& p, float a, const BurstColours& c) {
    // Two coloured rings start at 0.1 and 0.18 s; the wider white one below starts with the first.
    for (int k = 0; k < 2; ++k)
        if (CBillboard* ring = EmitGrowBillboard("circle_11", 0.4, p, 2.8f * a, c.ring_outer, 5))
            StartAt(ring, -(0.1 + 0.08 * k));
    if (CBillboard* ring = EmitGrowBillboard("circle_04", 0.4, p, 4 * a, 0x64FFFFFFu, 5)) StartAt(ring, -0.1);
}

void Play(std::initializer_list<Sound> sounds) {
    for (const Sound& s : sounds) PlayEffectSound(s.name, 100, s.delay);
}

void Spray(const char* texture, const D3DXVECTOR3& p, float a, float b, D3DCOLOR colour, double life, int32_t count,
           double delay, float length_factor, float width_factor) {
    const int32_t n = SpawnCount(count);
    for (int32_t i = 0; i < n; ++i) {
        const float g = RandomUnitFloat() * kPi * 2;
        const float e = RandomFloat(1.4f, 2.1f);
        // The streak begins with no length and stretches to f while its width shrinks to a third,
        // which turns a blot into a thin line.
        const float f = RandomFloat(0.4f, 0.6f) * b * length_factor;
        const float w = e * a * width_factor;
        CPrimitive* q = AddWorldQuad(texture, BillboardInit(p, w, 0, colour, g), 0.35 * life, 5);
        if (!q) continue;
        SizeTo(q, w / 3, f, t_lerp);
        D3DXVECTOR3 dir;
        RandomDirection(&dir);
        // The factor is negative, so the quad flies against dir. The axis set below still fits,
        // because dir and its opposite lie on the same line.
        PositionTo(q, p + dir * (RandomFloat(-1.2f, -1.8f) * b), t_lerp);
        AlphaFade(q, 0, 0.8f);
        DepthTestOff(q);
        // With life 1 and delay 0.1 the streaks appear between 0.1 and 0.15 s.
        StartAt(q, RandomDouble(0, -0.05 * life) - delay);
        q->orient = 1;
        q->face_camera = 1;
        q->axis = dir;
    }
}

}  // namespace

void EmitSparkBurst(const D3DXVECTOR3& p, float a, float angle, float mirror, float d, float e, uint8_t extra_sound,
                    uint8_t rings, uint8_t blue) {
    const BurstColours& c = blue ? kBlue : kRed;
    const D3DXVECTOR3 v = Burst(p, a, angle, mirror, d, c);
    if (e > 0) {
        const D3DXMATRIX r = ViewOrientation();
        // The sign chooses which way the smoke arms curl, depending on whether the spark flies
        // down or up in the world.
        const float s = v.y < 0 ? 1.0f : -1.0f;
        // Lays four arms of 40 puffs from the centre outward. At n = 20 the puffs sit at half of
        // e, have turned by 90 degrees and appear after 0.35 s. An e of 0 or less leaves the smoke
        // out.
        for (int n = 0; n < 40; ++n) {
            const float f = float(n) / 40.0f;
            const double delay = 0.5 * f + 0.1;
            const float radius = f * e;
            for (int k = 0; k < 4; ++k) {
                // The arms stand a quarter turn apart, and each winds through nearly half a turn
                // by its last puff.
                const float alpha = s * f * kPi + float(k) * kPi / 2;
                const D3DXVECTOR3 local(Sin(alpha), Cos(alpha), 0);
                D3DXVECTOR3 w;
                D3DXVec3TransformNormal(&w, &local, &r);
                if (CBillboard* puff =
                        EmitBallisticSmoke(0.3, p + w * radius, 0.3f * a, c.spark, nullptr, 0, 0, 1, 5.0f, 5))
                    StartAt(puff, -delay);
            }
        }
    }
    if (rings) Rings(p, a, c);
    Play({{"ef909", 0}, {"ef060", 0.1}, {"ef061", 0.1}});
    if (extra_sound) Play({{"ef933", 0}, {"ef063", 0.1}, {"ef064", 0.1}});
    if (rings) Play({{"ef082", 0}, {"ef703", 0.1}, {"ef704", 0.1}});
}

void EmitIceSparkBurst(const D3DXVECTOR3& p, float a, float angle, float mirror, float d, float e,
                       uint8_t extra_sound, uint8_t rings) {
    Burst(p, a, angle, mirror, d, kIce);
    // Here e only switches the shards on; their size and reach depend on a.
    if (e > 0) {
        for (int i = 0; i < 12; ++i) {
            const float s = RandomFloat(0.15f, 0.3f) * a;
            const double life = RandomDouble(0.4, 0.5);
            const float rotation = RandomFloat(0, kTwoPi);
            // The shard colour is fixed and does not come from kIce, so editing that palette
            // leaves the shards as they are.
            CBillboard* shard = AddScreenBillboard("ice_01", BillboardInit(p, s, s, 0xC86464C8u, rotation), life, 5);
            if (!shard) continue;
            D3DXVECTOR3 dir;
            RandomDirectionXY(&dir);
            PositionTo(shard, p + dir * (a * RandomFloat(1.4f, 2.1f)), t_sqrt);
            AlphaFade(shard, 0.1f, 0.7f);
            // Shards are held back by up to 0.2 s and live at most 0.5 s, so they are gone by 0.7
            // s.
            StartAt(shard, RandomDouble(0, -0.2));
            DepthTestOff(shard);
        }
    }
    if (rings) Rings(p, a, kIce);
    Play({{"ef909", 0}, {"ef376", 0}});
    if (extra_sound) Play({{"ef933", 0}, {"ef095", 0.1}});
    if (rings) Play({{"ef082", 0}, {"ef703", 0.1}, {"ef806", 0.1}});
}

void EmitStreakSpray(const D3DXVECTOR3& p, float a, float b, D3DCOLOR colour, double life, int32_t count,
                     double delay) {
    Spray("hit2", p, a, b, colour, life, count, delay, 1.0f, 1.0f);
}

void EmitGlowStreakSpray(const D3DXVECTOR3& p, float a, float b, D3DCOLOR colour, double life, int32_t count,
                         double delay) {
    // Compared with the "hit2" spray, these streaks stretch 1.7 times as long and start half as
    // wide.
    Spray("ball_03", p, a, b, colour, life, count, delay, 1.7f, 0.5f);
}
