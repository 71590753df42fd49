/*
 * Assembles impacts and casts from billboards, sheet sprites and effect objects. The explosion
 * calls meet in MakeExplodeColoured, which both the heavy stone impact and MakeExplode use, and
 * LaunchSpear bends its arc through SpearControlPoint. EmitFireballCast works from the caster to
 * the target and delays its fires row by row behind the fireball. Objects are allocated behind a
 * gate with a new that does not throw, so a null result is an ordinary outcome and the rest of an
 * effect carries on without that piece.
 */
#include "effect/builders/impact_builders.h"

#include <new>

#include "effect/builders/fire_builders.h"
#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/scatter_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/fire_breath_spear.h"
#include "effect/classes/fire_pillar_storm.h"
#include "effect/classes/ground_fire.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"

bool EmitStoneImpact(double a, const D3DXVECTOR3& p, float b, float c, int32_t heavy, uint8_t z) {
    static constexpr float kWhole[4] = {0, 0, 1, 1};
    if (CBillboard* col = AddScreenBillboard(
            "ball_05", BillboardInit(p, 2.0f * b, 0, 0x64C86432u, 0, D3DXVECTOR2(0, 1), kWhole), a, 5)) {
        // The column starts 2b wide with no height, then narrows to nothing while it rises to c.
        SizeTo(col, 0, c, t_sqrt2);
        AlphaFade(col, 0, 0.7f);
        col->depth_test = z;
    }
    if (CBillboard* r = EmitGrowQuadSoft("circle_02", 2.0 * a, p, 1.7f * b, 0xFFC89664u, 5)) r->depth_test = z;
    // The heavy branch returns early, so the embers and the second ring below belong to the light
    // impact alone.
    if (heavy != 0) {
        for (int i = 0; i < 2; ++i) EmitBallisticShards("stone_01", p, b, 2.5f * c, 0.1f * b, 0xFFC86432u, 2, 8, z);
        MakeExplodeColoured(1.0, p, 0.6f * b, 1.3f * b, 3.0f * b, 0, kExplodeColour, -1, z);
        return true;
    }
    // Launch speeds follow the height, with 18 as the neutral value: c = 36 gives c1 = 2 and
    // doubles them.
    const float c1 = c / 18.0f;
    for (int i = 0; i < 8; ++i) {
        const float r = RandomFloat(0.1f, 0.5f) * b;
        // The drawn number becomes the alpha byte, so the embers differ in brightness but share
        // one colour.
        const uint32_t n = RandomUintRange(140, 255);
        const double life = RandomDouble(0.8, 1.2);
        CBillboard* e = AddScreenBillboard("ball_02", BillboardInit(p, r, r, (n << 24) | 0xC86432u), life, 5);
        if (!e) continue;
        D3DXVECTOR3 o;
        RandomInShell(&o, 1, 5);
        const float k = RandomFloat(1, 2) * c1;
        // The lift is added to y, whereas x and z are multiplied. With c1 = 2 an ember gains 40 to
        // 80 upwards and its sideways speed grows 2 to 4 times, so it shoots up more than it
        // spreads.
        o.y += RandomFloat(20, 40) * c1;
        o.x *= k;
        o.z *= k;
        Ballistic(e, o, D3DXVECTOR3(0, -30, 0));
        AlphaFade(e, 0, 0.7f);
        e->depth_test = z;
    }
    if (CBillboard* r = EmitGrowQuadSoft("circle_10", 0.7, p, 2.2f * b, 0x64C89664u, 5)) r->depth_test = z;
    return true;
}

bool EmitExplosionSprites(double life, const D3DXVECTOR3& p, float s, uint8_t z, double start) {
    SpriteSheet sheet;
    sheet.loop_mode = 2;
    // The period equals the life, so the 16 cells are shown once however long the sprite lasts.
    // Four cells of 0.25 span the sheet in both directions.
    sheet.period = life;
    sheet.cell_width = sheet.cell_height = 0.25f;
    sheet.columns = sheet.rows = 4;
    sheet.cell_count = 16;
    sheet.first_cell = 0;
    sheet.easing = t_lerp;
    struct Layer {
        int32_t kind;
        float fade_in, fade_out;
    };
    // Two sprites with the same picture, size and start lie on top of each other. They differ in
    // kind and fade: the second is there at once and begins to fade at half its life, the first at
    // 0.7.
    for (const Layer& l : {Layer{2, 0.2f, 0.7f}, Layer{5, 0, 0.5f}}) {
        CBBSprite* b = AddSpriteBillboard("explo_16", sheet, BillboardInit(p, s, s, 0xA0FFFFFFu), life, l.kind);
        if (!b) continue;
        AlphaFade(b, l.fade_in, l.fade_out);
        b->depth_test = z;
        StartAt(b, start);
    }
    return true;
}

efEffect::CExplode* MakeExplode(double life, const D3DXVECTOR3& p, float puff, float r0, float r1, uint8_t spherical,
                                uint8_t z) {
    return MakeExplodeColoured(life, p, puff, r0, r1, spherical, kExplodeColour, -1, z);
}

efEffect::CExplode* MakeExplodeColoured(double life, const D3DXVECTOR3& p, float puff, float r0, float r1,
                                        uint8_t spherical, D3DCOLOR colour, int32_t group, uint8_t z) {
    return burst_parts::NewGated<efEffect::CExplode>("efEffect::CExplode", life, &p, puff, r0, r1, spherical, colour,
                                                     group, z);
}

void EmitFireballCast(double x, const D3DXVECTOR3& caster, const D3DXVECTOR3& target, uint8_t red, int32_t rows) {
    // Red or blue is chosen once here for the flash, the sparks and the fires, so the parts of one
    // cast match.
    const D3DCOLOR flash = red ? 0x00C86432u : 0x006464C8u;
    const D3DCOLOR flash_end = red ? 0x00C83232u : 0x003232C8u;
    const D3DCOLOR spark = red ? 0xC8C85032u : 0x966464C8u;
    const D3DCOLOR fire1 = red ? 0xA0C85032u : 0x786464C8u;
    const D3DCOLOR fire2 = red ? 0xC8F0321Fu : 0xC81F32F0u;
    EmitShineFlash(0.5, caster, 6.0f, flash, flash_end, 0);
    D3DXVECTOR3 d = target - caster, r;
    D3DXVec3Normalize(&d, &d);
    RandomDirection(&r);
    // Weighting the aim by 3 against one random direction tilts the spray a little off the line to
    // the target. Each spark then strays from b in the same way, so the eight form a cone around
    // b. If caster and target coincide, d is zero and b is purely random.
    D3DXVECTOR3 b = d * 3.0f + r;
    D3DXVec3Normalize(&b, &b);
    for (int i = 0; i < 8; ++i) {
        RandomDirection(&r);
        D3DXVECTOR3 v = b * 3.0f + r;
        D3DXVec3Normalize(&v, &v);
        v *= RandomFloat(2, 3);
        const float f = RandomUnitFloat();
        EmitSmokePuff(0.4, caster, 0.9f + 0.3f * f, spark, &v);
    }
    if (SpawnAllocationAllowed("efEffect::CFireball")) new (std::nothrow) efEffect::CFireball(x, &caster, &target, 3.0f, spark);
    // Row 0 is one fire and each later row is a pair, so an even count loses one. With rows = 5, m
    // is 3 and 1 + 2 + 2 fires burn; with rows = 4, m is 2 and three burn.
    const int32_t m = (SpawnCount(rows) + 1) / 2;
    for (int32_t i = 0; i < m; ++i) {
        // Fires start 0.15 apart from the centre outwards: with x = 1 the third row starts at 1.3,
        // 14 units to either side along z.
        const double t = x + 0.15 * i;
        const double z = i == 0 ? 4.0 : 3.0;
        const int32_t limit = i == 0 ? 18 : 0;
        for (const float side : {1.0f, -1.0f}) {
            // Both sides of row 0 fall on the target itself, so the second is skipped.
            if (i == 0 && side < 0) break;
            const D3DXVECTOR3 at = target + D3DXVECTOR3(0, 0, side * 7.0f * float(i));
            if (!SpawnAllocationAllowed("efEffect::CFire")) continue;
            if (auto* fire = new (std::nothrow)
                    efEffect::CFire(&at, float(z), float(z), 0.03, 1.6, 0.5f, 12.0f, limit, fire1, fire2, 0))
                fire->time = -t;  // a negative clock delays it
        }
    }
    for (const char* s : {"ef063", "ef064", "ef704", "ef703"}) PlayEffectSound(s, 100, x);
}

efEffect::CGroundFlame* MakeFlameCarpet(const SpawnRequest& r, D3DCOLOR colour, int32_t flag) {
    const double a = double(r.value_a);
    // The sign and the size of value_a are used apart: -5 makes a count of 5 with the direction
    // reversed. The equal bounds on both sides mean that negating n cannot overflow.
    const int32_t n = SpawnInt(a, -kSpawnCountCap, kSpawnCountCap);
    const float direction = n < 0 ? -r.direction : r.direction;
    // Nobody keeps the row the spawners return: it is registered and ends by itself.
    if (!SpawnAllocationAllowed("efEffect::CGroundFlame")) return nullptr;
    return new (std::nothrow) efEffect::CGroundFlame(&r.position, direction, r.scale, colour,
                                                     uint32_t(n < 0 ? -n : n), flag, r.start_time, false);
}

D3DXVECTOR3 SpearControlPoint(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 d = b - a;
    d.y = 0;
    D3DXVec3Normalize(&d, &d);
    // The control point lies 3.25 + 2.5 = 5.75 behind a on the ground plane, then 4.5 to 6.5 above
    // it. From (0, 0, 0) towards (10, 0, 0) it is at x = -5.75, so the spear first swings back and
    // up. With b straight above or below a, d is zero and the point is directly over a.
    const D3DXVECTOR3 p = a - d * 3.25f;
    return p - d * 2.5f + D3DXVECTOR3(0, 5.0f * RandomFloat(0.9f, 1.3f), 0);
}

efEffect::CFireSpear* LaunchSpear(const char* texture, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    // The height is drawn before the gate is asked, so the generator advances even when no spear
    // is made.
    const D3DXVECTOR3 control = SpearControlPoint(a, b);
    if (!SpawnAllocationAllowed("efEffect::CFireSpear")) return nullptr;
    // The first three times add up to the whole flight: 0.3 + 0.05 + 0.25 = 0.6 seconds.
    return new (std::nothrow) efEffect::CFireSpear(texture ? texture : "", 0.3, 0.05, 0.25, &a, &control, &b, 3.0f,
                                                   0.0f, 0, -1.0);
}
