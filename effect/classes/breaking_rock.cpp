/*
 * Drives two effects that break out of the ground. CCrush splits its work: Update plays the start
 * sounds and runs the animation clock, while Draw places the mesh by the effect's time, throws the
 * gravel and sets the break flag that starts that clock. The creator must fill in the mesh before
 * the first Update, because a null mesh ends the effect, and Draw's release of the mesh is also
 * its normal end. CCrushIce makes its whole burst in a single Update and then waits for its life
 * to pass.
 */
#include "effect/classes/breaking_rock.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "effect/billboard.h"
#include "effect/builders/model_builders.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/effect_builders.h"
#include "effect/effect_files.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "media/d3d/state_guards.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace effect_steps;

// The alpha byte is left at zero here; ThrowGravel draws one for each piece.
constexpr D3DCOLOR kRockDust = 0xC86432u;

// The three bands at the rock's foot: open tubes that shoot up and widen.
void MakeRockBands(const D3DXVECTOR3& foot, float sx) {
    // The bands differ in height and flare: for sx = 1 they start 9, 7.2 and 5.4 high with top
    // radii of 1.3, about 1.37 and about 1.43.
    for (int i = 0; i < 3; ++i) {
        const float a = RandomFloatUpTo(kTwoPi);
        const float h = float(5 - i) / 5 * 9 * sx;
        CEffectModel* m =
            NewEffectModel(ModelParams(foot, {0, h, 0}, a, 0x64C85032u, 0x64C85032u, 0, 0, 4, 1), 1.5, 5);
        if (!m) continue;
        // A band whose mesh fails is deleted before it gets a texture or tracks, and the loop goes
        // on with the next one.
        if (!m->model.BuildCylinder(12, 1, 1.3f + float(i) / 15, 1.0f)) {
            delete m;
            continue;
        }
        m->SetTexture("effect09");
        m->params.color0 = WithAlpha(m->params.color0, 0);
        // Each band starts with no width at all and opens to 3 sx while its height scale halves,
        // so the tallest goes from 9 to 4.5 for sx = 1.
        ModelScaleTo(m, {3 * sx, h / 2, 3 * sx}, t_sqrt2);
        ModelAngleTo(m, a + kPi / 20);
        ModelAlphaEnvelope(m, 0.2f, 0.6f, t_pow2);
    }
}

}  // namespace

// ---- CCrush

CCrush::CCrush(const D3DXVECTOR3* b, const D3DXVECTOR3* s, int32_t sound)
    : CEffect(0, 1, 1, 0, kRegisterUnheld),
      base(*b),
      size(*s),
      angle(RandomFloatUpTo(kTwoPi)),
      drop(-2 * s->y),
      sound_flag(sound) {
    const D3DXVECTOR3 foot = base + D3DXVECTOR3(0, 1, 0);
    SpawnFlatRing("circle_18", 1.5, &foot, 5 * size.x, 0xF0C86432u, 5);
    MakeRockBands(foot, size.x);
}

CCrush::~CCrush() {
    // The mesh is still held here if the effect is destroyed before Draw has reached kEnd.
    ReleaseModel(&mesh);
    resources.ReleaseAll();
}

bool CCrush::Update(double dt) {
    if (sound_flag && ReachesMark(time, dt, 0.01)) {
        PlayEffectSound("ef073", 100, 0);
        PlayEffectSound("ef060", 100, 0);
    }
    // Draw sets break_done, so the clock stays at 0 until the first update after the draw that
    // made the break.
    if (break_done) animation_clock += dt;
    return mesh != nullptr;
}

void CCrush::ThrowGravel(int count, bool pushed_out, float lift_min, float lift_max) {
    const D3DXVECTOR3 foot = base + D3DXVECTOR3(0, 1, 0);
    for (int i = 0; i < count; ++i) {
        D3DXVECTOR3 o;
        RandomInDiskXZ(&o, size.x);
        const float piece = RandomFloat(0.15f, 0.5f) * size.x;
        const uint32_t alpha = RandomUintRange(140, 255);
        const double life = RandomDouble(0.8, 1.2);
        D3DXVECTOR3 at = foot + o;
        // The push has a random direction of its own, independent of the offset in the disk, so it
        // scatters the pieces around the rock instead of moving them straight outwards.
        if (pushed_out) {
            D3DXVECTOR3 d;
            RandomDirectionXZ(&d);
            at += d * (1.6f * size.x);
        }
        CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(at, piece, piece, WithAlpha(kRockDust, alpha)),
                                           life, 5);
        // These draws come before the null check, so a missing billboard does not change how many
        // random numbers a piece uses.
        D3DXVECTOR3 e;
        RandomInShell(&e, 0.4f, 1.8f);
        const float k = RandomFloat(1, 2);
        const float v = RandomFloat(lift_min, lift_max);
        if (!b) continue;
        // The launch velocity scales with the rock's width but the downward pull stays at 30, so
        // pieces from a wider rock fly higher and longer.
        Ballistic(b, D3DXVECTOR3(e.x * k, v + e.y, e.z * k) * size.x, D3DXVECTOR3(0, -30, 0));
        AlphaFade(b, 0, 0.7f);
    }
}

bool CCrush::Draw() {
    const double t = time;
    // Releasing the mesh is what lets the next Update return false.
    if (t >= kEnd) {
        ReleaseModel(&mesh);
        return true;
    }
    if (!mesh) return true;
    const float b = float(std::min(t / rise_time, 1.0));
    // The rise gathers speed, since the remaining drop shrinks with b squared. For size.y = 1 the
    // offset is -2.6 at the start, -2.1 at half the rise time and -0.6 at the end, so the rock
    // stays partly sunk.
    mesh->position = base + D3DXVECTOR3(0, (1 - b * b) * drop - 0.6f * size.y, 0);
    mesh->scale = size * 1.2f;
    mesh->rotation = D3DXVECTOR3(0, angle, 0);
    // Position, scale and rotation were written straight into the mesh, so the flag has to mark
    // its placement as changed.
    mesh->flags |= D3DObject::kPlacementDirty;

    // Draw is given no frame step, so stored flags, not a crossed time mark, make the burst and
    // the break happen once each. A long frame can set off both in one draw.
    if (!burst_done && t >= rise_time) {
        burst_done = 1;
        ThrowGravel(24, true, 6, 12);
    }
    if (!break_done && t >= kBreakTime) {
        break_done = 1;
        const D3DXVECTOR3 foot = base + D3DXVECTOR3(0, 1, 0);
        SpawnFlatRing("circle_11", 0.7, &foot, 8 * size.x, 0xC8C86432u, 5);
        ThrowGravel(12, false, 8, 16);
        if (sound_flag) {
            PlayEffectSound("ef060", 100, 0);
            PlayEffectSound("ef061", 100, 0);
        }
    }

    // The break animation: set 0, advanced by what the clock gained since the
    // last draw, so that its cues fire once each.
    if (!animation_selected_) {
        // The animation is chosen on the first draw because the mesh does not exist yet in the
        // constructor.
        mesh->SetAnimation(0, 0);
        animation_selected_ = true;
    }
    // Only the gain is passed on: a clock of 0.05 with 0.03 already applied gives 0.02. Before the
    // break, or when drawn twice without an update, the step is 0.
    mesh->Update(animation_clock - animation_applied_);
    animation_applied_ = animation_clock;

    if (t < kFadeStart) {
        mesh->SetVertexColor(255);
        mesh->Render(-1);
        return true;
    }
    // The fade takes half a second: 1 at 1.95 s, 0.5 at 2.2 s (vertex alpha 127) and 0 at 2.45 s,
    // when the mesh is released.
    const double fade = std::clamp(1 - 2 * (t - kFadeStart), 0.0, 1.0);
    mesh->SetVertexColor(int(255 * fade));
    // The guards are named locals so that they last until after the Render call. With the alpha
    // test off, faint pixels are not rejected, and with depth writes off, the fading rock does not
    // hide what is drawn behind it later.
    RenderStateGuard blend(D3DRS_ALPHABLENDENABLE, TRUE);
    RenderStateGuard test(D3DRS_ALPHATESTENABLE, FALSE);
    RenderStateGuard source(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    RenderStateGuard destination(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    RenderStateGuard depth_write(D3DRS_ZWRITEENABLE, FALSE);
    mesh->Render(-1);
    return true;
}

// ---- CCrushIce

CCrushIce::CCrushIce(double l, const D3DXVECTOR3* p, const D3DXVECTOR3* d, float s, uint8_t last)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld), life(l), position(*p), direction(*d), size(s), finishing(last) {
    for (const char* name : {"ice_00", "cross_00", "wind_00"}) resources.PreloadTexture(name);
}

namespace {

// The crystal of CCrushIce: a double pyramid along the direction that
// reaches its full length 3 size within the first 15 % of its life.
void MakeCrushIceCrystal(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float s, double rest) {
    CEffectModel* m = NewEffectModel(ModelParams(p, {s, 0, s}, 0, 0x006464C8u, 0x006464C8u, 0, 0, 2, 3), rest, 5);
    if (!m) return;
    // Two rows and a side count drawn from the range 3 to 5 turn the sphere into the pointed
    // crystal.
    if (!m->model.BuildSphere(RandomUintRange(3, 5), 2, 0, kPi)) {
        delete m;
        return;
    }
    m->SetTexture("ice_00");
    m->model.SetAlphaRamp(255, -240, t_lerp);
    ModelAim(m, d);
    ModelScaleTo(m, {s, 3 * s, s}, EaseSqrtIn15);
    const float u0 = RandomFloatUpTo(0.1f);
    const float v0 = RandomFloat(0.1f, 0.3f);
    ModelRectTo(m, u0, v0, 2, 3, t_lerp);
    ModelAlphaHeld(m);
    // At the end of its life it breaks into flying triangles and "cross_00" sparks.
    m->end_callback = ShatterModelEnd;
    // The lower bound of 0 keeps a negative size from wrapping to a huge value in the unsigned
    // cast. A size of 2 gives 10.
    m->spark_radius = uint32_t(SpawnInt(5.0 * double(s), 0, INT_MAX));
}

CBillboard* CrushIceGlow(const D3DXVECTOR3& at, float half, D3DCOLOR colour, double life) {
    CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(at, half, half, colour), life, 5);
    if (b) {
        AlphaFade(b, 0.1f, 0.9f);
        // The glows sit on the crystal's own axis, where the depth test could hide them behind its
        // faces.
        DepthTestOff(b);
    }
    return b;
}

}  // namespace

bool CCrushIce::Update(double dt) {
    const double t = time;
    const float s = size;
    if (ReachesMark(t, dt, 0.01)) {
        PlayEffectSound("ef376", 100, 0);
        PlayEffectSound("ef051", 100, 0);
    }
    if (!made && CountPeriodicTicks(0.01, t, dt) > 0) {
        made = 1;
        // Crystal and glows get only the life that is left, so that they end together with this
        // effect.
        const double rest = life - t;
        MakeCrushIceCrystal(position, direction, s, rest);
        // Both rings of a round share one life and one width w. For s = 1, w lies between 2.8 and
        // 4.2, and the second ring stays inside the first at 0.2 w to 0.7 w.
        for (int i = 0; i < 2; ++i) {
            const double l = RandomDouble(0.7, 0.9);
            const float w = RandomFloat(0.8f, 1.2f) * 3.5f * s;
            SpawnWindRing(l, &position, 0.4f * w, w, 0x78FFFFFFu, 2);
            SpawnWindRing(l, &position, 0.2f * w, 0.7f * w, 0x78FFFFFFu, 2);
        }
        for (int i = 0; i < 2; ++i) {
            CrushIceGlow(position, 0.6f * s, 0x406464C8u, rest);
            // The random factor times 3 s spreads the glows over the crystal's full grown length,
            // provided the direction has unit length.
            for (D3DCOLOR colour : {0xA0643296u, 0xA03232C8u})
                CrushIceGlow(position + direction * (Fraction24() * 3 * s), 0.4f * s, colour, rest);
            // The sparkles have a life of their own and can outlast a short-lived crystal.
            const double l2 = RandomDouble(1.5, 2.2);
            const D3DXVECTOR3 at = position + direction * (Fraction24() * 3 * s);
            SpawnSparkle(l2, &at, RandomFloat(2, 4) * s, kPi / 4, 0xFF6464C8u, 0, 0);
        }
    }
    // Every crystal ends once its burst is made and its life is over; only
    // the one with the finishing flag plays the shatter sounds. (A crystal
    // that ran on without end would stay in the table until it is cleared.)
    if (made && !(t < life)) {
        if (finishing) {
            PlayEffectSound("ef095", 100, 0);
            PlayEffectSound("ef376", 100, 0);
            // Larger crystals add sounds: a size of 0.7 plays three and 0.8 or more plays four.
            if (s >= 0.6f) PlayEffectSound("ef806", 100, 0);
            if (s >= 0.8f) PlayEffectSound("ef803", 100, 0);
        }
        return false;
    }
    return true;
}

}  // namespace efEffect
