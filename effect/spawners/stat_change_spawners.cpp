/*
 * Builds the rising swirls and falling sparks shown when a unit's abilities change. The simple
 * spawners hand a fixed colour to one of the helpers, which ask the allocation gate and create the
 * object; the composed ones call a helper once or many times and add chips, streaks, a quad or
 * crosses around it. Delays are stored as negative start times on the objects, so one call lays
 * out a whole sequence at once and nothing here runs again later. A piece that cannot be made is
 * left out and the others still appear. SpawnEffectEnchant differs by handing its aura to the
 * caller.
 */
#include "effect/spawners/stat_change_spawners.h"

#include <cmath>
#include <new>

#include "effect/builders/particle_builders.h"
#include "effect/classes/ailments.h"
#include "effect/classes/uppers.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"

namespace {

using effect_math::kPi;
using efEffect::CDowner;
using efEffect::CUpper;

// Colours of the members.
constexpr D3DCOLOR kStatRainbow = 0xC8000000u;  // RGB 0: the rainbow cycle with part kind 5
constexpr D3DCOLOR kStatGreenRaise = 0xC864FA14u;

// One CUpper (registered), delayed by `delay` seconds. Null when it could not be allocated.
CUpper* stat_upper(const D3DXVECTOR3& p, float scale, D3DCOLOR colour, float height_factor, bool sound, int32_t kind,
                   double delay = 0) {
    // The gate is asked by class name before any memory is taken. A refusal and a failed nothrow
    // new both end as null, and the spawners below ignore the result, so they need no check of
    // their own.
    if (!SpawnAllocationAllowed("efEffect::CUpper")) return nullptr;
    CUpper* e = new (std::nothrow) CUpper(&p, scale, colour, height_factor, sound ? 1 : 0, kind);
    // A negative time makes the swirl wait: a delay of 0.3 sets it to -0.3. Without a delay the
    // time set by the constructor stays.
    if (e && delay > 0) e->time = -delay;
    return e;
}

// A CUpper from a spawn request, only when float parameter A is exactly 0.
void stat_requested_upper(const SpawnRequest& r, D3DCOLOR colour) {
    // A NaN compares unequal to 0, so it makes no swirl either.
    if (r.value_a != 0.0f) return;
    stat_upper(r.position, r.scale, colour, 1.0f, true, 5);
}

// One CDowner (height 3, radius scale + 1) and its two sounds.
void stat_downer(const D3DXVECTOR3& p, float scale, D3DCOLOR colour) {
    // The + 1 leaves a radius of 1 even at scale 0. The two sounds below do not depend on the
    // object and play even when it is refused.
    if (SpawnAllocationAllowed("efEffect::CDowner")) new (std::nothrow) CDowner(&p, 3.0f, scale + 1.0f, colour);
    PlayEffectSound("ef064", 100, 0);
    PlayEffectSound("ef098", 100, 0);
}

void stat_raise_sounds(double delay) {
    for (const char* name : {"ef064", "ef109", "ef802"}) PlayEffectSound(name, 100, delay);
}

// A colour channel from a fraction of 255: clamped to 0..255, rounded to nearest.
uint32_t stat_channel(double value) {
    // The negated test also catches a NaN, which would be undefined to convert to an integer
    // below.
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    return uint32_t(value + 0.5);
}

// The channels are not masked, so each must already be 0 to 255: a green of 256 would carry into
// red. Computed channels therefore go through stat_channel first.
constexpr D3DCOLOR stat_argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

}  // namespace

void SpawnUpper_Id359(const SpawnRequest& r) { stat_requested_upper(r, 0xC8643296u); }
void SpawnUpper_Id357(const SpawnRequest& r) { stat_requested_upper(r, 0xC8C83232u); }
void SpawnUpper_Id358(const SpawnRequest& r) { stat_requested_upper(r, 0xC8C86432u); }
void SpawnUpper_Id360(const SpawnRequest& r) { stat_requested_upper(r, 0xC864F064u); }
void SpawnUpper_Id361(const SpawnRequest& r) { stat_requested_upper(r, 0xC83232C8u); }

void SpawnUpper_Id41(const D3DXVECTOR3& p, float s, bool sound) { stat_upper(p, s, 0xC8C85032u, 1.0f, sound, 5); }
void SpawnUpper_Id42(const D3DXVECTOR3& p, float s, bool sound) { stat_upper(p, s, 0xC8C83232u, 1.0f, sound, 5); }
void SpawnUpper_Id43(const D3DXVECTOR3& p, float s, bool sound) { stat_upper(p, s, 0xC8643296u, 1.0f, sound, 5); }
void SpawnUpper_Id44(const D3DXVECTOR3& p, float s, bool sound) { stat_upper(p, s, 0xC83232C8u, 1.0f, sound, 5); }
void SpawnUpper_Id45(const D3DXVECTOR3& p, float s, bool sound) { stat_upper(p, s, 0xC8FFFFFFu, 1.0f, sound, 5); }
void SpawnUpper_Id85(const D3DXVECTOR3& p, float s, bool sound) { stat_upper(p, s, kStatRainbow, 1.0f, sound, 5); }
// Differs from SpawnUpper_Id85 in the part kind alone, 2 in place of 5.
void SpawnUpper_Id86(const D3DXVECTOR3& p, float s, bool sound) { stat_upper(p, s, kStatRainbow, 1.0f, sound, 2); }

void SpawnUpper_Id411(const D3DXVECTOR3& p, float s) {
    EmitBouncingChips(1.0, p, 0.6f, s, s, 30, 0);
    stat_upper(p, 0.8f * s, kStatGreenRaise, 1.0f, false, 5);
    PlayEffectSound("ef064", 100, 0);
    PlayEffectSound("ef109", 100, 0);
}

void SpawnUpper_Id412(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 3; ++i) {
        // The bursts climb and widen: at s = 2 they sit 0, 0.8 and 1.6 above p with reaches 2, 2.1
        // and 2.2, starting at 0, 0.3 and 0.6 s. The 0.1 step of the reach does not grow with s.
        const float reach = s + 0.1f * float(i);
        EmitBouncingChips(1.0, p + D3DXVECTOR3(0, 0.4f * s * float(i), 0), 0.6f, reach, reach, 30, 0.3 * i);
    }
    EmitRisingStreaks(p, 0.4f, s, 30, 0);
    stat_upper(p, s, kStatGreenRaise, 1.0f, false, 5);
    stat_raise_sounds(0);
}

void SpawnUpper_Id430(const D3DXVECTOR3& p, float s) {
    const float radius = 16.0f * s;
    // The spell circle lying flat, red turning green over its life.
    if (CPrimitive* circle =
            AddWorldQuad("magic_00", BillboardInit(p, radius, radius, 0xC8C83232u), 2.5, 5, true, D3DXVECTOR3(0, 1, 0), false)) {
        ColourTo(circle, 0xC832C832u);
        AlphaFade(circle, 0.4f, 0.8f);
        circle->depth_test = 1;
    }
    // Eleven pentagrams from the centre out, 0.05 s apart.
    for (int u = 0; u <= 10; ++u) {
        const float f = float(u) / 10.0f;
        // At u = 0 the radius is 0, so the first five swirls share the centre; at u = 10 they
        // stand on the rim, 0.5 s in. Green follows the same fraction: f = 0.5 gives 65.
        const float r = f * radius;
        const D3DCOLOR colour = stat_argb(200, 200, stat_channel(50.0 + 30.0 * double(f)), 50);
        for (int k = 0; k < 5; ++k) {
            // A step of 1.2 pi is 216 degrees, so k = 0 to 4 gives 90, 306, 162, 18 and 234
            // degrees: five points 72 degrees apart.
            const float a = kPi / 2 + 1.2f * kPi * float(k);
            const D3DXVECTOR3 at = p + D3DXVECTOR3(std::cos(a), 0, std::sin(a)) * r;
            stat_upper(at, s, colour, 1.0f, false, 5, 0.05 * u);
        }
    }
    // The ring closing from both sides, red to green, 0.04 s a step.
    for (int v = 0; v <= 50; ++v) {
        // A step is 7.2 degrees. The swirls at p + o and p - o face each other, so together they
        // have covered the rim by v = 25, 1 s in, where the colour has red and green both at 125.
        // The later steps go over the same places again and end at 2 s.
        const float a = kPi / 2 + float(v) * 2 * kPi / 50.0f;
        const D3DXVECTOR3 o = D3DXVECTOR3(std::cos(a), 0, std::sin(a)) * radius;
        const double f = double(v) / 50.0;
        const D3DCOLOR colour = stat_argb(200, stat_channel(200.0 - 150.0 * f), stat_channel(50.0 + 150.0 * f), 50);
        stat_upper(p + o, s, colour, 1.0f, false, 5, 0.04 * v);
        stat_upper(p - o, s, colour, 1.0f, false, 5, 0.04 * v);
    }
    stat_raise_sounds(0);
    stat_raise_sounds(0.15);
    PlayEffectSound("ef104", 100, 0);
    PlayEffectSound("ef104", 100, 0.5);
}

void SpawnUpper_Id467(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 3; ++i) {
        // Both swirls of a pair share place and start, so the pairs rise at 0, 0.3 and 0.6 s.
        // Their sound flag is off and the sounds below play once for the whole set.
        stat_upper(p, s, kStatRainbow, 1.0f, false, 2, 0.3 * i);
        stat_upper(p, s, 0xC8C85032u, 1.0f, false, 2, 0.3 * i);
    }
    PlayEffectSound("ef026", 100, 0);
    PlayEffectSound("ef098", 100, 0);
}

std::unique_ptr<efEffect::CEffectEnchant> SpawnEffectEnchant(const SpawnRequest& r) {
    // Parameter B is used twice: as the height factor of this swirl and as the multiplier of the
    // aura's size below. The swirl is made before the gate is asked for the aura, so it can appear
    // even when null is returned.
    if (r.value_a == 0.0f) stat_upper(r.position, r.scale, kStatRainbow, r.value_b, true, 5);
    if (!SpawnAllocationAllowed("efEffect::CEffectEnchant")) return nullptr;
    return std::unique_ptr<efEffect::CEffectEnchant>(new (std::nothrow) efEffect::CEffectEnchant(
        &r.position, r.value_b * r.scale, 0x64000000u, /*held=*/true));
}

void SpawnDowner_Id364(const D3DXVECTOR3& p, float s) { stat_downer(p, s, 0xC8643296u); }
void SpawnDowner_Id38(const D3DXVECTOR3& p, float s) { stat_downer(p, s, 0xC8969632u); }
void SpawnDowner_Id39(const D3DXVECTOR3& p, float s) { stat_downer(p, s, 0xC8C83232u); }
void SpawnDowner_Id40(const D3DXVECTOR3& p, float s) { stat_downer(p, s, 0xC8C86432u); }
void SpawnDowner_Id365(const D3DXVECTOR3& p, float s) { stat_downer(p, s, 0xC832C832u); }
void SpawnDowner_Id366(const D3DXVECTOR3& p, float s) { stat_downer(p, s, 0xC83232C8u); }

void SpawnDowner_Id398(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 40; ++i) {
        // The square root spreads the crosses evenly over the disc instead of crowding them at the
        // centre: a draw of 0.25 lands at half of the full radius 1.3 s.
        const float r = std::sqrt(RandomUnitFloat()) * 1.3f * s;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const float w = RandomFloat(-0.2f, 0.2f);
        const float v = RandomFloat(3.2f, 4.0f);
        // Later crosses start lower. With w = 0 and v = 3.6, the first is 3.6 s above p and the
        // last, at i = 39, about 1.14 s.
        const float h = (w + 1.0f - 0.7f * float(i) / 40.0f) * v * s;
        const float z = RandomFloat(0.15f, 0.3f) * s;
        CBillboard* b = AddScreenBillboard("cross_01", BillboardInit(p + d * r + D3DXVECTOR3(0, h, 0), z, z, 0xB46464C8u, kPi / 4),
                                           0.3, 5);
        if (!b) continue;
        AlphaFade(b, 0.4f, 0.6f);
        DepthTestOff(b);
        // The last cross starts after 0.78 s.
        StartAt(b, -0.02 * i);
    }
    stat_downer(p, s, 0xC86464C8u);
}
