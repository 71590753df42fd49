/*
 * Four effects that start their visible parts in the constructor or at set times, and beside them
 * carry an invisible billboard as a measure of where they are on screen. The tracker is in no
 * manager, so its effect must step it through StepTracker, read its rectangle in AddScreenRect and
 * delete it in the destructor. Bolts, beams and wind rings run on their own and do not depend on
 * the tracker. The tracker's end also ends the effect, except for the planet thunder spark, which
 * runs on its own clock.
 */
#include "effect/classes/lightning_volt.h"

#include <cmath>
#include <new>

#include "effect/builders/impact_builders.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/owned_parts.h"
#include "effect/classes/thunder.h"
#include "effect/effect_builders.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"

namespace efEffect {

namespace {

using namespace effect_math;

// An untextured tracker billboard of kind 5, never handed to a manager.
CBillboard* NewVoltTracker(const D3DXVECTOR3& at, float w, float h, D3DCOLOR colour, D3DXVECTOR2 pivot,
                           double life) {
    // Null comes back both when the spawn gate refuses and when memory runs out, so users of the
    // tracker have to test it.
    if (!SpawnAllocationAllowed("CBillboard")) return nullptr;
    const float uv[4] = {0, 0, 1, 1};
    return new (std::nothrow) CBillboard(BillboardInit(at, w, h, colour, 0, pivot, uv), life, 5);
}

}  // namespace

bool StepTracker(const CEffect& effect, CBillboard* tracker, double dt) {
    if (!tracker) return false;
    // A set bit in the mask means that the group is running. In a paused group the tracker is
    // still updated, but with a step of 0, so its tracks stand still and its result is still
    // passed on.
    const double step = (effect.pause_group & GetEffectPauseMask()) ? dt : 0.0;
    // No table steps the tracker, so its time has to be moved here before Update reads it.
    tracker->time += step;
    return tracker->Update(step);
}

void AddTallTrackerRect(const CBillboard* tracker, std::vector<EffectRect>& rects) {
    if (!tracker) return;
    EffectRect r;
    tracker->GetScreenRect(&r);
    // Half the height is taken before either edge moves. A rectangle from 100 to 200 gives 50 and
    // becomes 50 to 250, twice as tall about the same middle.
    const float half = (r.bottom - r.top) / 2;
    r.top -= half;
    r.bottom += half;
    rects.push_back(r);
}

// ---- CLightningVolt

CLightningVolt::CLightningVolt(const D3DXVECTOR3& start, float a, float b, float c, int32_t style,
                               double start_time, int32_t reg)
    : CEffect(5, 1, 1, start_time, reg ? kRegisterUnheld : kRegisterHeld), register_flag(reg) {
    // The life grows with the length, so the tracker covers 50 units a second whatever b is: b =
    // 10 takes 0.2 s. With angle 0 and the start at the origin, the end is then (0, 0, -10) and
    // the middle (0, 0, -5).
    const double life = 0.02 * double(b);
    const D3DXVECTOR3 end = start + D3DXVECTOR3(-b * Sin(a), 0, -b * Cos(a));
    const D3DXVECTOR3 middle = (start + end) * 0.5f;
    // Without a tracker the bolts and sounds below still start, but the first Update returns false
    // and ends this effect.
    tracker = NewVoltTracker(start, 0, c / 2, 0xFFFFFFFFu, D3DXVECTOR2(-a, 0), life);
    if (tracker) {
        const D3DXVECTOR2 size_to(b / 2, c / 2), pivot_to(a, 0);
        tracker->SetTrack(kTrackPosition, TrackBlendVec3, t_lerp, &end.x);
        tracker->SetTrack(kTrackSize, TrackBlendVec2, EasePlateau50_85, &size_to.x);
        tracker->SetTrack(kTrackPivot, TrackBlendVec2, t_lerp, &pivot_to.x);
    }
    const char* texture = style ? "thunder_00" : "thunder_04";
    const int32_t segments = SpawnInt(double(b / 2), 0, kThunderMaxSegments);
    for (int k = 0; k < 3; ++k) {
        CLightningRun* bolt = CreateLightningRun(texture, life, b / 10, start, middle, end,
                                                 (k == 0 ? 0.35f : 0.15f) * c, true, 0.9f * c, segments, 5);
        if (bolt) bolt->tapered = true;
    }
    PlayEffectSound("ef153", 100, 0);
    PlayEffectSound("ef931", 100, 0);
}

CLightningVolt::~CLightningVolt() { delete tracker; }

bool CLightningVolt::Update(double dt) { return StepTracker(*this, tracker, dt); }

void CLightningVolt::AddScreenRect(std::vector<EffectRect>& rects) { AddTallTrackerRect(tracker, rects); }

// ---- CFlareBurst

CFlareBurst::CFlareBurst(double life, const D3DXVECTOR3& position, float f, float c, double start_time, bool held)
    : CEffect(16, 1, 1, start_time, RegisterModeFor(held)) {
    // No tracks are set, so the tracker keeps its place and size for its whole life.
    tracker = NewVoltTracker(position, 1.4f * c, 1.2f * c, 0xFFFFFFFFu, D3DXVECTOR2(-0.6f * f, 0), life);
}

CFlareBurst::~CFlareBurst() { delete tracker; }

bool CFlareBurst::Update(double dt) { return StepTracker(*this, tracker, dt); }

void CFlareBurst::AddScreenRect(std::vector<EffectRect>& rects) {
    if (!tracker) return;
    EffectRect r;
    rects.push_back(*tracker->GetScreenRect(&r));
}

// ---- CPlanetThunderSpark

CPlanetThunderSpark::CPlanetThunderSpark(const D3DXVECTOR3& p, float size_, double start_time, bool held)
    : CEffect(5, 1, 1, start_time, RegisterModeFor(held)), position(p), size(size_) {
    tracker = NewVoltTracker(p, 100, 100, 0xFFFFFFFFu, D3DXVECTOR2(0, 0), 1.0);
    MakeBeam(0);
    // Counts the beam just made, so the next one in Update gets the angle of 10 degrees.
    beams_made = 1;
    for (const char* name : {"ef075", "ef077b", "ef940"}) PlayEffectSound(name, 100, 0);
}

CPlanetThunderSpark::~CPlanetThunderSpark() { delete tracker; }

void CPlanetThunderSpark::MakeBeam(float angle) {
    // The pointer is not kept: the destructor does not touch the beams, and a refused or failed
    // beam is just left out.
    if (SpawnAllocationAllowed("efEffect::CThunderBeam"))
        new (std::nothrow) CThunderBeam(1.2, &position, 0.4f, 20.0f, angle, 0, 0);
}

bool CPlanetThunderSpark::Update(double dt) {
    if (!tracker) return false;
    // The result is dropped on purpose: the tracker lives 1.0 s, while the bombs come at 1.4 and
    // the effect runs to 3.2.
    StepTracker(*this, tracker, dt);
    const double t = time;
    // At most one beam is made per update, even if a long step holds several ticks; the others
    // wait for later ticks. The angle follows the count, so beams 1, 2 and 3 stand at 10, 20 and
    // 30 degrees in any case.
    if (beams_made < 4 && CountPeriodicTicks(0.2, t, dt) > 0) {
        MakeBeam(float(beams_made) * (kPi / 18));
        ++beams_made;
    }
    if (effect_steps::ReachesMark(t, dt, 1.4)) {
        for (int i = 0; i < 2; ++i)
            if (SpawnAllocationAllowed("efEffect::CThunderBomb")) new (std::nothrow) CThunderBomb(&position, 2.0f, 0);
        MakeExplodeColoured(0.8, position, 6, 3, 24, 1, 0x00C85032u, 1, 0);
        MakeExplodeColoured(0.8, position, 4, 2, 24, 1, 0x00C85032u, 1, 0);
        for (const char* name : {"ef146b", "ef153", "ef931", "ef803"}) PlayEffectSound(name, 100, 0);
    }
    return t < 3.2;
}

void CPlanetThunderSpark::AddScreenRect(std::vector<EffectRect>& rects) {
    if (!tracker) return;
    EffectRect r;
    rects.push_back(*tracker->GetScreenRect(&r));
}

// ---- CMoveTornado

CMoveTornado::CMoveTornado(const D3DXVECTOR3& position, float a, float b, D3DCOLOR c, float v, double start_time)
    : CEffect(5, 1, 1, start_time, kRegisterUnheld), size(b), colour(c) {
    // The speed v must be above 0 for a finite travel time; v = 5 gives 3 s. The sign of a sets
    // the direction along x, and its size scales the 15 units.
    const double travel = double(15.0f / v);
    const D3DXVECTOR3 from = position + D3DXVECTOR3(0, 0, -1);
    const D3DXVECTOR3 to = from + D3DXVECTOR3(15 * a, 0, 0);
    const float h = 1.2f * b, column = 2.4f * b;
    tracker = NewVoltTracker(from, h, column, c, D3DXVECTOR2(0, 0.5f), travel);
    if (tracker) {
        const D3DXVECTOR2 size_to(h / 2, column);
        tracker->SetTrack(kTrackPosition, TrackBlendVec3, t_lerp, &to.x);
        tracker->SetTrack(kTrackSize, TrackBlendVec2, t_pow2, &size_to.x);
    }
    for (int i = 0; i < 120; ++i) {
        const float m = float(i) / 120.0f;
        // w is 0 at the foot, 1 at half height and near 0 at the top, which gives the column its
        // waist. With b = 5, h is 6: before the random factor the radius is 6 at the foot and 3 in
        // the middle, while the offset (h / 5) w goes from 0 to 1.2. The angle makes two turns
        // over the height.
        const float w = Sin(kPi * m);
        const double life = double(RandomFloat(0.9f, 1.1f)) * travel;
        const D3DXVECTOR3 at = from + D3DXVECTOR3(0, m * column, 0);
        const float r = RandomFloat(0.9f, 1.1f) * h * (2 - w) / 2;
        SpawnTornadoRing(life, &at, r, r / 2, 0xA0FFFFFFu, (h / 5) * w, m * 2 * kTwoPi, 15 * a);
    }
    for (const char* name : {"ef940", "ef077b", "ef048", "ef064"}) PlayEffectSound(name, 100, 0);
}

CMoveTornado::~CMoveTornado() { delete tracker; }

bool CMoveTornado::Update(double dt) { return StepTracker(*this, tracker, dt); }

void CMoveTornado::AddScreenRect(std::vector<EffectRect>& rects) { AddInnerScreenRect(tracker, rects); }

}  // namespace efEffect
