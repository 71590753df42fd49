/*
 * Stages a bomb and a rain of fire as timed emitters. CTaviaBomb gathers rings at its centre, then
 * bursts once, handing over to CTaviaBombFire and CCrushIce objects that run on after it.
 * CSpecialFire drops fire balls and blasts by its own clock and owns one billboard, which it
 * advances by hand and deletes. The effects it and the bomb create are not held afterwards, and a
 * refused or failed allocation costs only that one piece.
 */
#include "effect/classes/tavia_bomb.h"

#include <cmath>
#include <new>

#include "effect/billboard.h"
#include "effect/classes/breaking_rock.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/fire_balls.h"
#include "effect/classes/owned_parts.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/screen_effects.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace {

// How far the rings of the bomb turn over their life.
constexpr float kBombRingTurn = 0.21991148591041565f;

// A flat "s_ring0" ring lying on the ground plane; null when not placed.
CPrimitive* BombRing(const D3DXVECTOR3& at, float size, D3DCOLOR colour, double life) {
    CPrimitive* ring = AddWorldQuad("s_ring0", BillboardInit(at, size, size, colour), life, 5);
    // The turn is 0.07 pi, about 12.6 degrees.
    if (ring) RotationTo(ring, kBombRingTurn);
    return ring;
}

}  // namespace

// ---- CTaviaBomb

CTaviaBomb::CTaviaBomb(double d, const D3DXVECTOR3* c, float s)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), duration(d), centre(*c), size(s) {
    // Raised by 0.1 so the flat rings do not share a plane with ground at the centre's height.
    const D3DXVECTOR3 lift(0, 0.1f, 0);
    // 0xff5032c8 as red, green, blue, alpha.
    static const float kViolet[4] = {0.3137255f, 0.19607845f, 0.7843138f, 1.0f};
    // The start points are 120 degrees apart, so the rings close in evenly; for a size of 2 they
    // begin 12 units from the centre.
    for (const float a : {effect_math::kPi / 3, -effect_math::kPi / 3, effect_math::kPi}) {
        D3DXVECTOR3 dir;
        DirectionXZ(&dir, a);
        CPrimitive* ring = BombRing(centre + dir * (6 * size) + lift, size, 0x8C141450u, duration);
        if (!ring) continue;
        AlphaFade(ring, 0.2f, 0.9f);
        ring->SetTrack(kTrackColor, TrackBlendVec4, EaseRampFrom20, kViolet);
        PositionTo(ring, centre + lift, EaseSqrtIn20);
    }
}

bool CTaviaBomb::Update(double dt) {
    const double t = time;
    const D3DXVECTOR3 lift(0, 0.1f, 0);
    // The gliding rings arrive at a fifth of the duration, so the flash meets them there: for 2 s
    // it comes at 0.4 s and the burst at 0.6 s.
    if (effect_steps::ReachesMark(t, dt, 0.2 * duration)) {
        if (CPrimitive* flash = BombRing(centre + lift, size, 0x64141450u, 0.7)) {
            AlphaFade(flash, 0, 0.5f);
            SizeTo(flash, 1.8f * size, 1.8f * size, t_sqrt);
        }
    }
    // The burst ends the bomb, so reaching the mark is the crossing (it also
    // catches a duration of 0, whose mark the first update only reaches).
    if (t < 0.3 * duration) return true;

    // The directions are 22.5 degrees apart and alternate between two colours; each gets one
    // burner at the full size and one at half of it.
    for (int i = 0; i < 16; ++i) {
        const float phi = float(i) * effect_math::kPi / 8;
        const D3DCOLOR c = (i % 2) ? 0xC83232C8u : 0xC85032C8u;
        const D3DXVECTOR3 out(effect_math::Cos(phi), 0, effect_math::Sin(phi));
        for (const float reach : {size, 0.5f * size}) {
            const double life = RandomDouble(0.3, 0.7) * duration;
            if (SpawnAllocationAllowed("efEffect::CTaviaBombFire"))
                new (std::nothrow) CTaviaBombFire(life, centre + out * reach, 0.1f * size, c);
        }
    }

    static const double kDelay[7] = {0.3, 0.36, 0.42, 0.48, 0.54, 0.62, 0.82};
    const float kAngle[6] = {effect_math::kPi / 3, effect_math::kPi,           -effect_math::kPi / 3,
                             2 * effect_math::kPi / 3, 0, -2 * effect_math::kPi / 3};
    for (int i = 0; i < 7; ++i) {
        D3DXVECTOR3 d(0, 0, 0);
        if (i < 6) DirectionXZ(&d, kAngle[i]);
        // The ice sits on the side opposite d and leans the same way, outwards: d = (0, 0, 1) puts
        // it half the size towards -z with up near (0, 0.89, -0.45). The seventh keeps d at zero,
        // so it stands upright at the centre.
        D3DXVECTOR3 up(-d.x, 2, -d.z);
        D3DXVec3Normalize(&up, &up);
        const D3DXVECTOR3 at = centre - d * (0.5f * size);
        const float factor = i < 6 ? 0.4f : 0.6f;
        if (!SpawnAllocationAllowed("efEffect::CCrushIce")) continue;
        // Wait and length add up to the full duration: with 2 s the first waits 0.6 s and gets 1.4
        // s, the last waits 1.64 s and gets 0.36 s. The wait is set below as a negative clock.
        auto* ice = new (std::nothrow)
            CCrushIce(duration - kDelay[i] * duration, &at, &up, factor * size, uint8_t(i == 6 ? 1 : 0));
        if (ice) ice->time = -kDelay[i] * duration;
    }
    for (const char* name : {"ef063", "ef064", "ef077"}) PlayEffectSound(name, 100, 0);
    return false;
}

// ---- CTaviaBombFire

CTaviaBombFire::CTaviaBombFire(double d, const D3DXVECTOR3& p, float s, D3DCOLOR c)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), duration(d), position(p), ember_size(s), colour(c) {}

bool CTaviaBombFire::Update(double dt) {
    const double t = time;
    // Testing the time before this frame lets the frame that passes the end still emit its ticks,
    // so a long frame does not swallow embers.
    if (t - dt < duration)
        for (int32_t n = CountPeriodicTicks(0.05, t, dt); n > 0; --n)
            SpawnEmberPuff(0.7, &position, ember_size, colour, nullptr, 0, 0, 1);
    return t < duration;
}

// ---- CSpecialFire

CSpecialFire::CSpecialFire(const SpecialFireRecord& record)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), target(record.target), size(record.size) {
    timer = NewOwnedBillboard(nullptr, BillboardInit(target, 100, 100, 0xFFFFFFFFu), 1.0, 5);
    resources.PreloadTexture("explo_16");
    PlayEffectSound("ef147", 100, 0);
    PlayEffectSound("ef148", 100, 0);
}

// The fade is tied to destruction, so the field brightens by whatever route the effect is removed.
// ReleaseAll pairs with the preload in the constructor.
CSpecialFire::~CSpecialFire() {
    delete timer;
    timer = nullptr;
    SpawnFieldFade(1.0, 1.0f, 0.0);
    resources.ReleaseAll();
}

void CSpecialFire::AddScreenRect(std::vector<EffectRect>& rects) {
    if (!timer) return;
    EffectRect r;
    rects.push_back(*timer->GetScreenRect(&r));
}

bool CSpecialFire::Update(double dt) {
    if (!timer) return false;
    const double t = time;
    // A set mask bit means running: while this effect's group is not in the mask the timer gets 0
    // and stands still. No manager advances it, so its clock and its Update are both driven here.
    const double step = (pause_group & GetEffectPauseMask()) ? dt : 0.0;
    timer->time += step;
    timer->Update(step);

    if (t < 1.6) {
        for (int32_t n = CountPeriodicTicks(0.03, t, dt); n > 0; --n) {
            const float x = 60 * effect_steps::Fraction24() - 30;
            const D3DXVECTOR3 p = target + D3DXVECTOR3(x, 0, 0);
            if (SpawnAllocationAllowed("efEffect::CSpFire"))
                new (std::nothrow) CSpFire(0.8, &p, 30, 4, 0xC8C85032u, 3.9269909858703613f);
        }
    }
    if (t >= 0.8 && t < 2) {
        // The shift is along z, not upwards along y.
        const D3DXVECTOR3 raise(0, 0, 9);
        for (int32_t n = CountPeriodicTicks(0.2, t, dt); n > 0; --n) {
            const double life = RandomDouble(0.5, 0.7);
            // The two ranges meet at 12, so inner, 6 to 12, does not exceed outer, 12 to 24.
            const float inner = RandomFloat(0.2f, 0.4f) * 30;
            const float outer = RandomFloat(0.4f, 0.8f) * 30;
            D3DXVECTOR3 disk;
            RandomInDiskXZ(&disk, 30);
            const D3DXVECTOR3 blast_at = target + disk + raise;
            SpawnBlastWithStones(life, &blast_at, inner, outer, blasts & 1, 0);

            const double sprite_life = RandomDouble(0.6, 0.7);
            // The square root spreads the points evenly by area over a disc of radius 36; without
            // it they would crowd the centre. A random 0.25 gives 18.
            const float reach = 36 * std::sqrt(RandomUnitFloat());
            D3DXVECTOR3 dir;
            RandomDirectionXZ(&dir);
            const float sprite_size = RandomFloat(0.2f, 0.4f) * 30;
            const D3DXVECTOR3 sprite_at = target + dir * reach + raise;
            SpawnExplosionSprites(sprite_life, &sprite_at, sprite_size, 0, 0);

            ++blasts;
            PlayEffectSound(RandomUint(2) == 0 ? "ef061" : "ef803", 100, 0);
        }
    }
    // The period of 2 s serves as a single mark: the test on the frame's start rejects later
    // multiples.
    if (CountPeriodicTicks(2, t, dt) != 0 && t - dt < 2.2) PlayEffectSound("ef077b", 100, 0);
    return t < 3.2;
}

}  // namespace efEffect
