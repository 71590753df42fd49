/*
 * Moves fire along straight paths as a function of elapsed time. CFireBreath leaves growing puffs
 * between two points. CFireSpear splits its life into rise, hold and thrust, stored as fractions
 * of the total, and Head turns any progress value into a position; both the sprite and the smoke
 * trail go through it, so they stay on one path. Its Update moves the sprite first, then handles
 * the trail, the start of the thrust and the arrival, whose looks depend on trail_variant.
 */
#include "effect/classes/fire_breath_spear.h"

#include <algorithm>
#include <new>

#include "effect/classes/effect_class_steps.h"
#include "effect/classes/fire_pillar_storm.h"
#include "effect/effect_builders.h"
#include "effect/effect_files.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/state_guards.h"

namespace efEffect {

namespace {

using namespace effect_steps;

// The length-to-width ratio of the spear's sprite cells.
constexpr float kSpearWidthRatio = 0.14432989f;
constexpr D3DCOLOR kSpearTrailColour = 0xC8C85032u;

}  // namespace

// ---- CFireBreath

CFireBreath::CFireBreath() : CEffect(16, 1, 1, 0, kRegisterUnheld) {}

// The flight time divides here, so it must be set above 0 before the first call.
bool CFireBreath::Update(double dt) {
    const double t = time;
    const int32_t n = CountPeriodicTicks(0.01, t, dt);
    for (int32_t k = 0; k < n; ++k) {
        // Each tick is placed where the fire was at that moment, so a slow frame leaves no gap.
        // Puffs grow from 0.2 to full size on the way: size 10 at r = 0.5 with u = 0.5 gives 10 *
        // 0.75 * 0.6 = 4.5.
        const float r = float((t - dt + 0.01 * k) / flight_time);
        const D3DXVECTOR3 at = start + (end - start) * r;
        const float u = Fraction24();
        const float puff = size * (0.7f + (0.8f - 0.7f) * u) * (0.8f * r + 0.2f);
        SpawnFirePuffKind(0.4, &at, puff, colour, nullptr, kind3 ? 3 : 5);
    }
    return t < flight_time;
}

// ---- CFireSpear

CFireSpear::CFireSpear(const char* texture, double rise, double hold, double thrust, const D3DXVECTOR3* from,
                       const D3DXVECTOR3* at, const D3DXVECTOR3* to, float s, float impact, int32_t rings,
                       double trail)
    : CEffect(2, 1, 1, 0, kRegisterUnheld),
      total_time(rise + hold + thrust),
      trail_start(trail),
      rise_fraction(0),
      thrust_fraction(0),
      start(*from),
      poise(*at),
      target(*to),
      size(s),
      impact_size(impact),
      ring_count(rings),
      trail_variant(trail >= 0 ? 1 : 0) {
    // A spear of no length in time arrives at once: both fractions stay 0.
    if (total_time > 0) {
        // Rise 0.2, hold 0.3 and thrust 0.5 give fractions 0.2 and 0.5: the spear waits at poise
        // between them.
        rise_fraction = float(rise / total_time);
        thrust_fraction = float((rise + hold) / total_time);
    }
    const D3DXVECTOR3 d = target - poise;
    D3DXVec3Normalize(&direction, &d);

    // Leaving without a sprite is allowed: Update tests for it and still runs the trail, sounds
    // and impact.
    if (!SpawnAllocationAllowed("CPRSprite")) return;
    // Eight cells in one row, repeated every 0.7 s.
    const SpriteSheet sheet{kSpriteLoopRepeat, 0.7, 0.125f, 1.0f, 8, 1, 8, 0, t_lerp};
    BillboardRecord record;
    const float whole[4] = {0, 0, 1, 1};
    MakeBillboardRecord(&record, start, D3DXVECTOR2(kSpearWidthRatio * size, size), 0, 0xFFFFFFFFu, whole);
    sprite.reset(new (std::nothrow) CPRSprite(sheet, record, total_time, 2, false, D3DXVECTOR3(0, 1, 0)));
    if (!sprite) return;
    sprite->axis = direction;
    sprite->face_camera = 1;
    if (texture && *texture)
        LoadEffectTexture(&sprite->texture, texture, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE);
    const float fade_in = rise_fraction, fade_out = 0.99f;
    sprite->SetTrack(kTrackAlpha, TrackFadeEnvelope, t_lerp, &fade_in, &fade_out);
}

// Destroying the sprite pointer needs the full CPRSprite type at this point.
CFireSpear::~CFireSpear() = default;

// With fractions 0.2 and 0.5, p = 0.1 is halfway from start to poise, and p = 0.75 halfway from
// poise to target. A rise fraction of 0 skips the first branch for p from 0 up, and the test for
// f2 >= 1 avoids dividing by zero when there is no thrust.
D3DXVECTOR3 CFireSpear::Head(double p) const {
    const float f1 = rise_fraction, f2 = thrust_fraction;
    if (p < f1) return start + (poise - start) * float(p / f1);
    if (p < f2) return poise;
    if (f2 >= 1) return target;
    return poise + (target - poise) * float((p - f2) / (1 - f2));
}

bool CFireSpear::Update(double dt) {
    const double t = time;
    const double p = total_time > 0 ? std::min(t / total_time, 1.0) : 1.0;
    double step = dt;
    if (sprite) {
        // A paused group zeroes the step for the sprite and also for the marks and puff counts
        // below, which work on the span from t - step to t.
        if ((pause_group & GetEffectPauseMask()) == 0) step = 0;
        sprite->time += step;
        sprite->Update(step);
        // Set after the sprite's Update, so Head has the last word on the position.
        sprite->position = Head(p);
    }
    const double thrust_at = double(thrust_fraction) * total_time;
    const bool thrust_begins = ReachesMark(t, step, thrust_at);
    // Progress reaches 1 in the same call that returns false, so the impact belongs to the spear's
    // final update.
    const bool arrived = impact_size > 0 && p >= 1;
    const float e = impact_size;

    if (trail_variant) {
        if (ReachesMark(t, step, trail_start)) {
            PlayEffectSound("ef063", 100, 0);
            PlayEffectSound("ef064", 100, 0);
        }
        if (t >= trail_start) {
            // Puffs come six times as often during the thrust, when the head moves on towards the
            // target.
            const double grid = p >= thrust_fraction ? 0.025 : 0.15;
            const int32_t n = CountPeriodicTicks(grid, t - step, step);
            for (int32_t k = 0; k < n; ++k) {
                const double s = (t - step) + k * grid;
                const D3DXVECTOR3 at = Head(total_time > 0 ? std::min(s / total_time, 1.0) : 1.0);
                for (int j = 0; j < 8; ++j) {
                    // Eight puffs line the direction of flight, an eighth of the size apart: for
                    // size 8 they sit 0 to 7 units ahead of the head position. The call also
                    // receives t - s, the time since that tick.
                    const D3DXVECTOR3 puff = at + direction * (size * 0.125f * float(j));
                    SpawnSmokePuff(0.4, &puff, 0.2f * size, kSpearTrailColour, nullptr, 1, t - s, 1, 5.0f, 5);
                }
            }
        }
    }
    if (thrust_begins) {
        const D3DCOLOR ring_colour = trail_variant ? 0x78C85032u : 0x786464C8u;
        if (ring_count != 0) {
            // Rings are staggered by 0.1 s: a count of 3 gives 0, 0.1 and 0.2.
            for (int32_t i = 0; i < ring_count; ++i) SpawnSpearWindRing(this, 0.1 * i, ring_colour);
            PlayEffectSound("ef044", 100, 0);
        }
        PlayEffectSound("ef037", 100, 0);
    }
    if (arrived) {
        if (trail_variant) {
            // The fire's dimensions are written for an impact size of 6 and scale with it: size 12
            // gives k = 2, so 3 * k is 6 and 9 * k is 18.
            const float k = e / 6;
            if (SpawnAllocationAllowed("efEffect::CFire"))
                new (std::nothrow) CFire(&target, 3 * k, 3 * k, 0.035, 1.4, 0.45f * k, 9 * k, 13, 0xA0C85032u,
                                         0xC8F0321Fu, 1);
            const D3DXVECTOR3 raised = target + D3DXVECTOR3(0, 0.5f * e, 0);
            SpawnRingSprite("circle_11", 0.7, &raised, 2.5f * e, 0x64C85032u, 5);
            for (const char* name : {"ef063", "ef064", "ef704", "ef703"}) PlayEffectSound(name, 100, 0);
        } else {
            SpawnBillboards_Id169(&target, e);
            SpawnImpactRings(&target, e, 0xF0C85032u, 1, 1.0f, 0);
            PlayEffectSound("sb020", 100, 0);
        }
    }
    return p < 1;
}

bool CFireSpear::Draw() {
    RenderStateGuard lighting(D3DRS_LIGHTING, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The sprite's position is already in world space, so a world matrix left by an earlier draw
    // would displace it.
    D3D_SetTransform(D3DTS_WORLD, &identity);
    if (sprite) sprite->DrawSingle();
    return true;
}

}  // namespace efEffect
