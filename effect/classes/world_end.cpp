/*
 * Runs two scripted spells as controllers that own a clock and spawn short-lived parts when it
 * crosses fixed marks. Marks and periodic ticks are judged over the span between the last time and
 * the present one, so they do not depend on a frame landing exactly on them. CWorldEnd pushes its
 * clock on by a second dt and therefore works with a step of twice dt; CTempest works with plain
 * dt. The tempest's constructor loads, places and measures the mesh that Strike and the fades rely
 * on, and its destructor gives back what the constructor took.
 */
#include "effect/classes/world_end.h"

#include <cmath>
#include <new>

#include "effect/builders/model_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/catastrophe.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/effect_builders.h"
#include "effect/effect_files.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/screen_effects.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace effect_steps;

// Ticks of the period crossed in (t - step, t], never negative and capped.
int32_t WorldEndTicks(double period, double t, double step) {
    // With a period of 0.03, a step from 1.0 to 1.1 crosses 1.02, 1.05 and 1.08 and gives 3. The
    // cap bounds the spawn loops after a very long frame.
    return std::max(0, std::min(CountPeriodicTicks(period, t, step), kSpawnCountCap));
}

// A camera-facing "ball" of billboard kind 2 without the depth test.
CBillboard* WorldEndBall(const char* texture, const D3DXVECTOR3& at, float w, float h, D3DCOLOR colour, double life) {
    // The result may be null, which is passed on, so the callers test it before adding tracks.
    CBillboard* b = AddScreenBillboard(texture, BillboardInit(at, w, h, colour), life, 2);
    if (b) DepthTestOff(b);
    return b;
}

// The tempest's marks in its fade time f: the field darkens just after 0.7,
// the lightning runs from just after 1.4 to just before 4.9.
const double kTempestDarkenMark = std::nextafter(0.7, 1.0);
// One representable step above 1.4, so the test f < start still turns away 1.4 itself; the end
// mark, one step below 4.9, keeps 4.9 out in the same way.
const double kTempestStrikeStart = std::nextafter(1.4, 2.0);
const double kTempestStrikeEnd = std::nextafter(4.9, 0.0);

}  // namespace

// ---- CWorldEnd

CWorldEnd::CWorldEnd(const D3DXVECTOR3* c, float s, D3DCOLOR main, D3DCOLOR second)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), centre(*c), scale(s), main_colour(main), second_colour(second) {
    PlayEffectSound("ef075", 100, 0);
    PlayEffectSound("ef104", 100, 0);
}

// Each ball starts 10 to 15 scales out along a random direction and its position track draws it to
// the centre; no pointer to it is kept here.
void CWorldEnd::Inflow(int32_t count) const {
    const float s = scale;
    for (int32_t i = 0; i < count; ++i) {
        const double life = RandomDouble(0.8, 1.0);
        const float q = RandomFloat(1.8f, 3.6f) * s;
        const float distance = RandomFloat(10, 15) * s;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        CBillboard* b = WorldEndBall("ball_02", centre + d * distance, q, q, WithAlpha(main_colour, 0xC8), life);
        if (!b) continue;
        PositionTo(b, centre, t_pow2);
        AlphaFade(b, 0.2f, 0.9f);
    }
}

void CWorldEnd::Flames(int32_t count, double t) const {
    const float s = scale;
    // The scale is added to the elapsed part, not multiplied by it: at scale 1 the factor goes
    // from 2.5 at t = 1 to about 3.33 at t = 3, and that growth of 0.83 is the same at other
    // scales.
    const float f = float(((t - 1.0) / 6 + double(s)) * 2.5);
    const D3DXVECTOR3 foot = centre - D3DXVECTOR3(0, 2 * s, 0);
    const float uv[4] = {0, 0, 1, 1};
    for (int32_t i = 0; i < count; ++i) {
        const double life = RandomDouble(1.0, 1.3);
        const float k = RandomFloat(0.9f, 1.1f) * f;
        CBillboard* b = AddScreenBillboard(
            "ball_02", BillboardInit(foot, 0.5f * k, 0, WithAlpha(main_colour, 0xC8), 0, D3DXVECTOR2(0, -1), uv), life, 2);
        if (!b) continue;
        DepthTestOff(b);
        // The tongue starts flat and shoots up: with k = 2.5 it goes from 1.25 by 0 to 3.125 by
        // 12.5.
        SizeTo(b, 1.25f * k, 5 * k, t_lerp);
        // Update passes an even count, so half of the tongues turn each way.
        const float turn = (i & 1) ? kPi : -kPi;
        b->SetTrack(kTrackRotation, TrackBlendFloat, t_sqrt, &turn);
        AlphaFade(b, 0.4f, 0.9f);
    }
}

void CWorldEnd::Implosion() const {
    const float s = scale;
    // Both ends of the ramp share one RGB and differ only in alpha, 255 against 0, so the mesh
    // fades out across its surface without a change of hue.
    const D3DCOLOR top = WithAlpha(main_colour, 0xFF), bottom = WithAlpha(main_colour, 0);
    CEffectModel* m = burst_parts::MakeMeshModel(ModelParams(centre, D3DXVECTOR3(40 * s, 0, 40 * s), 0, top, bottom,
                                                             0, 0, 8, 1),
                                                 0.5, 2, 32, 1, 0.3f, 1.0f, "effect06");
    if (m) {
        ModelScaleTo(m, D3DXVECTOR3(0, 0, 0), t_pow2);
        ModelAlphaEnvelope(m, 0.3f, 1.0f, t_lerp);
        float a[4], b[4];
        ColourFloats(top, a);
        ColourFloats(bottom, b);
        m->model.SetColorRamp(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], t_lerp);
        m->face_viewer = true;
        m->depth_test = false;
    }
    // Outside the test, so the sound plays even when no model could be made.
    PlayEffectSound("ef082", 100, 0);
}

void CWorldEnd::Burst() const {
    const float s = scale;
    const D3DCOLOR opaque = WithAlpha(main_colour, 0xFF);
    for (int i = 0; i < 2; ++i) {
        if (CBillboard* line = WorldEndBall("ball_02", centre, 120 * s, i == 0 ? s : 4 * s, opaque, 1.0)) {
            // The width stays at 120 scales while the height falls to 0, which thins the bar into
            // a line.
            SizeTo(line, 120 * s, 0, t_lerp);
            StartAt(line, -1.0);
        }
    }
    for (int i = 0; i < 2; ++i) {
        const float l = i == 0 ? 15 * s : 30 * s;
        // The first glow keeps its 15 scales and fades; the second widens from 30 to 36 scales
        // while its height falls to 0.
        CBillboard* glow = WorldEndBall("ball_03", centre, l, l, opaque, 1.0);
        if (!glow) continue;
        if (i == 0) AlphaFade(glow, 0, 0.2f);
        else SizeTo(glow, 1.2f * l, 0, t_lerp);
        StartAt(glow, -1.0);
    }
    if (CBillboard* core = WorldEndBall("ball_03", centre, 0, 0, opaque, 1.0)) {
        SizeTo(core, 30 * s, 30 * s, t_lerp);
        StartAt(core, -0.1);
    }
    SpawnRingSprite("circle_17", 0.6, &centre, 60 * s, WithAlpha(main_colour, 0xC8), 2);
    SpawnRingSprite("ring00", 2.0, &centre, 50 * s, WithAlpha(second_colour, 0x64), 2);
    PlayEffectSound("ef933", 100, 0.1);
}

bool CWorldEnd::Update(double dt) {
    // The show's own clock runs at twice the frame time.
    time += dt;
    // The step must match the doubled clock. With dt = 0.02 and t = 1.01 the span begins at 0.97;
    // a plain dt would begin it at 0.99 and miss a mark at 0.98.
    const double t = time, step = 2 * dt, before = t - step;
    auto crossing = [&](double mark) { return t >= mark && before < mark; };
    // Tested on the earlier time, so the update that crosses 3.0 still makes its particles; the
    // later marks are looked at from the next update on.
    if (before < 3.0) {
        Inflow(WorldEndTicks(0.03, t, step));
        // Checked before the phase is set below, so a step that covers both 0.5 and 1.0 still gets
        // its two balls.
        if (phase == 0 && crossing(0.5)) {
            const float s = scale;
            for (float to : {5 * s, 10 * s}) {
                CBillboard* b = WorldEndBall("ball_03", centre, 0, 0, WithAlpha(main_colour, 0xFF), 4.2);
                if (!b) continue;
                SizeTo(b, to, to, t_sqrt);
                AlphaFade(b, 0.4f, 0.9f);
            }
        }
        if (crossing(1.0)) phase = 1;
        if (phase == 1) Flames(2 * WorldEndTicks(0.3, t, step), t);
        if (crossing(1.0) || crossing(2.0)) PlayEffectSound("ef104", 100, 0);
        return true;
    }
    // One branch runs per update, so a step that covers both 3.8 and 4.0 makes a single implosion.
    if (crossing(3.8) || crossing(4.0) || crossing(4.2)) {
        Implosion();
    } else if (crossing(4.5)) {
        Burst();
    } else if (crossing(5.5)) {
        SpawnScreenFade(1.5, 0.333, 0.666, WithAlpha(second_colour, 0xFF), 2);
    } else if (t >= 6.5) {
        // On the doubled clock 6.5 is reached after 3.25 s of frame time.
        return false;
    }
    return true;
}

// ---- CTempest

CTempest::CTempest(const D3DXVECTOR3* c, float s) : CEffect(16, 1, 1, 0, kRegisterUnheld), centre(*c), scale(s) {
    // The tempest's own copy: its alpha and placement are its own.
    tornado.Load("eftest_tornad", kPathKeyMeshEffect, true);
    if (tornado.alpha_max != 0 || tornado.alpha_min != 0) tornado.SetAlpha(0);
    // Taken before the mesh is tested, so the destructor has a hold to give back even when loading
    // failed.
    camera_hold_.emplace();
    // Without a mesh the radius and height stay 0 and the first Update returns false.
    if (!tornado.mesh) return;
    if (CModel* model = tornado.mesh->model()) {
        D3DXMATRIX world;
        D3DXMatrixScaling(&world, s, s, s);
        // The translation is written into the finished scaling matrix, so it is not scaled itself:
        // with s = 2 and centre.x = 10 a vertex at x lands at 2x + 10.
        world._41 = centre.x;
        world._42 = centre.y;
        world._43 = centre.z;
        model->SetWorldMatrix(world);
        model->SetAnimation(0, 0);
    }
    const D3DXVECTOR3 extent = tornado.box_max - tornado.box_min;
    // A box 6 by 8 across at scale 2 has a diagonal of 10 and gives a radius of 10.
    radius = std::sqrt(extent.x * extent.x + extent.z * extent.z) * s * 0.5f;
    height = extent.y * s;
    PlayEffectSound("ef077b", 100, 0);
}

CTempest::~CTempest() {
    camera_hold_.reset();
    SpawnFieldFade(1.0, 1.0f, 0.0);
    tornado.Release();
}

void CTempest::Strike() const {
    D3DXVECTOR3 ring;
    RandomInRingXZ(&ring, 0.1f * radius, 0.7f * radius);
    const D3DXVECTOR3 foot = centre + ring;
    const D3DXVECTOR3 top = foot + D3DXVECTOR3(0, height, 0), middle = foot + D3DXVECTOR3(0, 0.5f * height, 0);
    // Two bolts, one half as wide as the other, share the same three points and so strike as one.
    for (float width : {1.0f, 0.5f}) CreateLightningVolt(0.7, top, middle, foot, width, true, 0, 0, 5);
}

void CTempest::RaiseStone() const {
    const double life = 3 * RandomDouble(0.8, 1.2);
    const float m = RandomFloat(0.6f, 0.9f), l = RandomFloat(0.7f, 1.4f), z = l * m;
    // The square root leans the factor towards 1, so fewer stones crowd the middle than with a
    // plain random number.
    const float w = std::sqrt(RandomUnitFloat());
    D3DXVECTOR3 ring;
    RandomInRingXZ(&ring, 48, 80);
    // A taller stone starts deeper: the height factor z runs from 0.42 to 1.26, which puts the
    // start 16.8 to 50.4 below the centre. The same 40 z is added to the 120 handed to the stone.
    const D3DXVECTOR3 start = centre + ring * w - D3DXVECTOR3(0, 40 * z, 0);
    const float spin = RandomFloat(-3.7699115f, 3.7699115f);
    const char* mesh = RandomUint(2) == 0 ? "effect\\space_stone01" : "effect\\space_stone02";
    const D3DXVECTOR3 size(m, z, m);
    if (SpawnAllocationAllowed("efEffect::CCatasStone"))
        new (std::nothrow) CCatasStone(mesh, life, &size, &start, 40 * z + 120, spin);
    PlayEffectSound(RandomUint(2) == 0 ? "ef073" : "ef060", 100, 0);
}

bool CTempest::Update(double dt) {
    const double t = time;
    if (!tornado.mesh || t >= 7.0) return false;
    if (t < 0.8) return true;
    if (ReachesMark(t, dt, 0.8)) {
        PlayEffectSound("ef117b", 100, 0);
        PlayEffectSound("ef940b", 100, 0);
    }
    if (ReachesMark(t, dt, 3.1333333333333337)) PlayEffectSound("ef077b", 100, 0);
    if (ReachesMark(t, dt, 5.466666666666667)) PlayEffectSound("ef077b", 100, 0);
    if (ReachesMark(t, dt, 4.3)) PlayEffectSound("ef940b", 100, 0);

    // Fades in from the top over 2 s, stands, fades out from the bottom: a
    // vertex at height fraction v gets clamp(2 v + a - 2, 0, 1).
    const double f = t - 0.8;
    if (f < 2 || f >= 5) {
        // At f = 1 this gives 1.5: the top is opaque, mid-height has alpha 0.5 and the lowest
        // quarter is invisible. At f = 6 it is 1.5 again, now on the way down.
        const float a = float(1.5 * (f < 2 ? f : 7 - f));
        if (tornado.alpha_max != a || tornado.alpha_min != a - 2) {
            tornado.alpha_max = a;
            tornado.alpha_min = a - 2;
            tornado.easing = t_lerp;
            // The visitor is handed the tornado itself, so its alpha range and easing have to be
            // set before this call.
            if (CModel* model = tornado.mesh->model()) model->VisitMeshes(EffectMeshAlphaVisitor, &tornado);
        }
    } else {
        tornado.SetAlpha(1.0f);
    }
    if (f >= kTempestDarkenMark && f - dt < kTempestDarkenMark) SpawnFieldFade(1.0, 0.0f, 0.0);
    // This return holds back the stones as well as the lightning.
    if (f < kTempestStrikeStart) return true;
    if (f < kTempestStrikeEnd)
        for (int32_t n = WorldEndTicks(0.2, f, dt); n > 0; --n) Strike();
    // Counted on t, not f; the stones stop 1.4 s before the lightning does.
    if (f < 3.5)
        for (int32_t n = WorldEndTicks(0.1, t, dt); n > 0; --n) RaiseStone();
    return true;
}

}  // namespace efEffect
