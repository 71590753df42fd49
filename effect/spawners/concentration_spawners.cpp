/*
 * Layers shared builders at a point to show power gathering, adding model discs, charges and
 * sounds. Each piece is created on its own, and one that comes back null is skipped while the rest
 * still appear. Pieces are staggered by giving their clocks a negative start, so everything is
 * issued in a single call and nothing has to be called again later. Colour sets come from two
 * small tables, each with a fallback for numbers outside them. The two bombs share one template
 * that pairs an aria with the bomb class.
 */
#include "effect/spawners/concentration_spawners.h"

#include <new>

#include "effect/builders/composite_builders.h"
#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/builders/streak_builders.h"
#include "effect/builders/wind_builders.h"
#include "effect/classes/bombs.h"
#include "effect/classes/tavia_bomb.h"
#include "effect/effect_math.h"
#include "effect/effect_model.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/spawners/billboard_spawners.h"
#include "effect/spawners/blade_skill_spawners.h"
#include "foundation/system/seam_log.h"

namespace {

using namespace effect_math;

void ConcentrateSounds(std::initializer_list<const char*> names) {
    for (const char* s : names) PlayEffectSound(s, 100, 0);
}

// A growing ring started after the delay.
void ConcentrateRing(const char* texture, double life, const D3DXVECTOR3& p, float size, D3DCOLOR colour,
                     int32_t kind, double delay) {
    // The delay is given as a positive number and negated here, so 0.08 starts the ring's clock at
    // -0.08.
    if (CBillboard* b = EmitGrowBillboard(texture, life, p, size, colour, kind)) StartAt(b, -delay);
}

// One of the two turning discs of SpawnConcentrate_Id451.
void ConcentrateDisc(const D3DXVECTOR3& p, float s, float turn_rate) {
    CEffectModel* m =
        NewEffectModel(ModelParams(p, {0, 0.15f * s, 0}, 0, 0xC8C83232u, 0xC8C83232u, 0, 0.01f, 6, 1), 0.6, 5);
    if (!m) return;
    // A disc without geometry is deleted here, before any texture or track is set on it.
    if (!m->model.BuildCylinder(32, 1, 1.2f, 0.65f)) {
        delete m;
        return;
    }
    m->SetTexture("effect01");
    // The height 0.15 * s equals the one given at construction, so the disc widens without getting
    // thicker; for s = 2 the target is (2.4, 0.3, 2.4).
    const D3DXVECTOR3 to(1.2f * s, 0.15f * s, 1.2f * s);
    m->SetTrack(kModelScale, TrackBlendVec3, t_lerp, &to.x);
    const float fade[2] = {0, 0.35f};
    m->SetTrack(kModelAlpha, TrackFadeEnvelope, t_lerp, &fade[0], &fade[1]);
    m->SetTrack(kModelAngle, TrackRateFloat, t_lerp, &turn_rate);
    // Both colours were given as 0xC8C83232. Replacing the alpha leaves 0xFFC83232 and 0x32C83232,
    // so the two differ in opacity alone.
    m->params.color0 = WithAlpha(m->params.color0, 0xFF);
    m->params.color1 = WithAlpha(m->params.color1, 50);
}

// The aria and the bomb of the two character bombs.
template <class Bomb>
void ConcentrateBomb(const char* what, const D3DXVECTOR3& p, D3DCOLOR ring, D3DCOLOR first, D3DCOLOR second) {
    // The aria is centred 4 units above the bomb. The two allocations are independent, so a
    // refused aria does not stop the bomb.
    const D3DXVECTOR3 above = p + D3DXVECTOR3(0, 4, 0);
    if (SpawnAllocationAllowed("efEffect::CAria"))
        new (std::nothrow) efEffect::CAria(0.8, &above, 10.0f, 1, ring, first, second);
    if (SpawnAllocationAllowed(what)) new (std::nothrow) Bomb(3.0, &p, 17.0f);
}

}  // namespace

// The entries carry their own alpha, so `other` must include one too. Set 1 reads kSets[0],
// 0x64C85050; sets 0 and 7 return `other` unchanged.
D3DCOLOR ConcentrateSetColour(int32_t set, D3DCOLOR other) {
    static constexpr D3DCOLOR kSets[6] = {0x64C85050u, 0x646464C8u, 0x5064FA14u,
                                          0x64969632u, 0x78643296u, 0x64C86432u};
    return set >= 1 && set <= 6 ? kSets[set - 1] : other;
}

// These entries leave the alpha byte zero, unlike those of ConcentrateSetColour. The number is
// unsigned, so a negative value converted to it becomes very large and ends up at the white
// fallback.
AriaColours AriaColoursOf(uint32_t set) {
    static constexpr AriaColours kSets[6] = {
        {0xFF6446u, 0xC83232u, 0xC86432u}, {0x6464C8u, 0x3232C8u, 0x643296u}, {0x64F064u, 0x64F064u, 0x32C832u},
        {0x969632u, 0xC89664u, 0x3C3C14u}, {0xC86496u, 0x643296u, 0x503C28u}, {0xC86432u, 0x502814u, 0x502814u}};
    return set >= 1 && set <= 6 ? kSets[set - 1] : AriaColours{0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu};
}

// Both a refused and a failed allocation return null, so a caller that touches the result must
// test it first.
efEffect::CConcentrate* MakeConcentrate(const D3DXVECTOR3& p, float radius, D3DCOLOR colour, int32_t kind) {
    if (!SpawnAllocationAllowed("efEffect::CConcentrate")) return nullptr;
    // Life and interval are single-precision values widened.
    return new (std::nothrow) efEffect::CConcentrate(double(0.15f), double(0.005f), &p, radius, 0.2f, colour, 0, kind);
}

// The height h lifts the charges and rings only; the discs and the wind flashes stay at p.
void SpawnConcentrate_Id451(const D3DXVECTOR3& p, float h, float s) {
    const D3DXVECTOR3 q = p + D3DXVECTOR3(0, h, 0);
    MakeConcentrate(q, 6 * s, 0x78FFFFFFu, 5);
    MakeConcentrate(q, 6 * s, 0x78C86432u, 5);
    for (int i = 0; i < 3; ++i) {
        // The starts are 0, 0.08 and 0.16, so with a life of 0.4 the last quad ends at 0.56.
        if (CBillboard* b = EmitGrowQuad("circle_11", 0.4, q, 3.75f * s, 0x64C86432u, 5, nullptr)) StartAt(b, -0.08 * i);
    }
    for (int i = 0; i < 2; ++i) {
        if (CBillboard* b = EmitGrowQuad("circle_04", 0.4, q, 7.5f * s, 0x64FFFFFFu, 5, nullptr)) StartAt(b, -0.08 * i);
    }
    const D3DXVECTOR3 flat = q + D3DXVECTOR3(0, 0.1f, 0);
    for (int i = 0; i < 3; ++i) {
        if (CEffectModel* m = MakeModelRingFlat(0.5, flat, 8 * s / 3, 0x64DC4B4Bu, 0x64964B64u, nullptr, 0.3f))
            m->time = -0.05 * i;
    }
    // Equal and opposite rates make the two discs turn against each other; change them as a pair.
    ConcentrateDisc(p, s, 0.9425f);
    ConcentrateDisc(p, s, -0.9425f);
    const D3DXVECTOR3 up(0, 1, 0);
    // Starts run from 0 to 0.225 in steps of 0.025, so with the longest life the last flash ends
    // at about 0.725.
    for (int i = 0; i < 10; ++i) {
        const double life = RandomDouble(0.35, 0.5);
        const float size = RandomFloat(0.8f, 1.7f) * s;
        const float angle = RandomFloatUpTo(kTwoPi);
        const D3DCOLOR colour = WithAlpha(0xFFFFFFu, RandomUintRange(100, 150));
        if (CPrimitive* b = EmitOrientedFlash("wind_00", life, p, 1.0f, size, angle, colour, 5, &up)) StartAt(b, -0.025 * i);
    }
    ConcentrateSounds({"ef044", "ef061", "ef703", "ef908", "ef933"});
}

// Each of the three delays (0, 0.06, 0.12) starts a large ring and one of half its size. The set
// colour tints the rings and the third charge, while the first two charges stay white.
void SpawnConcentrate_Id414(const D3DXVECTOR3& p, int32_t n) {
    const D3DCOLOR c = ConcentrateSetColour(n, 0xC8FFFFFFu);
    for (int i = 0; i < 3; ++i) {
        ConcentrateRing("circle_04", 0.4, p, 26.6f, c, 5, 0.06 * i);
        ConcentrateRing("circle_04", 0.4, p, 13.3f, c, 5, 0.06 * i);
    }
    MakeConcentrate(p, 63, 0x78FFFFFFu, 5);
    MakeConcentrate(p, 63, 0x78FFFFFFu, 5);
    MakeConcentrate(p, 63, c, 5);
    PlayEffectSound("ef906", 88, 0);
    PlayEffectSound("ef802", 100, 0);
}

// Shares the whole effect with Id414, so a change there shows under both ids.
void SpawnConcentrate_Id415(const D3DXVECTOR3& p, int32_t n) { SpawnConcentrate_Id414(p, n); }

void SpawnConcentrate_Id6(const D3DXVECTOR3& p, int32_t n) {
    const D3DCOLOR c = ConcentrateSetColour(n, 0x64FFFFFFu);
    for (int i = 0; i < 2; ++i) {
        // The delays add up to 0, 0.08, 0.1 and 0.18, so the second pair begins just after the
        // first pair's second ring.
        for (int j = 0; j < 2; ++j) ConcentrateRing("circle_11", 0.4, p, 40, c, 5, 0.08 * j + 0.1 * i);
        ConcentrateRing("circle_04", 0.4, p, 80, 0x64FFFFFFu, 5, 0.1 * i);
        // The charge keeps its fixed colour whatever n is; n only tints the circle_11 rings.
        if (efEffect::CConcentrate* e = MakeConcentrate(p, 40, 0x786464C8u, 5)) e->time = -0.1 * i;
    }
}

// The ring and the charge use kinds 6 and 2 here, where the other spawners in this group pass 5.
void SpawnConcentrate_Id405(const D3DXVECTOR3& p, float s) {
    SpawnKnifeSkill_Id166(p, s);
    ConcentrateRing("circle_04", 0.4, p, 4 * s, 0xA0F0F0F0u, 6, 0);
    MakeConcentrate(p, 8 * s, 0xA0000000u, 2);
}

void SpawnConcentrate_Id394(const D3DXVECTOR3& p) {
    ConcentrateRing("circle_04", 0.4, p, 26.6f, 0x50FF6446u, 5, 0);
    ConcentrateRing("circle_04", 0.4, p, 26.6f, 0x50FF6446u, 5, 0.08);
    MakeConcentrate(p, 63, 0x78FFFFFFu, 5);
    // The second burst is the first enlarged 1.4 times (10.5 to 14.7), with all other values
    // equal.
    EmitStreakBurstUpright(p, 10.5f, 0xF0502814u, 0.8, 16, 0.7f, 0);
    EmitStreakBurstUpright(p, 14.7f, 0xF0502814u, 0.8, 16, 0.7f, 0);
    EmitConcentrateBurst(p, 1);
}

void SpawnConcentrate_Id87(const D3DXVECTOR3& p) { EmitConcentrateBurst(p, 0); }

// ccw reaches the wind swirl alone; the rings and the charge look the same either way.
void SpawnConcentrate_Id449(const D3DXVECTOR3& p, float s, uint8_t ccw) {
    ConcentrateRing("circle_04", 0.4, p, 3.8f * s, 0x50FF6446u, 5, 0);
    ConcentrateRing("circle_04", 0.4, p, 3.8f * s, 0x50FF6446u, 5, 0.08);
    MakeConcentrate(p, 9 * s, 0x78FFFFFFu, 5);
    EmitWindRingSwirlScreen(p, s, 0xC8C86432u, 5, 3.2f, ccw);
    ConcentrateSounds({"sb022", "ef908", "ef909", "ef933", "ef044", "ef703"});
}

void SpawnConcentrate_Id403(const D3DXVECTOR3& p, float s) {
    constexpr D3DCOLOR kSkyBlue = 0x6487CDEBu;  // alpha 0x64, RGB 0x87, 0xCD, 0xEB
    ConcentrateRing("circle_11", 0.4, p, 2 * s, kSkyBlue, 5, 0);
    ConcentrateRing("circle_11", 0.4, p, 2 * s, kSkyBlue, 5, 0.08);
    // The web is four times as wide as the blue rings and outlasts them: it ends at 0.6, the
    // second blue ring at 0.48.
    ConcentrateRing("s_spiderweb", 0.6, p, 8 * s, 0x28FFFFFFu, 5, 0);
    MakeConcentrate(p, 8 * s, 0x786464C8u, 5);
    SpawnBillboards_Id93(p, s);
}

efEffect::CAria* SpawnAria(const SpawnRequest& r) {
    const double life = r.value_b == 0.0f ? 1.2 : double(r.value_b);
    // Element type 1 gives the ring colour 0xFF6446; a type outside 1 to 6 gives a white aria.
    const AriaColours c = AriaColoursOf(ElementTypeOf(r.value_a));
    if (!SpawnAllocationAllowed("efEffect::CAria")) return nullptr;
    return new (std::nothrow) efEffect::CAria(life, &r.position, r.scale, 1, c.ring, c.first, c.second);
}

void SpawnBrisaBomb(const D3DXVECTOR3& p) {
    // The class is named twice, as the type to build and as the string checked before allocation,
    // so both must change together.
    ConcentrateBomb<efEffect::CBrisaBomb>("efEffect::CBrisaBomb", p, 0xFFC86432u, 0xFFC85032u, 0xFFC83232u);
}

void SpawnTaviaBomb(const D3DXVECTOR3& p) {
    ConcentrateBomb<efEffect::CTaviaBomb>("efEffect::CTaviaBomb", p, 0xFF6464C8u, 0xFF3232C8u, 0xFF5032C8u);
}
