/*
 * Turns spawn arguments into fire effects: the numbered functions mostly choose colours, textures
 * and counts, while the helpers in the unnamed namespace do the shared construction. Each object
 * allocated here is first cleared with SpawnAllocationAllowed and then made with nothrow new, so a
 * refusal or lack of memory costs that one object while loops and sounds carry on. Staggered
 * starts come from giving an object a negative clock; sounds are started separately, with delays
 * of their own. The pause-group-2 switch is global state, changed here only around the making of a
 * burst.
 */
#include "effect/spawners/fire_projectile_spawners.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/builders/flash_builders.h"
#include "effect/builders/impact_builders.h"
#include "effect/builders/object_makers.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/builders/streak_builders.h"
#include "effect/classes/fire_breath_spear.h"
#include "effect/classes/thrust_hits.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_view.h"

namespace {

using namespace effect_math;

// The names share one delay, so they start together; without a delay argument they play at once.
void FireSounds(std::initializer_list<const char*> names, double delay = 0) {
    for (const char* s : names) PlayEffectSound(s, 100, delay);
}

// v turned about the vertical by the angle (as D3DXMatrixRotationY turns it).
D3DXVECTOR3 FireTurnY(const D3DXVECTOR3& v, float angle) {
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, angle);
    D3DXVECTOR3 out;
    // The normal transform ignores translation and a pure turn keeps the length, so a turned
    // vector still spans the same distance and height.
    D3DXVec3TransformNormal(&out, &v, &turn);
    return out;
}

// The unit vector from a towards b in the ground plane (zero when b is straight above or below a).
D3DXVECTOR3 FireGroundDirection(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 d(b.x - a.x, 0, b.z - a.z);
    D3DXVec3Normalize(&d, &d);
    return d;
}

// N breaths from source to end, breath i started 0.2 i s late.
void FireBreathStream(double flight_time, const D3DXVECTOR3& p, const D3DXVECTOR3& e, float s, D3DCOLOR c) {
    // The flight time passed in decides only how many breaths there are; how long each one flies
    // comes from the distance below.
    const int32_t n = FireBreathCount(flight_time);
    const D3DXVECTOR3 line = e - p;
    // 100 units take one second: a target 150 units away gives each breath a flight of 1.5 s.
    const float travel = D3DXVec3Length(&line) / 100;
    for (int32_t i = 0; i < n; ++i) {
        // A refused breath is skipped, and the later ones keep their slots because the start time
        // depends on i alone.
        if (!SpawnAllocationAllowed("efEffect::CFireBreath")) continue;
        auto* breath = new (std::nothrow) efEffect::CFireBreath();
        if (!breath) continue;
        breath->flight_time = travel;
        breath->start = p;
        breath->end = e;
        breath->size = s;
        breath->colour = c;
        breath->kind3 = 1;
        // A flight time of 1.1 s gives five breaths, with clocks of 0, -0.2, -0.4, -0.6 and -0.8.
        breath->time = -0.2 * i;
    }
}

void FireBreathMember(double a, const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s, D3DCOLOR c) {
    FireBreathStream(a, p, q, s, c);
    FireSounds({"ef064", "ef063"});
}

// A projectile (position, direction, scale, colour, slope A, start time) in
// the effect table.
template <class Ball>
Ball* FireBall(const char* what, const SpawnRequest& r, D3DCOLOR colour) {
    // Null stands for a refusal here as well as for a failed allocation below, so callers cannot
    // tell the two apart.
    if (!SpawnAllocationAllowed(what)) return nullptr;
    return new (std::nothrow) Ball(&r.position, r.direction, r.scale, colour, r.value_a, r.start_time, false);
}

// A burst is made in pause group 2 when parameter B is not 0; the group-2
// switch is left cleared after it, whatever it was before.
efEffect::CFireBurst* FireBurstMember(const SpawnRequest& r, D3DCOLOR colour) {
    // The switch must be on before the burst is constructed. No early return stands between here
    // and the clearing, so a burst that could not be made does not leave the switch on for the
    // next effect.
    if (RequestFlagB(r)) SetEffectGroup2Updating(true);
    efEffect::CFireBurst* burst = FireBall<efEffect::CFireBurst>("efEffect::CFireBurst", r, colour);
    SetEffectGroup2Updating(false);
    return burst;
}

// The glow and the shot of the shot spawners.
efEffect::CFireShoot* FireShootMember(const SpawnRequest& r, D3DCOLOR glow, D3DCOLOR glow_end, D3DCOLOR shot,
                                      uint8_t strong, int32_t b) {
    // The glow is emitted first and does not depend on the shot, so it is requested even when the
    // result is null.
    EmitShineFlash(0.5, r.position, 2 * r.scale, glow, glow_end, 0);
    return EmitFireShoot(r, shot, strong, b);
}

efEffect::CFireSpear* FireSpear(const char* texture, double appear, double hold, double fly, const D3DXVECTOR3& start,
                                const D3DXVECTOR3& hover, const D3DXVECTOR3& target, float impact_size,
                                int32_t sparks, double launch_sound, double start_time) {
    if (!SpawnAllocationAllowed("efEffect::CFireSpear")) return nullptr;
    auto* spear = new (std::nothrow)
        efEffect::CFireSpear(texture, appear, hold, fly, &start, &hover, &target, 5.0f, impact_size, sparks, launch_sound);
    // The constructor takes no start time, so the clock is set afterwards; a negative value holds
    // the spear back by that long.
    if (spear) spear->time = start_time;
    return spear;
}

}  // namespace

// The lower bound is applied last, so even a very short flight gives a breath: 0.1 s gives 0.5,
// cut to 0, raised to 1. A flight of 30 s would give 150 and is capped at 100.
int32_t FireBreathCount(double flight_time) { return std::max(1, SpawnCount(flight_time / 0.2, kFireBreathCap)); }

D3DCOLOR FireBreathColour(int32_t k) {
    static constexpr D3DCOLOR kColours[6] = {0xC8C85032u, 0xC86464C8u, 0xA064FA14u,
                                             0xC8969632u, 0xC8643296u, 0xC8C86432u};
    // Types count from 1, so type 2 reads entry 1. Both ends are checked before indexing; 0,
    // negative types and types above 6 get the colour of type 1.
    return k >= 1 && k <= 6 ? kColours[k - 1] : 0xC8C85032u;
}

// ---- breaths

void SpawnFireBreath_Id223(double a, const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) {
    FireBreathMember(a, p, q, s, 0xC8C85032u);
}
void SpawnFireBreath_Id224(double a, const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) {
    FireBreathMember(a, p, q, s, 0xC86464C8u);
}
void SpawnFireBreath_Id225(double a, const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) {
    FireBreathMember(a, p, q, s, 0xC8969632u);
}
void SpawnFireBreath_Id226(double a, const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) {
    FireBreathMember(a, p, q, s, 0xC832C832u);
}

void SpawnFireBreath_Id469(double a, const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s, int32_t k) {
    const D3DCOLOR c = FireBreathColour(k);
    // Five streams fan out at -36, -18, 0, 18 and 36 degrees about the line to the target. Each
    // has the full breath count, so 1.1 s makes 25 breaths. The streams are called directly, not
    // through FireBreathMember, so that the sounds below play once and not five times.
    for (int f = 0; f < 5; ++f) FireBreathStream(a, p, p + FireTurnY(q - p, float(f - 2) * kPi / 10), s, c);
    FireSounds({"ef064", "ef063"});
}

// ---- projectiles

efEffect::CFireBall* SpawnFireBall_Id117(const SpawnRequest& r) {
    return FireBall<efEffect::CFireBall>("efEffect::CFireBall", r, 0xC8C85032u);
}
efEffect::CFireBall* SpawnFireBall_Id118(const SpawnRequest& r) {
    return FireBall<efEffect::CFireBall>("efEffect::CFireBall", r, 0xC86464C8u);
}
efEffect::CFireBall* SpawnFireBall_Id119(const SpawnRequest& r) {
    return FireBall<efEffect::CFireBall>("efEffect::CFireBall", r, 0xC8969632u);
}
efEffect::CFireBall* SpawnFireBall_Id120(const SpawnRequest& r) {
    return FireBall<efEffect::CFireBall>("efEffect::CFireBall", r, 0xC8643296u);
}
efEffect::CFireBreath2* SpawnFireBreath2_Id126(const SpawnRequest& r) {
    return FireBall<efEffect::CFireBreath2>("efEffect::CFireBreath2", r, 0xC8969632u);
}
efEffect::CFireBreath2* SpawnFireBreath2_Id127(const SpawnRequest& r) {
    return FireBall<efEffect::CFireBreath2>("efEffect::CFireBreath2", r, 0xC8643296u);
}
// Ids 129 to 132 use the colours of fire balls 117 to 120 in the same order; 128 has the colour of
// breath 226.
efEffect::CFireBurst* SpawnFireBurst_Id128(const SpawnRequest& r) { return FireBurstMember(r, 0xC832C832u); }
efEffect::CFireBurst* SpawnFireBurst_Id129(const SpawnRequest& r) { return FireBurstMember(r, 0xC8C85032u); }
efEffect::CFireBurst* SpawnFireBurst_Id130(const SpawnRequest& r) { return FireBurstMember(r, 0xC86464C8u); }
efEffect::CFireBurst* SpawnFireBurst_Id131(const SpawnRequest& r) { return FireBurstMember(r, 0xC8969632u); }
efEffect::CFireBurst* SpawnFireBurst_Id132(const SpawnRequest& r) { return FireBurstMember(r, 0xC8643296u); }
efEffect::CRotateFireBall* SpawnRotateFireBall(const SpawnRequest& r) {
    return FireBall<efEffect::CRotateFireBall>("efEffect::CRotateFireBall", r, 0xC8C85032u);
}

// Sparks, a spray, a thrust hit at half scale and the burst itself make up the flare. Only the
// burst is returned, so null does not mean that nothing was spawned.
efEffect::CFlareBurst* SpawnFlareBurst(const SpawnRequest& r) {
    const D3DXVECTOR3& p = r.position;
    const float f = r.direction;
    const float s = r.scale;
    // The builder reads the angle in degrees: f x 1.5707964 is about +-1.6 degrees.
    EmitSparkBurst(p, s, f * kHalfPi, 1.0f, 1.4f, 1.5f * s, 1, 0, 0);
    EmitFlareSpray(r);
    if (SpawnAllocationAllowed("efEffect::CHitThrust2")) {
        const D3DXVECTOR3 along(f, 0, 0);
        new (std::nothrow) efEffect::CHitThrust2(&p, &along, 0.5f * s, 0);
    }
    if (!SpawnAllocationAllowed("efEffect::CFlareBurst")) return nullptr;
    return new (std::nothrow) efEffect::CFlareBurst(0.6, p, f, s, r.start_time, false);
}

// ---- registered effects

efEffect::CSpecialFire* SpawnSpecialFire(const SpawnRequest& r) {
    // The focus is read once, at the spawn; the request's own x and y are not used.
    const D3DXVECTOR3 focus = CurrentApplicationCamera().look_at;
    const D3DXVECTOR3 at(focus.x, focus.y - 6, r.position.z - 1);
    if (!SpawnAllocationAllowed("efEffect::CSpecialFire")) return nullptr;
    return new (std::nothrow) efEffect::CSpecialFire(efEffect::SpecialFireRecord{at, r.scale / 10});
}

efEffect::CFireShoot* SpawnFireShoot_Id103(const SpawnRequest& r) {
    return FireShootMember(r, 0xC86432u, 0xC83232u, 0xC8C85032u, 0, 0);
}
efEffect::CFireShoot* SpawnFireShoot_Id121(const SpawnRequest& r) {
    return FireShootMember(r, 0x6464C8u, 0x3232C8u, 0xC86464C8u, 1, 0);
}
efEffect::CFireShoot* SpawnFireShoot_Id122(const SpawnRequest& r) {
    return FireShootMember(r, 0x969632u, 0xC86432u, 0xC8969632u, 1, 0);
}
efEffect::CFireShoot* SpawnFireShoot_Id123(const SpawnRequest& r) {
    return FireShootMember(r, 0xC86496u, 0x643296u, 0xC8643296u, 1, 0);
}
// Differs from id 123 only in the last argument, as id 165 does only in the strong flag; the three
// share their colours.
efEffect::CFireShoot* SpawnFireShoot_Id124(const SpawnRequest& r) {
    return FireShootMember(r, 0xC86496u, 0x643296u, 0xC8643296u, 1, 1);
}
efEffect::CFireShoot* SpawnFireShoot_Id165(const SpawnRequest& r) {
    return FireShootMember(r, 0xC86496u, 0x643296u, 0xC8643296u, 0, 0);
}

// ---- fireballs

void SpawnFireball_Id78(double a, const D3DXVECTOR3& p, const D3DXVECTOR3& q) { EmitFireballCast(a, p, q, 1, 5); }
void SpawnFireball_Id79(double a, const D3DXVECTOR3& p, const D3DXVECTOR3& q) { EmitFireballCast(a, p, q, 0, 5); }

// ---- spears and swords

void SpawnFireSpear_Id447(const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) {
    D3DXVECTOR3 n = p - q;
    D3DXVec3Normalize(&n, &n);
    // Adding p - q to a landing point moves it from the target to the caster, so each weapon
    // hovers around p, 7 units further from the target, with the same sideways offset it will land
    // with. The flights therefore run side by side instead of meeting in one point.
    const D3DXVECTOR3 o = n * 7.0f + (p - q);
    for (int i = 0; i < 60; ++i) {
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        // The square root spreads the landing points evenly over the disc: a draw of 0.25 gives
        // radius 7, so a quarter of the points fall in the inner quarter of the area. Without it
        // they would crowd the centre.
        const float r = std::sqrt(RandomUnitFloat()) * 14;
        const float h = RandomFloat(6.5f, 13.0f);
        const D3DXVECTOR3 t = q + d * r;
        const D3DXVECTOR3 hover = t + o + D3DXVECTOR3(0, h, 0);
        // Even turns make spears, which carry the impact size and a spark count of 1; odd turns
        // make swords with both at 0.
        const bool spear = i % 2 == 0;
        FireSpear(spear ? "spear_n" : "sword_n", 0.5, 1.25, 0.25, p, hover, t, spear ? s : 0.0f, spear ? 1 : 0, -1,
                  -0.01 * i);
    }
    FireSounds({"ef075", "ef109b"});
    // 1.75 is the appear and hold times together (0.5 + 1.25). The second round, at 2.25, serves
    // the later weapons, the last of which starts 0.59 s late.
    for (int j = 0; j < 2; ++j) FireSounds({"ef060", "ef061", "ef803", "sb022"}, 1.75 + 0.5 * j);
}

void SpawnFireSpear_Id446(const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) {
    // The delays are doubled below, so the nine spears start 0.1 s apart in the order 4, 6, 1, 8,
    // 3, 7, 2, 5, 0, the last one 0.8 s late.
    static constexpr double kDelays[9] = {0.4, 0.1, 0.3, 0.2, 0, 0.35, 0.05, 0.25, 0.15};
    const D3DXVECTOR3 n = FireGroundDirection(p, q);
    for (int i = 0; i < 9; ++i) {
        // Angles run from -90 to 90 degrees in steps of 22.5, a half circle that opens towards the
        // target. Spear 4 has m equal to n and hovers 11.5 units behind the caster; spears 0 and 8
        // hover 6.5 to either side and 5 behind. If p and q share x and z, n is zero and the
        // spears all hover straight above p.
        const D3DXVECTOR3 m = FireTurnY(n, float(i) * kPi / 8 - kHalfPi);
        const D3DXVECTOR3 hover = p - m * 6.5f - n * 5.0f + D3DXVECTOR3(0, 5 * RandomFloat(0.9f, 1.3f), 0);
        FireSpear("spear_f", 0.5, 1.5, 0.25, p, hover, q, s, 1, 1.6 - 2 * kDelays[i], -2 * kDelays[i]);
    }
    FireSounds({"ef075", "ef109b"});
}

void SpawnFireSpear_Id445(const D3DXVECTOR3& p, float s) {
    const D3DXVECTOR3 up(0, 13, 0);
    for (int i = 0; i < 30; ++i) {
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const float e = std::sqrt(RandomUnitFloat()) * 13;
        const bool spear = i % 2 == 0;
        // The hover point lies 7 units further out than the landing point and 13 above it, so the
        // weapons slant inwards as they fall. With e = 0 they go from radius 8 to radius 1, with e
        // = 13 from 21 to 14.
        FireSpear(spear ? "spear_n" : "sword_n", 0.5, 1.0, 0.2, p + up, p + d * (e + 8) + up, p + d * (e + 1),
                  spear ? s : 0.0f, spear ? 1 : 0, -1, -0.01 * i);
    }
    FireSounds({"ef075", "ef109b"});
    // The delay equals appear plus hold (0.5 + 1.0) and must follow if either changes.
    FireSounds({"ef060", "ef061", "ef803"}, 1.5);
}

void SpawnFireSpear_Id443(const D3DXVECTOR3& p, const D3DXVECTOR3& q) {
    const D3DXVECTOR3 n = FireGroundDirection(p, q);
    // The spear hovers behind the caster as seen from the target, 4.5 to 6.5 units up.
    const D3DXVECTOR3 hover = p - n * 5.75f + D3DXVECTOR3(0, 5 * RandomFloat(0.9f, 1.3f), 0);
    FireSpear("spear_p", 0.5, 0.5, 0.25, p, hover, q, 0.0f, 3, -1, 0);
    FireSounds({"ef075b", "ef109b"});
}

// The scale is accepted but unused by this id and the next; they differ only in the texture.
void SpawnFireSpear_Id455(const D3DXVECTOR3& p, const D3DXVECTOR3& q, float) { LaunchSpear("spear_n", p, q); }
void SpawnFireSpear_Id456(const D3DXVECTOR3& p, const D3DXVECTOR3& q, float) { LaunchSpear("sword_n", p, q); }
