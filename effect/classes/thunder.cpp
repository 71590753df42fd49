/*
 * Spawns lightning out of short-lived bolts, sparks and quads, either from the periodic ticks that
 * fall within a frame or in one go from a constructor. The Update methods read time as already
 * advanced, so a frame spans time - dt to time, and a long frame samples several moments inside
 * it. The spiral effect steps its two beams itself: Update gives them mirrored points,
 * ThrowBoltsAndSparks follows the same curve behind the heads and sets swept, and after that the
 * beams only run out. The delayed strike keeps just a timer billboard for its life and screen
 * rectangle, while its other pieces run on their own clocks.
 */
#include "effect/classes/thunder.h"

#include <algorithm>
#include <new>

#include "effect/classes/owned_parts.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace thunder_parts {

using namespace effect_math;

constexpr D3DCOLOR kBeamBlue = 0xFF6464C8u;
constexpr D3DCOLOR kBeamYellow = 0xFF969632u;
// The sweep: a point every kPointPeriod, bolts and sparks every kBoltPeriod.
constexpr double kPointPeriod = 0.03;
constexpr double kBoltPeriod = 0.06;

D3DCOLOR BeamColour(uint8_t blue) { return blue ? kBeamBlue : kBeamYellow; }

// Limits only the upper end; a negative u passes through. Once the sweep time has run out the
// result is exactly 1.0f, which the == 1.0f tests in Update and ThrowBoltsAndSparks depend on.
float ClampUnit(double u) { return float(std::min(u, 1.0)); }

}  // namespace thunder_parts

// ---- CThunderBeam

CThunderBeam::CThunderBeam(double duration_, const D3DXVECTOR3* centre_, float scale_, float radius_,
                           float start_angle_, uint8_t blue_, uint8_t plain_bolt_)
    : CEffect(5, 1, 1, 0, kRegisterUnheld),
      duration(duration_),
      centre(*centre_),
      scale(scale_),
      radius(radius_),
      start_angle(start_angle_),
      blue(blue_),
      plain_bolt(plain_bolt_) {
    // Done in the body because MakeBeam reads centre, scale, duration and blue, which the
    // initialiser list has set by now. A beam that could not be made leaves null in its slot, and
    // the first Update then ends the effect.
    for (CEffectBeam*& beam : beams) beam = MakeBeam();
}

CEffectBeam* CThunderBeam::MakeBeam() const {
    if (!SpawnAllocationAllowed("CEffectBeam")) return nullptr;
    CEffectBeam* beam = new (std::nothrow) CEffectBeam(0x96FFFFFFu, scale, 0.7, -20.0f, true, 5);
    if (!beam) return nullptr;
    // The beam has to leave the effect table, because this object steps it and deletes it in the
    // destructor; a second owner would age it twice and keep a dangling pointer.
    beam->flags |= kEffectUnregisterOnly;
    UnregisterEffect(beam);
    beam->SetTexture(blue ? "beam_00" : "beam_02");
    beam->u_left = blue ? 0.5f : 0.75f;
    beam->u_right = blue ? 0.75f : 1.0f;
    beam->depth_test = false;
    for (const char* texture : {"shine_00", "ball_02"}) {
        const float uv[4] = {0, 0, 1, 1};
        const BillboardRecord record =
            BillboardInit(centre, 8 * scale, 8 * scale, thunder_parts::BeamColour(blue), 0, D3DXVECTOR2(0, 0), uv);
        // The glows last half as long again as the sweep: with a duration of 1 s they live 1.5 s
        // and start to fade at 0.8 of that, 1.2 s. Update waits for them through BeamShows before
        // it ends the effect.
        CBillboard* b = NewOwnedBillboard(texture, record, 1.5 * duration, 5);
        if (!b) continue;
        AlphaFade(b, 0.1f, 0.8f);
        DepthTestOff(b);
        beam->AttachBillboard(b, -1);
    }
    return beam;
}

CThunderBeam::~CThunderBeam() {
    for (CEffectBeam*& beam : beams) {
        delete beam;
        beam = nullptr;
    }
}

// The angle runs through 3 pi, one and a half turns, while the distance grows linearly from 0 to
// radius, which gives a flat spiral in the XZ plane. At u = 0.5 the point has turned 270 degrees
// and lies at half the radius. Callers add the offset to the centre for one beam and subtract it
// for the other.
D3DXVECTOR3 CThunderBeam::PathOffset(float u) const {
    u = std::min(u, 1.0f);
    const float theta = effect_math::kHalfPi - 9.424778f * u + start_angle;
    return D3DXVECTOR3(effect_math::Cos(theta) * radius * u, 0, effect_math::Sin(theta) * radius * u);
}

bool CThunderBeam::Update(double dt) {
    const double t = time;
    bool both_finished = true;
    for (CEffectBeam* beam : beams) {
        // This test also covers the code after the loop, which uses both beams without checking
        // them again.
        if (!beam) return false;
        if (BeamShows(beam)) {
            beam->time += dt;
            beam->Update(dt);
        }
        // Asked again after the step, so a beam that runs out in this frame no longer holds the
        // effect open.
        if (BeamShows(beam)) both_finished = false;
    }
    if (both_finished) return false;
    if (swept) return true;
    // New points along the sweep, at most up to its end.
    const int32_t points = CountPeriodicTicks(thunder_parts::kPointPeriod, t, dt);
    for (int32_t k = 0; k < points; ++k) {
        // Samples start at the beginning of the frame and move on by one period per tick. With a
        // duration of 1 s and a frame from 0.50 to 0.56 s, k = 0 gives u = 0.50 and k = 1 gives
        // 0.53.
        const float u = thunder_parts::ClampUnit((thunder_parts::kPointPeriod * k + t - dt) / duration);
        const D3DXVECTOR3 p = PathOffset(u);
        beams[0]->AddPoint(centre + p);
        beams[1]->AddPoint(centre - p);
        // Further ticks would only repeat the end point.
        if (u == 1.0f) break;
    }
    // The head follows the end of the frame rather than the last tick, so the beam tip moves
    // smoothly between points.
    const D3DXVECTOR3 head = PathOffset(thunder_parts::ClampUnit(t / duration));
    beams[0]->SetHeadPoint(centre + head);
    beams[1]->SetHeadPoint(centre - head);
    const int32_t ticks = CountPeriodicTicks(thunder_parts::kBoltPeriod, t, dt);
    // The swept test stops the loop as soon as one call has closed the sweep, even if more ticks
    // are due in this frame.
    for (int32_t f = 0; f < ticks && !swept; ++f) ThrowBoltsAndSparks(thunder_parts::kBoltPeriod * f + t - dt);
    return true;
}

// Throws one tick's worth of trail: two bolts along each arm and five mirrored pairs of sparks. A
// bolt is laid through the points of the spiral at g, one bolt period earlier and two periods
// earlier, so successive bolts overlap along the path.
void CThunderBeam::ThrowBoltsAndSparks(double g) {
    const D3DXVECTOR3 p0 = PathOffset(thunder_parts::ClampUnit(g / duration));
    const D3DXVECTOR3 p1 = PathOffset(thunder_parts::ClampUnit((g - thunder_parts::kBoltPeriod) / duration));
    const D3DXVECTOR3 p2 = PathOffset(thunder_parts::ClampUnit((g - 2 * thunder_parts::kBoltPeriod) / duration));
    D3DXVECTOR3 v;
    // Equal inner and outer radii fix the length of the push at 6 * scale and leave only its
    // direction random. The same v is added on both arms, so their middle points are not mirror
    // images.
    RandomInShell(&v, 6 * scale, 6 * scale);
    const float width = RandomFloat(0.3f, 1.2f) * scale / 0.4f;
    const float jitter = RandomFloat(2, 4);
    const int32_t segments = SpawnInt(double(RandomFloat(4, 8)), 0, kThunderMaxSegments);
    const D3DXVECTOR3 paths[2][3] = {{centre + p0, centre + p1 + v, centre + p2},
                                     {centre - p0, centre - p1 + v, centre - p2}};
    for (const auto& path : paths) {
        for (int i = 0; i < 2; ++i) {
            ::CLightningVolt* bolt =
                CreateLightningVolt(0.7, path[0], path[1], path[2], width, true, jitter, segments, 5);
            if (!bolt) continue;
            if (!plain_bolt) bolt->SetTexture("thunder_04");
            bolt->depth_test = false;
            bolt->tapered = true;
        }
    }
    float a = 0;
    for (int pair = 0; pair < 5; ++pair) {
        const float lag = RandomFloatUpTo(10);
        // Each pair trails g by up to ten bolt periods, 0.6 s. The variable a is kept outside the
        // loop because the last pair's value decides below whether the sweep is over.
        a = thunder_parts::ClampUnit((g - thunder_parts::kBoltPeriod * lag) / duration);
        // Same curve as PathOffset, written out so that the distance can be scattered by a tenth
        // either way.
        const float theta = effect_math::kHalfPi - 9.424778f * a + start_angle;
        const float reach = RandomFloat(0.9f, 1.1f) * radius * a;
        const double life = RandomDouble(0.2, 0.3);
        const float q = RandomFloat(1.2f, 3.6f) * scale;
        const D3DXVECTOR3 offset(effect_math::Cos(theta) * reach, 0, effect_math::Sin(theta) * reach);
        for (const D3DXVECTOR3& at : {centre + offset, centre - offset}) {
            const float uv[4] = {0, 0, 1, 1};
            CBillboard* spark = AddScreenBillboard(
                "ball_02", BillboardInit(at, q, q, thunder_parts::BeamColour(blue), 0, D3DXVECTOR2(0, 0), uv), life, 5);
            if (!spark) continue;
            const float fade_in = 0, fade_out = 1.0f;
            spark->SetTrack(kTrackAlpha, TrackFadeEnvelope, EaseFlickerPass, &fade_in, &fade_out);
            DepthTestOff(spark);
        }
    }
    // The sweep closes only when the last pair has reached the end, so bolts can go on after the
    // duration. With a duration of 1 s and g = 1.3, a lag of 5 or less closes it; from g = 1.6 on
    // it closes in any case.
    if (a == 1.0f) swept = 1;
}

bool CThunderBeam::Draw() {
    for (CEffectBeam* beam : beams) {
        if (!beam) return false;
        if (BeamShows(beam)) beam->Draw();
    }
    return true;
}

// ---- CThunderBomb

CThunderBomb::CThunderBomb(const D3DXVECTOR3* centre_, float size_, int32_t sound_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), centre(*centre_), size(size_), sound(sound_) {
    SpawnModelBlast(0.8, &centre, 20 * size, 0x00969632u, 0xFFC85032u, nullptr, 1.0f);
    if (sound) {
        for (const char* name : {"ef153", "ef931", "ef933", "ef060", "ef073"}) PlayEffectSound(name, 100, 0);
    }
}

namespace thunder_parts {

// A signed span: the sign (non-zero = +) is drawn before the magnitude.
float SignedSpan() {
    const bool plus = RandomUint(2) != 0;
    const float magnitude = RandomFloat(kHalfPi, kPi);
    return plus ? magnitude : -magnitude;
}

void RunningBolt(double life, float tail, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, float width,
                 float jitter, int32_t segments) {
    if (CLightningRun* bolt = CreateLightningRun("thunder_04", life, tail, a, b, c, width, true, jitter, segments, 5))
        bolt->depth_test = false;
}

}  // namespace thunder_parts

bool CThunderBomb::Update(double dt) {
    const double t = time;
    const float s = size;
    const int32_t arcs = CountPeriodicTicks(0.02, t, dt);
    for (int32_t i = 0; i < arcs; ++i) {
        // Growth of the burst, from 0.4 at the start to 1 at the end of the duration: at 0.35 of
        // 0.7 s it is 0.5 * 0.6 + 0.4 = 0.7. It scales both the width and the reach of an arc.
        const float g = std::min(float((0.02 * i + t - dt) / duration) * 0.6f + 0.4f, 1.0f);
        const double life = RandomFloat(0.2f, 0.35f);
        const float tail = RandomFloat(0.4f, 0.8f);
        const float width = RandomFloat(0.1f, 0.2f) * 2 * s * g;
        const float reach = RandomFloat(0.9f, 1.1f) * 5 * s * g;
        const float yaw = RandomFloatUpTo(effect_math::kTwoPi);
        const float pitch = RandomFloatUpTo(effect_math::kTwoPi);
        const float yaw_span = thunder_parts::SignedSpan();
        const float pitch_span = thunder_parts::SignedSpan();
        // Start, middle and end directions are taken at none, half and all of the two spans. With
        // one shared reach the three points lie on a sphere around the centre, so the arc bends
        // around it instead of crossing it.
        D3DXVECTOR3 d0, d1, d2;
        DirectionFromAngles(&d0, yaw, pitch);
        DirectionFromAngles(&d1, yaw + yaw_span / 2, pitch + pitch_span / 2);
        DirectionFromAngles(&d2, yaw + yaw_span, pitch + pitch_span);
        thunder_parts::RunningBolt(life, tail, centre + d0 * reach, centre + d1 * reach, centre + d2 * reach, width, s,
                                   15);
    }
    for (int32_t n = CountPeriodicTicks(0.01, t, dt); n > 0; --n) {
        // Half of the ticks are dropped at random, which makes the strays irregular.
        if (RandomUint(2) == 0) continue;
        const float k = RandomFloat(0.8f, 1.2f);
        const double life = RandomFloat(0.2f, 0.35f);
        const float width = RandomFloat(0.1f, 0.2f) * 2 * s * k * 1.5f;
        const float reach = RandomFloat(0.9f, 1.1f) * 5 * s * k;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // A stray runs from the centre to five times its reach, and its middle point is pushed
        // sideways by one reach. With s and k at 1 and a reach of 5, it ends 25 units out and
        // bulges by 5.
        const D3DXVECTOR3 end = centre + d * (5 * reach);
        RandomDirection(&d);
        const D3DXVECTOR3 middle = (centre + end) * 0.5f + d * reach;
        thunder_parts::RunningBolt(life, 0.4f, centre, middle, end, width, s, 20);
    }
    const int32_t sparks = CountPeriodicTicks(0.005, t, dt);
    for (int32_t i = 0; i < sparks; ++i) {
        const double life = RandomFloat(0.5f, 0.8f);
        // The index restarts with each frame: odd sparks get full size and even ones half, and
        // below the first two take the orange colour.
        const float spark_size = RandomFloat(1, 2) * s * (i % 2 == 1 ? 1.0f : 0.5f);
        const float distance = RandomFloat(4, 7) * s;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        const D3DXVECTOR3 target = centre + d * distance;
        const D3DCOLOR colour = i < 2 ? 0xFFC85032u : 0xFF969632u;
        if (CBillboard* spark =
                SpawnFlyingSpark("ball_02", life, &centre, &target, spark_size, colour, EaseFlickerPass))
            DepthTestOff(spark);
    }
    return t < duration;
}

// ---- CThunderVolt

CThunderVolt::CThunderVolt(const D3DXVECTOR3* position_, float a, int32_t flags_, double c, double start_time)
    : CEffect(5, 1, 1, start_time, kRegisterUnheld), position(*position_), size(a), flags(flags_), delay(c) {
    // Only the low byte counts, so flags of 0x100 still give the non-blue look.
    const uint8_t blue = uint8_t(flags & 0xFF);
    const float uv[4] = {0, 0, 1, 1};
    timer = NewOwnedBillboard(nullptr, BillboardInit(position, 0.5f * a, 40, 0xFFFFFFFFu, 0, D3DXVECTOR2(0, 1), uv),
                              1.0, 5);
    // Strikes, ring, ball and timer all start at -c, so they appear together once the delay has
    // passed.
    if (timer) timer->time = -c;
    for (int i = 0; i < 3; ++i) {
        ::CLightningVolt* strike =
            CreateLightningStrike(1.0, position, 40, i == 0 ? 0.5f * a : 0.25f * a, true, false, 5);
        if (!strike) continue;
        strike->time = -c;
        strike->tapered = true;
        if (!blue) strike->SetTexture("thunder_04");
    }
    if (CBillboard* ring = SpawnGrowingRing("circle_11", 0.699999988079071, &position, 6.5f * a, 0x806464C8u, 5))
        ring->time = -c;
    if (SpawnAllocationAllowed("CThunderBall")) {
        if (auto* ball = new (std::nothrow) CThunderBall(1.0, position, 4 * a, 0.35f * a, 1, blue)) ball->time = -c;
    }
    if (c > 0) {
        // The glow starts at once and covers the wait plus one second. With c = 0.5 it lives 1.5
        // s, brightens over the first third and fades over the last 0.5 s.
        const double m = c + 1.0;
        const float uv_glow[4] = {0, 0, 1, 1};
        CPrimitive* glow = AddWorldQuad(
            "ball_02",
            BillboardInit(position, 2 * a, 2 * a, blue ? 0xFF6464C8u : 0xFFC86432u, 0, D3DXVECTOR2(0, 0), uv_glow), m,
            5, false, D3DXVECTOR3(0, 1, 0), false);
        if (glow) AlphaFade(glow, float(c / m), float((m - 0.5) / m));
    }
    PlayEffectSound("ef153", 100, c);
    PlayEffectSound("ef931", 100, c);
}

CThunderVolt::~CThunderVolt() {
    delete timer;
    timer = nullptr;
}

bool CThunderVolt::Update(double dt) {
    if (!timer) return false;
    // The mask holds the groups that may run. A step of 0 freezes the timer, but the effect stays
    // alive.
    const double step = (pause_group & GetEffectPauseMask()) != 0 ? dt : 0.0;
    timer->time += step;
    if (timer->time < 0) return true;
    return timer->Update(step);
}

void CThunderVolt::AddScreenRect(std::vector<EffectRect>& rects) {
    if (!timer || timer->time < 0) return;
    EffectRect r;
    timer->GetScreenRect(&r);
    // Half the width is taken before the edges move, so the rectangle doubles around its middle:
    // 100 to 140 becomes 80 to 160.
    const float half = (r.right - r.left) / 2;
    r.left -= half;
    r.right += half;
    rects.push_back(r);
}

}  // namespace efEffect
