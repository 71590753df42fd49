/*
 * Builds two ring-shaped bursts out of billboards and mesh models with lives of their own. CCombo
 * makes its flat ring in the constructor and the rest in Update, on three separate grids, and ends
 * by counting its bands. CExplosion cannot build anything in its constructor, because its members
 * are filled in afterwards, so its first Update makes the single pieces and later ones add wind
 * rings until a fixed time. Sizes are multiples of the size member, so a burst scales as a whole.
 */
#include "effect/classes/combo_hits.h"

#include <algorithm>
#include <cmath>

#include "effect/builders/model_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace burst_parts;
using namespace effect_steps;

const D3DXVECTOR3 kComboUp(0, 1, 0);

// A byte from a fraction 0..1 of `full` (truncated).
uint32_t FractionByte(float f, float full) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * full); }

// A cone band of the combo: flattens from its start scale to its end scale
// while it fades across its height (colour 0 clear) and turns a little.
void EmitComboBand(const D3DXVECTOR3& centre, int32_t kind, uint32_t columns, float top_radius, float u1,
                   D3DCOLOR colour, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    // The band starts at a random angle so that successive bands do not line up, and turns 9
    // degrees (pi / 20) from there.
    const float a = RandomFloatUpTo(kTwoPi);
    CEffectModel* m = MakeMeshModel(ModelParams(centre, from, a, WithAlpha(colour, 0), colour, 0, 0, u1, 1), 0.35, kind,
                                    columns, 1, top_radius, 1.0f, "effect09");
    // A band that could not be made is still counted by CCombo::Update, so the combo ends on time
    // even when no model can be created.
    if (!m) return;
    ModelScaleTo(m, to, t_lerp);
    ModelAngleTo(m, a + kPi / 20);
    ModelAlphaEnvelope(m, 0.2f, 0.6f, t_pow2);
}

}  // namespace

// ---- CCombo

CCombo::CCombo(const D3DXVECTOR3* position, float size_, D3DCOLOR ring, D3DCOLOR spark, int32_t sound, int32_t kind)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      centre((position ? *position : D3DXVECTOR3(0, 0, 0)) + D3DXVECTOR3(0, 0.3f, 0)),
      size(size_),
      ring_color(ring),
      spark_color(spark),
      billboard_kind(kind) {
    // This ring lives twice the base life, 0.7 s, and takes the ring colour with its alpha
    // replaced by 255.
    if (CPrimitive* flat = AddWorldQuad("circle_02", BillboardInit(centre, 2 * size, 2 * size, WithAlpha(ring, 255)),
                                        2 * base_life, billboard_kind, true, kComboUp, false))
        AlphaFade(flat, 0.1f, 0.7f);
    if (sound) PlayEffectSound("ef802", 100, 0);
}

bool CCombo::Update(double dt) {
    const int32_t sparks = std::max(0, CountPeriodicTicks(0.02, time, dt));
    // The cap limits how many sparks one very long frame can throw.
    for (int32_t i = 0; i < std::min(sparks, kSpawnCountCap); ++i) {
        const double life = RandomDouble(0.4, 0.6) * 0.35;
        const float width = RandomFloat(0.02f, 0.06f) * size;
        const float length = RandomFloat(0.8f, 1.6f) * size;
        const float reach = RandomFloat(0.7f, 0.9f) * size;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const float alpha = RandomFloat(0.6f, 1.0f);
        // The spark starts inside the ring and flies outwards and steeply up. With size 2 and a
        // reach of 1.6 it moves from 1.6 to 2.0 from the centre while rising 4 to 6.
        const D3DXVECTOR3 start = centre + d * reach;
        const D3DXVECTOR3 end = centre + d * (1.25f * reach) + D3DXVECTOR3(0, RandomFloat(4, 6) * 0.5f * size, 0);
        D3DXVECTOR3 axis;
        // The quad's axis is its line of flight, so the spark is stretched along the way it moves.
        const D3DXVECTOR3 path = end - start;
        D3DXVec3Normalize(&axis, &path);
        CPrimitive* s = AddWorldQuad("effect06", BillboardInit(start, width, length, WithAlpha(spark_color, FractionByte(alpha, 255))),
                                     life, billboard_kind, true, axis, true);
        if (!s) continue;
        PositionTo(s, end, t_lerp);
        AlphaFade(s, 0.2f, 0.8f);
    }
    // The band count is part of the loop condition, so a frame that crosses many grid points still
    // cannot make more than four.
    for (int32_t n = CountPeriodicTicks(0.1, time, dt); n > 0 && bands_made < 4; --n, ++bands_made) {
        SpawnFlatRing("circle_18", 0.35, &centre, 1.6f * size, ring_color, billboard_kind);
        // The band is fainter than the ring made with it: an alpha of 200 becomes 160.
        const D3DCOLOR c = WithAlpha(ring_color, uint32_t(float(AlphaOf(ring_color)) * 0.8f));
        EmitComboBand(centre, billboard_kind, 12, 1.5f, 3, c, D3DXVECTOR3(0.7f, 4, 0.7f) * size, D3DXVECTOR3(size, 0, size));
    }
    for (int32_t n = CountPeriodicTicks(0.07, time, dt); n > 0 && wide_bands_made < 3; --n, ++wide_bands_made) {
        // Ring and band grow together: both last 0.35 s with a linear curve, and the ring's sizes
        // are 1.6 times the band's horizontal scale at start and end (0.78 gives 1.248, 2.6 gives
        // 4.16).
        SpawnFlatRingGrow("circle_18", 0.35, &centre, 1.248f * size, 4.16f * size, spark_color, billboard_kind, t_lerp);
        const D3DCOLOR c = WithAlpha(spark_color, uint32_t(float(AlphaOf(spark_color)) * 0.625f));
        EmitComboBand(centre, billboard_kind, 24, 1.3f, 4, c, D3DXVECTOR3(0.78f, 2, 0.78f) * size,
                      D3DXVECTOR3(2.6f, 0.5f, 2.6f) * size);
    }
    // The fourth narrow band ends the combo. The three wide ones are due earlier on their shorter
    // grid, and in one long frame both loops run before this test.
    return bands_made < 4;
}

// ---- CExplosion

CExplosion::CExplosion(double start_time) : CEffect(16, 1, 1, start_time, kRegisterUnheld) {}

bool CExplosion::Update(double dt) {
    // The single pieces wait for the first update because the creator sets centre, size, sound and
    // flash after construction. The flag keeps them from being made again.
    if (!started_flag) {
        started_flag = 1;
        struct Dome {
            D3DCOLOR colour;
            int32_t kind;
            float scroll;
        };
        // The domes share one size and life and differ in colour and scroll rate, so their
        // textures slide over one another; the two without colour scroll the opposite way to the
        // rest.
        for (const Dome& d : {Dome{0x7D000000u, 2, -0.4f}, Dome{0x64000000u, 2, -0.8f}, Dome{0x64643296u, 5, 1.0f},
                              Dome{0xC8C86432u, 5, 1.2f}, Dome{0xFAC85032u, 5, 1.4f}, Dome{0x7DC83232u, 5, 1.6f}}) {
            if (CEffectModel* m = SpawnModelDome(1.5, &centre, size, d.colour, d.kind)) {
                const float velocity[4] = {0.1f, d.scroll, 0.1f, d.scroll};
                m->SetTrack(kModelRect, TrackRateVec4, t_lerp, velocity);
            }
        }
        if (CPrimitive* flat = AddWorldQuad("circle_18", BillboardInit(centre, 0, 0, 0xC8C86432u), 1.5, 5, true, kComboUp, false)) {
            SizeTo(flat, 1.6f * size, 1.6f * size, t_sqrt);
            AlphaFade(flat, 0, 0.7f);
        }
        for (int i = 0; i < 3; ++i) {
            // The heights are 1, 0.8 and 0.6 times the size. A band opens from radius 0 to the
            // full size while sinking to half its height, and the three turn by -18, 0 and 18
            // degrees.
            const float h = float(5 - i) / 5 * size;
            const float a = RandomFloatUpTo(kTwoPi);
            CEffectModel* m = MakeMeshModel(ModelParams(centre, D3DXVECTOR3(0, h, 0), a, WithAlpha(0x78C85032u, 0),
                                                       0x78C85032u, 0, 0, 4, 1),
                                            1.5, 5, 12, 1, 1.3f + float(i) / 15, 1.0f, "effect09");
            if (!m) continue;
            ModelScaleTo(m, D3DXVECTOR3(size, h / 2, size), t_sqrt);
            ModelAngleTo(m, a + float(i - 1) * kPi / 10);
            ModelAlphaEnvelope(m, 0.2f, 0.6f, t_lerp);
        }
        if (flash_alpha > 0) {
            // The fraction is clamped and truncated: a flash of 0.5 gives alpha 127 here, and 30
            // for the blast's second colour, whose full value is 60.
            SpawnGrowingRing("circle_11", 1.05, &centre, 1.65f * size, WithAlpha(0xC86432u, FractionByte(flash_alpha, 255)), 5);
            SpawnModelBlast(0.9, &centre, 3.3f * size, WithAlpha(0xC86432u, FractionByte(flash_alpha, 255)),
                            WithAlpha(0x6464C8u, FractionByte(flash_alpha, 60)), nullptr, 1.0f);
        }
        if (sound) {
            PlayEffectSound("ef929b", 100, 0);
            PlayEffectSound("ef078b", 100, 0);
            PlayEffectSound("ef079", 100, 0);
        }
    }
    const int32_t n = std::max(0, CountPeriodicTicks(0.1, time, dt));
    for (int32_t i = 0; i < std::min(n, kSpawnCountCap); ++i) {
        const double life = RandomDouble(1.4, 1.8);
        // The ring's outer radius is 1.35 to 1.8 times the size, and its partner in the other
        // billboard kind reaches 20 percent further, so the two do not coincide.
        const float d = RandomFloat(0.9f, 1.2f) * 1.5f * size;
        SpawnWindRing(life, &centre, 0.2f * d, d, 0x64C85032u, 5);
        SpawnWindRing(life, &centre, 0.2f * d, 1.2f * d, 0x64C89664u, 2);
    }
    // The emitter stops at 0.75 s, but the domes last 1.5 s and the wind rings at least 1.4 s, so
    // the explosion stays visible well after this.
    return time < 0.75;
}

}  // namespace efEffect
