/*
 * Spawns heavy attack effects: rock blocks and flame columns on diamond grids, a fire storm,
 * uppercuts, charms thrown at a target and a cut-in. CrushDiamond walks a grid and hands each
 * point with its ring number to a lambda, which picks the size or the kind of effect from it.
 * Objects are allocated only after a check by class name, and a null result drops that piece
 * alone. Late pieces get a negative clock, while sounds take the same delay as a positive number,
 * so the two must be kept in step.
 */
#include "effect/spawners/crush_upper_spawners.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "effect/builders/fire_builders.h"
#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/classes/explode_strike.h"
#include "effect/classes/fire_pillar_storm.h"
#include "effect/classes/glaciation.h"
#include "effect/classes/moriel_charms.h"
#include "effect/effect_files.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"

namespace {

using namespace effect_math;

void CrushSounds(std::initializer_list<const char*> names, double delay = 0) {
    for (const char* s : names) PlayEffectSound(s, 100, delay);
}

// Visits the diamond grid of radius r and spacing u around p row by row
// (j from -r, then i from -r): visit(point, j, ring number).
template <class Visit>
void CrushDiamond(const D3DXVECTOR3& p, int32_t r, float u, Visit visit) {
    // Ring d holds 4 * d points around the single centre, so radius 1 visits 5 points, radius 2
    // visits 13 and radius 3 visits 25.
    for (int32_t j = -r; j <= r; ++j) {
        for (int32_t i = -r; i <= r; ++i) {
            // The ring number is the sum of the steps along both axes; dropping sums above r cuts
            // the square's corners off into a diamond.
            const int32_t d = std::abs(i) + std::abs(j);
            if (d > r) continue;
            visit(p + D3DXVECTOR3(u * float(i), 0, u * float(j)), j, d);
        }
    }
}

// The upper-cut of the three id spawners: (position, direction, scale, 1, smoke, orange).
efEffect::CUpperHitEx* CrushUpperHit(const SpawnRequest& r, uint8_t smoke, uint8_t orange) {
    if (!SpawnAllocationAllowed("efEffect::CUpperHitEx")) return nullptr;
    return new (std::nothrow) efEffect::CUpperHitEx(&r.position, r.direction, r.scale, 1, smoke, orange);
}

// Six charms (flight, second time) aimed on a circle of radius x about the
// target at the absolute height h.
template <class Charm>
void CrushCharmCircle(const char* what, double flight, double second, const D3DXVECTOR3& s, const D3DXVECTOR3& t,
                      float x, float h, float facing) {
    // The aims are 60 degrees apart, starting at (t.x + x, h, t.z). The target's own height is not
    // used.
    for (int i = 0; i < 6; ++i) {
        const float a = float(i) * kPi / 3;
        const D3DXVECTOR3 aim(t.x + Cos(a) * x, h, t.z + Sin(a) * x);
        if (SpawnAllocationAllowed(what)) new (std::nothrow) Charm(flight, second, &s, &aim, 1.0f, facing);
    }
}

}  // namespace

// Snaps the direction from s to t to one of four angles along the longer axis. An offset of (3,
// -1) gives kHalfPi and (1, -4) gives kPi. Ties go to the x axis, so identical points give
// kHalfPi.
float MorielFacingAngle(const D3DXVECTOR3& s, const D3DXVECTOR3& t) {
    const float dx = t.x - s.x;
    const float dz = t.z - s.z;
    if (std::fabs(dx) >= std::fabs(dz)) return dx < 0 ? -kHalfPi : kHalfPi;
    return dz < 0 ? kPi : 0.0f;
}

// The block's base is sunk by g below q and its size is 2g by 4g by 2g: g = 0.1 at height 0 gives
// a base at -0.1 and a size of 0.2 by 0.4 by 0.2. The block is returned so that a caller can delay
// it, and may be null.
efEffect::CCrush* MakeCrushBlock(const D3DXVECTOR3& q, float g) {
    if (!SpawnAllocationAllowed("efEffect::CCrush")) return nullptr;
    const D3DXVECTOR3 base(q.x, q.y - g, q.z);
    const D3DXVECTOR3 size(2 * g, 4 * g, 2 * g);
    auto* rock = new (std::nothrow) efEffect::CCrush(&base, &size, 1);
    if (rock) LoadEffectModel(&rock->mesh, "crush_break", "crush_break", 0x220);
    return rock;
}

// ---- crushes

void SpawnCrush_Id416(const D3DXVECTOR3& p, float s) {
    EmitFlameColumnRinged(0.3, p, 0.4f * s, 0.8f * s, 1, 0);
    MakeCrushBlock(p, 1.25f * s / 12);
    CrushSounds({"ef060", "ef061"});
}

void SpawnCrush_Id417(const D3DXVECTOR3& p, float s) {
    CrushDiamond(p, 1, 0.5f * s, [s](const D3DXVECTOR3& q, int32_t j, int32_t d) {
        EmitFlameColumnRinged(0.3, q, 0.4f * s, 0.8f * s, 1, -0.02 * j);
        // Blocks shrink outwards: with s = 12 the centre gets 1.5 and the four neighbours get 1.
        MakeCrushBlock(q, s / 12 * (1.5f - 0.5f * float(d)));
    });
    CrushSounds({"ef060", "ef061", "ef073", "ef810"});
}

void SpawnCrush_Id418(const D3DXVECTOR3& p, float s) {
    CrushDiamond(p, 2, 0.5f * s, [s](const D3DXVECTOR3& q, int32_t, int32_t d) {
        // The factor falls from 1.5 to 1 to 0.5 over the rings. A third ring would get size 0, so
        // the radius cannot grow without changing this formula.
        MakeCrushBlock(q, (1.5f - 0.5f * float(d)) * s / 10);
    });
    CrushSounds({"ef073", "ef810", "ef803", "ef806"});
}

void SpawnCrush_Id56(const D3DXVECTOR3& p, float s) {
    CrushDiamond(p, 3, 5 * s / 12, [s](const D3DXVECTOR3& q, int32_t, int32_t d) {
        // The factor runs 2, 1.5, 1, 0.5 for rings 0 to 3 and would reach 0 at ring 4, which makes
        // 3 the largest usable radius here.
        MakeCrushBlock(q, (2 - 0.5f * float(d)) * s / 12);
    });
    PlayEffectSound("ef077", 90, 0);
    CrushSounds({"ef073", "ef810", "ef803", "ef806"});
}

// The storm and the glaciation begin at once; the grid pieces wait 0.3. The layout has fixed sizes
// and takes no scale.
void SpawnFireStorm_Id88(const D3DXVECTOR3& p) {
    if (SpawnAllocationAllowed("efEffect::CFireStorm")) new (std::nothrow) efEffect::CFireStorm(&p, 2.0f);
    if (SpawnAllocationAllowed("efEffect::CGlaciation")) new (std::nothrow) efEffect::CGlaciation(0.6, &p, 1.0f);
    CrushDiamond(p, 3, 5.0f, [](const D3DXVECTOR3& q, int32_t, int32_t d) {
        // Rocks stand at the centre and on the 12 outer points, lightning strikes the 8 points of
        // ring 2, and ring 1 is left empty.
        if (d == 0 || d == 3) {
            if (efEffect::CCrush* rock = MakeCrushBlock(q, d == 0 ? 1.2f : 0.8f)) rock->time = -0.3;
        } else if (d == 2) {
            for (int k = 0; k < 3; ++k) {
                // The first of the three bolts at a point gets 0.8 and the other two 0.4. A bolt
                // that cannot be made is skipped without stopping the others.
                CLightningVolt* bolt = CreateLightningStrike(1.0, q, 40.0f, k == 0 ? 0.8f : 0.4f, true, false, 5);
                if (!bolt) continue;
                bolt->tapered = true;  // the end glow
                bolt->time = -0.3;
            }
            if (CBillboard* ring = EmitGrowBillboard("circle_11", 0.7, q, 6.5f, 0x806464C8u, 5)) StartAt(ring, -0.3);
            if (SpawnAllocationAllowed("CThunderBall")) {
                if (auto* ball = new (std::nothrow) CThunderBall(1.0, q, 2.5f, 0.7f, 1, 1)) ball->time = -0.3;
            }
        }
    });
    // The starts run from 0 to 1.4, so with lives of up to 2 the winds can last until about 3.4.
    for (int i = 0; i < 8; ++i) {
        const double life = RandomFloat(1.6f, 2.0f);
        if (CBillboard* b = EmitSpinGrow("wind_03", life, p, 30.0f, 0.0f, 0x64FFFFFFu, 2)) StartAt(b, -0.2 * i);
    }
    // This 0.3 matches the -0.3 clocks of the grid pieces above; change them together.
    CrushSounds({"ef153", "ef931", "ef930", "ef803", "ef073", "ef810", "ef806"}, 0.3);
    CrushSounds({"ef077", "ef121"});
}

// ---- uppers and the finishing blow

efEffect::CUpperHitEx* SpawnUpperHitEx_Id138(const SpawnRequest& r) { return CrushUpperHit(r, 1, 1); }
// The ids differ only in two flags: 138 sets smoke and orange, 140 orange alone, 163 neither.
efEffect::CUpperHitEx* SpawnUpperHitEx_Id140(const SpawnRequest& r) { return CrushUpperHit(r, 0, 1); }
efEffect::CUpperHitEx* SpawnUpperHitEx_Id163(const SpawnRequest& r) { return CrushUpperHit(r, 0, 0); }

void SpawnKillHit(const SpawnRequest& r) { EmitKillHit(r.position, r.scale, 0xC8C83232u, 0xC8C83232u); }

void SpawnUpper_Cmd77(const SpawnRequest& r) {
    // The comparison is exact and nothing is truncated, so even 0.5 spawns nothing.
    if (r.value_a != 0.0f) return;
    if (SpawnAllocationAllowed("efEffect::CUpper"))
        new (std::nothrow) efEffect::CUpper(&r.position, r.scale, 0xC8969632u, 1.0f, 1, 5);
}

// ---- character specials

void SpawnTarvStrike(const D3DXVECTOR3& p, float s, float angle) {
    // The angle is turned by half a circle before it is passed on. The scale goes in twice, as s /
    // 7 and as s, so s = 7 gives 1 and 7.
    if (SpawnAllocationAllowed("efEffect::CTarvStrike"))
        new (std::nothrow) efEffect::CTarvStrike("effect\\obj033", 0.5, 1.2, 0.3, s / 7, s, &p, 25.0f, angle + kPi, 0);
}

void SpawnMorielAttack(const D3DXVECTOR3& s, const D3DXVECTOR3& t) {
    const float a = MorielFacingAngle(s, t);
    if (SpawnAllocationAllowed("efEffect::CMorielAttack")) new (std::nothrow) efEffect::CMorielAttack(0.3, &s, &t, 1.0f, a);
    PlayEffectSound("ef037", 100, 0);
}

void SpawnMorielGourai(const D3DXVECTOR3& s, const D3DXVECTOR3& t, float x) {
    const float a = MorielFacingAngle(s, t);
    CrushCharmCircle<efEffect::CMorielGourai>("efEffect::CMorielGourai", 0.3, 1.7, s, t, x, 12.0f, a);
    // A seventh charm goes to the middle of the circle, at the same absolute height of 12 as the
    // other six.
    const D3DXVECTOR3 centre(t.x, 12.0f, t.z);
    if (SpawnAllocationAllowed("efEffect::CMorielGourai"))
        new (std::nothrow) efEffect::CMorielGourai(0.3, 1.7, &s, &centre, 1.0f, a);
    PlayEffectSound("ef933", 100, 0);
}

// Unlike SpawnMorielGourai, this aims lower, at height 3, adds no charm in the middle and passes a
// fixed facing of 0.
void SpawnMorielHold(const D3DXVECTOR3& s, const D3DXVECTOR3& t, float x) {
    CrushCharmCircle<efEffect::CMorielHold>("efEffect::CMorielHold", 0.3, 1.5, s, t, x, 3.0f, 0.0f);
    CrushSounds({"ef037", "ef044"});
}

// Lays a trail of hearts and flashes around p on a circle of radius x. The 80 steps of 9 degrees
// make two full turns, each step starting 0.02 after the one before. With six hearts a step, one
// call asks for up to 480 billboards, all created at once.
void SpawnMorielSexy(const D3DXVECTOR3& p, float x, uint8_t m) {
    for (int b = 0; b < 80; ++b) {
        // m reverses the direction and moves the start to the opposite side: step 5 is at 5/4 pi
        // without it and at -1/4 pi with it.
        const float theta = float(m ? -b : b) * kPi / 20 + (m ? 0.0f : kPi);
        D3DXVECTOR3 dir;
        DirectionXZ(&dir, theta);
        const D3DXVECTOR3 c = p + dir * x;
        // The charms fly only to the first point of the circle, three in a row with starts 0, 0.05
        // and 0.1.
        if (b == 0) {
            for (int k = 0; k < 3; ++k) {
                if (!SpawnAllocationAllowed("efEffect::CMorielSexy")) continue;
                if (auto* charm = new (std::nothrow) efEffect::CMorielSexy(0.3, &p, &c, 1.0f, 0)) charm->time = -0.05 * k;
            }
        }
        // The wait grows from 0.3 at the first step to 1.88 at the last.
        const double t = 0.3 + 0.02 * b;
        for (int k = 0; k < 6; ++k) {
            const float r = RandomFloat(0.4f, 0.6f);
            const float rotation = RandomFloat(-0.2f, 0.2f);
            D3DXVECTOR3 away;
            RandomDirection(&away);
            CBillboard* heart = AddScreenBillboard("heart_01", BillboardInit(c, r, r, 0xC8C86496u, rotation), 0.4, 5);
            if (!heart) continue;
            PositionTo(heart, c + away * 6.0f, t_sqrt);
            // Each heart triples in size, for instance from 0.5 to 1.5, while it drifts 6 units
            // away in a random direction.
            SizeTo(heart, 3 * r, 3 * r, t_lerp);
            AlphaFade(heart, 0.1f, 0.8f);
            DepthTestOff(heart);
            StartAt(heart, -t);
        }
        // The flash takes t as a positive value, while the hearts of the same step get it negated
        // through StartAt.
        EmitShineFlash(0.5, c, 3.5f, 0x00C86496u, 0x00C86496u, t);
    }
    CrushSounds({"ef037", "ef044"});
    CrushSounds({"ef071", "ef075", "ef108", "ef112", "ef70z2"}, 0.3);
}

efEffect::CCutIn* SpawnCutIn(int32_t n, int32_t k, float s, int32_t c) {
    // The scope object must stay a named local so that it lives until the cut-in has been
    // constructed; an unnamed temporary would be destroyed at the end of its own statement.
    Group2CreationScope group2;
    if (!SpawnAllocationAllowed("efEffect::CCutIn")) return nullptr;
    const D3DXVECTOR3 offset(0, 0, 0);
    const float trail[2] = {s, s};
    // Only the sign of c matters: any negative value passes 1, and zero or above passes 0.
    return new (std::nothrow) efEffect::CCutIn(n, k, 1.0f, &offset, trail, 10, c < 0 ? 1 : 0);
}
