/*
 * Makes rows of ice needles and the undrawn trackers that measure their screen area. Each needle
 * effect counts the interval boundaries its clock has crossed, builds the needles due from spikes,
 * glows and wind rings, and ends one needle life after the last one was due. Spikes made late in a
 * frame are given the age they should already have, so the row keeps its rhythm at any frame rate.
 * Trackers belong to the effect, which must step them itself and passes their rectangles on
 * through AddScreenRect.
 */
#include "effect/classes/ice_needles.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "effect/builders/model_builders.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/owned_parts.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_model.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace ice_needle_parts {

using namespace effect_steps;

// The alpha byte is 0; MakeIceSpike gives the model its vertex alphas through a ramp instead.
constexpr D3DCOLOR kSpikeColour = 0x006464C8u;
// Violet and ice blue at the same alpha of 160; MakeNeedleGlows lays one of each on the same spot.
constexpr D3DCOLOR kGlowColours[2] = {0xA0643296u, 0xA06464C8u};

// dt, or 0 while the effect's pause group is masked out.
double UnmaskedStep(const CEffect& e, double dt) { return (e.pause_group & GetEffectPauseMask()) ? dt : 0.0; }

void LoadNeedleTextures(SEffectResources& resources) {
    for (const char* name : {"ice_00", "cross_00", "wind_00"}) resources.PreloadTexture(name);
}

// A count from the creator: below 1 is 1.
uint32_t NeedleCount(int32_t count) { return uint32_t(std::max(count, 1)); }

// One ice spike: a band of a sphere of "ice_00" at the base that stretches
// along the axis to (h, length, h) with the curve, its vertex alphas from 255
// at the tip row to nothing at the base, its texture sliding, shattering into
// ice at the end of its life. Its clock starts at `age`.
void MakeIceSpike(const D3DXVECTOR3& base, float h, double life, const D3DXVECTOR3& axis, float length,
                  curve_t stretch, double age) {
    // The height scale starts at 0, so the spike is flat on the ground until the stretch at the
    // end of this function lifts it.
    CEffectModel* m = NewEffectModel(ModelParams(base, {h, 0, h}, 0, kSpikeColour, kSpikeColour, 0, 0, 2, 3), life, 5);
    if (!m) return;
    // A spike whose geometry can't be built is deleted at once, before anything else is set on it.
    if (!m->model.BuildSphere(RandomUintRange(3, 5), 2, 0, effect_math::kPi)) {
        delete m;
        return;
    }
    m->SetTexture("ice_00");
    m->end_callback = ShatterModelEndIce;
    // Twice h, rounded to a whole number: h = 2.3 gives 4.6 and so 5.
    m->spark_radius = uint32_t(SpawnInt(std::nearbyint(2.0 * double(h)), 0, INT_MAX));
    m->model.SetAlphaRamp(255, -240, t_lerp);
    ModelAlphaHeld(m);
    const float u0 = RandomFloat(0, 0.1f);
    const float v0 = RandomFloat(0.1f, 0.3f);
    ModelRectTo(m, u0, v0, 2, 3, t_lerp);
    ModelAim(m, axis);
    ModelScaleTo(m, {h, length, h}, stretch);
    // Lets a spike made after its due time join its growth partway instead of starting late.
    m->time = age;
}

// The two glows at the needle's base, drawn over everything.
void MakeNeedleGlows(const D3DXVECTOR3& base, float h, double life) {
    for (D3DCOLOR colour : kGlowColours) {
        if (CBillboard* glow = AddScreenBillboard("ball_02", BillboardInit(base, 1.4f * h, 1.4f * h, colour), life, 5)) {
            AlphaFade(glow, 0.1f, 0.9f);
            DepthTestOff(glow);
        }
    }
}

// Two wind rings spreading from the base over the ground: one to the size s,
// one to 0.7 s.
void MakeNeedleWind(const D3DXVECTOR3& base, double life, float s, D3DCOLOR colour) {
    SpawnWindRing(life, &base, 0.4f * s, s, colour, 2);
    SpawnWindRing(life, &base, 0.2f * s, 0.7f * s, colour, 2);
}

// The spike axes of a needle: the direction with its x kept, negated,
// doubled either way or dropped, and their lengths in units of 3 h.
struct SpikeFan {
    float x_factor;
    float length;
};
// With the unit of 3 h the lengths are 6.9 h for the middle spike, 4.5 h for the inner pair and 3
// h for the outer pair. At tilt 0 the direction has no x, so all five stand upright on one axis.
constexpr SpikeFan kSpikeFan[5] = {{0.0f, 2.3f}, {-1.0f, 1.5f}, {1.0f, 1.5f}, {-2.0f, 1.0f}, {2.0f, 1.0f}};

}  // namespace ice_needle_parts

// ---- IceTrackers

void IceTrackers::Step(double step) {
    for (auto& tracker : items) {
        // The clock must move before Update runs, since nothing else advances a tracker.
        tracker->time += step;
        if (!tracker->Update(step)) tracker.reset();
    }
    // Ended trackers are only emptied in the loop and removed here, so the vector doesn't change
    // while it is being walked.
    std::erase(items, nullptr);
}

void IceTrackers::Add(CBillboard* tracker) {
    // Takes ownership. Dropping null here is what lets Step and AddRects use each item without a
    // check.
    if (tracker) items.emplace_back(tracker);
}

void IceTrackers::AddRects(std::vector<EffectRect>& rects) const {
    for (const auto& tracker : items) {
        EffectRect r;
        rects.push_back(*tracker->GetScreenRect(&r));
    }
}

// ---- CIceNeedle

CIceNeedle::CIceNeedle(const D3DXVECTOR3* p, float tilt_, float size_, int32_t count_, double start_time,
                       bool register_it)
    : CEffect(5, 1, 1, start_time, register_it ? kRegisterUnheld : kRegisterHeld),
      position(*p),
      tilt(tilt_),
      size(size_),
      count(ice_needle_parts::NeedleCount(count_)) {
    // The fixed y of 3 keeps the vector from being zero at any tilt, so it can be normalised. A
    // tilt of 1 gives about (0.32, 0.95, 0).
    const D3DXVECTOR3 d(tilt, 3, 0);
    D3DXVec3Normalize(&direction, &d);
    ice_needle_parts::LoadNeedleTextures(resources);
}

CIceNeedle::~CIceNeedle() {
    // The trackers go before the textures are released.
    trackers.items.clear();
    resources.ReleaseAll();
}

void CIceNeedle::AddScreenRect(std::vector<EffectRect>& rects) { trackers.AddRects(rects); }

void CIceNeedle::MakeNeedle(uint32_t i) {
    using namespace ice_needle_parts;
    const float k = float(count);
    // Grows evenly to the full size at the last needle: with 4 needles the factors are 5/8, 6/8,
    // 7/8 and 1. A single needle gets the full size.
    const float h = size * (float(i) + 1 + k) / (2 * k);
    const D3DXVECTOR3 base(position.x + tilt * h * 1.5f * float(i), position.y + 0.3f, position.z);
    // Needle i is due at i x 0.18 s. Needle 2 made at 0.40 s is therefore 0.04 s old.
    const double age = time - double(i) * kInterval;

    const float uv[4] = {0, 0, 1, 1};
    const D3DXVECTOR3 at = tilt == 0 ? base : base + D3DXVECTOR3(tilt * h * 0.8f, 0, 0);
    if (CBillboard* tracker =
            NewOwnedBillboard(nullptr, BillboardInit(at, h, 0, 0xFFFFFFFFu, 0, D3DXVECTOR2(0, 1), uv), kLife, 5)) {
        // A tilted needle gets a wider tracker for its leaning fan. The height of 3.45 h is half
        // the length of the longest spike.
        const D3DXVECTOR2 to(tilt == 0 ? 1.5f * h : 2.1f * h, 3.45f * h);
        tracker->SetTrack(kTrackSize, TrackBlendVec2, EaseSqrtIn20, &to.x);
        // Same age, life and curve as the spikes, so the measured area grows in step with them.
        tracker->time = age;
        trackers.Add(tracker);
    }

    D3DXMATRIX lean;
    // The negative angle tips "up" toward positive x for a positive tilt, the same way the row
    // advances.
    D3DXMatrixRotationZ(&lean, -0.3f * tilt);
    for (const SpikeFan& fan : kSpikeFan) {
        D3DXVECTOR3 axis(direction.x * fan.x_factor, direction.y, direction.z);
        D3DXVec3TransformNormal(&axis, &axis, &lean);
        MakeIceSpike(base, h, kLife, axis, fan.length * 3 * h, EaseSqrtIn20, age);
    }
    MakeNeedleGlows(base, h, kLife);
    const float s = RandomFloat(0.8f, 1.2f) * h * 2.8f;
    MakeNeedleWind(base, kLife, s, 0xB4FFFFFFu);
    PlayEffectSound("ef051", 100, 0);
}

bool CIceNeedle::Update(double dt) {
    const double step = ice_needle_parts::UnmaskedStep(*this, dt);
    const bool running = (pause_group & GetEffectPauseMask()) != 0;
    // Must come before the needles are made: a new tracker already carries its full age and would
    // otherwise be advanced twice in this frame.
    trackers.Step(step);
    if (running && needles_made < count) {
        int32_t n = std::max(CountPeriodicTicks(kInterval, time, step), 0);
        // The first needle shows on the first update, even one with dt 0.
        if (needles_made == 0) n = std::max(n, 1);
        // A long frame makes several needles at once, but never more than the count.
        for (; n > 0 && needles_made < count; --n) MakeNeedle(needles_made++);
    }
    if (time >= kLife) PlayEffectSound("ef095", 100, 0);
    // The last needle starts at (count - 1) x 0.18 s and lives 0.8 s, so 4 needles end at 1.34 s.
    // The count is at least 1, so the unsigned subtraction can't wrap.
    return time < double(count - 1) * kInterval + kLife;
}

// ---- CIceNeedle2

CIceNeedle2::CIceNeedle2(const D3DXVECTOR3* p, const D3DXVECTOR3* d, float size_, int32_t count_)
    : CEffect(5, 1, 1, 0, kRegisterUnheld),
      position(*p),
      direction(*d),
      size(size_),
      count(ice_needle_parts::NeedleCount(count_)) {
    ice_needle_parts::LoadNeedleTextures(resources);
}

CIceNeedle2::~CIceNeedle2() { resources.ReleaseAll(); }

void CIceNeedle2::MakeNeedle(uint32_t i, int32_t before) {
    using namespace ice_needle_parts;
    const float h = size;
    // The direction isn't normalised, so its length scales the spacing: a unit vector puts the
    // needles 1.5 h apart.
    const D3DXVECTOR3 base = position + direction * (1.5f * h * float(i)) + D3DXVECTOR3(0, 0.3f, 0);
    const double age = time - double(i) * kInterval;
    // Both spikes share axis and length and differ only in their random shape and texture offset.
    for (int j = 0; j < 2; ++j) MakeIceSpike(base, h, kLife, D3DXVECTOR3(0, 1, 0), 3 * h, EaseSqrtIn25, age);
    MakeNeedleGlows(base, h, kLife);
    for (int j = 0; j < 2; ++j) {
        const float s = RandomFloat(0.8f, 1.2f) * 2.8f * h;
        MakeNeedleWind(base, kLife, s, 0x64FFFFFFu);
        // When a long frame makes three needles, their rings start at 0, -0.08 and -0.16 s and so
        // appear one after another.
        if (CBillboard* ring = SpawnFacingRing("circle_04", 0.4, &base, 1.2f * s, 0x3CFFFFFFu, 5, nullptr))
            ring->time = -0.08 * double(before);
    }
    PlayEffectSound("ef051", 100, 0);
}

bool CIceNeedle2::Update(double dt) {
    const double step = ice_needle_parts::UnmaskedStep(*this, dt);
    if (needles_made < count) {
        // Restarts at 0 each update, because only needles made in the same frame need their rings
        // staggered.
        int32_t before = 0;
        for (int32_t n = CountPeriodicTicks(kInterval, time, step); n > 0 && needles_made < count; --n)
            MakeNeedle(needles_made++, before++);
    }
    if (time >= kLife) {
        PlayEffectSound("ef095", 100, 0);
        PlayEffectSound("ef376", 100, 0);
    }
    return time < double(count - 1) * kInterval + kLife;
}

// ---- CIceSpecial

CIceSpecial::CIceSpecial(const D3DXVECTOR3* p, float spawn_scale, double start_time, bool held)
    : CEffect(5, 1, 1, start_time, RegisterModeFor(held)) {
    // A spawn scale of 2 gives a = 3: raised by 105, height 105, width 4.5.
    const float a = 1.5f * spawn_scale;
    position = D3DXVECTOR3(p->x, p->y + 35 * a, p->z);
    height = 35 * a;
    width = 1.5f * a;
}

CIceSpecial::~CIceSpecial() { trackers.items.clear(); }

void CIceSpecial::AddScreenRect(std::vector<EffectRect>& rects) { trackers.AddRects(rects); }

bool CIceSpecial::Update(double dt) {
    trackers.Step(ice_needle_parts::UnmaskedStep(*this, dt));
    // Checked after the step, so a tracker that has just ended is replaced in the same update, and
    // one that couldn't be made is tried again on the next.
    if (trackers.empty()) {
        const float uv[4] = {0, 0, 1, 1};
        const D3DXVECTOR3 at(position.x, position.y + 0.3f, position.z);
        if (CBillboard* tracker = NewOwnedBillboard(
                nullptr, BillboardInit(at, 1.5f * width, 0, 0xFFFFFFFFu, 0, D3DXVECTOR2(0, -1), uv), kLife, 5)) {
            const D3DXVECTOR2 to(3 * width, height / 2);
            tracker->SetTrack(kTrackSize, TrackBlendVec2, EaseSqrtIn40, &to.x);
            trackers.Add(tracker);
        }
    }
    return time < kLife;
}

}  // namespace efEffect
