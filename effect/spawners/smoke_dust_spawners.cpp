/*
 * Composes smoke, dust, shock ring and impact effects from shared builders, mostly by layering
 * several copies with staggered start times. The smoke_dust helpers make the recurring pieces
 * (smoke rings, ring flashes, shock rings, flares), and the spawners choose counts, sizes and
 * colours for them. A negative start time is a delay throughout. Pieces are made independently, so
 * one that fails is skipped and the rest still show. Many of the model spawners are one-line
 * variants that differ in the strength arguments they give to one builder.
 */
#include "effect/spawners/smoke_dust_spawners.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/builders/composite_builders.h"
#include "effect/builders/cone_light_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/builders/streak_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/uppers.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_tracks.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"

namespace smoke_dust {

using namespace effect_math;

constexpr float kDegree = kPi / 180.0f;

// A smoke ring with size factor 1, start radius 0 and no drift.
void Smoke(const D3DXVECTOR3& at, double period, float radius, D3DCOLOR colour, double start) {
    burst_parts::NewSmokeRing(at, period, radius, colour, start);
}

// The two flat ring flashes of the ground shocks, the second 0.07 s behind.
void RingFlashPair(double life, const D3DXVECTOR3& p, float size) {
    MakeModelRingFlat(life, p, size, 0x506464C8u, 0x64C85032u, nullptr, 1.0f);
    // The second flash is identical to the first, so the time shift alone makes it read as a
    // following pulse.
    if (CEffectModel* m = MakeModelRingFlat(life, p, size, 0x506464C8u, 0x64C85032u, nullptr, 1.0f)) m->time = -0.07;
}

void ModelFade(CEffectModel* m, float fade_in_end, float fade_out_start) {
    m->SetTrack(kModelAlpha, TrackFadeEnvelope, t_lerp, &fade_in_end, &fade_out_start);
}

// One spinning shock ring of the ground shock and its flat circle, from `start`.
void ShockRing(const D3DXVECTOR3& p, float m, float b, double start) {
    const float rotation = RandomFloatUpTo(kTwoPi);
    const EffectModelParams params =
        ModelParams(p, D3DXVECTOR3(0, 4 * m, 0), rotation, 0x3287CDEBu, 0x3287CDEBu, 0, 0, 3, 0.8f);
    if (CEffectModel* ring = burst_parts::MakeMeshModel(params, 0.4, 5, 16, 1, 1.0f, 1.0f, "effect01")) {
        // The ring is half as high as it is wide: m = 4 gives a target scale of 4, 2, 4.
        const D3DXVECTOR3 scale(m, 0.5f * m, m);
        ring->SetTrack(kModelScale, TrackBlendVec3, t_lerp, &scale.x);
        const float whole[4] = {0, 0, 1, 1};
        ring->SetTrack(kModelRect, TrackBlendVec4, t_sqrt, whole);
        ModelFade(ring, 0.3f, 0.6f);
        ModelColourRamp(ring, 0x0087CDEBu, 0x00C85032u);
        ring->axis = D3DXVECTOR3(0, 1, 0);
        ring->aim = true;
        // WithAlpha swaps the alpha and leaves red, green and blue. The first colour gets 50, the
        // 0x32 it was built with, and the second is doubled to 100.
        ring->params.color0 = WithAlpha(ring->params.color0, 50);
        ring->params.color1 = WithAlpha(ring->params.color1, 100);
        ring->time = start;
    }
    // The (0, 1, 0) axis lays the circle flat on the ground. It starts at size 0 and grows to b
    // within its 0.29 s.
    CPrimitive* circle = AddWorldQuad("Circle_11", BillboardInit(p, 0, 0, 0x64C89664u), 0.29, 5, true, D3DXVECTOR3(0, 1, 0));
    if (!circle) return;
    SizeTo(circle, b, b, t_sqrt);
    AlphaFade(circle, 0.2f, 0.3f);
    StartAt(circle, start);
}

// Twelve white dust flares. Each draws, in order: its life, its place in
// the disc, its size, its spread, its alpha, its last pivot value and its
// start.
struct DustFlares {
    double life_lo, life_hi;
    float angle;          // radians
    float size_factor;    // times RandomFloat(1.6, 2.6) x 0.35 x scale
    bool upright_disc;    // the disc in the y-z plane (else x-z)
    float disc_radius;
    D3DXVECTOR3 shift;    // added to every place
    // Seconds, zero or negative: each flare starts at a random time between this and 0, so -0.2
    // spreads the twelve over 0.2 s.
    double start_lo;
};

void Flares(const D3DXVECTOR3& q, float s, const DustFlares& d) {
    for (int i = 0; i < 12; ++i) {
        const double life = RandomDouble(d.life_lo, d.life_hi);
        D3DXVECTOR3 o;
        if (d.upright_disc)
            RandomInDiskYZ(&o, d.disc_radius);
        else
            RandomInDiskXZ(&o, d.disc_radius);
        // With scale 10 and a size factor of 1.6, g lies between 1.6 x 1.6 x 3.5 = 8.96 and 1.6 x
        // 2.6 x 3.5 = 14.56. The spread is taken from g and so grows with it.
        const float g = d.size_factor * RandomFloat(1.6f, 2.6f) * 0.35f * s;
        const float spread = RandomFloat(0.002f, 0.02f) * g;
        const D3DCOLOR colour = WithAlpha(0xFFFFFFu, RandomUintRange(160, 240));
        const float last = RandomFloat(2.7f, 3.2f);
        // Drawn before the flare is tried, so a flare that cannot be made uses up its start value
        // like any other. Moving the draw into the test would change the random sequence after a
        // failure.
        const double start = RandomDouble(d.start_lo, 0);
        if (CBillboard* b = EmitFlareGrow(life, q + o + d.shift, g, spread, colour, d.angle, last)) StartAt(b, start);
    }
}

// The flashes and dust of SpawnEffectModel_Id139 with the flare angle in degrees.
void FlashesAndDust(const SpawnRequest& r, float angle_degrees) {
    const float s = r.scale, f = r.direction;
    const D3DXVECTOR3 q = r.position + D3DXVECTOR3(0, 0.3f, 0);
    RingFlashPair(0.4, q, 3 * s);
    // Degrees become radians and take the sign of the direction. For 25 degrees and direction 1
    // alpha is about 0.436, which makes the size factor 1.6 x (1 - 0.175), about 1.32.
    const float alpha = f * angle_degrees * kDegree;
    Flares(q, s, DustFlares{0.4, 0.5, alpha, 1.6f * (1 - 0.4f * alpha), false, 3.0f, D3DXVECTOR3(1.5f * f, 0, 0), -0.2});
    SpawnSounds({"ef061", "ef933"});
}

}  // namespace smoke_dust

using namespace smoke_dust;

// ---- smoke

void SpawnSmoke_Id187(const D3DXVECTOR3& p, float s) {
    const float m = 0.4f * s, b = 0.5f * s;
    // Two waves of three rings: the first starts after 0, 0.05 and 0.1 s, the second after 0.2,
    // 0.25 and 0.3 s.
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 3; ++i) ShockRing(p, m, b, -(0.05 * i + 0.2 * k));
    RingFlashPair(0.7, p, 3 * b);
    const D3DXVECTOR3 at = p + D3DXVECTOR3(0, 0.125f * b, 0);
    // Two equal smoke rings lie on top of each other, which makes the translucent smoke denser
    // than one ring would.
    for (int i = 0; i < 2; ++i) Smoke(at, 0.012, b, 0x78F0F0F0u, -0.2);
    SpawnSounds({"se910", "ef060", "ef073"});
}

void SpawnSmoke_Id229(const D3DXVECTOR3& p, float s) {
    // Everything of id 187 plus three growing rings; at scale 5 the two coloured ones reach 10 and
    // the white one 20. The null direction means that no facing is asked for.
    SpawnSmoke_Id187(p, s);
    EmitGrowQuad("circle_11", 0.4, p, 2 * s, 0x64C86432u, 5, nullptr);
    if (CBillboard* ring = EmitGrowQuad("circle_11", 0.4, p, 2 * s, 0x64C86432u, 5, nullptr)) StartAt(ring, -0.08);
    EmitGrowQuad("circle_04", 0.4, p, 4 * s, 0x64FFFFFFu, 5, nullptr);
}

void SpawnSmoke_Id190(const D3DXVECTOR3& p, float s) {
    MakeSkillHit10(p, s, 0);
    const D3DXVECTOR3 at = p + D3DXVECTOR3(0, 0.125f * s, 0);
    // The same doubled smoke as id 187, but with the full scale as radius and a fainter colour
    // (alpha 0x50 against 0x78).
    for (int i = 0; i < 2; ++i) Smoke(at, 0.012, s, 0x50F0F0F0u, -0.2);
}

void SpawnSmoke_Id61(const D3DXVECTOR3& p) { SpawnSmoke_Id190(p, kSmokeId61Scale); }

void SpawnSmoke_Id3(const D3DXVECTOR3& p, float s, const D3DXVECTOR3* drift) {
    const D3DXVECTOR3 at = p + D3DXVECTOR3(0, 0.25f * s, 0);
    efEffect::SmokeRecord ring;
    ring.position = &at;
    ring.size_factor = 1.0f;
    ring.period = 0.03;
    ring.start_radius = 0;
    ring.end_radius = s;
    ring.color = 0xA0F0F0F0u;
    ring.drift = drift;
    // NewGated can return null, so the 0.4 s delay is set only on a ring that exists.
    if (auto* smoke = burst_parts::NewGated<efEffect::CSmoke>("efEffect::CSmoke", ring)) smoke->time = -0.4;
}

void SpawnSmoke_Id147(const D3DXVECTOR3& p, float s, float drift_x) {
    const D3DXVECTOR3 drift(drift_x, 0, 0);
    SpawnSmoke_Id3(p, s, &drift);
}

void SpawnSmoke_Id141(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 12; ++i) {
        const float w = RandomFloat(0.1f, 0.2f) * s;
        const float rotation = RandomFloat(0, kTwoPi);
        const double life = RandomDouble(0.4, 0.5);
        CBillboard* stone = AddScreenBillboard("stone_01", BillboardInit(p, w, w, 0xC86464C8u, rotation), life, 5);
        // Skipping here also skips the direction, reach and start draws of this stone.
        if (!stone) continue;
        D3DXVECTOR3 d;
        RandomDirectionXY(&d);
        const float reach = RandomFloat(0.8f, 1.2f) * s;
        // Adding (0, 1, 0) to a unit direction gives a vertical part from 0 to 2, so with a
        // positive scale stones fly sideways and up but never below the start.
        PositionTo(stone, p + (d + D3DXVECTOR3(0, 1, 0)) * reach, t_sqrt);
        AlphaFade(stone, 0.1f, 0.7f);
        StartAt(stone, RandomDouble(-0.2, 0));
        DepthTestOff(stone);
    }
    Smoke(p + D3DXVECTOR3(0, 0.125f * s + 0.3f, 0), 0.012, 0.8f * s, 0xA0F0F0F0u, -0.2);
    SpawnSounds({"ef060", "ef061", "ef803"});
}

void SpawnSmoke_Id142(const SpawnRequest& r) {
    const D3DXVECTOR3& p = r.position;
    const float s = r.scale, f = r.direction, c = 0.4f * r.value_a;
    for (int i = 0; i < 4; ++i) {
        const float k = float(i);
        // The rings shrink and climb along the facing. With value_a = 10, c is 4: the first has
        // radius 2.8 at x offset 0 and y offset -2, the fourth radius 1.6 at x offset 7.2 and y
        // offset -1.4 when the direction is 1.
        Smoke(p + D3DXVECTOR3(f * c * 0.6f * k, 0.05f * c * k - 2.0f, 0), 0.012, (0.7f - 0.1f * k) * c, 0xA0F0F0F0u,
              -0.2);
    }
    // Above scale 4 the dust is moved back against the facing: scale 6 gives 4 units, while scale
    // 4 or less gives no shift.
    const D3DXVECTOR3 shift(-2.0f * std::max(s - 4.0f, 0.0f) * f, 0, 0);
    Flares(p, s, DustFlares{0.3, 0.35, f * kPi / 2, 1.2f, true, 3.0f, shift, -0.1});
    SpawnSounds({"ef061", "ef933"});
}

void SpawnSmoke_Id137(const SpawnRequest& r) {
    // Uses the same flashes, dust and sounds as id 139 with a flatter flare angle, then adds one
    // smoke ring that id 139 does not have.
    FlashesAndDust(r, 25.0f);
    const D3DXVECTOR3 at = r.position + D3DXVECTOR3(0, 0.3f + 0.125f * r.scale, 0);
    Smoke(at, 0.012, 0.8f * r.scale, 0xA0F0F0F0u, -0.2);
}

void SpawnSmoke_Id465(const D3DXVECTOR3& p, float s) {
    for (const D3DCOLOR colour : {0xC8C83232u, 0xC8C85032u})
        burst_parts::NewGated<efEffect::CUpper>("efEffect::CUpper", &p, s, colour, 1.0f, uint8_t(0), 5);
    SpawnSounds({"ef064", "ef109", "ef802"});
    const D3DXVECTOR3 at = p + D3DXVECTOR3(0, 0.5f * s, 0);
    // The smoke is again doubled; it grows to twice the scale and waits 0.4 s, so the two coloured
    // uppers are seen first.
    for (int i = 0; i < 2; ++i) Smoke(at, 0.015, 2 * s, 0xA0F0F0F0u, -0.4);
}

void SpawnSmokeBall(const D3DXVECTOR3& p) {
    efEffect::SmokeBallRecord ball;
    ball.position = &p;
    ball.color_a = 0xF0F0F0u;
    ball.color_b = 0xB4B4B4u;
    ball.rate = 1.0;
    ball.sound = 1;
    burst_parts::NewGated<efEffect::CSmokeBall>("efEffect::CSmokeBall", ball);
    const D3DXVECTOR3 up(0, 1, 0);
    const D3DXVECTOR3 towards_camera = -CurrentApplicationCamera().view_direction;
    D3DXMATRIX m;
    // Turns the y axis towards the camera, so a disc drawn in the x-z plane ends up facing the
    // viewer.
    MakeRotationBetween(&m, &up, &towards_camera);
    for (int c = 0; c < 200; ++c) {
        const float d = float(c) / 200.0f;
        // The disc widens quickly at first and then slows: step 50 has d = 0.25 and radius 15,
        // step 199 almost 30.
        const float g = std::sqrt(d) * 30.0f;
        const D3DCOLOR rgb = c % 2 == 0 ? 0xB4B4B4u : 0xF0F0F0u;
        for (int k = 0; k < 3; ++k) {
            D3DXVECTOR3 local;
            RandomInDiskXZ(&local, g);
            // Added before the rotation, so these 10 units move the puff towards the camera and
            // not upward in the world.
            local.y += 10.0f;
            D3DXVECTOR3 o;
            D3DXVec3TransformNormal(&o, &local, &m);
            // Between 2 and 3 units for the first step and nearly twice that for the last, so the
            // outer puffs are larger.
            const float h = RandomFloat(0.4f, 0.6f) * 5.0f * (1 + d);
            const float rotation = RandomFloatUpTo(kTwoPi);
            const D3DCOLOR colour = WithAlpha(rgb, RandomUintRange(140, 200));
            const double life = RandomDouble(0.8, 1.2) / 0.7;
            CBillboard* puff = AddScreenBillboard("smoke_00", BillboardInit(p + o, h, h, colour, rotation), life, 2);
            if (!puff) continue;
            D3DXVECTOR3 v;
            DirectionXZ(&v, RandomFloatUpTo(kTwoPi));
            v *= RandomFloat(0.75f, 1.25f) * 5.0f;
            // The outward velocity is horizontal, 3.75 to 6.25 units, in a direction drawn without
            // regard to the puff's place. The second vector is purely vertical, from 0 to 15.
            Ballistic(puff, v, D3DXVECTOR3(0, 5.0f * RandomFloatUpTo(3.0f), 0));
            SizeTo(puff, 2.4f * h, 2.4f * h, t_lerp);
            RotationTo(puff, rotation + RandomFloat(-kPi / 4, kPi / 4));
            AlphaFade(puff, 0.2f, 0.7f);
            // Cleared after AlphaFade, so the fade is set up while the colour still holds its
            // drawn alpha.
            puff->color &= 0x00FFFFFFu;  // nothing shows before the first update
            DepthTestOff(puff);
            // Later steps start later, 0.5 s for the first and 1.495 s for the last. Together with
            // the widening disc this makes the cloud spread from its centre.
            StartAt(puff, -(0.5 + 0.005 * c));
        }
    }
}

std::unique_ptr<efEffect::CSmokeTest> SpawnSmokeTest(const D3DXVECTOR3& p, float s, D3DCOLOR colour) {
    efEffect::SmokeTestRecord record;
    record.position = &p;
    record.size = s;
    record.color = colour;
    record.rate = 1.0;
    // Ownership passes to the caller, and the pointer is empty when the allocation was refused.
    return std::unique_ptr<efEffect::CSmokeTest>(
        burst_parts::NewGated<efEffect::CSmokeTest>("efEffect::CSmokeTest", record, true));
}

// ---- models

void SpawnEffectModel_Id139(const SpawnRequest& r) { FlashesAndDust(r, 115.0f); }

void SpawnEffectModel_Id327(const SpawnRequest& r) {
    const float s = r.scale;
    // Built once and used for all eight rings, which differ only in their start time.
    const EffectModelParams params = ModelParams(r.position, D3DXVECTOR3(0, 0, 0), 0, 0x3C6464C8u, 0x4664FA14u, 0, 0, 8, 1);
    for (int i = 0; i < 8; ++i) {
        CEffectModel* ring = burst_parts::MakeMeshModel(params, 0.7, 5, 32, 1, 0.5f, 1.0f, "effect06");
        if (!ring) continue;
        const D3DXVECTOR3 scale(3 * s, 0, 3 * s);
        ring->SetTrack(kModelScale, TrackBlendVec3, t_sqrt, &scale.x);
        ModelFade(ring, 0, 0.7f);
        ModelColourRamp(ring, 0x3C6464C8u, 0x4664FA14u);
        ring->face_viewer = true;
        ring->depth_test = false;
        // The last ring starts 0.49 s after the first and lives 0.7 s, so the whole effect runs
        // for 1.19 s.
        ring->time = -0.07 * i;
    }
    SpawnSounds({"ef70z2", "ef933"});
}

// Ids 206, 207 and 208 are three strengths of one burst: the factor goes 1, 1.4, 3 and the size
// after it 0, 1.5 x s, 2 x s, with more of the trailing switches set.
void SpawnEffectModel_Id206(const D3DXVECTOR3& p, float s, float a, float f) { EmitSparkBurst(p, s, a, f, 1, 0, 0, 0, 0); }

void SpawnEffectModel_Id207(const D3DXVECTOR3& p, float s, float a, float f) {
    EmitSparkBurst(p, s, a, f, 1.4f, 1.5f * s, 1, 0, 0);
}

void SpawnEffectModel_Id208(const D3DXVECTOR3& p, float s, float a, float f) {
    EmitSparkBurst(p, s, a, f, 3, 2 * s, 1, 1, 0);
}

void SpawnEffectModel_Id441(const D3DXVECTOR3& p, float s) { EmitSparkBurst(p, s, 180, 0, 3, 0, 0, 1, 1); }

// Ids 315 to 317 climb through the same three strengths as 206 to 208, using the ice builder.
void SpawnEffectModel_Id315(const D3DXVECTOR3& p, float s, float a, float f) { EmitIceSparkBurst(p, s, a, f, 1, 0, 0, 0); }

void SpawnEffectModel_Id316(const D3DXVECTOR3& p, float s, float a, float f) {
    EmitIceSparkBurst(p, s, a, f, 1.4f, 1.5f * s, 1, 0);
}

void SpawnEffectModel_Id317(const D3DXVECTOR3& p, float s, float a, float f) {
    EmitIceSparkBurst(p, s, a, f, 3, 2 * s, 1, 1);
}

// Ids 328 to 330 follow the same steps with the heavy impact builder; a change to one set of
// values may need matching changes in the other two.
void SpawnEffectModel_Id328(const D3DXVECTOR3& p, float s, float a, float f) { EmitHeavyImpact(p, s, a, f, 1, 0, 0, 0); }

void SpawnEffectModel_Id329(const D3DXVECTOR3& p, float s, float a, float f) {
    EmitHeavyImpact(p, s, a, f, 1.4f, 1.5f * s, 1, 0);
}

void SpawnEffectModel_Id330(const D3DXVECTOR3& p, float s, float a, float f) {
    EmitHeavyImpact(p, s, a, f, 3, 2 * s, 1, 1);
}

void SpawnEffectModel_Id475(const D3DXVECTOR3& p, float s) {
    // The strongest heavy impact, as in id 330, with kNoTrailAngle in place of both angles that
    // the caller would otherwise give.
    EmitHeavyImpact(p, s, kNoTrailAngle, kNoTrailAngle, 3, 2 * s, 1, 1);
}

void SpawnEffectModel_Id343(const D3DXVECTOR3& p, float s) { EmitIceCluster(p, s, 5, 0); }

void SpawnEffectModel_Id344(const D3DXVECTOR3& p, float s) { EmitIceCluster(p, s, 9, 1); }

void SpawnEffectModel_Id48(const D3DXVECTOR3& p) { EmitIceCrystals(p, 0.6f, 0.0, 0.9f, 0, 1.0f); }

void SpawnEffectModel_Id50(const D3DXVECTOR3& p) { EmitIceCrystalTower(p, 1.0f, 0.0); }

void SpawnEffectModel_Id421(const D3DXVECTOR3& p) {
    EmitIceCrystals(p, 0.6f, 0.0, 0.9f, 0, 1.0f);
    for (int i = 0; i < 8; ++i) {
        D3DXVECTOR3 d;
        // Eight smaller groups stand every 45 degrees on a circle of radius 10 about the central
        // one, at 0.3 against its 0.6.
        DirectionXZ(&d, float(i) * kPi / 4);
        EmitIceCrystals(p + d * 10.0f, 0.3f, 0.0, 0.9f, 0, 1.0f);
    }
    SpawnSounds({"ef806", "ef803"});
    // The second set of sounds is given 0.8; two of its names repeat from the first set and are
    // meant to be heard again.
    SpawnSounds({"ef095", "ef376", "ef806", "ef803"}, 0.8);
}
