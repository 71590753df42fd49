/*
 * Builds up power at a point and lets it go, in two separate effects. CGalaxyBall lays its discs
 * once, at an early mark on its clock, and then throws lightning whose length and rate follow the
 * same growth. CGodPower makes its delayed charge cones in the constructor, and its Update does
 * nothing until they have all had their turn; then it releases a burst and counts out sparks and
 * blasts. The first ends by its lifetime, the second by its counters.
 */
#include "effect/classes/galaxy_ball.h"

#include <algorithm>
#include <new>

#include "effect/billboard.h"
#include "effect/builders/model_builders.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/thrust_hits.h"
#include "effect/effect_builders.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace {

using namespace effect_steps;

// What sets one disc of the ball apart; size_factor multiplies the ball's radius.
struct GalaxyLayer {
    D3DCOLOR colour;
    float size_factor;
    float spin;  // whole turns are 4 pi times this
};

// Entry 0 is the still, black core, and Update picks its texture by that index, so it has to stay
// first. A spin of 1 means two full turns over the life, and a negative spin turns the other way.
constexpr GalaxyLayer kGalaxyLayers[4] = {
    {0xC8000000u, 1.0f, 0.0f},
    {0xB46464C8u, 0.8f, 1.0f},
    {0xB4643296u, 1.0f, -0.8f},
    {0xB43232C8u, 1.2f, 0.6f},
};

// The colours of the god-power sparks, cycled twice over the 24 sparks.
constexpr D3DCOLOR kGodSparkColours[12] = {0x64FFFFFFu, 0x6464FA14u, 0x6432C832u, 0x646464C8u,
                                           0x643232C8u, 0x64643296u, 0x64969632u, 0x64C86432u,
                                           0x64C85032u, 0x64C83232u, 0x64C86496u, 0x64FFFFFFu};

// A god-power cone: "effect06" on a cylinder aimed along the direction, its
// first row transparent and its last at alpha 150. Null when it cannot be
// made; a cone whose shape cannot be built is deleted.
CEffectModel* GodPowerCone(double life, const D3DXVECTOR3& at, const D3DXVECTOR3& scale, float bottom, const D3DXVECTOR3& axis) {
    CEffectModel* m = NewEffectModel(ModelParams(at, scale, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 3, 1), life, 5);
    if (!m) return nullptr;
    if (!m->model.BuildCylinder(32, 1, bottom, 0.6f)) {
        delete m;
        return nullptr;
    }
    m->SetTexture("effect06");
    ModelAlphaEnvelope(m, 0.1f, 0.7f);
    ModelParamAlphas(m, 0, 150);
    ModelAim(m, axis);
    return m;
}

}  // namespace

CGalaxyBall::CGalaxyBall() : CEffect(16, 1, 1, 0, kRegisterUnheld) {}

bool CGalaxyBall::Update(double dt) {
    const double t = time;
    const float pi = effect_math::kPi;
    // The layers wait for this mark because the centre, radius and lifetime are filled in after
    // construction. All of them must be set by then, as the layers take their values here.
    if (ReachesMark(t, dt, 0.01)) {
        for (int i = 0; i < 4; ++i) {
            const GalaxyLayer& layer = kGalaxyLayers[i];
            // The layers start 45 degrees apart: 0, 45, 90 and 135.
            const float turn = float(i) * pi / 4;
            CBillboard* b = AddScreenBillboard(i == 0 ? "circle_02" : "galaxy01",
                                               BillboardInit(centre, 0, 0, layer.colour, turn), lifetime,
                                               i == 0 ? 2 : 5);
            if (!b) continue;
            const float to[2] = {layer.size_factor * radius, layer.size_factor * radius};
            const float early[2] = {grow_fraction, 0};
            b->SetTrack(kTrackSize, TrackBlendVec2Early, t_lerp, to, early);
            if (layer.spin != 0) RotationTo(b, turn + 4 * pi * layer.spin);
            const float fade_in = 0, fade_out = fade_start;
            b->SetTrack(kTrackAlpha, TrackFadeEnvelope, t_lerp, &fade_in, &fade_out);
            DepthTestOff(b);
            // The mark may be passed late in a long frame. Taking over the ball's clock makes the
            // layers finish together with it at the lifetime.
            b->time = t;
        }
    }
    // With the default members the lightning stops at 0.98 x 3 - 0.2 = 2.74 s.
    if (t < double(fade_start) * lifetime - 0.2) {
        // g reaches 1 when the discs reach full size, at 1.8 s by default. Meanwhile the tick
        // period shrinks from 0.3 to 0.15 s and f grows from 0.05 to 0.35 of the radius.
        const double g = std::min(t / (double(grow_fraction) * lifetime), 1.0);
        const int32_t n = CountPeriodicTicks(0.3 - 0.15 * g, t, dt);
        const float f = (0.29999998f * float(g) + 0.05f) * radius;
        for (int32_t k = 0; k < n; ++k) {
            for (int j = 0; j < 3; ++j) {
                D3DXVECTOR3 d;
                RandomDirection(&d);
                // Bolts leave the centre free: for a full-grown radius of 10, f is 3.5 and they
                // run from 1.75 to 7.7 out. The first of each three gets twice the width value of
                // the others.
                const D3DXVECTOR3 from = centre + d * (0.5f * f);
                const D3DXVECTOR3 to = centre + d * (2.2f * f);
                const D3DXVECTOR3 middle = (from + to) * 0.5f;
                const float amplitude = RandomFloat(1.8f, 2.2f) * f;
                const int32_t segments = RandomIntRange(4, 8);
                CreateLightningVolt(0.4, from, middle, to, (j == 0 ? 1.0f : 0.5f) * f, true, amplitude, segments, 5);
            }
        }
    }
    return t < lifetime;
}

// ---- CGodPower

CGodPower::CGodPower(const D3DXVECTOR3* p, const D3DXVECTOR3* d, float s, int32_t sound, int32_t cones)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      charge_time(0.15 * double(std::max(cones, 0))),
      position(*p),
      size(s) {
    // This has to come before the loop, since the cones are aimed and moved along the normalised
    // member.
    D3DXVec3Normalize(&direction, d);
    for (int32_t i = 0; i < cones; ++i) {
        CEffectModel* m = GodPowerCone(0.3, position, {3.6f * s, -2, 3.6f * s}, 1.2f, direction);
        if (!m) continue;
        const D3DXVECTOR3 to = position + direction * (0.6f * s);
        m->SetTrack(kModelPosition, TrackBlendVec3, t_sqrt, &to.x);
        // Each cone narrows from 3.6 to 0.6 sizes while it stretches from 2 to 8. The y scale is
        // negative at both ends, so the cone keeps its orientation and does not collapse through
        // zero.
        ModelScaleTo(m, {0.6f * s, -8, 0.6f * s}, t_sqrt);
        const double delay = 0.15 * i;
        // The negative clock starts cone i after 0.15 i seconds. The sounds get the same delay and
        // so stay in step: cones 1, 3 and 5 sound at 0.15, 0.45 and 0.75 s.
        m->time = -delay;
        if (sound && (i & 1)) {
            PlayEffectSound("ef109", 100, delay);
            PlayEffectSound("ef70z", 100, delay);
        }
    }
}

bool CGodPower::Update(double dt) {
    const double t = time;
    // Nothing below runs during the charge, so the spark and blast counters still stand at 0 at
    // the release.
    if (t < charge_time) return true;
    if (ReachesMark(t, dt, charge_time)) {
        SpawnSparkStarBurst(&position, size, 0xFFFFFFFFu);
        if (SpawnAllocationAllowed("efEffect::CHitThrust2"))
            new (std::nothrow) CHitThrust2(&position, &direction, 0.5f * size, 1);
        for (const char* name : {"ef044", "ef048", "ef082", "ef703", "ef931", "ef933"}) PlayEffectSound(name, 100, 0);
    }
    if (sparks_made < kSparkCount) {
        for (int32_t n = CountPeriodicTicks(0.02, t, dt); n > 0 && sparks_made < kSparkCount; --n) {
            const D3DCOLOR c = kGodSparkColours[sparks_made % 12];
            if (CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(position, size, size, c), 0.4, 5)) {
                PositionTo(b, position + direction * (5 * size), t_lerp);
                AlphaFade(b, 0.1f, 0.7f);
                DepthTestOff(b);
            }
            // Counted even if no billboard was made; the effect ends by this counter, so a failed
            // spark must not hold it open. The blasts below follow the same rule.
            ++sparks_made;
        }
    }
    if (blasts_made < kBlastCount) {
        for (int32_t n = CountPeriodicTicks(0.1, t, dt); n > 0 && blasts_made < kBlastCount; --n) {
            const float h = 0.8f * size;
            // The blast starts 0.8 sizes ahead and is drawn back to the position while it widens
            // to 4.8 sizes, the reverse of a charge cone. A direction of exactly straight up
            // starts at the position itself.
            const D3DXVECTOR3 from = direction.y == 1.0f ? position : position + direction * h;
            if (CEffectModel* m = GodPowerCone(0.4, from, {h, -8, h}, 1.3f, direction)) {
                m->SetTrack(kModelPosition, TrackBlendVec3, t_pow2, &position.x);
                ModelScaleTo(m, {4.8f * size, -2, 4.8f * size}, t_pow2);
            }
            ++blasts_made;
        }
    }
    // The 24 sparks need about 0.48 s and the three blasts about 0.3 s, so the sparks normally
    // decide the end.
    return !(sparks_made >= kSparkCount && blasts_made >= kBlastCount);
}

}  // namespace efEffect
