/*
 * Lays out a cut-in's whole flight in one call: up to three optional directions and the viewport's
 * diagonal become four-entry key tables, and then the planes drawn with the picture are built. Key
 * times, easing, path, shadow and exit values go into the object's own arrays, where the same
 * index belongs to the same key. The two streak planes stay with the object in its streaks array,
 * while the glow plane is handed back to the caller.
 */
#include "effect/spawners/cut_in_motion.h"

#include <cmath>
#include <new>

#include "effect/billboard_manager.h"
#include "effect/effect_view.h"
#include "effect/effect_files.h"
#include "effect/effect_math.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace {

using namespace effect_math;

// A screen plane of the cut-in: kind 5 at (x, y, depth), square, turned.
C2DPlane* cut_in_motion_plane(float x, float y, float depth, float size, float rotation, D3DCOLOR colour,
                              const float uv[4]) {
    if (!SpawnAllocationAllowed("C2DPlane")) return nullptr;
    const BillboardRecord record =
        BillboardInit(D3DXVECTOR3(x, y, depth), size, size, colour, rotation, D3DXVECTOR2(0, 0), uv);
    return new (std::nothrow) C2DPlane(record, kCutInPlaneLife, 5);
}

}  // namespace

void CutInKeyTimes(uint32_t trail_count, double trail_interval, double out[4]) {
    out[0] = 4.0 / 15;
    out[1] = 0.6;
    out[2] = 4.0 / 15;
    // With 5 afterimages 0.04 s apart the hold lasts 0.2 s; with none it has no length.
    out[3] = double(trail_count) * trail_interval;
}

D3DXVECTOR3 CutInUnit(const D3DXVECTOR3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? v / length : D3DXVECTOR3(0, 0, 0);
}

namespace efEffect {

C2DPlane* CCutIn::SetupCutInMotion(const D3DXVECTOR3* entry, const D3DXVECTOR3* exit, const D3DXVECTOR3* sweep) {
    const D3DXVECTOR3 d = entry ? CutInUnit(*entry) : D3DXVECTOR3(0, 0, 0);
    // Without an exit the picture leaves along its entry direction, and without a sweep the shadow
    // follows that direction too. With no entry either, the direction is zero and those keys
    // collapse onto the origin.
    const D3DXVECTOR3 e = exit ? CutInUnit(*exit) : d;
    const D3DXVECTOR3 f = sweep ? CutInUnit(*sweep) : d;

    // 1. The viewport, its diagonal and centre, the plane size and angle.
    const D3DVIEWPORT9 v = CurrentApplicationCamera().viewport;
    // A 1920 by 1080 viewport gives a diagonal of about 2203 and planes about 1322 across.
    const float diagonal = std::sqrt(float(v.Width) * float(v.Width) + float(v.Height) * float(v.Height));
    const float cx = float(v.X) + float(v.Width) / 2, cy = float(v.Y) + float(v.Height) / 2;
    const float size = 0.6f * diagonal;
    const float angle = float(std::atan2(double(e.y), double(e.x)));

    // 2. The key lists.
    CutInKeyTimes(afterimage_count, afterimage_interval, segment_durations);
    const curve_t easing[4] = {t_sqrt, t_lerp, t_pow2, nullptr};
    // The outer points grow with the diagonal, but the middle two lie a fixed 40 units either side
    // of the origin, so the drift covers 80 units at any resolution.
    const D3DXVECTOR3 points[4] = {d * (-2 * diagonal), d * -40.0f, d * 40.0f, e * (2 * diagonal)};
    const D3DXVECTOR3 shadows[4] = {f * -120.0f, f * -60.0f, f * 60.0f, f * 120.0f};
    const float exits[4] = {0, 0, 0, 1};
    const float shadow_alphas[4] = {0, 1, 1, 0};
    for (int k = 0; k < 4; ++k) {
        segment_easing[k] = easing[k];
        path_points[k] = points[k];
        shadow_keys[k] = shadows[k];
        exit_keys[k] = exits[k];
        shadow_alpha_keys[k] = shadow_alphas[k];
    }
    for (uint32_t k = 0; k < kCutInMaxAfterimages; ++k) {
        afterimage_positions[k] = points[0];
        afterimage_scales[k] = D3DXVECTOR2(1, 1);
    }

    // 3. The two streak planes, kept and stepped by the cut-in itself; the
    // second runs 0.1 s ahead of the first. The streak texture repeats u1
    // times across a plane and scrolls along it (v), faster and faster.
    struct StreakLayer {
        D3DCOLOR colour;
        float u1, fade_in, rate;
        double start;
    };
    const StreakLayer layers[2] = {{0xC8FFFFFFu, 2.0f, 0.25f, 1.0f, 0.0}, {0x64FFFFFFu, 1.5f, 0.5f, 1.5f, 0.1}};
    for (int j = 0; j < 2; ++j) {
        // Laying the motion out again frees the earlier streaks first. Clearing the pointer
        // matters because a plane that cannot be made skips the rest of the pass and would
        // otherwise leave a dangling one.
        delete streaks[j];
        streaks[j] = nullptr;
        const float uv[4] = {0, 0, layers[j].u1, 1};
        C2DPlane* p = cut_in_motion_plane(cx, cy, plane_depth, size, angle + kHalfPi, layers[j].colour, uv);
        if (!p) continue;
        LoadEffectTexture(&p->texture, "cutin", 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE);
        const float fade_in = layers[j].fade_in, fade_out = 0.75f;
        p->SetTrack(kTrackAlpha, TrackFadeEnvelope, t_lerp, &fade_in, &fade_out);
        const float rates[4] = {0, layers[j].rate, 0, layers[j].rate};
        p->SetTrack(kTrackRect, TrackRateVec4, t_pow2, rates);
        p->time = layers[j].start;
        streaks[j] = p;
    }

    // 4. The glow plane in the cut-in's colour at alpha 0x80.
    const float glow_uv[4] = {0.1f, 0.6f, 0.4f, 1.4f};
    // Packed with zero alpha, so the OR sets the alpha to exactly 0x80.
    const D3DCOLOR glow_colour = PackColour(tint[0], tint[1], tint[2], 0) | 0x80000000u;
    CBillboard* glow =
        PlaceBillboard("effect06", cut_in_motion_plane(cx, cy, 0, size, angle + kPi, glow_colour, glow_uv));
    // Null here means only that the glow is missing: the keys and any streaks are already in
    // place.
    if (!glow) return nullptr;
    AlphaFade(glow, 0.25f, 0.75f);
    return static_cast<C2DPlane*>(glow);
}

}  // namespace efEffect
