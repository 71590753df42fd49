/*
 * Composes spinning attacks, hits, blows, combos and skill hits at a point from ring quads, gated
 * effect objects, particle loops and sounds, with most sizes derived from one scale. Small local
 * helpers build the shared pieces, and the spawners differ mainly in colours, factors and timing.
 * Delays have two forms that must agree: objects and billboards get a negative start time, while
 * sounds take a positive delay. Nothing is handed back to the caller, and a piece that comes back
 * null is skipped while the rest is built.
 */
#include "effect/spawners/spin_combo_spawners.h"

#include "effect/builders/composite_builders.h"
#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/combo_hits.h"
#include "effect/classes/skill_hits.h"
#include "effect/classes/slashes.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/spawners/concentration_spawners.h"
#include "effect/spawners/thunder_spawners.h"

namespace {

using namespace effect_math;

void spin_sounds(std::initializer_list<const char*> names, double delay = 0) {
    for (const char* s : names) PlayEffectSound(s, 100, delay);
}

// Two "circle_11" world quads 0.08 s apart and a "circle_04" twice as large,
// growing flat-on (no direction).
void spin_rings(const D3DXVECTOR3& p, float size, D3DCOLOR ring) {
    for (int i = 0; i < 2; ++i) {
        // The first ring starts at 0 and the second at -0.08, which makes it wait; the larger quad
        // below starts with the first.
        if (CBillboard* r = EmitGrowQuad("circle_11", 0.4, p, size, ring, 5, nullptr)) StartAt(r, -0.08 * i);
    }
    EmitGrowQuad("circle_04", 0.4, p, 2 * size, 0x64FFFFFFu, 5, nullptr);
}

// The pointer may be null, so callers that delay the hit test it before writing its time.
efEffect::CRotateHit* spin_rotate_hit(const D3DXVECTOR3& p, float size, D3DCOLOR colour) {
    return burst_parts::NewGated<efEffect::CRotateHit>("efEffect::CRotateHit", &p, size, colour, 0.3);
}

// A rotate attack whose hit takes its own colour.
void spin_rotate_attack(const D3DXVECTOR3& p, float radius, float hit_size, D3DCOLOR colour, D3DCOLOR cone) {
    burst_parts::NewGated<efEffect::CRotateAttack>("efEffect::CRotateAttack", 1.3, p, radius, hit_size, colour, cone,
                                                   colour);
}

// One hit of the flash grid at q: a stretched blue flash, a glowing spray and a ring.
void spin_grid_hit(const D3DXVECTOR3& q, float flash, float reach) {
    // A random turn for each flash keeps neighbouring hits of a grid from looking alike. The flash
    // value also sizes the ring, while reach goes to the spray alone.
    EmitHitFlashStretched(q, flash, RandomFloat(0, kTwoPi), 0x8C5A5AE6u, 0xC85A5AE6u, 1.0f, 1, 0);
    EmitGlowStreakSpray(q, 0.15f, reach, 0x8C6464C8u, 0.6, 4, 0);
    EmitImpactRings(q, flash, 0xC85A5AE6u, 1, 1.0f, 0);
}

// The last two arguments are both integers, sound flag first and billboard kind second, so
// swapping them still compiles.
void spin_combo(const D3DXVECTOR3& p, float s, D3DCOLOR colour, D3DCOLOR end, int32_t sound, int32_t kind) {
    burst_parts::NewGated<efEffect::CCombo>("efEffect::CCombo", &p, s, colour, end, sound, kind);
}

// The two unheld combos of Id7 and Id8: a coloured one and a shadow or
// white one of billboard kind 2 that carries the sound flag, and the sparks.
void spin_combo_pair(const D3DXVECTOR3& p, float s, ComboColours first, ComboColours second, D3DCOLOR sparks,
                     uint8_t sound) {
    // The first combo gets sound flag 0 so that the pair does not ask for its sound twice.
    spin_combo(p, s, first.colour, first.end_colour, 0, 5);
    spin_combo(p, s, second.colour, second.end_colour, sound, 2);
    EmitRisingSparkDisc(p, s, sparks, 0);
    if (sound) spin_sounds({"ef082", "ef109"});
}

// One combo of billboard kind 5 with its sound, under the group-2 switch.
void spin_held_combo(const D3DXVECTOR3& p, float s, ComboColours c) {
    // Must be alive while the combo is constructed, because the pause group is taken then. It ends
    // on return, so sounds played by the callers fall outside it.
    Group2CreationScope group2;
    spin_combo(p, s, c.colour, c.end_colour, 1, 5);
}

void spin_skill_hit10(const D3DXVECTOR3& at, float k, int32_t sound, double start) {
    burst_parts::NewGated<efEffect::CSkillHit10>("efEffect::CSkillHit10", at, k, sound, start);
}

// The rings and the CRotateBlow of the two blows.
void spin_rotate_blow(const D3DXVECTOR3& p, float s, D3DCOLOR ring, uint8_t blue) {
    // The quads follow the scale: with s = 2 the two rings get size 7.5 and the larger quad 15.
    spin_rings(p, 3.75f * s, ring);
    burst_parts::NewGated<efEffect::CRotateBlow>("efEffect::CRotateBlow", 0.9, p, s / 3, s, blue);
}

}  // namespace

void EmitRisingSparkDisc(const D3DXVECTOR3& p, float a, D3DCOLOR c, double delay) {
    // Sparks begin at 60 percent of the alpha and blend to the full colour: an alpha of 200 starts
    // at 120.
    const D3DCOLOR start = WithAlpha(c, uint32_t(float(AlphaOf(c)) * 0.6f));
    for (int i = 0; i < 30; ++i) {
        const float r = RandomUnitFloat() * a;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const D3DXVECTOR3 q = p + d * r;
        const float w = RandomFloat(0.2f, 0.4f) * a;
        CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(q, w, 2 * w, start), 0.7, 5);
        if (!b) continue;
        // The climb is 6 to 7.5 times a, so 12 to 15 units for a = 2.
        PositionTo(b, q + D3DXVECTOR3(0, RandomFloat(2.0f, 2.5f) * a * 3, 0), t_pow2);
        SizeTo(b, 3 * w, 6 * w, t_lerp);
        ColourTo(b, c);
        AlphaFade(b, 0.1f, 0.7f);
        // Each spark starts 0.01 s after the one before, so the last begins 0.29 s after the delay
        // and, with its life of 0.7 s, ends at about 0.99 s.
        StartAt(b, -0.01 * i - delay);
    }
}

ComboColours ComboColoursId5(uint32_t t) {
    static constexpr ComboColours kRows[7] = {{0x46A0A0A0u, 0x54808080u}, {0x64C85050u, 0x78C83232u},
                                              {0x646464C8u, 0x783232C8u}, {0x5064FA14u, 0x60145014u},
                                              {0x64969632u, 0x783C3C14u}, {0x78643296u, 0x9028143Cu},
                                              {0x64C86432u, 0x78502814u}};
    // Row 0 serves both type 0 and everything above 6. A negative element cast to unsigned is huge
    // and lands there too, so the index stays inside the table.
    return kRows[t >= 1 && t <= 6 ? t : 0];
}

// Uses the same lookup as ComboColoursId5, but only rows 2 and 6 hold the same colours, so one
// table cannot replace the other.
ComboColours ComboColoursId338(uint32_t t) {
    static constexpr ComboColours kRows[7] = {{0x646464C8u, 0x786464C8u}, {0x64C86432u, 0x78C83232u},
                                              {0x646464C8u, 0x783232C8u}, {0x6464FA14u, 0x78145014u},
                                              {0x64969632u, 0x78502814u}, {0x64643296u, 0x7828143Cu},
                                              {0x64C86432u, 0x78502814u}};
    return kRows[t >= 1 && t <= 6 ? t : 0];
}

// ---- rotate attacks

void SpawnRotateAttack_Id189(const D3DXVECTOR3& p, float s) {
    spin_rings(p, 2 * s, 0x64C86432u);
    spin_rotate_attack(p, s / 3, s, 0xC8C83232u, 0xC8C84132u);
    spin_sounds({"ef060", "ef073", "ef704", "ef810"});
    // The same sound was already played at once in the list above; this is its second stroke.
    PlayEffectSound("ef810", 100, 0.3);
}

// Builds on Id189, so a change there shows here as well. For s = 3 the first attack has radius 1
// and hit size 3, the added one 2.1 and 4.5. The sound ef810 is then heard at 0, 0.3 and 0.6 s.
void SpawnRotateAttack_Id248(const D3DXVECTOR3& p, float s) {
    SpawnRotateAttack_Id189(p, s);
    spin_rotate_attack(p, 0.7f * s, 1.5f * s, 0xC8C83232u, 0xC8C84132u);
    PlayEffectSound("ef810", 100, 0.6);
    PlayEffectSound("ef933", 100, 0);
}

void SpawnRotateAttack_Id209(const D3DXVECTOR3& p, float s) {
    spin_rings(p, 2 * s, 0x646464C8u);
    spin_rotate_attack(p, s / 3, s, 0xC83232C8u, 0xC83241C8u);
    MakeThunderBall(1.5, p, 0.9f * s, 0.7f, 1, 1);
    for (int i = 0; i < 30; ++i) {
        D3DXVECTOR3 dir;
        RandomDirection(&dir);
        const D3DXVECTOR3 e = p + dir * (2 * s);
        D3DXVECTOR3 shift;
        RandomInShell(&shift, 0.25f * s, s / 3);
        // Pushing the midpoint off the straight line bends the bolt. For s = 3 the end lies 6 away
        // and the middle, 3 away, is shifted by 0.75 to 1.
        const D3DXVECTOR3 middle = (p + e) * 0.5f + shift;
        const float life = RandomFloat(0.2f, 0.35f);
        const float width = RandomFloat(0.03f, 0.06f) * s;
        const float deviation = RandomFloat(0.1f, 0.2f) * s;
        CLightningRun* bolt = CreateLightningRun("thunder_00", life, 0.4f, p, middle, e, width, true, deviation, 20, 5);
        if (!bolt) continue;
        bolt->depth_test = false;
        // Random starts down to -0.8 spread the thirty bolts over 0.8 s instead of firing them
        // together.
        bolt->time = RandomDouble(0, -0.8);
    }
    spin_sounds({"ef060", "ef073", "ef704", "ef810"});
    PlayEffectSound("ef810", 100, 0.3);
    PlayEffectSound("ef810", 100, 0.6);
    spin_sounds({"ef933", "ef153", "ef930b"});
}

// ---- rotate hits

void SpawnRotateHit_Id439(const D3DXVECTOR3& p, float s) {
    spin_rotate_hit(p, s, 0xC86464C8u);
    spin_sounds({"ef810", "ef061"});
}

void SpawnRotateHit_Id84(const D3DXVECTOR3& p, float s) {
    spin_rotate_hit(p, s, 0xC86464C8u);
    // A 3 x 3 grid of spacing 5 without its centre, raised by s / 4: the
    // spacing stays whatever the scale.
    static constexpr float kGrid[8][2] = {{5, 5}, {5, 0}, {5, -5}, {-5, 5}, {-5, 0}, {-5, -5}, {0, 5}, {0, -5}};
    // The free centre is where the rotate hit stands. With s = 4 each grid hit is raised by 1 and
    // gets flash 2 and reach 1.6.
    for (const auto& o : kGrid) spin_grid_hit(p + D3DXVECTOR3(o[0], s / 4, o[1]), 0.5f * s, 0.4f * s);
    spin_sounds({"ef810", "ef061", "ef014"});
}

void SpawnRotateHit_Id437(const D3DXVECTOR3& p, float s) {
    // A row along z with the centre included, spaced 5 apart at any scale. Flash and reach are
    // half of Id84's, and ef014 is played once for each of the five hits rather than once in all.
    for (const float z : {0.0f, 5.0f, -5.0f, 10.0f, -10.0f}) {
        spin_grid_hit(p + D3DXVECTOR3(0, s / 4, z), 0.25f * s, 0.2f * s);
        PlayEffectSound("ef014", 100, 0);
    }
    spin_rotate_hit(p, s, 0xC86464C8u);
    spin_sounds({"ef810", "ef061"});
}

void SpawnRotateHit_Id55(const D3DXVECTOR3& p, float s) {
    EmitFlameGrid(p, s, 3, 0);
    spin_rotate_hit(p, 1.2f * s, 0xC8C85032u);
    spin_sounds({"ef060", "ef061", "ef073", "ef810"});
}

void SpawnRotateHit_Id463(const D3DXVECTOR3& p, float s) {
    EmitConcentrateBurst(p, 0);
    EmitFlameGrid(p, s, 3, 0.2);
    // The flame grid, this start time and the sounds all use 0.2 s so that they follow the burst
    // together; change them as one.
    if (efEffect::CRotateHit* hit = spin_rotate_hit(p, 1.2f * s, 0xC8C85032u)) hit->time = -0.2;
    spin_sounds({"ef060", "ef061", "ef073", "ef810"}, 0.2);
}

void SpawnRotateHit_Id464(const D3DXVECTOR3& p, float s) {
    SpawnConcentrate_Id394(p);
    EmitFlameGrid(p, s, 4, 0.2);
    // Shares the 0.2 s delay with the grid and the sounds, as in Id463.
    if (efEffect::CRotateHit* hit = spin_rotate_hit(p, 1.2f * s, 0xC8C85032u)) hit->time = -0.2;
    spin_sounds({"ef060", "ef061", "ef073", "ef810", "ef803", "ef806"}, 0.2);
}

// ---- rotate blows

void SpawnRotateBlow_Id195(const D3DXVECTOR3& p, float s) {
    spin_rotate_blow(p, s, 0x64C86432u, 0);
    for (int i = 0; i < 40; ++i) {
        D3DXVECTOR3 o;
        RandomInRingXZ(&o, 0.5f * s, s);
        const D3DXVECTOR3 at = p + o;
        CPrimitive* q = AddWorldQuad("ball_03", BillboardInit(at, 0.03f * s, 0.25f * s, 0xC8C83232u), 0.5, 5, true,
                                     D3DXVECTOR3(0, 1, 0), true);
        if (!q) continue;
        // Only the height grows, from 0.25 s to 0.5 s in units of the scale, so the streak
        // lengthens without widening while it rises.
        SizeTo(q, 0.03f * s, 0.5f * s, t_lerp);
        PositionTo(q, at + D3DXVECTOR3(0, 6 * s, 0), t_lerp);
        AlphaFade(q, 0.2f, 0.7f);
        DepthTestOff(q);
        StartAt(q, RandomDouble(0, -0.8));
    }
    for (int i = 0; i < 40; ++i) {
        D3DXVECTOR3 o;
        RandomInRingXZ(&o, 0.7f * s, 1.4f * s);
        const D3DXVECTOR3 at = p + o;
        const float draw = RandomFloat(0.6f, 1.0f);
        // Rounds the draw to a byte: 0.6 gives 153, and 1 or more is held at 255 so that the
        // multiplication below cannot overflow 32 bits.
        const uint32_t alpha = draw >= 1.0f ? 255u : uint32_t(draw * 255.0f + 0.5f);
        const float w = RandomFloat(0.02f, 0.06f) * 0.5f * s;
        const float h = RandomFloat(0.8f, 1.6f) * 0.5f * s;
        const double life = RandomDouble(0.3, 0.45);
        // The colour constant has an empty top byte, so adding the shifted alpha sets that byte
        // without a carry.
        CPrimitive* q = AddWorldQuad("effect06", BillboardInit(at, w, h, alpha * 0x1000000u + 0xC85032u), life, 5,
                                     true, D3DXVECTOR3(0, 1, 0), true);
        if (!q) continue;
        PositionTo(q, at + D3DXVECTOR3(0, RandomFloat(3.0f, 4.5f) * s, 0), t_lerp);
        AlphaFade(q, 0.2f, 0.8f);
        // Starts are scattered over 0.8 s like the first batch, but these quads leave the depth
        // test as it was constructed.
        StartAt(q, RandomDouble(0, -0.8));
    }
    spin_sounds({"ef909", "ef933", "ef044", "ef703", "ef061", "ef810"});
    PlayEffectSound("ef810", 100, 0.3);
    spin_sounds({"ef931", "ef077"});
}

// The same blow as Id195 with its last argument 1 and a different ring colour, but without the two
// batches of rising quads.
void SpawnRotateBlow_Id212(const D3DXVECTOR3& p, float s) {
    spin_rotate_blow(p, s, 0x646464C8u, 1);
    spin_sounds({"ef909", "ef933", "ef044", "ef703", "ef061", "ef810"});
    PlayEffectSound("ef810", 100, 0.3);
}

// ---- combos

void SpawnCombo_Id5(const D3DXVECTOR3& p, float s, int32_t element) {
    spin_held_combo(p, s, ComboColoursId5(uint32_t(element)));
}

// The second combo is black here and white in Id8. A flag of 0 silences the combo and both named
// sounds, but the visuals stay.
void SpawnCombo_Id7(const D3DXVECTOR3& p, float s, uint8_t f) {
    spin_combo_pair(p, s, {0x64C85050u, 0x78C83232u}, {0x64000000u, 0x78000000u}, 0xC8C83232u, f);
}

void SpawnCombo_Id8(const D3DXVECTOR3& p, float s, uint8_t f) {
    spin_combo_pair(p, s, {0x643232C8u, 0x783232C8u}, {0x32FFFFFFu, 0x3CFFFFFFu}, 0xC83232C8u, f);
}

void SpawnCombo_Id10(const D3DXVECTOR3& p, float s) {
    {
        // The braces end the switch before the sounds. The sparks are built inside it and so join
        // pause group 2, unlike those of Id7 and Id8.
        Group2CreationScope group2;
        spin_combo(p, s, 0x64C85050u, 0x78C83232u, 0, 5);
        spin_combo(p, s, 0x64C86432u, 0x78502814u, 1, 5);
        EmitRisingSparkDisc(p, s, 0xC8C86432u, 0);
    }
    spin_sounds({"ef082", "ef109"});
}

void SpawnCombo_Id185(const D3DXVECTOR3& p, float s) {
    spin_held_combo(p, s, {0x64C86432u, 0x78C83232u});
    PlayEffectSound("ef109", 100, 0);
}

void SpawnCombo_Id186(const D3DXVECTOR3& p, float s) {
    spin_held_combo(p, s, {0x646464C8u, 0x783232C8u});
    PlayEffectSound("ef109", 100, 0);
}

void SpawnCombo_Id338(const SpawnRequest& r) {
    // The row comes from a float field, truncated: 2.9 picks row 2, while 7 or -1 picks row 0.
    spin_held_combo(r.position, r.scale, ComboColoursId338(ElementTypeOf(r.value_a)));
    PlayEffectSound("ef109", 100, 0);
}

// ---- skill hits

void SpawnSkillHit1(const D3DXVECTOR3& p, float s) {
    EmitStreakSpray(p, 0.2f, s, 0xC8C86432u, 1.0, 12, 0);
    // The second colour has alpha 0, unlike the first.
    burst_parts::NewGated<efEffect::CSkillHit1>("efEffect::CSkillHit1", &p, 0.15f * s, D3DCOLOR(0xC8C83232u),
                                                D3DCOLOR(0x00C86432u));
    spin_sounds({"ef044", "ef073"});
}

void SpawnSkillHit10_Id188(const D3DXVECTOR3& p, float s) { MakeSkillHit10(p, s, 0); }

void SpawnSkillHit10_Id230(const D3DXVECTOR3& p, float s) {
    MakeSkillHit10(p, s, 0);
    spin_rings(p, 2 * s, 0x64C86432u);
}

void SpawnSkillHit10_Id231(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 6; ++i) {
        D3DXVECTOR3 dir;
        DirectionXZ(&dir, float(i) * kPi / 3);
        // Six hits stand 60 degrees apart at distance s. Their 0.3 equals the delay of the second
        // sound group below, so keep the two equal.
        MakeSkillHit10(p + dir * s, 0.7f * s, 0.3);
    }
    MakeSkillHit10(p, s, 0);
    spin_rings(p, 2 * s, 0x64C86432u);
    PlayEffectSound("ef933", 100, 0);
    spin_sounds({"ef933", "ef073", "ef704"}, 0.3);
}

void SpawnSkillHit10_Id440(const D3DXVECTOR3& p, float s) {
    MakeSkillHit10(p, s, 0);
    static constexpr float kFactor[3] = {0.8f, 0.7f, 0.6f};
    for (int i = 1; i <= 3; ++i) {
        // Pairs sit 5, 10 and 15 units to either side at any scale, shrinking and starting later
        // outwards. With s = 10 the sizes are 0.8, 0.7 and 0.6 and the starts -0.15, -0.3 and
        // -0.45. Only the innermost pair carries the sound flag.
        const float k = 0.1f * s * kFactor[i - 1];
        const D3DXVECTOR3 side(5.0f * float(i), 0, 0);
        spin_skill_hit10(p + side, k, i == 1 ? 1 : 0, -0.15 * i);
        spin_skill_hit10(p - side, k, i == 1 ? 1 : 0, -0.15 * i);
    }
    PlayEffectSound("ef933", 100, 0);
}

void SpawnSkillHit10_Id191(const D3DXVECTOR3& p, float s) {
    MakeSkillHit10(p, s, 0);
    for (int i = 0; i < 6; ++i) {
        D3DXVECTOR3 dir;
        DirectionXZ(&dir, float(i) * kPi / 3);
        // The surrounding six start at 0 with no delay, each with its sound flag set. They use the
        // direct helper, whose size is a small fraction of s: 0.6 for s = 10, at distance 8.
        spin_skill_hit10(p + dir * (0.8f * s), 0.06f * s, 1, 0);
    }
    spin_sounds({"ef078c", "ef079"});
}
