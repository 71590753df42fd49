/*
 * Turns weapon skills into short bursts of billboards, models and sounds around a point. The
 * repeating controllers ask GridTicks how many steps of a fixed period the last dt covered and
 * spawn once for each. The one-shot burst does its whole work in a single Update and staggers its
 * rings with negative start times. Spawned pieces run on their own lives and no controller keeps a
 * pointer to them, so a controller can end before they do.
 */
#include "effect/classes/slashes.h"

#include <algorithm>
#include <cmath>

#include "effect/builders/hit_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/skill_hits.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_model.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace effect_steps;

// A growing ring of the bursts, started `late` seconds after the others.
void LateRing(const char* texture, double life, const D3DXVECTOR3& at, float size, D3DCOLOR colour, double late) {
    // A negative time makes the ring wait until its clock reaches 0. The builder may return null,
    // and then there is nothing to delay.
    if (CBillboard* r = SpawnGrowingRing(texture, life, &at, size, colour, 5)) r->time = -late;
}

}  // namespace

// ---- CKnifeSkill and CKillHit

void CKnifeSkill::SlashAt(float r) {
    // Starts with no width and stretches to the full length over 0.2 s while thinning to nothing.
    // With length 10 and factor 1 it goes from 0 by 0.5 to 10 by 0.
    CBillboard* b = AddScreenBillboard(
        "ball_03", BillboardInit(position, 0, length / 20 * thickness_factor, colour, r), 0.2, 5);
    if (!b) return;
    SizeTo(b, length, 0, t_lerp);
    AlphaFade(b, 0.1f, 0.7f);
    DepthTestOff(b);
}

void CKnifeSkill::Slash() { SlashAt(rotation); }

void CKillHit::Slash() {
    // The angles lie pi / 2 apart, so the lines cross at right angles. Update counts the pair as
    // one slash.
    SlashAt(rotation + kPi / 4);
    SlashAt(rotation + 3 * kPi / 4);
}

bool CKnifeSkill::Update(double dt) {
    const int32_t n = GridTicks(0.04, time, dt);
    for (int32_t i = 0; i < n; ++i) {
        Slash();
        // Tested inside the loop, so a long frame that crosses five boundaries still stops at
        // three slashes. A slash counts even if its billboard could not be made.
        if (++slashes_made >= 3) return false;
    }
    return true;
}

// ---- CKnifeSkill04 and CReppa

CKnifeSkill04::CKnifeSkill04(const D3DXVECTOR3& p, float a, double start_time)
    : CEffect(16, 1, 1, start_time, kRegisterUnheld), position(p), size(a) {}

CReppa::CReppa(const D3DXVECTOR3& p, double start_time) : CKnifeSkill04(p, 5.0f, start_time) {
    flat_streaks = true;
}

bool CKnifeSkill04::Update(double) {
    const float a = size;
    const D3DXVECTOR3& P = position;
    // The rings start at 0, 0.05 and 0.1 s, after this controller has already ended with this same
    // call.
    for (int i = 0; i < 3; ++i) LateRing("circle_11", 0.4, P, 2.2f * a, 0x50644BC8u, 0.05 * i);
    for (int i = 0; i < 2; ++i) LateRing("circle_04", 0.4, P, 2.6f * a, 0x50FFFFFFu, 0.08 * i);
    if (flat_streaks) {
        for (const char* name : {"ef933", "ef044", "ef703", "sb020"}) PlayEffectSound(name, 100, 0);
    } else {
        for (const char* name : {"ef909", "ef933", "ef044", "ef703"}) PlayEffectSound(name, 100, 0);
    }
    SpawnKnifeSparks(&P, a, 0xC8C86432u, 0);
    for (int i = 0; i < 3; ++i) LateRing("circle_30", 0.3, P, 1.6f * a, 0x64C86496u, 0.05 * i);
    if (flat_streaks)
        SpawnGroundStreaks(&P, 1.4f * a, 0x646464C8u, 1.2, 24, 1.0f, 0);
    else
        SpawnHitStreaks(&P, 1.4f * a, 0x646464C8u, 1.2, 24, 1.0f, 0);
    EmitGlintScatter(P, a, 0xC86464C8u);
    return false;
}

// ---- CRotateAttack

CRotateAttack::CRotateAttack(double life_, const D3DXVECTOR3& p, float b, float hit_size, D3DCOLOR c, D3DCOLOR cone,
                             D3DCOLOR hit)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), life(life_), position(p), size(b), colour(c) {
    // Two full turns for each second of life: 1.5 s gives 6 pi. The second cone takes the negated
    // angle and the two sizes swapped.
    const float turn = float(4 * double(kPi) * life);
    SpawnSpinCone(life, &position, b, 1.5f * b, turn, cone);
    SpawnSpinCone(life, &position, 1.5f * b, b, -turn, cone);
    // Update ends the attack at this same moment. Life must be above 0.3 s for the duration to be
    // positive.
    burst_parts::NewGated<CRotateHit>("efEffect::CRotateHit", &position, hit_size, hit, life - 0.3);
}

bool CRotateAttack::Update(double dt) {
    const int32_t n = GridTicks(0.1, time, dt);
    for (int32_t i = 0; i < n; ++i) SpawnSlashStreaks(&position, size / 50, 1.5f * size, colour, 0.8, 12, 0);
    return time < life - 0.3;
}

// ---- CRotateBlow

CRotateBlow::CRotateBlow(double life_, const D3DXVECTOR3& p, float s, float h, uint8_t style_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      life(life_),
      position(p),
      size(s),
      height(h),
      colour(style_ ? 0xC83232C8u : 0xC8C83232u),
      style(style_) {
    for (int k = 0; k < 2; ++k) {
        CEffectModel* m = NewEffectModel(
            ModelParams(position, D3DXVECTOR3(0, 0.15f * h, 0), 0, colour, colour, 0, 0.01f, 6, 1), 0.6, 5);
        if (!m) continue;
        // Without its mesh the cylinder stays, bare, for its life.
        if (m->model.BuildCylinder(32, 1, 1.2f, 0.65f)) m->SetTexture("effect01");
        ModelScaleTo(m, D3DXVECTOR3(1.2f * h, 0.15f * h, 1.2f * h), t_lerp);
        ModelAlphaEnvelope(m, 0, 0.35f, t_lerp);
        // Equal and opposite rates make the two otherwise identical cylinders turn against each
        // other.
        burst_parts::ModelAngleRate(m, k == 0 ? 0.9425f : -0.9425f);
        ModelParamAlphas(m, 255, 50);
    }
    const D3DXVECTOR3 low = position + D3DXVECTOR3(0, 0.1f, 0);
    const D3DCOLOR a = style ? 0x644B4BDCu : 0x64DC4B4Bu;
    const D3DCOLOR b = style ? 0x64644B96u : 0x64964B64u;
    for (int i = 0; i < 2; ++i) {
        CEffectModel* blast = SpawnModelBlastFlat(0.5, &low, 8 * s, a, b, nullptr, 0.3f);
        if (blast && i == 1) blast->time = -0.05;
    }
    // The period is 0.012 s, as for the knock-up hit's smoke.
    burst_parts::NewSmokeRing(position + D3DXVECTOR3(0, 0.8f * s, 0), 0.012, 4 * s, 0x50DCDCDCu, 0.2);
}

bool CRotateBlow::Update(double dt) {
    const double L = life;
    const float h = height;
    if (time != 0) {
        const D3DXVECTOR3 up(0, 1, 0);
        const int32_t n = GridTicks(0.025, time, dt);
        for (int32_t i = 0; i < n; ++i) {
            // Progress of the i-th step, counted from the start of the frame, so several rings
            // made in one long frame spread up the column instead of piling up. With L = 2, h = 3,
            // a frame starting at 1.0 s and i = 1, c is 0.5125 and the ring sits 4.075 above the
            // position.
            const float c = float(std::clamp((i * 0.025 + time - dt) / L, 0.0, 1.0));
            const D3DXVECTOR3 at = position + D3DXVECTOR3(0, 2 * h * c + 1, 0);
            const double ring_life = RandomDouble(0.35, 0.5);
            const float end_size = RandomFloat(0.8f, 1.7f) * h;
            const float angle = RandomFloatUpTo(kTwoPi);
            const D3DCOLOR white = WithAlpha(0xFFFFFFu, RandomUintRange(100, 150));
            SpawnGrowingPlate("wind_00", ring_life, &at, 1.0f, end_size, angle, white, 5, &up);
        }
    }
    // Tests the start of the frame, so a frame that straddles the middle of the life still throws
    // its rays.
    if (time - dt < L / 2) {
        const D3DCOLOR rgb = style ? 0x4641C8u : 0xC84146u;
        const burst_parts::RaySpray spray{0.3, 0.35, 0.4f, 0.7f * size, 0};
        const int32_t n = GridTicks(0.01, time, dt);
        for (int32_t i = 0; i < n; ++i) burst_parts::SprayRay(position, rgb, spray);
    }
    return time < L - 0.3;
}

}  // namespace efEffect
