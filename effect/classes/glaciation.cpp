/*
 * Grows a cluster of ice crystals out of a point, holds it for a lifetime and then lets it
 * shatter. The constructor makes a marker billboard that the effect owns and steps itself, and
 * loads the textures. Update then sends out wind rings and makes one crystal per tick from a fixed
 * table of directions, each with glints and a sparkle. All crystals are timed to end at the same
 * moment, when the closing sounds play. The effect outlives that moment by a short while before it
 * ends.
 */
#include "effect/classes/glaciation.h"

#include <climits>
#include <cmath>
#include <new>

#include "effect/builders/model_builders.h"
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
using namespace effect_steps;

// Straight up comes first, then rings of 3, 6, 9 and 6, which makes 25 entries; kCrystalCount has
// to match that sum. The ring pitches are 67.5, 45, 22.5 and 0 degrees. Crystals appear in this
// order.
std::array<D3DXVECTOR3, CGlaciation::kCrystalCount> MakeGlaciationDirections() {
    std::array<D3DXVECTOR3, CGlaciation::kCrystalCount> out{};
    out[0] = D3DXVECTOR3(0, 1, 0);
    struct Ring {
        int count;
        float offset;
        float pitch;
    };
    static constexpr Ring kRings[] = {
        {3, 0.0f, 1.1780972f}, {6, 1.0471976f, kPi / 4}, {9, 0.5235988f, kPi / 8}, {6, 0.34906587f, 0.0f}};
    size_t i = 1;
    for (const Ring& ring : kRings)
        for (int k = 0; k < ring.count; ++k)
            DirectionFromAngles(&out[i++], kTwoPi * float(k) / float(ring.count) + ring.offset, ring.pitch);
    return out;
}

// The marker: with a size of 1 or more a fixed 100 x 100 quad, below 1 a quad
// that grows from nothing to 12 size over the first 15 % of the lifetime.
CBillboard* MakeGlaciationMarker(double life, const D3DXVECTOR3& position, float s) {
    if (!SpawnAllocationAllowed("CBillboard")) return nullptr;
    if (s >= 1) return new (std::nothrow) CBillboard(BillboardInit(position, 100, 100, 0xFFFFFFFFu), life, 5);
    const float uv[4] = {0, 0, 1, 1};
    auto* marker = new (std::nothrow)
        CBillboard(BillboardInit(position, 0, 0, 0xFFFFFFFFu, 0, D3DXVECTOR2(0, 1), uv), life, 5);
    if (marker) {
        const D3DXVECTOR2 to(12 * s, 12 * s);
        marker->SetTrack(kTrackSize, TrackBlendVec2, EaseSqrtIn15, &to.x);
    }
    return marker;
}

}  // namespace

const std::array<D3DXVECTOR3, CGlaciation::kCrystalCount>& GlaciationDirections() {
    // Built on the first call and shared by all instances afterwards.
    static const std::array<D3DXVECTOR3, CGlaciation::kCrystalCount> table = MakeGlaciationDirections();
    return table;
}

CGlaciation::CGlaciation(double life, const D3DXVECTOR3* p, float s, double, int32_t)
    : CEffect(5, 1, 1, 0, kRegisterUnheld), lifetime(life), position(*p), size(s) {
    marker = MakeGlaciationMarker(life, position, s);
    // Called only to have the table built now and not during the first crystal's frame.
    GlaciationDirections();
    for (const char* name : {"ice_00", "cross_00", "wind_00"}) resources.PreloadTexture(name);
    PlayEffectSound("ef376", 100, 0);
    PlayEffectSound("ef051", 100, 0);
}

CGlaciation::~CGlaciation() {
    // The marker belongs to this effect alone, so it is deleted here.
    delete marker;
    resources.ReleaseAll();
}

void CGlaciation::AddScreenRect(std::vector<EffectRect>& rects) {
    // The rectangle is reported only before the lifetime is over, not during the time the effect
    // lingers after it.
    if (!marker || !(time < lifetime)) return;
    EffectRect r;
    rects.push_back(*marker->GetScreenRect(&r));
}

bool CGlaciation::Update(double dt) {
    // Without a marker the effect ends at its first update, before any ring or crystal is made.
    if (!marker) return false;
    const double t = time;
    // The group moves while its bit is set in the mask. Otherwise the step is 0, and the marker
    // and the tick counts below stand still.
    const double step = (pause_group & GetEffectPauseMask()) ? dt : 0.0;
    marker->time += step;
    marker->Update(step);

    // The test uses the frame's start, so a long frame that crosses 0.6 s still makes its rings.
    if (t - step < double(0.6f)) {
        for (int32_t n = CountPeriodicTicks(0.1, t, step); n > 0; --n) {
            const float life = RandomFloat(0.7f, 0.9f);
            const float w = RandomFloat(0.8f, 1.2f) * 23.8f * size;
            SpawnWindRing(life, &position, 0.4f * w, w, 0xC8FFFFFFu, 2);
            SpawnWindRing(life, &position, 0.2f * w, 0.7f * w, 0xC8FFFFFFu, 2);
        }
    }

    if (crystals_made < kCrystalCount) {
        for (int32_t n = CountPeriodicTicks(0.01, t, step); n > 0 && crystals_made < kCrystalCount; --n) {
            // Each crystal lives for what is left of the lifetime, so later ones live shorter and
            // all end together.
            const double rest = lifetime - t;
            const D3DXVECTOR3& d = GlaciationDirections()[crystals_made];
            const float r = RandomFloat(0.8f, 1.2f) * 3 * size;
            if (CEffectModel* m = NewEffectModel(ModelParams(position, {r, 0, r}, 0, 0x006464C8u, 0x006464C8u, 0, 0,
                                                             2, 3),
                                                 rest, 5)) {
                if (!m->model.BuildSphere(RandomUintRange(3, 5), 2, 0, kPi)) {
                    delete m;
                } else {
                    m->SetTexture("ice_00");
                    // The crystals end at the lifetime, so the shattering falls together with the
                    // sounds played at that mark.
                    m->end_callback = ShatterModelEnd;
                    m->spark_radius = uint32_t(SpawnInt(17.0 * double(size), 0, INT_MAX));
                    m->model.SetAlphaRamp(255, -240, t_lerp);
                    ModelAlphaHeld(m);
                    const float u0 = RandomFloatUpTo(0.1f);
                    const float v0 = RandomFloat(0.1f, 0.3f);
                    ModelRectTo(m, u0, v0, 2, 3, t_lerp);
                    ModelAim(m, d);
                    // The angle above the ground sets the length: a level crystal reaches 12
                    // sizes, one at 45 degrees 18 and the upright one 24.
                    const float reach = 12 * size * (float(std::asin(double(d.y))) / kHalfPi + 1);
                    ModelScaleTo(m, {r, reach, r}, EaseSqrtIn15);
                    for (D3DCOLOR colour : {0xA0643296u, 0xA06464C8u}) {
                        // The square root favours large values, so the glints sit more often
                        // towards the tip than at the root.
                        const float q = std::sqrt(Fraction24());
                        const D3DXVECTOR3 at = position + d * (q * reach);
                        if (CBillboard* glint =
                                AddScreenBillboard("ball_02", BillboardInit(at, 0.8f * r, 0.8f * r, colour), rest, 5)) {
                            AlphaFade(glint, 0.1f, 0.9f);
                            DepthTestOff(glint);
                        }
                    }
                }
            }
            const float life = RandomFloat(1.5f, 2.2f);
            const float u = Fraction24();
            const float reach = RandomFloat(1, 1.5f) * 8.5f * size;
            D3DXVECTOR3 away;
            RandomDirection(&away);
            // The sparkles surround a point 8.5 sizes above the position, again pushed outwards by
            // the square root.
            const D3DXVECTOR3 at = position + D3DXVECTOR3(0, 8.5f * size, 0) + away * (reach * std::sqrt(u));
            SpawnSparkle(life, &at, RandomFloat(2, 4) * size, kPi / 4, 0xFF6464C8u, 0, 0);
            // Reached also when the model could not be made or built, so every tick uses up one
            // direction.
            ++crystals_made;
        }
    }

    // At one crystal per 0.01 s the set takes about 0.25 s; a lifetime that ends before it is
    // complete passes without these sounds.
    if (crystals_made == kCrystalCount && ReachesMark(t, step, lifetime)) {
        for (const char* name : {"ef095", "ef376", "ef806", "ef803"}) PlayEffectSound(name, 100, 0);
    }
    // Ends from lifetime + 1.9 s on, also when the first frame is already past
    // that mark (a lifetime of -1.9 s or less) and so never crosses it, and
    // at once for a lifetime that is not a number.
    return t < lifetime + 1.9;
}

}  // namespace efEffect
