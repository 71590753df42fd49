/*
 * Launches composite effects in which loose billboards, bolts and sounds accompany one main
 * object. The accompanying pieces are mostly emitted first and do not depend on the main object,
 * so a null return means that it alone is missing while the rest plays. Delays are turned into
 * negative clocks or start times, and sounds get the same delay so that they stay in step. Drain
 * orbs of both colours run through DrainOrbs, which spaces out calls to MakeDrainOrb.
 */
#include "effect/builders/object_makers.h"

#include <cmath>
#include <new>

#include "effect/builders/fire_builders.h"
#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/combo_hits.h"
#include "effect/classes/dark_holes.h"
#include "effect/classes/lightning_volt.h"
#include "effect/classes/thrust_hits.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"

namespace {

using namespace effect_math;

void DrainOrbs(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float a, double delay, int64_t colour_flag) {
    for (int i = 0; i < 3; ++i) {
        // Orbs leave a tenth of a second apart: with a delay of 1 they start at 1.0, 1.1 and 1.2.
        // The sound plays at that time even if no orb could be made.
        const double t = 0.1 * i + delay;
        MakeDrainOrb(from, to, 0.3f * a, uint8_t(colour_flag), 1.0, t);
        PlayEffectSound("ef048", 100, t);
    }
    PlayEffectSound("ef098", 100, delay);
    PlayEffectSound("ef103", 100, delay);
}

}  // namespace

efEffect::CLightningVolt* EmitVoltBurst(const SpawnRequest& r, int32_t register_flag) {
    const D3DXVECTOR3& p = r.position;
    const float s = r.scale;
    EmitShineFlash(0.5, p, 3.0f * s, 0x00C86432u, 0x00C83232u, 0);
    const float cd = Cos(r.direction), sd = Sin(r.direction);
    // A scale of 2 asks for 6 segments. The bounds keep a negative or very large scale within what
    // a bolt may have.
    const int32_t segments = SpawnInt(double(3.0f * s), 0, kThunderMaxSegments);
    for (int k = 1; k <= 4; ++k) {
        // Steps of an eighth of pi: 22.5, 45, 67.5 and 90 degrees, mirrored to both sides by i.
        const float alpha = 0.3926991f * float(k);
        for (int i = 0; i < 2; ++i) {
            // The stretch of 1.7 is not normalised away, so bolts near the axis reach further:
            // about 6.5 to 9.7 at 22.5 degrees against 4 to 6 at 90.
            const D3DXVECTOR3 u(i == 0 ? -Sin(alpha) : Sin(alpha), 0, 1.7f * Cos(alpha));
            // Turned about the y axis by the direction.
            const D3DXVECTOR3 v(u.x * cd + u.z * sd, 0, -u.x * sd + u.z * cd);
            // The minus sign sends the fan opposite to the direction.
            const float f = -RandomFloat(4, 6);
            const D3DXVECTOR3 end = p + v * f, middle = p + v * (0.5f * f);
            CLightningRun* bolt = CreateLightningRun("thunder_04", 0.3, 0.7f * s, p, middle, end, 0.2f * s, true,
                                                     0.8f * s, segments, 5);
            if (!bolt) continue;
            bolt->tapered = true;
            bolt->depth_test = false;
            // Pairs follow each other by 0.02, from 0 for the innermost to 0.06 for the outermost.
            bolt->time = -0.02 * (k - 1);
        }
    }
    // The bolts and the flash are already running here, so a refusal costs the volt alone.
    if (!SpawnAllocationAllowed("efEffect::CLightningVolt")) return nullptr;
    return new (std::nothrow) efEffect::CLightningVolt(D3DXVECTOR3(p.x, p.y, p.z - 1.0f), r.direction, r.value_a, s,
                                                       0, r.start_time, register_flag);
}

efEffect::CDrain* MakeDrainOrb(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float size, uint8_t colour_style,
                               double speed, double delay) {
    if (!SpawnAllocationAllowed("efEffect::CDrain")) return nullptr;
    D3DXVECTOR3 d;
    RandomDirection(&d);
    // The absolute value keeps the launch from pointing down, and the added height makes it steep:
    // size 1 adds 4 to y before normalising, so larger orbs climb more nearly straight up.
    d.y = std::fabs(d.y) + 2.0f + 2.0f * size;
    D3DXVec3Normalize(&d, &d);
    auto* e = new (std::nothrow) efEffect::CDrain(from, to, d, size, colour_style, speed);
    // The clock has to count up to 0 before the orb begins.
    if (e) e->time = -delay;
    return e;
}

void EmitDrainOrbs(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float a, double delay) {
    DrainOrbs(from, to, a, delay, 1);
}

void EmitDrainOrbsPurple(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float a, double delay) {
    DrainOrbs(from, to, a, delay, 0);
}

efEffect::CFireShoot* EmitFireShoot(const SpawnRequest& r, D3DCOLOR colour, uint8_t strong, int32_t b) {
    const D3DXVECTOR3& p = r.position;
    const float s = r.scale;
    const float facing = r.direction;
    for (int g = 1; g <= 4; ++g) {
        const float alpha = 0.3926991f * float(g);
        for (int i = 0; i < 2; ++i) {
            const float speed = RandomFloat(2, 3);
            // The added 0.7 keeps the puffs moving forwards even at 90 degrees, where the cosine
            // is 0. With facing 1 and speed 1 the fan runs from about (1.62, 0.38) to (0.7, 1). A
            // facing of -1 mirrors it.
            const D3DXVECTOR3 v = D3DXVECTOR3(facing * (Cos(alpha) + 0.7f), i == 0 ? -Sin(alpha) : Sin(alpha), 0) * speed;
            // Gives between 0.3 and 0.4 times the scale.
            const float size = (RandomUnitFloat() * 0.099999994f + 0.3f) * s;
            if (CBillboard* puff = EmitSmokePuff(0.4, p, size, colour, &v)) DepthTestOff(puff);
        }
    }
    // The strong shot splits value_b in two: 20 becomes f = 2 and e = 20. A normal shot passes 20
    // and 0.
    const double f = strong ? double(r.value_b / 10.0f) : double(r.value_b);
    const double e = strong ? double(r.value_b) : 0.0;
    // Nobody keeps the shot the spawners make: it is registered and ends by itself.
    if (!SpawnAllocationAllowed("efEffect::CFireShoot")) return nullptr;
    return new (std::nothrow) efEffect::CFireShoot(&p, facing, s, colour, r.value_a, float(f), float(e), uint8_t(b),
                                                   r.start_time);
}

void MakeExplosion(const D3DXVECTOR3& p, float x, double delay) {
    for (int i = 0; i < 2; ++i) {
        // Two equal rings 0.08 apart give a double pulse; the wider white one below starts with
        // the first.
        if (CBillboard* ring = EmitGrowQuad("circle_11", 0.4, p, 3.0f * x, 0x64C86432u, 5, nullptr))
            StartAt(ring, -(0.08 * i + delay));
    }
    if (CBillboard* ring = EmitGrowQuad("circle_04", 0.4, p, 6.0f * x, 0x64FFFFFFu, 5, nullptr)) StartAt(ring, -delay);
    // The constructor takes just the start time, so the place and size must be filled in
    // afterwards. If it fails, the rings still play.
    auto* e = burst_parts::NewGated<efEffect::CExplosion>("efEffect::CExplosion", -delay);
    if (!e) return;
    e->centre = p;
    e->size = x;
    e->sound = 1;
    e->flash_alpha = 1.0f;
    e->started_flag = 0;
}

void MakeHitThrust3(const D3DXVECTOR3& p, float x, float angle, double delay) {
    // Angle 0 points along positive z and a quarter turn along positive x.
    const D3DXVECTOR3 direction(Sin(angle), 0, Cos(angle));
    if (SpawnAllocationAllowed("efEffect::CHitThrust3")) {
        // The object gets half the given size. The sounds below are outside the check and play
        // even without it.
        if (auto* hit = new (std::nothrow) efEffect::CHitThrust3(&p, &direction, 0.5f * x, 0)) hit->time = -delay;
    }
    PlayEffectSound("ef704", 100, delay);
    PlayEffectSound("ef044", 100, delay);
}

efEffect::CRotateHit* MakeRotateHit(const D3DXVECTOR3& p, float size, float red, float green, float blue, float alpha,
                                    double life) {
    const D3DCOLOR colour = PackColour(red, green, blue, alpha);
    // The result can be null, as the check on the same helper in MakeExplosion shows.
    return burst_parts::NewGated<efEffect::CRotateHit>("efEffect::CRotateHit", &p, size, colour, life);
}
