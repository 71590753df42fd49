/*
 * Plays one timed curse around a fixed point: Update moves the clock, then starts billboards, ring
 * models, sprites and sounds as the clock passes set marks. It keeps no pointer to what it starts,
 * so only the time and the phase carry over between updates. The marks are tested against the
 * interval the update has just covered, so the clock must move first, then the interval is worked
 * out, then the tests run. The helpers in front give their parts the shared violet and switch the
 * depth test off.
 */
#include "effect/classes/last_curse.h"

#include "effect/builders/impact_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/screen_effects.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace effect_steps;

// The low 24 bits hold the shared red, green and blue; the alpha byte stays 0 for CurseColour to
// fill, so an alpha of 0xC8 gives 0xC8141450. Alpha must lie within 0 to 0xFF, since higher bits
// are shifted out.
constexpr D3DCOLOR kCurseViolet = 0x00141450u;
constexpr D3DCOLOR CurseColour(uint32_t alpha) { return (alpha << 24) | kCurseViolet; }

// A screen billboard of kind 2 without the depth test.
CBillboard* CurseBillboard(const char* texture, const BillboardRecord& record, double life) {
    CBillboard* b = AddScreenBillboard(texture, record, life, 2);
    if (b) DepthTestOff(b);
    return b;
}

// One dark ring: a flat frustum that shrinks onto the centre, facing the camera.
void MakeCurseRing(const D3DXVECTOR3& p, float s) {
    CEffectModel* m = NewEffectModel(ModelParams(p, {40 * s, 0, 40 * s}, 0, CurseColour(0xFF), CurseColour(0), 0, 0,
                                                 8, 1),
                                     0.5, 2);
    if (!m) return;
    // A ring whose mesh cannot be built is deleted here and simply left out.
    if (!m->model.BuildCylinder(32, 1, 0.3f, 1.0f)) {
        delete m;
        return;
    }
    m->SetTexture("effect06");
    ModelScaleTo(m, {0, 0, 0}, t_pow2);
    ModelAlphaEnvelope(m, 0.3f, 1.0f);
    float c[4];
    ColourFloats(CurseColour(0xFF), c);
    m->model.SetColorRamp(c[0], c[1], c[2], 1, c[0], c[1], c[2], 0, t_lerp);
    m->face_viewer = true;
    m->depth_test = false;
}

}  // namespace

CLastCurse::CLastCurse(const D3DXVECTOR3& p, float s) : CEffect(16, 1, 1, 0, kRegisterUnheld), position(p), size(s) {
    PlayEffectSound("ef075", 100, 0);
    PlayEffectSound("ef104", 100, 0);
}

bool CLastCurse::Update(double dt) {
    // The table has already added dt once.
    time += dt;
    // The interval must span both additions of dt. With dt 0.02 and an old time of 1.00, t is
    // 1.04, step 0.04 and before 1.00; a step of only 0.02 would miss a mark at 1.01.
    const double t = time, step = 2 * dt, before = t - step;
    const D3DXVECTOR3& p = position;
    const float s = size;

    // The start of the interval picks the branch, so the update that crosses 3.0 still gathers.
    if (before < 3.0) {
        for (int32_t n = CountPeriodicTicks(0.03, t, step); n > 0; --n) {
            D3DXVECTOR3 away;
            RandomDirection(&away);
            const D3DXVECTOR3 at = p + away * (RandomFloat(10, 15) * s);
            const float w = RandomFloat(1.8f, 3.6f) * s;
            const double life = RandomDouble(0.8, 1.0);
            if (CBillboard* mote = CurseBillboard("ball_02", BillboardInit(at, w, w, CurseColour(0xC8)), life)) {
                mote->SetTrack(kTrackPosition, TrackBlendVec3, t_pow2, &p.x);
                AlphaFade(mote, 0.2f, 0.9f);
            }
        }
        if (phase == 0 && ReachesMark(t, step, 0.5)) {
            for (float grow : {5.0f, 10.0f}) {
                if (CBillboard* glow = CurseBillboard("ball_03", BillboardInit(p, 0, 0, CurseColour(0xFF)), 4.2)) {
                    const D3DXVECTOR2 to(grow * s, grow * s);
                    glow->SetTrack(kTrackSize, TrackBlendVec2, t_sqrt, &to.x);
                    AlphaFade(glow, 0.4f, 0.9f);
                }
            }
        }
        // This comes after the glow test, so that an update crossing both 0.5 and 1.0 still makes
        // the glows, and before the pillar test, so that pillars can start in the same update.
        if (phase == 0 && ReachesMark(t, step, 1.0)) phase = 1;
        if (phase == 1) {
            // Later pillars are larger: with s = 1 the reach is 2.5 at time 1 and about 3.33 at
            // time 3.
            const float reach = float(((t - 1) / 6 + double(s)) * 2.5);
            const D3DXVECTOR3 foot(p.x, p.y - 2 * s, p.z);
            const float uv[4] = {0, 0, 1, 1};
            for (int32_t n = CountPeriodicTicks(0.3, t, step); n > 0; --n) {
                for (int k = 0; k < 2; ++k) {
                    const float b = RandomFloat(0.9f, 1.1f) * reach;
                    const double life = RandomDouble(1.0, 1.3);
                    CBillboard* pillar = CurseBillboard(
                        "ball_02", BillboardInit(foot, b / 2, 0, CurseColour(0xC8), 0, D3DXVECTOR2(0, -1), uv), life);
                    if (!pillar) continue;
                    const D3DXVECTOR2 to(1.25f * b, 5 * b);
                    // The two pillars of a tick turn half a turn in opposite directions while they
                    // grow from no height to 5 b.
                    const float turn = k == 0 ? -kPi : kPi;
                    pillar->SetTrack(kTrackSize, TrackBlendVec2, t_lerp, &to.x);
                    pillar->SetTrack(kTrackRotation, TrackBlendFloat, t_sqrt, &turn);
                    AlphaFade(pillar, 0.4f, 0.9f);
                }
            }
        }
        if (ReachesMark(t, step, 1.0) || ReachesMark(t, step, 2.0)) PlayEffectSound("ef104", 100, 0);
    } else {
        // One ring for an update however many ring marks it crosses; an update
        // that makes a ring makes no burst.
        if (ReachesMark(t, step, 3.8) || ReachesMark(t, step, 3.9) || ReachesMark(t, step, 4.0)) {
            MakeCurseRing(p, s);
            PlayEffectSound("ef082", 100, 0);
        } else if (ReachesMark(t, step, 4.5)) {
            for (float h : {1.0f, 4.0f}) {
                if (CBillboard* streak = CurseBillboard("ball_02", BillboardInit(p, 120 * s, h * s, CurseColour(0xFF)), 2.0)) {
                    // The streaks keep their width and lose their height, so they thin out to a
                    // line.
                    const D3DXVECTOR2 to(120 * s, 0);
                    streak->SetTrack(kTrackSize, TrackBlendVec2, t_lerp, &to.x);
                }
            }
            if (CBillboard* glow = CurseBillboard("ball_03", BillboardInit(p, 15 * s, 15 * s, CurseColour(0xFF)), 2.0))
                AlphaFade(glow, 0, 0.2f);
            if (CBillboard* glow = CurseBillboard("ball_03", BillboardInit(p, 30 * s, 30 * s, CurseColour(0xFF)), 2.0)) {
                // The larger glow widens from 30 s to 36 s while its height drops to 0, closing
                // into a flat line as the streaks do.
                const D3DXVECTOR2 to(36 * s, 0);
                glow->SetTrack(kTrackSize, TrackBlendVec2, t_lerp, &to.x);
            }
            SpawnRingSprite("circle_17", 0.6, &p, 60 * s, CurseColour(0xC8), 2);
            SpawnRingSprite("ring00", 2.0, &p, 50 * s, 0x64000000u, 2);
            MakeExplodeColoured(3.0, p + D3DXVECTOR3(0, 5 * s, 0), 10 * s, 0, 40 * s, 0, CurseColour(0xFF), 1, 1);
            for (const char* name : {"ef929", "ef078", "ef079"}) PlayEffectSound(name, 100, 0);
        }
        // Tested apart from the ring and burst chain, so an update that makes a ring or the burst
        // can start the fade as well.
        if (ReachesMark(t, step, 5.5)) SpawnScreenFade(1.5, 0.333, 0.666, 0xFF000000u, 2);
    }
    return t < kEndTime;
}

}  // namespace efEffect
