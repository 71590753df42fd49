/*
 * Runs timed spell effects that mostly act as directors: they spawn billboards, rays and rings
 * which then play out on their own timers. The black hole and blizzard take their lifetime from a
 * private billboard stepped by hand, so without it their first update ends them. The dark magic
 * queues its whole gathering in the constructor through negative start times, and its burst spawns
 * black holes that build their own rings once their clocks reach a mark. The homing beams move a
 * head point, feed it to a trail looked up by handle, and leave that trail to finish after they
 * end.
 */
#include "effect/classes/dark_holes.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "effect/classes/effect_class_steps.h"
#include "effect/classes/owned_parts.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace dark_hole_parts {

using namespace effect_math;

// The streak and snow angle: -110 degrees.
constexpr float kWindAngle = -1.9198622f;

// A ring that grows to `size` with t_sqrt4, its alpha held and falling over
// the last 20 %, depth test off.
void DarkRing(const char* texture, double duration, const D3DXVECTOR3& centre, float size, D3DCOLOR colour,
              int32_t kind) {
    CBillboard* b = AddScreenBillboard(texture, BillboardInit(centre, 0, 0, colour), duration, kind);
    if (!b) return;
    SizeTo(b, size, size, t_sqrt4);
    AlphaFade(b, 0, 0.8f);
    DepthTestOff(b);
}

// Null when the spawn is refused or memory runs out. The constructor registers the hole, so a
// caller may drop the pointer; Burst keeps it just long enough to set a delay.
CBlackHole* NewBlackHole(double duration, const D3DXVECTOR3& centre, float size) {
    if (!SpawnAllocationAllowed("efEffect::CBlackHole")) return nullptr;
    return new (std::nothrow) CBlackHole(duration, &centre, size, 0);
}

}  // namespace dark_hole_parts

// ---- the billboard-timed effects

CBillboardTimedEffect::CBillboardTimedEffect(double duration, const D3DXVECTOR3& centre_, float size_,
                                             double start_time, int32_t register_mode)
    : CEffect(5, 1, 1, start_time, register_mode), centre(centre_), size(size_) {
    // This billboard is a clock and a bounding rectangle in one. If it cannot be made, own stays
    // null and the derived updates return false.
    own = NewOwnedBillboard(nullptr, BillboardInit(centre, 0, 0, 0xFFFFFFFFu), duration, 5);
    if (own) SizeTo(own, size, size, t_sqrt4);
}

CBillboardTimedEffect::~CBillboardTimedEffect() {
    delete own;
    own = nullptr;
}

void CBillboardTimedEffect::AddScreenRect(std::vector<EffectRect>& rects) {
    if (!own) return;
    EffectRect r;
    own->GetScreenRect(&r);
    rects.push_back(r);
}

// A set bit in the mask means the group is running, so a zero result of the AND is the paused
// case.
double CBillboardTimedEffect::UnpausedStep(double dt) const {
    return (pause_group & GetEffectPauseMask()) != 0 ? dt : 0.0;
}

// Needs a non-null own, which both callers test first. The time is advanced before Update so that
// the billboard judges its end by the new time.
bool CBillboardTimedEffect::StepOwn(double dt) {
    own->time += dt;
    return own->Update(dt);
}

// ---- CBlackHole

CBlackHole::CBlackHole(double duration_, const D3DXVECTOR3* centre_, float size_, double start_time)
    : CBillboardTimedEffect(duration_, *centre_, size_, start_time, kRegisterUnheld), duration(duration_) {}

bool CBlackHole::Update(double dt) {
    if (!own) return false;
    dt = UnpausedStep(dt);
    const double t = time;
    // Fires on one frame however long the frame is: with t = dt = 0.016 the mark lies in the step,
    // and on the next frame t - dt = 0.016 is already past it. A paused dt of 0 can never satisfy
    // the test, so a pause on the mark does not spawn a second set.
    if (effect_steps::ReachesMark(t, dt, 0.01)) {
        const float s = size;
        if (SpawnAllocationAllowed("CThunderBall"))
            new (std::nothrow) CThunderBall(duration, centre, 1.1f * s, s / 15, 1, 1);
        dark_hole_parts::DarkRing("circle_19", duration, centre, 1.4f * s, 0xB4643296u, 5);
        for (int i = 0; i < 2; ++i) dark_hole_parts::DarkRing("circle_02", duration, centre, s, 0xFFFFFFFFu, 6);
    }
    return StepOwn(dt);
}

// ---- CBlizzard

CBlizzard::CBlizzard(double duration, const D3DXVECTOR3* centre_, float size_, double start_time, bool held)
    : CBillboardTimedEffect(duration, *centre_, size_, start_time, RegisterModeFor(held)) {
    dark_hole_parts::DarkRing("circle_11", duration, centre, size, 0x786464C8u, 5);
}

bool CBlizzard::Update(double dt) {
    if (!own) return false;
    dt = UnpausedStep(dt);
    // Stepping comes first so that no streaks or snow are spawned on the frame the blizzard ends.
    if (!StepOwn(dt)) return false;
    const double t = time;
    const float s = size;
    // Long frames catch up: t = 0.035 with dt = 0.02 crosses 0.02 and 0.03, giving two passes and
    // eight streaks. A paused dt of 0 crosses nothing.
    for (int32_t n = CountPeriodicTicks(0.01, t, dt); n > 0; --n) {
        for (int i = 0; i < 4; ++i) {
            // Odd streaks start in the right half, raised by 0.3 s, and even ones in the left
            // half, lowered by as much and turned by half a circle, so the two halves blow in
            // opposite directions.
            const bool odd = (i & 1) != 0;
            const double life = RandomDouble(0.3, 0.4);
            const float length = RandomFloat(0.2f, 0.4f) * s;
            const float width = RandomFloat(0.002f, 0.02f) * length;
            const uint32_t alpha = RandomUintRange(160, 240);
            const float x = odd ? RandomFloat(0, s) : RandomFloat(0, -s);
            const float y = RandomFloat(-s, s) + (odd ? 0.3f * s : -0.3f * s);
            const float reach = RandomFloat(2.7f, 3.2f);
            const D3DXVECTOR3 at = centre + D3DXVECTOR3(x, y, 0);
            SpawnSlidingRay(life, &at, length, width, WithAlpha(0xFFFFFFu, alpha),
                            odd ? dark_hole_parts::kWindAngle : dark_hole_parts::kWindAngle + effect_math::kPi, reach);
        }
    }
    for (int32_t n = CountPeriodicTicks(0.01, t, dt); n > 0; --n) {
        const double life = RandomDouble(0.6, 0.8);
        const float f = RandomFloat(0.05f, 0.1f) * s;
        const uint32_t alpha = RandomUintRange(160, 240);
        // Snow enters along the right edge. The lift of 0.3 s offsets about half of the drop along
        // the slanted path, keeping the flakes spread around the centre.
        const D3DXVECTOR3 at = centre + D3DXVECTOR3(s, RandomFloat(-s, s) + 0.3f * s, 0);
        CBillboard* flake = AddScreenBillboard(
            "ball_02", BillboardInit(at, 0.5f * f, f, WithAlpha(0xFFFFFFu, alpha), dark_hole_parts::kWindAngle), life,
            5);
        if (!flake) continue;
        // The wind angle is measured from the y axis, hence sine for x and cosine for y. With s =
        // 10 the move is about (-18.8, -6.8), taking a flake from x = +10 to x = -8.8 relative to
        // the centre.
        PositionTo(flake,
                   at + D3DXVECTOR3(effect_math::Sin(dark_hole_parts::kWindAngle),
                                    effect_math::Cos(dark_hole_parts::kWindAngle), 0) *
                            (2 * s),
                   t_rsin);
        AlphaFade(flake, 0.1f, 0.9f);
        DepthTestOff(flake);
    }
    return true;
}

// ---- CDarkMagic

CDarkMagic::CDarkMagic(double charge_time_, const D3DXVECTOR3* centre_, float size_, int32_t sound_, int32_t holes_,
                       int32_t big_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      charge_time(charge_time_),
      centre(*centre_),
      size(size_),
      sound(sound_),
      holes(holes_),
      big(big_) {
    const double T = charge_time;
    const float S = size;
    for (int i = 0; i < 4; ++i) {
        const bool dark = i % 2 == 0;
        CBillboard* glow =
            AddScreenBillboard(dark ? "ball_05" : "ball_03",
                               BillboardInit(centre, 0, 0, dark ? 0xB4643296u : 0xF0F0F0F0u), T, dark ? 5 : 6);
        if (!glow) continue;
        const float to = dark ? 0.4f * S : 0.5f * S;
        SizeTo(glow, to, to, t_sqrt);
        AlphaFade(glow, 0.1f, 0.9f);
        DepthTestOff(glow);
        // The glows wait 0.3 T and then last T, so they outlive the burst: for T = 1 they run from
        // 0.3 to 1.3 and still cover the centre when the holes open.
        StartAt(glow, -0.3 * T);
    }
    for (int j = 0; j < 60; ++j) {
        const bool dark = j % 2 == 0;
        const float mote = RandomFloat(0.1f, 0.05f) * S;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        const float distance = RandomFloat(0.5f, 1) * S;
        CBillboard* b = AddScreenBillboard(
            dark ? "ball_05" : "ball_03",
            BillboardInit(centre + d * distance, mote, mote, dark ? 0xC8643296u : 0xF0F0F0F0u), 0.3 * T, dark ? 5 : 6);
        if (!b) continue;
        PositionTo(b, centre, t_lerp);
        AlphaFade(b, 0.2f, 0.9f);
        DepthTestOff(b);
        // Spreads the sixty starts over the first 0.7 T. The last mote starts at 59 * 0.7 / 60 =
        // 0.688 T and lives 0.3 T, reaching the centre at 0.988 T, just before the burst. Changing
        // either factor alone breaks that timing.
        StartAt(b, -(j * 0.7 * T / 60));
    }
    PlayEffectSound("ef075", 90, 0);
    PlayEffectSound("ef109", 100, 0);
    if (big) PlayEffectSound("ef104", 100, 0);
}

bool CDarkMagic::Update(double) {
    // The burst comes on the first update that reaches the charge time; a
    // charge time already reached (0, negative or not a number) bursts at
    // once, so the effect always ends.
    if (time < charge_time) return true;
    // Returning false straight after the burst is what keeps it from happening twice.
    Burst();
    return false;
}

void CDarkMagic::Burst() {
    const float S = size;
    if (CBillboard* ring = AddScreenBillboard("circle_11", BillboardInit(centre, 0, 0, 0xA0643296u), 0.7, 5)) {
        SizeTo(ring, 1.5f * S, 1.5f * S, t_sqrt2);
        AlphaFade(ring, 0, 0.7f);
        DepthTestOff(ring);
    }
    const D3DXVECTOR3 up(0, 1, 0);
    const D3DXVECTOR3 view = CurrentApplicationCamera().view_direction;
    D3DXMATRIX turn;
    // Turns the up axis onto the view direction, so directions drawn flat in XZ become
    // perpendicular to the view and the holes scatter over a disc that faces the camera.
    MakeRotationBetween(&turn, &up, &view);
    const int32_t count = SpawnCount(holes);
    for (int32_t i = 0; i < count; ++i) {
        const float r = RandomFloat(0.3f, 0.4f) * S;
        D3DXVECTOR3 flat, d;
        RandomDirectionXZ(&flat);
        D3DXVec3TransformNormal(&d, &flat, &turn);
        // The square root makes the scatter even by area: a draw of 0.25 gives radius 0.5 S, so a
        // quarter of the holes fall in the inner quarter of the disc. Without it they would crowd
        // the centre.
        const D3DXVECTOR3 at = centre + d * (S * std::sqrt(RandomUnitFloat()));
        // Staggers the holes by 0.05 s: hole 4 starts at -0.2 and so reaches its 0.01 mark about
        // 0.21 s after the burst.
        if (CBlackHole* hole = dark_hole_parts::NewBlackHole(1.0, at, r)) hole->time = -0.05 * i;
    }
    if (big) SpawnGrowingRing("circle_04", 0.4, &centre, 3 * S, 0xA0F0F0F0u, 6);
    // The central hole is made whatever the count, even when holes is 0.
    dark_hole_parts::NewBlackHole(2.0, centre, S);
    for (const char* name : {"ef098", "ef153", "ef073"}) PlayEffectSound(name, 100, 0);
    if (sound) {
        for (const char* name : {"ef931", "ef077b"}) PlayEffectSound(name, 100, 0);
    }
    if (big) {
        for (const char* name : {"ef044", "ef082", "ef147"}) PlayEffectSound(name, 100, 0);
    }
}

// ---- the homing beams

CHomingBeam::CHomingBeam(const D3DXVECTOR3& head_, const D3DXVECTOR3& target_, float size_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), head(head_), target(target_), size(size_) {}

CEffectBeam* CHomingBeam::Beam(D3DCOLOR beam_colour, D3DCOLOR head_colour, bool depth_test) {
    // The handle is looked up on every call because the table may have dropped the trail. In that
    // case a new one is built from the current head position; the colours and depth flag matter
    // only when building.
    if (auto* trail = dynamic_cast<CEffectBeam*>(FindEffect(beam))) return trail;
    if (!SpawnAllocationAllowed("CEffectBeam")) return nullptr;
    auto* trail = new (std::nothrow) CEffectBeam(beam_colour, 1.6f * 0.7f * size, beam_point_life, 1.0f, true, 5);
    if (!trail) return nullptr;
    trail->SetTexture("beam_00");
    trail->u_left = 0;
    trail->u_right = 0.25f;
    trail->AddPoint(head);
    trail->fade = false;
    trail->depth_test = depth_test;
    beam = trail->handle();
    const float head_size = 6 * 0.7f * size;
    const float uv[4] = {0, 0.5f, 0.5f, 1};
    CBillboard* b = NewOwnedBillboard(
        "par01", BillboardInit(head, head_size, head_size, head_colour, 0, D3DXVECTOR2(0, 0), uv), double(FLT_MAX), 5);
    // Cleared first so that a slot number from an earlier trail cannot survive when the new head
    // billboard is not made.
    head_index = -1;
    if (b) {
        b->depth_test = depth_test ? 1 : 0;
        trail->AttachBillboard(b, -1);
        // The attached billboard is reached through the trail's list from here on, so its slot is
        // remembered instead of a pointer.
        head_index = int32_t(trail->billboards.size()) - 1;
    }
    return trail;
}

// The duration counts from the head billboard's start, not from now, so callers add 0.3 to the
// elapsed time. It must not be 0, as the fade point is a fraction of it: 0.9 gives (0.9 - 0.3) /
// 0.9 = 0.667.
void CHomingBeam::FadeHead(CEffectBeam* trail, double duration) {
    if (head_index < 0 || size_t(head_index) >= trail->billboards.size()) return;
    CBillboard* b = trail->billboards[size_t(head_index)];
    if (!b) return;
    b->SetDuration(duration);
    const float fade_in = 0, fade_out = float((duration - 0.3) / duration);
    b->SetTrack(kTrackAlpha, TrackFadeEnvelope, t_lerp, &fade_in, &fade_out);
}

// Starts the spark on a level disc of radius 3 * size around the head and drops it 8 to 12 sizes.
// For size 1.2 that is a radius of 3.6 and a fall of 9.6 to 14.4.
void CHomingBeam::ShedSpark(D3DCOLOR colour) const {
    const double life = RandomDouble(0.4, 0.6);
    const float spark = RandomFloat(1, 3) * size;
    const uint32_t alpha = RandomUintRange(100, 160);
    const float distance = RandomUnitFloat() * 3 * size;
    D3DXVECTOR3 d;
    RandomDirectionXZ(&d);
    const float fall = RandomFloat(8, 12) * size;
    const D3DXVECTOR3 at = head + d * distance;
    CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(at, spark, spark, WithAlpha(colour, alpha)), life, 5);
    if (b) PositionTo(b, at - D3DXVECTOR3(0, fall, 0), t_pow2);
}

CByako::CByako(double flight_time_, const D3DXVECTOR3& start_, const D3DXVECTOR3& target_)
    : CHomingBeam(start_, target_, 1.2f), flight_time(flight_time_), start(start_) {}

bool CByako::Update(double dt) {
    const double t = time;
    CEffectBeam* trail = Beam(0xC8B42828u, 0x78FF3C28u, false);
    // Staying alive lets the next update try again. The position comes from the time, so a skipped
    // frame costs the flight nothing.
    if (!trail) return true;
    if (!arrived) {
        const double u = t / flight_time;
        // Written so that a flight time of 0 arrives at once: the quotient is then infinite or not
        // a number, and neither is below 1.
        if (u < 1) {
            head = start + (target - start) * float(u);
        } else {
            FadeHead(trail, t + 0.3);
            arrived = 1;
            head = target;
        }
    }
    // Added after the move, so the last point lies exactly on the target before the effect ends.
    trail->AddPoint(head);
    // One spark at most per update, even if a long frame crosses several ticks.
    if (CountPeriodicTicks(1 / 45.0, t, dt) != 0) ShedSpark(0xB45050u);
    return !arrived;
}

CDrain::CDrain(const D3DXVECTOR3& head_, const D3DXVECTOR3& target_, const D3DXVECTOR3& launch_direction_, float size_,
               uint8_t colour_variant_, double homing_rate_)
    : CHomingBeam(head_, target_, size_),
      launch_direction(launch_direction_),
      colour_variant(colour_variant_),
      homing_rate(homing_rate_) {}

bool CDrain::Update(double dt) {
    const double o = homing_rate * time;
    CEffectBeam* trail =
        Beam(colour_variant ? 0xC82828B4u : 0xC8B428B4u, colour_variant ? 0x78283CFFu : 0x78FF3CFFu, true);
    if (!trail) return true;
    D3DXVECTOR3 v = target - head;
    // The distance has to be taken before the next line normalises v in place.
    const float m = D3DXVec3Length(&v);
    D3DXVec3Normalize(&v, &v);
    const float b = float(std::min(o, 1.0));
    // Shifts from the launch direction to the direct line as b rises: at b = 0 the head moves at
    // 0.6 of full speed along the launch, at 0.5 it mixes 0.3 of the launch with 0.5 of the line,
    // and at 1 it flies straight at the target.
    const D3DXVECTOR3 heading = launch_direction * (0.6f * (1 - b)) + v * b;
    const float reach = float(60 * dt);
    if (arrived) {
        head = target;
    } else if (m > reach) {
        head += heading * reach;
    } else {
        FadeHead(trail, 0.3 + o);
        arrived = 1;
        head = target;
    }
    if (CountPeriodicTicks(1 / 60.0, o, dt) != 0) trail->AddPoint(head);
    if (CountPeriodicTicks(1 / 45.0, o, dt) != 0) ShedSpark(colour_variant ? 0x5050B4u : 0xB450B4u);
    return !arrived;
}

}  // namespace efEffect
