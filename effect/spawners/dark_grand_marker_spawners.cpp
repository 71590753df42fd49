/*
 * Turns a position, a scale and a few variant arguments into dark spells, grand spells and dungeon
 * markers. Small local helpers hold the fixed arguments that variants share, so the public
 * functions differ mostly in the numbers they pass. Delayed parts are all made at once and given a
 * negative start time, which keeps sounds, bolts and explosions in step without a scheduler.
 * Markers come back as owning handles, and a marker asked for by name goes through the effect-id
 * dispatcher.
 */
#include "effect/spawners/dark_grand_marker_spawners.h"

#include <cmath>
#include <initializer_list>

#include "effect/builders/flash_builders.h"
#include "effect/builders/object_makers.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/builders/track_functions.h"
#include "effect/spawners/effect_dispatcher.h"
#include "effect/classes/ailments.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/catastrophe.h"
#include "effect/classes/combo_hits.h"
#include "effect/classes/world_end.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/spawners/spin_combo_spawners.h"

namespace {

using namespace effect_math;

void dark_sounds(std::initializer_list<const char*> names, double delay = 0) {
    for (const char* s : names) PlayEffectSound(s, 100, delay);
}

// The scale is multiplied by 2.5 before it reaches the object, so a request scale of 2 arrives as
// 5. The four spawners that use this differ only in life, closing flag, spark count and hole flag.
void dark_magic(double life, const D3DXVECTOR3& p, float s, int32_t closing, int32_t sparks, int32_t hole) {
    burst_parts::NewGated<efEffect::CDarkMagic>("efEffect::CDarkMagic", life, &p, 2.5f * s, closing, sparks, hole);
}

void dark_world_end(const D3DXVECTOR3& p, D3DCOLOR first, D3DCOLOR second) {
    burst_parts::NewGated<efEffect::CWorldEnd>("efEffect::CWorldEnd", &p, 1.5f, first, second);
}

efEffect::CByako* dark_byako(double flight, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    return burst_parts::NewGated<efEffect::CByako>("efEffect::CByako", flight, from, to);
}

}  // namespace

// ---- dark spells

void SpawnDarkMagic_Id352(const SpawnRequest& r) { dark_magic(2, r.position, r.scale, 0, 0, 0); }
void SpawnDarkMagic_Id353(const SpawnRequest& r) { dark_magic(2, r.position, r.scale, 1, 16, 0); }
void SpawnDarkMagic_Id354(const SpawnRequest& r) { dark_magic(2, r.position, r.scale, 1, 20, 1); }
void SpawnDarkMagic_Id466(const D3DXVECTOR3& p, float s) { dark_magic(1, p, s, 1, 16, 0); }

efEffect::CBlackHole* SpawnBlackHole(const SpawnRequest& r) {
    dark_sounds({"ef146b", "ef153", "ef931", "ef940", "ef077b"});
    // A life that is no number is not given (0): the hole would never end.
    const double life = std::isfinite(r.value_a) ? double(r.value_a) : 0.0;
    return burst_parts::NewGated<efEffect::CBlackHole>("efEffect::CBlackHole", life, &r.position, r.scale,
                                                       r.start_time);
}

void SpawnCurseRain(const D3DXVECTOR3& p, float s, int32_t flag) {
    // The flag is compared with zero before it is narrowed: a plain cast to a byte would turn 256
    // into 0.
    burst_parts::NewGated<efEffect::CCurseRain>("efEffect::CCurseRain", &p, s, uint8_t(flag != 0));
}

efEffect::CLastCurse* SpawnLastCurse(const D3DXVECTOR3& p, float s) {
    // The class is given a tenth of the request's scale: 10 arrives as 1.
    return burst_parts::NewGated<efEffect::CLastCurse>("efEffect::CLastCurse", p, s / 10);
}

// ---- grand spells

void SpawnCatastrophe(const D3DXVECTOR3& p, float s) {
    burst_parts::NewGated<efEffect::CCatastrophe>("efEffect::CCatastrophe", p, 0.4f * s);
}

void SpawnWorldEnd_Id427(const D3DXVECTOR3& p) { dark_world_end(p, 0x141450u, 0); }
void SpawnWorldEnd_Id426(const D3DXVECTOR3& p) { dark_world_end(p, 0xA0D2F0u, 0xFFFFFFu); }

void SpawnGodPower_Id67(const D3DXVECTOR3& p) {
    if (CPrimitive* q = AddWorldQuad("ball_03", BillboardInit(p, 9, 9, 0xFF6464C8u), 1.0, 5)) AlphaFade(q, 0.8f, 0.9f);
    const D3DXVECTOR3 up(0, 1, 0);
    burst_parts::NewGated<efEffect::CGodPower>("efEffect::CGodPower", &p, &up, 15.0f, int32_t(1), int32_t(6));
}

efEffect::CGodPower* SpawnGodPower_Id200(const D3DXVECTOR3& p, float s, float b) {
    // The axis lies flat and has unit length: angle 0 gives (0, 0, 1) and a quarter turn gives (1,
    // 0, 0).
    const D3DXVECTOR3 axis(Sin(b), 0, Cos(b));
    return burst_parts::NewGated<efEffect::CGodPower>("efEffect::CGodPower", &p, &axis, s, int32_t(1), int32_t(2));
}

void SpawnByako_Id407(double flight_time, const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) {
    // A flight time that is no number is not given (0): the bolts would
    // never arrive and the explosion never start.
    const double t = std::isfinite(flight_time) ? flight_time : 0.0;
    for (int i = 0; i < 3; ++i) {
        // The three muzzle flashes start at 0, 0.07 and 0.14 s.
        const double delay = 0.07 * i;
        EmitStreakSpray(p, 0.1f, 13.5f, 0xC8C86432u, 1, 12, delay);
        EmitShineFlash(0.2, p, 18.75f, 0xC86432u, 0xC83232u, delay);
    }
    for (int i = 0; i < 2; ++i) dark_byako(t, p, q);  // size 1.2, trail 0.3 s as constructed
    dark_sounds({"ef044", "ef082", "ef933"});
    // Passing the bolts' flight time here makes the explosion start as they land.
    MakeExplosion(q, s, t);
}

void SpawnByako_Id436(const D3DXVECTOR3& p, float s, int32_t side) {
    for (int b = 0; b < 30; ++b) {
        // Strike b is put off by 0.075 s times b, so the last of the thirty starts at 2.175 s.
        const double T = 0.075 * b;
        // The square root spreads the strikes evenly over the disc of radius 20; a plain random
        // radius would crowd them near the centre.
        const float reach = std::sqrt(RandomUnitFloat()) * 20;
        D3DXVECTOR3 d;
        DirectionXZ(&d, RandomFloatUpTo(kTwoPi));
        const D3DXVECTOR3 g = p + d * reach;
        // Bolts fall from 20 above the ground point, 5 to one side of it in x.
        const D3DXVECTOR3 top = g + D3DXVECTOR3(side ? -5.0f : 5.0f, 20, 0);
        if (CPrimitive* q = AddWorldQuad("ball_05", BillboardInit(g, 0, 0, 0xF0C85032u), 2.0, 5)) {
            const float to[2] = {7 * s, 7 * s}, until[2] = {0.5f, 0};
            q->SetTrack(kTrackSize, TrackLerpVec2Until, t_lerp, to, until);
            AlphaFade(q, 0.5f, 0.95f);
            // The ground glow begins one second before its bolts, which start at T + 1, and so
            // announces where the strike will land.
            StartAt(q, -T);
        }
        for (int i = 0; i < 2; ++i) {
            if (efEffect::CByako* bolt = dark_byako(0.1, top, g)) {
                bolt->size = 2 * s;
                bolt->time = -(T + 1);
            }
        }
        if (b % 2 == 0) dark_sounds({"ef044", "ef082", "ef933"}, T + 1);
        // The explosion waits until T + 1.1, when the bolts' 0.1 s flight from T + 1 is over.
        if (auto* e = burst_parts::NewGated<efEffect::CExplosion>("efEffect::CExplosion")) {
            e->centre = g;
            e->size = 8 * s;
            // Only strikes 0, 3, 6 and so on sound their explosion, ten of the thirty; the bolt
            // sounds above play for every second strike.
            e->sound = b % 3 == 0 ? 1 : 0;
            e->flash_alpha = 0.3f;
            e->started_flag = 0;
            e->time = -(T + 1.1);
        }
    }
    for (int i = 0; i < 3; ++i) dark_sounds({"ef077", "ef147", "ef148"}, 0.9 * i);
    PlayEffectSound("ef104", 100, 0);
}

// ---- markers

void SpawnMagicSquare(const D3DXVECTOR3& p, float s) {
    efEffect::MakeMagicSquarePair(p, s);  // "ef805" and the two squares
    EmitRisingSparkDisc(p, s, 0xC83232C8u, 0);
    EmitRisingSparkDisc(p, s, 0xC86464C8u, 0.3);
    EmitRisingSparkDisc(p, s, 0xC86464C8u, 0.6);
}

std::unique_ptr<efEffect::CMagicBarrier> SpawnMagicBarrier(const D3DXVECTOR3& p, float s, D3DCOLOR c) {
    // The handle must be the marker's sole owner. The final true, passed for the other markers
    // below as well, goes with their staying out of the effect table, which would otherwise delete
    // them too.
    return std::unique_ptr<efEffect::CMagicBarrier>(
        burst_parts::NewGated<efEffect::CMagicBarrier>("efEffect::CMagicBarrier", &p, s, c, true));
}

std::unique_ptr<efEffect::CCircleTrap> SpawnCircleTrap(const D3DXVECTOR3& p, float s, D3DCOLOR c, uint8_t flag) {
    return std::unique_ptr<efEffect::CCircleTrap>(
        burst_parts::NewGated<efEffect::CCircleTrap>("efEffect::CCircleTrap", &p, s, c, flag, true));
}

std::unique_ptr<efEffect::CSetTrap> SpawnSetTrap(const D3DXVECTOR3& p, float s) {
    return std::unique_ptr<efEffect::CSetTrap>(
        burst_parts::NewGated<efEffect::CSetTrap>("efEffect::CSetTrap", &p, s, true));
}

std::unique_ptr<efEffect::CTwinkle> SpawnTwinkle(const D3DXVECTOR3& p, float s, D3DCOLOR c) {
    return std::unique_ptr<efEffect::CTwinkle>(
        burst_parts::NewGated<efEffect::CTwinkle>("efEffect::CTwinkle", &p, s, c, true));
}

std::unique_ptr<efEffect::CFlowerLight> SpawnFlowerLight(const D3DXVECTOR3& p, float s) {
    return std::unique_ptr<efEffect::CFlowerLight>(
        burst_parts::NewGated<efEffect::CFlowerLight>("efEffect::CFlowerLight", p, s, true));
}

std::unique_ptr<CEffect> SpawnNamedMarker(const char* name, const D3DXVECTOR3& p, float s) {
    // The dispatcher knows the names and the markers' arguments; an unknown
    // name makes nothing here (no fallback).
    SpawnRequest request;
    request.effect_id = EffectIdOfName(name);
    // This must return before the dispatcher is called, because id 0 has no case there and would
    // draw the grey fallback marker.
    if (request.effect_id == 0) return nullptr;
    request.position = p;
    request.scale = s;
    return SpawnEffectById(request);
}
