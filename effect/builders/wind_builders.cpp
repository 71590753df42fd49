/*
 * Builds swirling air and poison effects from "wind_00" quads, a ring quad, smoke puffs and poison
 * objects. The orbit functions go through OrbitQuad for the random rotation and mirroring and
 * through OrbitFade for size and alpha, and differ in path and speed; EmitWhirlwindColumn stacks
 * many such streaks into a column. The two ring swirls share RingSwirl and pass in the function
 * that creates a world quad or a screen billboard. Delays come in as positive numbers and are
 * negated for StartAt.
 */
#include "effect/builders/wind_builders.h"

#include <cmath>

#include "effect/builders/grow_builders.h"
#include "effect/builders/smoke_builders.h"
#include "effect/builders/track_functions.h"
#include "effect/classes/ailments.h"
#include "effect/classes/burst_parts.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace {

using namespace effect_math;

// The start rotation and the two mirror draws of an orbit streak, then the
// streak itself.
CPrimitive* OrbitQuad(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour, int32_t kind,
                      float* rotation) {
    *rotation = RandomFloatUpTo(kTwoPi);
    // Each draw mirrors one texture axis: a = 1 runs u from 1 to 0 instead of 0 to 1. The rotation
    // goes back through the pointer so that the caller can end its turn relative to the same
    // random start.
    const float a = RandomUint(2) == 0 ? 0.0f : 1.0f;
    const float b = RandomUint(2) == 0 ? 0.0f : 1.0f;
    const float uv[4] = {a, b, 1 - a, 1 - b};
    return AddWorldQuad("wind_00", BillboardInit(position, size, size, colour, *rotation, D3DXVECTOR2(0, 0), uv),
                        life, kind);
}

// The tracks every orbit streak has besides its path and turn.
void OrbitFade(CBillboard* q, float end_size) {
    SizeTo(q, end_size, end_size, t_pow2);
    AlphaFade(q, 0.2f, 0.8f);
    // Clears the alpha byte and keeps the colour, as 0x50C86432 becomes 0x00C86432, so the quad
    // starts out transparent.
    q->color &= 0x00FFFFFFu;
}

// An orbit about the position through (azimuth, elevation 0, radius).
bool Orbit3D(double life, const D3DXVECTOR3& position, float w0, float w1, D3DCOLOR colour, float radius,
             float start_angle, float turns_per_second, int32_t kind, double delay) {
    float rho = 0;
    CPrimitive* q = OrbitQuad(life, position, w0, colour, kind, &rho);
    if (!q) return false;
    const float from[3] = {start_angle, 0, radius};
    // The sweep is turns per second times life: 4 turns per second over a life of 0.5 is 4 pi, two
    // circles. Elevation and radius are equal at both ends, so the path neither climbs nor widens.
    const float to[3] = {start_angle + turns_per_second * kTwoPi * float(life), 0, radius};
    q->SetTrack(kTrackPosition, TrackSpiral, t_lerp, from, to);
    // The quad also turns about itself once per second, however fast it orbits.
    RotationTo(q, rho + kTwoPi * float(life));
    OrbitFade(q, w1);
    StartAt(q, -delay);
    return true;
}

template <class Add>
void RingSwirl(const D3DXVECTOR3& position, float a, D3DCOLOR colour, int32_t count, float c, uint8_t ccw, Add add) {
    const float sign = ccw ? 1.0f : -1.0f;
    // The swing goes from about 1.26 to 4.08 radians when ccw is set and through the negated
    // angles otherwise. The same flag reverses u in uv, so turn and picture flip together.
    const float rho0 = sign * 0.2f * kTwoPi;
    const float rho1 = rho0 + sign * 2.8274333f;
    const float uv[4] = {0, 0, ccw ? -1.0f : 1.0f, 1};
    const uint32_t alpha = AlphaOf(colour);
    const int32_t n = SpawnCount(count);
    for (int32_t i = 0; i < n; ++i) {
        const double t = 0.05 * i;
        if (CBillboard* q = add(BillboardInit(position, a, a, colour, rho0, D3DXVECTOR2(0, 0), uv))) {
            const float size[2] = {2 * a, 2 * a};
            // phase and until both hold 0.2, so that growth and turn share one early stage of the
            // life.
            const float phase[2] = {0.2f, 2 * a};
            q->SetTrack(kTrackSize, TrackTwoStageVec2, t_lerp, size, phase);
            const float until = 0.2f;
            q->SetTrack(kTrackRotation, TrackBlendFloatEarly, t_lerp, &rho1, &until);
            AlphaFade(q, 0.1f, 0.7f);
            DepthTestOff(q);
            StartAt(q, -t);
        }
        // The faint copy takes over from the first quad: it is created at that quad's target size
        // 2a and angle rho1, with 0.4 of the alpha (128 becomes 51). Its extra wait of 0.12 is 0.2
        // times the life of 0.6 set in the callers' lambdas, so these three numbers belong
        // together.
        const D3DCOLOR faint = WithAlpha(colour, uint32_t(std::trunc(0.4 * alpha)));
        if (CBillboard* q = add(BillboardInit(position, 2 * a, 2 * a, faint, rho1, D3DXVECTOR2(0, 0), uv))) {
            SizeTo(q, 3.2f * a, 3.2f * a, t_lerp);
            AlphaFade(q, 0, 0.5f);
            DepthTestOff(q);
            StartAt(q, -(t + 0.12));
        }
        // A white flash that appears along with the faint copy. A c above 1 makes it spread, one
        // below 1 makes it shrink, and 0 or less leaves it out.
        if (c > 0) {
            if (CBillboard* q = add(BillboardInit(position, 2 * a, 2 * a, 0x50FFFFFFu, rho1, D3DXVECTOR2(0, 0), uv))) {
                SizeTo(q, 2 * a * c, 2 * a * c, t_sqrt);
                AlphaFade(q, 0, 0.5f);
                DepthTestOff(q);
                StartAt(q, -(t + 0.12));
            }
        }
    }
}

}  // namespace

bool EmitOrbitStreakXZ(double life, const D3DXVECTOR3& position, float w0, float w1, D3DCOLOR colour, float radius,
                       float start_angle, float x_shift) {
    float rho = 0;
    CPrimitive* q = OrbitQuad(life, position, w0, colour, 2, &rho);
    if (!q) return false;
    const float from[3] = {start_angle, 0, radius};
    // One circle per second around a centre that slides by x_shift over the whole life, while the
    // quad itself turns twice per second.
    const float to[3] = {start_angle + kTwoPi * float(life), x_shift, radius};
    q->SetTrack(kTrackPosition, TrackOrbitSlideXZ, t_lerp, from, to);
    RotationTo(q, rho + 2 * kTwoPi * float(life));
    OrbitFade(q, w1);
    // The path stays level but the quad's axis leans a little towards -z; it is normalised because
    // (0, 1, -0.2) is slightly longer than 1.
    D3DXVECTOR3 axis(0, 1, -0.2f);
    D3DXVec3Normalize(&q->axis, &axis);
    q->orient = 1;
    DepthTestOff(q);
    return true;
}

// Fixes 4 circles per second and kind 5; EmitOrbitStreakKind below runs at half a circle per
// second and starts without a delay.
bool EmitOrbitStreak(double life, const D3DXVECTOR3& position, float w0, float w1, D3DCOLOR colour, float radius,
                     float start_angle, double delay) {
    return Orbit3D(life, position, w0, w1, colour, radius, start_angle, 4.0f, 5, delay);
}

bool EmitOrbitStreakKind(double life, const D3DXVECTOR3& position, float w0, float w1, D3DCOLOR colour, float radius,
                         float start_angle, int32_t kind) {
    return Orbit3D(life, position, w0, w1, colour, radius, start_angle, 0.5f, kind, 0);
}

int32_t EmitSpinningWind(double life, const D3DXVECTOR3& from, const D3DXVECTOR3& to, float size, D3DCOLOR colour,
                         double delay) {
    CPrimitive* q = AddWorldQuad("wind_00", BillboardInit(from, size, size, colour, kPi), life, 5);
    // The result is 1 on this path too, so it does not tell the caller whether a quad exists.
    if (!q) return 1;
    // From pi to -15.707963 is 6 pi backwards: three full turns over the life, whatever its
    // length.
    RotationTo(q, -15.707963f);
    PositionTo(q, to, t_lerp);
    const float radii[2] = {0.5f, 0.5f};
    q->SetTrack(kTrackPivot, TrackPolarVec2, t_lerp, radii);
    AlphaFade(q, 0.1f, 0.9f);
    DepthTestOff(q);
    StartAt(q, -delay);
    return 1;
}

CBillboard* EmitGroundSwirl(double life, const D3DXVECTOR3& position, float s0, float s1, D3DCOLOR colour,
                            int32_t kind) {
    const float rho = RandomFloatUpTo(kTwoPi);
    CPrimitive* q = AddWorldQuad("wind_00", BillboardInit(position, s0, s0, colour, rho), life, kind, true);
    if (!q) return nullptr;
    SizeTo(q, s1, s1, t_sqrt);
    // Sign and speed are drawn separately, so the rate is 0.5 to 1 in either direction and does
    // not come near 0.
    const bool negative = RandomUint(2) == 0;
    const float speed = RandomFloat(0.5f, 1.0f);
    const float rate = negative ? -speed : speed;
    q->SetTrack(kTrackRotation, TrackRateFloat, t_lerp, &rate);
    AlphaFade(q, 0.2f, 0.6f);
    return q;
}

void EmitSpearBurst(const D3DXVECTOR3& p, const D3DXVECTOR3& u, float a, double delay, D3DCOLOR colour) {
    if (CBillboard* ring = EmitGrowQuad("circle_04", 0.6, p, 4.5f * a, 0x646464C8u, 5, &u)) {
        DepthTestOff(ring);
        StartAt(ring, -delay);
    }
    // Five quads stacked along u: c runs from 0 to 0.8, so the last sits 0.4a out, grows to 1.38a
    // instead of 1.5a and starts 0.04 later than the first. The offsets are multiples of u, so u
    // is expected to have length 1.
    for (int i = 0; i < 5; ++i) {
        const float c = float(i) / 5.0f;
        const float rho = RandomUnitFloat() * kTwoPi;
        CPrimitive* q = AddWorldQuad("wind_00", BillboardInit(p + u * (0.5f * a * c), 0, 0, colour, rho), 0.6, 5);
        if (!q) continue;
        const float s = (1 - 0.1f * c) * 1.5f * a;
        SizeTo(q, s, s, t_sqrt);
        AlphaFade(q, 0, 0.7f);
        q->axis = u;
        q->orient = 1;
        DepthTestOff(q);
        StartAt(q, -(0.05 * c + delay));
    }
}

void EmitWhirlwindColumn(const D3DXVECTOR3& position, float a, float h, double delay) {
    // Each step places two streaks of the same size, radius and angle, one counted up from the
    // bottom and one down from the top. At i = 45, u is 0.75: the heights are 0.75h and 0.25h, the
    // radius about 0.14a and the angle 3 pi. The sine makes the radius 0 at the start and a / 5 in
    // the middle, while the size grows from 0 with u.
    for (int i = 0; i < 60; ++i) {
        const float u = float(i) / 60.0f;
        const float w = RandomFloat(1.1f, 1.4f) * a * u;
        const float radius = Sin(u * kPi) * a / 5.0f;
        const float angle = 2 * kTwoPi * u;
        const double life = RandomFloat(1.2f, 1.5f);
        EmitOrbitStreak(life, position + D3DXVECTOR3(0, u * h, 0), w, w, 0x50C86432u, radius, angle, delay);
        EmitOrbitStreak(life, position + D3DXVECTOR3(0, (1 - u) * h, 0), w, w, 0x50C86432u, radius, angle, delay);
    }
    PlayEffectSound("ef073", 100, delay);
    PlayEffectSound("ef810", 100, delay);
    PlayEffectSound("ef098", 100, delay);
}

void EmitWindRingSwirl(const D3DXVECTOR3& position, float a, D3DCOLOR colour, int32_t count, float c, uint8_t ccw) {
    RingSwirl(position, a, colour, count, c, ccw,
              [](const BillboardRecord& r) -> CBillboard* { return AddWorldQuad("wind_00", r, 0.6, 5); });
}

void EmitWindRingSwirlScreen(const D3DXVECTOR3& position, float a, D3DCOLOR colour, int32_t count, float c,
                             uint8_t ccw) {
    RingSwirl(position, a, colour, count, c, ccw,
              [](const BillboardRecord& r) { return AddScreenBillboard("wind_00", r, 0.6, 5); });
}

void EmitPoisonSpiral(double life, const D3DXVECTOR3& position, float b, float c, float d) {
    const D3DXVECTOR3 up(0, 1, 0);
    const D3DXVECTOR3 view = CurrentApplicationCamera().view_direction;
    D3DXMATRIX m;
    // Turns local +y onto the view direction, so offsets made in the local x-z plane come out flat
    // to the screen. The camera is read once, so later camera moves do not turn the spiral.
    MakeRotationBetween(&m, &up, &view);
    auto puff = [&](const D3DXVECTOR3& at, float size, D3DCOLOR colour, int32_t kind, double start) {
        if (CBillboard* p = EmitBallisticSmoke(0.6, at, size, colour, nullptr, 0, 0, 1, 5.0f, kind)) StartAt(p, start);
    };
    for (int i = 0; i < 200; ++i) {
        // e is both the place on the spiral and the share of the life to wait. At i = 100 the
        // radius is c / 2, the angle d / 2 and the start -life / 2, so the arms wind inwards as
        // time passes.
        const float e = float(i) / 200.0f;
        const float r = c * (1 - e);
        const D3DXVECTOR3 local(Sin(e * d) * r, 0, Cos(e * d) * r);
        D3DXVECTOR3 v;
        D3DXVec3TransformNormal(&v, &local, &m);
        const float s = (RandomUnitFloat() * 0.40000004f + 0.8f) * b / 3.0f;
        const double start = -double(e) * life;
        // Two arms on opposite sides of the centre, with a black puff and a coloured one 1.2 times
        // larger at each place: 800 puff requests per call.
        puff(position + v, s, 0xC8000000u, 2, start);
        puff(position - v, s, 0xC8000000u, 2, start);
        puff(position + v, 1.2f * s, 0x78643296u, 5, start);
        puff(position - v, 1.2f * s, 0x78643296u, 5, start);
    }
    struct Cloud {
        D3DCOLOR bubble, cloud;
        int32_t kind;
    };
    for (const Cloud& k : {Cloud{0xA0000000u, 0x78000000u, 2}, Cloud{0xA0643296u, 0x78643296u, 5}}) {
        auto* poison = burst_parts::NewGated<efEffect::CBatPoison>("efEffect::CBatPoison", &position, b / 3.0f, 0.6f,
                                                                   k.bubble, k.cloud, k.kind);
        // Holds both clouds back for the whole life, until the spiral has closed on the centre.
        if (poison) poison->time = -life;
    }
}
