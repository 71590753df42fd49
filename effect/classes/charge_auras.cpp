/*
 * Emits short-lived billboards and sparks around a point, at a rate set by time grids. The Update
 * methods turn the frame's step into a tick count, or hand the step to a particle spawner, and
 * pass the current centre, size and colour on, so a setter affects what is emitted afterwards and
 * not what is already flying. The charge and the singing aura compare their time with a duration,
 * while the other two watch an alpha or stop flag together with the held flag.
 */
#include "effect/classes/charge_auras.h"

#include <new>

#include "effect/billboard.h"
#include "effect/classes/heal_common.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"

namespace charge_aura_parts {

int32_t AuraTicks(double period, double t, double dt) { return SpawnCount(CountPeriodicTicks(period, t, dt)); }

// One spark ray of the aria: life, length, width, alpha over `colour`, then
// the distance factor and the rotation drawn just before the call.
void AriaRay(const D3DXVECTOR3& centre, float s, float length_lo, float length_hi, float width_lo, float width_hi,
             D3DCOLOR colour, int32_t alpha) {
    const double life = RandomDouble(0.5, 0.6);
    const float length = s * RandomFloat(length_lo, length_hi);
    // The width is a share of the length, so a ray keeps its proportions at any size: a length of
    // 4 with a factor of 0.01 is 0.04 wide.
    const float width = RandomFloat(width_lo, width_hi) * length;
    // The drawn alpha is scaled by the aura's level with integer division: a draw of 200 at level
    // 128 gives 100.
    const uint32_t a = RandomUintRange(160, 255) * uint32_t(alpha) / 255u;
    const float distance = RandomFloat(1.8f, 2.4f);
    const float rotation = RandomFloatUpTo(effect_math::kTwoPi);
    SpawnSparkRay(life, &centre, length, width, WithAlpha(colour, a), rotation, distance);
}

}  // namespace charge_aura_parts

namespace efEffect {

// ---- the power charge

CConcentrate::CConcentrate(double duration_, double interval_, const D3DXVECTOR3* c, float length, float width,
                           D3DCOLOR colour_, uint8_t inward_, int32_t kind)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      duration(duration_),
      interval(interval_),
      centre(*c),
      ray_length(length),
      ray_width(width),
      colour(colour_),
      inward(inward_),
      billboard_kind(kind) {
    resources.PreloadTexture("ball_03");
    resources.PreloadTexture("ball_05");
}

bool CConcentrate::Update(double dt) {
    const double t = time;
    const int32_t n = charge_aura_parts::AuraTicks(interval, t, dt);
    for (int32_t k = 0; k < n; ++k) {
        const double life = double(RandomFloat(0.5f, 0.9f));
        const float rotation = RandomFloatUpTo(effect_math::kTwoPi);
        const uint32_t a = RandomUintRange(200, 255) * AlphaOf(colour) / 255u;
        const float pivot = RandomFloat(1.1f, 1.8f);
        const float w = RandomFloat(0.5f, 1.0f) * ray_width;
        // A refused allocation drops this ray alone; the loop goes on with the next tick.
        if (!SpawnAllocationAllowed("CBillboard")) continue;
        const float uv[4] = {0, 0, 1, 1};
        auto* ray = new (std::nothrow)
            CBillboard(BillboardInit(centre, 0, 0, WithAlpha(colour, a), rotation, {0, pivot}, uv), life, billboard_kind);
        const char* texture = RandomUint(2) != 0 ? "ball_05" : "ball_03";
        CBillboard* b = PlaceBillboard(texture, ray);
        // From here the code works through b, since a null result leaves no ray to set up.
        if (!b) continue;
        D3DXVECTOR2 from, to;
        // An inward ray starts long and shrinks to length 0 on a cubic curve, so it rushes in at
        // the end. The outward case swaps the two sizes and uses a square root, which shoots out
        // fast and then slows.
        if (inward) {
            from = D3DXVECTOR2(w, RandomFloat(0.5f, 1.0f) * ray_length);
            to = D3DXVECTOR2(RandomUnitFloat() * w, 0);
        } else {
            from = D3DXVECTOR2(RandomUnitFloat() * w, 0);
            to = D3DXVECTOR2(w, RandomFloat(0.5f, 1.0f) * ray_length);
        }
        // The billboard was built with size 0, so both its initial and its current size have to be
        // set to the start of the track.
        b->initial.size = from;
        b->size = from;
        if (inward) {
            SizeTo(b, to.x, to.y, t_pow3);
            AlphaFade(b, 0.4f, 1.0f);
        } else {
            SizeTo(b, to.x, to.y, t_sqrt);
            AlphaFade(b, 0.0f, 0.6f);
        }
        DepthTestOff(b);
    }
    // The test comes after the loop, so the frame that reaches the duration still emits its rays.
    return t < duration;
}

// ---- the singing aura

CAria::CAria(double duration_, const D3DXVECTOR3* c, float size_, int32_t sound, D3DCOLOR first_, D3DCOLOR second_,
             D3DCOLOR third_)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      duration(duration_),
      centre(c->x, c->y - 1.0f, c->z),
      size(0.75f * size_),
      first(first_),
      second(second_),
      third(third_) {
    if (sound) PlayEffectSound("ef805", 100, 0);
}

void CAria::SetAlpha(int32_t level) { alpha = heal_common::ClampAlpha(level); }

// The second argument is ignored. Rings already on screen are not touched; the flag is read when
// the next ring is due.
bool CAria::SetFlag(int32_t on, int32_t) {
    rings = on != 0 ? 1 : 0;
    return true;
}

bool CAria::Update(double dt) {
    using charge_aura_parts::AriaRay;
    const double t = time;
    // SetScale replaces one factor and leaves the size from construction alone. A size of 2 is
    // stored as 1.5, and at scale 2 gives s = 3, so a ring grows to 7.2.
    const float s = scale * size;
    // With a duration of 2 the rings come while the time is between 0.3 and 1.9. A frame makes one
    // ring at most, however many grid points it crosses, unlike the rays below.
    if (rings && t > 0.3 && t < duration - 0.1 && charge_aura_parts::AuraTicks(0.2, t, dt) > 0) {
        const D3DCOLOR c = WithAlpha(first, uint32_t(alpha));
        if (CBillboard* ring = AddScreenBillboard("circle_17", BillboardInit(centre, 0, 0, c), 0.6, 5)) {
            SizeTo(ring, 2.4f * s, 2.4f * s, t_pow2);
            AlphaFade(ring, 0.0f, 0.7f);
            DepthTestOff(ring);
        }
    }
    const int32_t n = charge_aura_parts::AuraTicks(0.03, t, dt);
    for (int32_t k = 0; k < n; ++k) {
        // The first colour gets a long, hair-thin ray; the other two get shorter rays about ten
        // times as wide for their length.
        AriaRay(centre, s, 3.0f, 4.0f, 0.005f, 0.01f, first, alpha);
        AriaRay(centre, s, 1.6f, 2.6f, 0.05f, 0.1f, second, alpha);
        AriaRay(centre, s, 1.6f, 2.6f, 0.05f, 0.1f, third, alpha);
    }
    return t < duration;
}

// ---- the enchantment aura

CEffectEnchant::CEffectEnchant(const D3DXVECTOR3* p, float size_, D3DCOLOR colour_, bool held_)
    : CEffect(5, 1, 1, 0, RegisterModeFor(held_)), position(*p), size(size_), colour(colour_), held(held_) {}

// The level acts as a switch and does not dim the sparks. A later positive level starts a held
// enchantment again.
void CEffectEnchant::SetAlpha(int32_t level) { stopped = level <= 0; }

bool CEffectEnchant::Update(double dt) {
    // A stopped but held effect has to return true below, because its holder decides when it goes.
    if (stopped && !held) return false;
    if (stopped) return true;
    const int32_t n = charge_aura_parts::AuraTicks(0.05, time, dt);
    for (int32_t k = 0; k < n; ++k) SpawnEnchantSpark(&position, size, colour);
    return true;
}

// ---- the warp circle

CCircleTrap::CCircleTrap(const D3DXVECTOR3* c, float size_, D3DCOLOR colour_, uint8_t sparkle_, bool held_)
    : CResourceEffect(16, 1, 1, 0, RegisterModeFor(held_)),
      centre(*c),
      size(size_),
      colour(colour_),
      sparkle(sparkle_),
      held(held_) {
    resources.PreloadTexture("ball_03");
    // This choice has to precede the first emission, which already uses the kind and the colour.
    // It is made once: SetColor changes the colour and leaves the kind as it is.
    if ((colour & 0x00FFFFFFu) == 0) {
        billboard_kind = kBillboardKindPremultiplied;
        colour |= 0x00FFFFFFu;
    }
    // The clock moves first so that the time and the step of 1.0 passed below describe the same
    // finished second.
    time += 1.0;
    SpawnWarpCircleParticles(time, 1.0, &centre, size, colour, alpha, billboard_kind, sparkle);
}

void CCircleTrap::SetAlpha(int32_t level) { alpha = heal_common::ClampAlpha(level); }

bool CCircleTrap::Update(double dt) {
    // A colour alpha of 0 ends an unheld circle but does not stop a held one from calling the
    // emitter; for that its level must be 0.
    if (!held && (alpha == 0 || AlphaOf(colour) == 0)) return false;
    if (alpha == 0) return true;
    // When the pause mask lacks this effect's group the emitter is still called, but with a step
    // of 0, so no time passes for it.
    const double step = (pause_group & GetEffectPauseMask()) != 0 ? dt : 0.0;
    SpawnWarpCircleParticles(time, step, &centre, size, colour, alpha, billboard_kind, sparkle);
    return true;
}

}  // namespace efEffect
