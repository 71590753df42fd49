/*
 * Spawns the particles, rings and meshes of skill hits, which then run on their own tracks. The
 * piercing hit and the rotating hit emit in Update at fixed intervals over their duration, whereas
 * the other two spawn their whole picture in a single Update and return false. In the piercing
 * hit, two helpers turn elapsed time into how far the front has travelled and how wide it still
 * is, and its shells, rings and streaks take their place and size from them. Tick counts are
 * capped, and ticks above the cap are dropped, not carried over.
 */
#include "effect/classes/skill_hits.h"

#include <algorithm>
#include <cmath>

#include "effect/builders/model_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace burst_parts;
using namespace effect_steps;

// A reach fraction min(x, 0.35) / 0.35 of the pierce, never below 0.
float PierceFraction(double x) { return float(std::max(0.0, std::min(x, 0.35)) / 0.35); }
// The square of the width falls linearly with the reach, which gives the front a rounded,
// dome-like outline: at reach 0.75 half the width is left, at 1 none. The lower bound keeps the
// root from getting a negative number.
float PierceRemaining(float y) { return std::sqrt(std::max(0.0f, 1.0f - y)); }

// A ring quad of the hits: kind 5, lying across the axis, growing from nothing.
CPrimitive* EmitAxisQuad(const char* texture, const D3DXVECTOR3& at, D3DCOLOR colour, double life,
                         const D3DXVECTOR3& axis, float grow_to, float rotation = 0) {
    CPrimitive* q = AddWorldQuad(texture, BillboardInit(at, 0, 0, colour, rotation), life, 5, true, axis, false);
    // The quad starts at size 0, so this track is what makes it visible. Callers have to test the
    // result, since null is passed on.
    if (q) SizeTo(q, grow_to, grow_to, t_sqrt);
    return q;
}

// A flat flash billboard of the shear mark: grows from nothing, drawn over everything.
void EmitShearFlash(const D3DXVECTOR3& at, int32_t kind, D3DCOLOR colour, double life, const float uv[4], float grow_to) {
    CBillboard* b = AddScreenBillboard("recite_0", BillboardInit(at, 0, 0, colour, 0, D3DXVECTOR2(0, 0), uv), life, kind);
    // A flash that could not be made is skipped without telling the caller, so the remaining
    // flashes still appear.
    if (!b) return;
    SizeTo(b, grow_to, grow_to, t_sqrt);
    AlphaFade(b, 0, 0.7f);
    DepthTestOff(b);
}

}  // namespace

// ---- CSkillHit10

CSkillHit10::CSkillHit10(const D3DXVECTOR3& p, float k, int32_t sound_, double start_time)
    : CEffect(16, 1, 1, start_time, kRegisterUnheld), position(p), size(12 * k), ring_scale(k), sound(sound_) {}

bool CSkillHit10::Update(double dt) {
    const float S = size, k = ring_scale;
    const D3DXVECTOR3& p = position;
    const D3DXVECTOR3& e = direction;
    MeshResult made = MeshResult::kMade;
    // The opening pair and the sounds belong to the single step that crosses 0.01 s; the emitters
    // below run by their own intervals.
    if (ReachesMark(time, dt, 0.01)) {
        for (int i = 0; i < 2; ++i) {
            CEffectModel* m = MakeMeshModel(ModelParams(p + e * 0.8f, D3DXVECTOR3(0, -2, 0), 0, 0x64C83232u, 0x64C83232u,
                                                       0, 0, 4, 1),
                                            0.42, 5, 16, 1, 1.4f, 0.1f, "effect06", &made);
            // A failed mesh ends the whole hit, while a null model for another reason only skips
            // that piece. The same rule holds for the shells and sprays below.
            if (made == MeshResult::kMeshFailed) return false;
            if (!m) continue;
            // Only x and z open, from 0 to S; y stays at -2, its sign mirroring the mesh along the
            // axis. The two copies then turn in opposite directions by the same kind of random
            // angle, up to 45 degrees.
            ModelScaleTo(m, D3DXVECTOR3(S, -2, S), t_sqrt);
            const float turn = RandomFloatUpTo(kPi / 4);
            ModelAngleTo(m, i == 0 ? turn : -turn);
            ModelAlphaEnvelope(m, 0.3f, 0.4f, t_lerp);
            ModelRgbRamp(m, 0x00C83232u, 0x00FFFFFFu);
            ModelParamAlphas(m, 100, 50);
            ModelAim(m, e);
        }
        if (sound)
            for (const char* name : {"se910", "se911", "ef060", "ef073", "ef704"}) PlayEffectSound(name, 100, 0);
    }
    const int32_t shells = std::min(std::max(0, CountPeriodicTicks(0.08, time, dt)), kSpawnCountCap);
    for (int32_t j = 0; j < shells; ++j) {
        const float a = RandomFloatUpTo(kTwoPi);
        // Each shell is dated by its own tick, not by the end of the step, so a long step still
        // spaces the shells out. For k = 1, S is 12: at 0.175 s the reach is 0.5, the shell sits
        // 5.4 along the axis and opens to 12 * 0.707 = 8.5.
        const float Y = PierceFraction(0.08 * j + time - dt);
        const D3DXVECTOR3 P = p + e * (0.9f * S * Y);
        CEffectModel* m = MakeMeshModel(ModelParams(P, D3DXVECTOR3(0, -1, 0), a, 0x641E91FFu, 0x641E91FFu, 0, 0, 6, 1),
                                        0.37, 5, 16, 1, 1.0f, 0.4f, "effect06", &made);
        if (made == MeshResult::kMeshFailed) return false;
        if (m) {
            const float w = S * PierceRemaining(Y);
            ModelScaleTo(m, D3DXVECTOR3(w, -1, w), t_sqrt);
            ModelAlphaEnvelope(m, 0.35f, 0.4f, t_lerp);
            ModelRgbRamp(m, 0x001E91FFu, 0x00FFFFFFu);
            ModelParamAlphas(m, 100, 150);
            ModelAim(m, e);
        }
        // The ring lies slightly behind its shell and shrinks by the same factor, so both narrow
        // together towards the tip.
        if (CPrimitive* ring = EmitAxisQuad("circle_11", P - e * (0.2f * k), 0xC83232C8u, double(0.37f), e,
                                            7.2f * k * PierceRemaining(Y)))
            AlphaFade(ring, 0.35f, 0.4f);
    }
    const int32_t streaks = std::min(std::max(0, CountPeriodicTicks(0.015, time, dt)), kSpawnCountCap);
    for (int32_t i = 0; i < streaks; ++i) {
        const float a = RandomFloatUpTo(kTwoPi);
        const float Y = PierceFraction(0.01 * i + time - dt);
        // Streaks near the tip are shorter-lived: at reach 0.75 the range of 0.3 to 1.0 s is
        // halved to 0.15 to 0.5 s.
        const double life = RandomDouble(0.3, 1.0) * double(PierceRemaining(Y));
        const D3DXVECTOR3 P = p + e * (0.9f * S * Y);
        const uint32_t alpha = RandomUintRange(100, 150);
        if (CPrimitive* w = EmitAxisQuad("wind_00", P, WithAlpha(0xC83232u, alpha), life, e, 0.75f * S, a))
            AlphaFade(w, 0.2f, 0.45f);
    }
    // Sprays stop a little before the hit does, and they leave from the hit point itself instead
    // of following the front.
    if (time < 0.3) {
        const int32_t sprays = std::min(std::max(0, CountPeriodicTicks(0.08, time, dt)), kSpawnCountCap);
        for (int32_t j = 0; j < sprays; ++j) {
            const float a = RandomFloatUpTo(kTwoPi);
            CEffectModel* m = MakeMeshModel(ModelParams(p, D3DXVECTOR3(0.35f * S, 0, 0.35f * S), a, 0x3287CDEBu,
                                                       0x3287CDEBu, 0, 0, 3, 0.8f),
                                            0.29, 5, 16, 1, 1.0f, 1.0f, "effect01", &made);
            if (made == MeshResult::kMeshFailed) return false;
            if (m) {
                // The mesh changes from a flat disc into a long thin spike: for S = 12 it goes
                // from 4.2 across with no height to no width and 24 long.
                ModelScaleTo(m, D3DXVECTOR3(0, 2 * S, 0), t_sqrt);
                ModelRectTo(m, 0, 0, 1, 1, t_sqrt);
                ModelAlphaEnvelope(m, 0.3f, 0.6f, t_lerp);
                ModelRgbRamp(m, 0x0087CDEBu, 0x00C85032u);
                ModelParamAlphas(m, 50, 100);
                ModelAim(m, e);
            }
            // A texture of its own name: the file lookup folds case, so it
            // finds the same picture as "circle_11".
            if (CPrimitive* ring = EmitAxisQuad("Circle_11", p, 0x64C89664u, 0.29, e, 0.4f * S))
                AlphaFade(ring, 0.2f, 0.3f);
        }
    }
    const int32_t bursts = std::min(std::max(0, CountPeriodicTicks(0.045, time, dt)), kSpawnCountCap);
    for (int32_t j = 0; j < bursts; ++j) {
        for (int n = 0; n < 8; ++n) {
            const double life = RandomDouble(0.2, 0.35);
            const float spark = RandomFloat(0.25f, 0.35f);
            const D3DXVECTOR3 at = p + e * (0.9f * S * PierceFraction(time - dt + 0.08 * j));
            SpawnScatterSpark(life, &at, 0.5f * S, spark, 0x00C86432u, 1);
        }
    }
    // This is the same 0.35 s over which PierceFraction runs from 0 to 1, so the hit ends as the
    // front arrives. Change the two together.
    return time < 0.35;
}

// ---- CSkillHit1

CSkillHit1::CSkillHit1(const D3DXVECTOR3* p, float x, D3DCOLOR a, D3DCOLOR b)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      position(p ? *p : D3DXVECTOR3(0, 0, 0)),
      size(7 * x),
      color_a(a),
      color_b(b) {
    // Only large hits get the extra blast: the threshold of 2.5 means size 17.5 and a blast of 75.
    // It uses the stored position, which is the origin when a null pointer was passed.
    if (x >= 2.5f) SpawnModelBlast(0.7, &position, 30 * x, 0xA06464C8u, WithAlpha(color_b, 0xC8), nullptr, 1.0f);
}

bool CSkillHit1::Update(double) {
    const float S = size;
    // The view direction is read once, at the moment of the hit, and both rings are aimed along
    // it; they do not follow later camera moves from here.
    const D3DXVECTOR3 view = EffectView().view_direction;
    for (int i = 0; i < 2; ++i) {
        MeshResult made = MeshResult::kMade;
        CEffectModel* m = MakeMeshModel(ModelParams(position, D3DXVECTOR3(0.3f * S, 0, 0.3f * S), RandomFloatUpTo(kTwoPi),
                                                   color_a, color_a, 0, 0, 5, 0.75f),
                                        0.25, 5, 16, 1, 1.0f, 0.3f, "effect06", &made);
        if (made == MeshResult::kMeshFailed) return false;
        if (!m) continue;
        ModelScaleTo(m, D3DXVECTOR3(S, 0, S), t_sqrt);
        // Equal and opposite rates, pi / 10 each, make the two overlaid rings turn against one
        // another.
        ModelAngleRate(m, i == 0 ? -0.31415927f : 0.31415927f);
        ModelAlphaEnvelope(m, 0.2f, 0.6f, t_lerp);
        ModelParamAlphas(m, AlphaOf(color_a), 0);
        ModelAim(m, view);
        m->depth_test = false;
    }
    if (CBillboard* glow = AddScreenBillboard("circle_18", BillboardInit(position, 0, 0, color_a), 0.25, 5)) {
        SizeTo(glow, 0.6f * S, 0.6f * S, t_sqrt2);
        AlphaFade(glow, 0.2f, 0.65f);
        DepthTestOff(glow);
    }
    for (int n = 0; n < 10; ++n) {
        const double life = RandomDouble(0.4, 0.5);
        SpawnScatterSpark(life, &position, S, RandomFloat(0.3f, 0.5f), color_b, 0);
    }
    const float r0 = RandomFloatUpTo(kTwoPi);
    const float whole[4] = {0, 0, 1, 1};
    for (int n = 0; n < 5; ++n) {
        // The step of 1.2566371 is a fifth of a full turn, so the rays form an even five-pointed
        // star at 0, 72, 144, 216 and 288 degrees from the random start r0. Alpha is forced to
        // full whatever color_a carries.
        CBillboard* ray = AddScreenBillboard(
            "ball_05", BillboardInit(position, 0.3f, 0, WithAlpha(color_a, 0xFF), r0 + float(n) * 1.2566371f,
                                     D3DXVECTOR2(0, 0.8f), whole),
            0.3, 5);
        if (!ray) continue;
        SizeTo(ray, 0.3f, 1.1f * S, t_pow2);
        PivotTo(ray, 0, 1.2f, t_pow2);
        AlphaFade(ray, 0, 0.7f);
        DepthTestOff(ray);
    }
    return false;
}

// ---- CShearHit

CShearHit::CShearHit(const D3DXVECTOR3& p, float x)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), position(p), size(0.2f * x) {}

bool CShearHit::Update(double) {
    const float S = size;
    const float lower_right[4] = {0.5f, 0.5f, 1, 1};
    const float lower_left[4] = {0, 0.5f, 0.5f, 1};
    // Three flashes share one point: two red ones from different quarters of the sheet, and a
    // faint white one repeating the first quarter at a larger size. An x of 10 gives S = 2, so
    // they grow to 15, 24 and 24.
    EmitShearFlash(position, 5, 0xA0C83232u, 0.4, lower_right, 7.5f * S);
    EmitShearFlash(position, 5, 0xA0C83232u, double(0.28f), lower_left, 12 * S);
    EmitShearFlash(position, 6, 0x3CFFFFFFu, 0.4, lower_right, 12 * S);
    SpawnBallSparks(&position, 8 * S, 0xC83232u, 24);
    return false;
}

// ---- CRotateHit

CRotateHit::CRotateHit(const D3DXVECTOR3* p, float s, D3DCOLOR c, double d)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), position(p ? *p : D3DXVECTOR3(0, 0, 0)), size(s), color(c), duration(d) {
    for (int i = 0; i < 2; ++i) {
        // The rings are made here, not in Update, and live 0.6 s whatever duration is. They start
        // with no width, so the scale track below is what opens them to 1.4 * s.
        EffectModelParams params = ModelParams(position, D3DXVECTOR3(0, 0.15f * s, 0), 0, c, c, 0, 0.01f, 6, 1);
        CEffectModel* m = NewEffectModel(params, 0.6, 5);
        if (!m) continue;
        // Without its mesh the ring stays, bare and still, for its life.
        if (!m->model.BuildCylinder(32, 1, 1.2f, 0.65f)) continue;
        m->SetTexture("effect01");
        ModelScaleTo(m, D3DXVECTOR3(1.4f * s, 0.15f * s, 1.4f * s), t_lerp);
        ModelAlphaEnvelope(m, 0, 0.35f, t_lerp);
        ModelAngleRate(m, i == 0 ? 0.9424778819084167f : -0.9424778819084167f);
        ModelParamAlphas(m, 0xFF, 50);
    }
}

bool CRotateHit::Update(double dt) {
    // One plate is due each 0.025 s, so a duration of 0.5 s gives about 20. The lower bound turns
    // a negative count into no plates.
    const int32_t n = std::min(std::max(0, CountPeriodicTicks(0.025, time, dt)), kSpawnCountCap);
    const D3DXVECTOR3 at = position + D3DXVECTOR3(0, 1, 0);
    const D3DXVECTOR3 up(0, 1, 0);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t alpha = RandomUintRange(100, 150);
        const double life = RandomDouble(0.35, 0.5);
        const float end_size = RandomFloat(0.8f, 1.7f) * size;
        const float angle = RandomFloatUpTo(kTwoPi);
        SpawnGrowingPlate("wind_00", life, &at, 1.0f, end_size, angle, WithAlpha(0xFFFFFFu, alpha), 5, &up);
    }
    // Tested after spawning, so the step that reaches the duration still makes the plates due in
    // it.
    return time < duration;
}

}  // namespace efEffect
