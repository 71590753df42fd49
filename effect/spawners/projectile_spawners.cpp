/*
 * Launches arrows, thrown projectiles, wind volleys and sonic blades by turning a start, a target
 * and a scale into constructor arguments. Arrow spawners pick a constant row and pass it through a
 * muzzle or an arc helper, and both end in projectile_new_arrow. The curve is set by one control
 * point: the plain midpoint for a direct flight, or the midpoint raised by ArcControlPoint. Each
 * object built here passes the allocation check first, and a refusal drops that object while the
 * rest of the effect carries on.
 */
#include "effect/spawners/projectile_spawners.h"

#include <new>

#include "effect/builders/grow_builders.h"
#include "effect/builders/wind_builders.h"
#include "effect/classes/arrows_bolts.h"
#include "effect/classes/projectiles.h"
#include "effect/classes/slashes.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/spawners/spawn_conventions.h"

namespace {

using namespace effect_math;

// What the arrow spawners give the arrow besides its points: its flight
// record's trail width and sparkle size (both times the scale), glow and
// impact levels and the magic flag; for the muzzle arrows also the flash.
struct ProjectileArrowRow {
    float trail, sparkle;
    int32_t glow, impact;
    uint8_t magic;
    float flash, ring;  // "hit1" end size (absolute) and "circle_11" ring size; 0 = no muzzle flash
};

// Values follow the struct's field order: the row for 70 reads trail 0.7, sparkle 4, glow 2,
// impact 0, magic 0, flash 6, ring 15.
constexpr ProjectileArrowRow kProjectileArrow69{0.7f, 0, 1, 0, 0, 4, 10};
constexpr ProjectileArrowRow kProjectileArrow70{0.7f, 4, 2, 0, 0, 6, 15};
constexpr ProjectileArrowRow kProjectileArrow71{2.1f, 6, 3, 0, 0, 8, 20};
// The rows for 74 to 76 leave flash and ring at 0 because the arc arrows never reach the muzzle
// code; ids 278 to 280 share these rows.
constexpr ProjectileArrowRow kProjectileArrow74{0.2f, 0, 0, 1, 0, 0, 0};
constexpr ProjectileArrowRow kProjectileArrow75{0.3f, 0, 0, 2, 0, 0, 0};
constexpr ProjectileArrowRow kProjectileArrow76{0.4f, 3, 0, 3, 0, 0, 0};

void projectile_new_arrow(double t, const D3DXVECTOR3& start, const D3DXVECTOR3& control, const D3DXVECTOR3& target,
                          float s, const ProjectileArrowRow& row, uint8_t magic) {
    if (!SpawnAllocationAllowed("efEffect::CArrow")) return;
    // Trail and sparkle are relative to the scale: row 71 at scale 2 gives 4.2 and 12. Glow and
    // impact are levels and pass unscaled.
    new (std::nothrow) efEffect::CArrow(t, &start, &control, &target, s, row.trail * s, row.sparkle * s, row.glow,
                                        row.impact, magic);
}

// The arrow with the muzzle flash: four "hit1" flashes growing to an
// absolute size, two "circle_11" rings and one "circle_04" ring facing the
// flight. A start on the target faces along +z.
void projectile_muzzle_arrow(double t, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float s, bool blue,
                             const ProjectileArrowRow& row) {
    const uint8_t magic = blue ? 1 : 0;
    // The midpoint as control point adds no arc, so the flight stays on the line from start to
    // target. The arrow is made first, and the flash still plays if it is refused.
    projectile_new_arrow(t, start, (start + target) * 0.5f, target, s, row, magic);
    const D3DCOLOR c = blue ? 0x646464C8u : 0x64C86432u;
    for (int i = 0; i < 4; ++i) {
        // A random turn for each of the four flashes keeps the overlaid copies of one texture from
        // lining up.
        const float rotation = RandomUnitFloat() * kTwoPi;
        CBillboard* flash = AddScreenBillboard("hit1", BillboardInit(start, 0, 0, c, rotation), 0.2, 5);
        if (!flash) continue;
        // The flash grows from 0 to the row's size whatever the arrow's scale: 4 for id 69, 8 for
        // id 71.
        SizeTo(flash, row.flash, row.flash, t_sqrt);
        AlphaFade(flash, 0, 0.7f);
        DepthTestOff(flash);
    }
    D3DXVECTOR3 d = target - start;
    // Normalizing needs a length above 0; without the fallback the rings would have no direction
    // to face when start and target coincide.
    if (D3DXVec3Length(&d) > 0) D3DXVec3Normalize(&d, &d);
    else d = D3DXVECTOR3(0, 0, 1);
    EmitGrowQuad("circle_11", 0.4, start, row.ring, c, 5, &d);
    // The second ring repeats the first 0.08 s later, giving a double pulse. The white ring after
    // it is twice as wide, 20 for a row whose ring is 10.
    if (CBillboard* ring = EmitGrowQuad("circle_11", 0.4, start, row.ring, c, 5, &d)) StartAt(ring, -0.08);
    EmitGrowQuad("circle_04", 0.4, start, 2 * row.ring, 0x64FFFFFFu, 5, &d);
}

void projectile_arc_arrow(double t, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float h, float s,
                          const ProjectileArrowRow& row, uint8_t magic) {
    projectile_new_arrow(t, start, ArcControlPoint(start, target, h), target, s, row, magic);
}

// Hands back the new projectile so that a caller can still shift its start; null means it was
// refused or memory ran out.
efEffect::CProjectile* projectile_new_thrown(int32_t type, double t, const D3DXVECTOR3& start,
                                             const D3DXVECTOR3& control, const D3DXVECTOR3& target, float size) {
    if (!SpawnAllocationAllowed("efEffect::CProjectile")) return nullptr;
    return new (std::nothrow) efEffect::CProjectile(type, t, &start, &control, &target, size);
}

void projectile_wind_sonic(const D3DXVECTOR3& p, float s, uint8_t strong) {
    if (!SpawnAllocationAllowed("efEffect::CWindSonic")) return;
    new (std::nothrow) efEffect::CWindSonic(&p, 1.3f * s, 1, strong);
}

}  // namespace

D3DXVECTOR3 ArcControlPoint(const D3DXVECTOR3& start, const D3DXVECTOR3& target, float height) {
    // A start at height 2, a target at height 6 and an arc height of 5 give a control point at 4 +
    // 5 = 9. A negative height bends the path downward.
    return D3DXVECTOR3((start.x + target.x) / 2, (start.y + target.y) / 2 + height, (start.z + target.z) / 2);
}

void SpawnArrow_Id69(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float s, bool blue) {
    projectile_muzzle_arrow(t, a, b, s, blue, kProjectileArrow69);
}
void SpawnArrow_Id70(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float s, bool blue) {
    projectile_muzzle_arrow(t, a, b, s, blue, kProjectileArrow70);
}
void SpawnArrow_Id71(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float s, bool blue) {
    projectile_muzzle_arrow(t, a, b, s, blue, kProjectileArrow71);
}

void SpawnArrow_Id74(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float h, float s) {
    projectile_arc_arrow(t, a, b, h, s, kProjectileArrow74, 0);
}
void SpawnArrow_Id75(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float h, float s) {
    projectile_arc_arrow(t, a, b, h, s, kProjectileArrow75, 0);
}
void SpawnArrow_Id76(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float h, float s) {
    projectile_arc_arrow(t, a, b, h, s, kProjectileArrow76, 0);
}
void SpawnArrow_Id278(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float h, float s) {
    // Same row as id 74 with the magic flag set to 1; ids 279 and 280 pair with 75 and 76 in the
    // same way.
    projectile_arc_arrow(t, a, b, h, s, kProjectileArrow74, 1);
}
void SpawnArrow_Id279(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float h, float s) {
    projectile_arc_arrow(t, a, b, h, s, kProjectileArrow75, 1);
}
void SpawnArrow_Id280(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float h, float s) {
    projectile_arc_arrow(t, a, b, h, s, kProjectileArrow76, 1);
}

// Type 0 (the "arrow01" mesh, spin rate 3, draw pass 0, no glow): the
// projectile's constructor makes exactly the object the field-by-field
// build describes.
void SpawnProjectile_Id19(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float h, float s) {
    projectile_new_thrown(0, t, a, ArcControlPoint(a, b, h), b, 1.5f * s);
}

void SpawnProjectile_Id68(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float s) {
    // No arc height is taken, so the projectile flies directly, unlike ids 19 and 73. All three
    // use 1.5 times the scale as the size.
    projectile_new_thrown(1, t, a, (a + b) * 0.5f, b, 1.5f * s);
}

void SpawnProjectile_Id73(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float h, float s, double delay) {
    // Setting the time to -delay holds the projectile back by that many seconds; the null test is
    // needed because the allocation may have been refused.
    if (efEffect::CProjectile* p = projectile_new_thrown(2, t, a, ArcControlPoint(a, b, h), b, 1.5f * s))
        p->time = -delay;
}

void SpawnMorningShot(const D3DXVECTOR3& p) {
    if (!SpawnAllocationAllowed("efEffect::CMorningShot")) return;
    new (std::nothrow) efEffect::CMorningShot(&p, 3.0f);
}

// The burst at the target waits for the volley: its start time is -T.
void SpawnReppa(double t, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    if (SpawnAllocationAllowed("efEffect::CReppa")) new (std::nothrow) efEffect::CReppa(b, -t);
    for (int i = 0; i < 3; ++i) {
        // The wind and its sound get the same offset (0, 0.1, then 0.2), which keeps each pair in
        // step. Change both together.
        EmitSpinningWind(t, a, b, 4.0f, 0xC86464C8u, 0.1 * i);
        PlayEffectSound("ef907", 100, 0.1 * i);
    }
}

void SpawnWindSonic_Id57(const D3DXVECTOR3& p, float s) { projectile_wind_sonic(p, s, 0); }

void SpawnWindSonic_Id58(const D3DXVECTOR3& p, float s) {
    // Same blade as id 57 with the last argument set to 1. The two sounds do not depend on the
    // blade being made.
    projectile_wind_sonic(p, s, 1);
    PlayEffectSound("ef933", 100, 0);
    PlayEffectSound("ef810", 100, 0);
}
