/*
 * Spawns ground plates, crosses, sparkles and petals whose motion is set once, as tracks, when
 * they are made. The Update methods mainly turn the ticks within a frame into new pieces, with
 * randomly drawn places, sizes and lives. The trap is the exception: it makes its pieces in the
 * constructor, then steps, fades and draws its own plates itself. The trap and the twinkle also
 * stop their clocks while their pause group is not in the mask. A piece that could not be made is
 * skipped, and the effect goes on without it.
 */
#include "effect/classes/trap_twinkle_petals.h"

#include <cmath>

#include "effect/classes/effect_class_steps.h"
#include "effect/classes/heal_common.h"
#include "effect/classes/owned_parts.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"
#include "foundation/system/random.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/state_guards.h"

namespace trap_petal_parts {

using namespace effect_math;

const D3DXVECTOR3 kUpAxis(0, 1, 0);

// Grid boundaries crossed this frame, as a bounded count.
int32_t TrapTicks(double period, double t, double dt) { return SpawnCount(CountPeriodicTicks(period, t, dt)); }

// dt while the effect's pause group is in the pause mask, else 0.
double UnpausedStep(const CEffect& e, double dt) { return (e.pause_group & GetEffectPauseMask()) != 0 ? dt : 0.0; }

// A plate of the trap that it keeps and draws itself, growing to `grow` x
// `grow` over its 2-s life.
CPrimitive* GrowingPlate(const char* texture, const D3DXVECTOR3& at, float grow, D3DCOLOR colour, int32_t kind) {
    // The plate starts with no size at all, and the size track opens it. A failure gives null,
    // which the caller stores as it is.
    CPrimitive* p = NewOwnedPrimitive(texture, BillboardInit(at, 0, 0, colour), 2.0, kind, kUpAxis);
    if (p) SizeTo(p, grow, grow, EaseSqrtIn15f);
    return p;
}

// The web or ring that pulses once, 1 s late, in the billboard managers.
void PulsePlate(const char* texture, const D3DXVECTOR3& at, float size, D3DCOLOR colour) {
    CPrimitive* p = AddWorldQuad(texture, BillboardInit(at, size, size, colour), 1.0, 5, false, kUpAxis);
    if (!p) return;
    AlphaFade(p, 0.4f, 0.6f);
    // A start of -1 s delays the pulse by one second; the alpha track then fills the 1-s life, up
    // to 0.4 and down from 0.6.
    StartAt(p, -1.0);
}

}  // namespace trap_petal_parts

namespace efEffect {

// ---- the trap

CSetTrap::CSetTrap(const D3DXVECTOR3* position, float s, bool held) : CEffect(5, 1, 1, 0, RegisterModeFor(held)) {
    using namespace trap_petal_parts;
    const D3DXVECTOR3 at = *position;
    // The order here is the drawing order: the shadow goes first so that the web and the ring lie
    // over it.
    plates.push_back(GrowingPlate("circle_02", at, s, shadow_colour, kBillboardKindPremultiplied));
    plates.push_back(GrowingPlate("s_spiderweb", at, 0.8f * s, plate_colour, 5));
    plates.push_back(GrowingPlate("circle_17", at, 1.2f * s, plate_colour, 5));
    PulsePlate("s_spiderweb", at, 0.8f * s, plate_colour);
    PulsePlate("circle_17", at, 1.2f * s, plate_colour);
    PlayEffectSound("ef109b", 100, 0);
    PlayEffectSound("ef075", 100, 0);
    PlayEffectSound("ef107", 100, 1.0);
}

CSetTrap::~CSetTrap() {
    for (CPrimitive* p : plates) delete p;
    plates.clear();
}

void CSetTrap::SetAlpha(int32_t level) {
    // Setting the duration is what starts the fade. Repeating the call does not restart it,
    // because fade_time is left alone, and no other level cancels it.
    if (level == 0) fade_duration = 0.5;
}

bool CSetTrap::Update(double dt) {
    const double step = trap_petal_parts::UnpausedStep(*this, dt);
    const bool fading = fade_duration > 0;
    // The limit keeps the remaining share from going below 0 and lets the end test in the return
    // hit exactly.
    if (fading) fade_time = std::min(fade_duration, fade_time + step);
    for (CPrimitive* p : plates) {
        if (!p) continue;
        if (fading) {
            // The base colour comes from the fields, not from the plate, so the share is applied
            // to the full alpha in each frame and does not compound. Half way, at 0.25 s, the
            // web's alpha of 200 becomes 100 and the shadow's 100 becomes 50.
            const D3DCOLOR base = p->kind == kBillboardKindPremultiplied ? shadow_colour : plate_colour;
            const double left = 1.0 - fade_time / fade_duration;
            p->SetColor(WithAlpha(base, uint32_t(double(AlphaOf(base)) * left)));
        }
        // The plates are stepped only here, so their time has to be moved on before their Update.
        p->time += step;
        p->Update(step);  // the plates stay after their tracks have run
    }
    return !(fading && fade_time >= fade_duration);
}

bool CSetTrap::Draw() {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The plates already hold world positions, so a world matrix left over from earlier drawing
    // would displace them.
    D3D_SetTransform(D3DTS_WORLD, &identity);
    for (CPrimitive* p : plates) {
        if (!p) continue;
        if (p->kind != kBillboardKindPremultiplied) {
            p->DrawSingle();
            continue;
        }
        // With these factors the plate adds no colour of its own and the target is multiplied by
        // one minus the source colour. Both guards live only for this pass of the loop, so the
        // next plate is drawn without them.
        RenderStateGuard source(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        RenderStateGuard dest(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
        p->DrawSingle();
    }
    return true;
}

// ---- the twinkle

CTwinkle::CTwinkle(const D3DXVECTOR3* p, float s, D3DCOLOR c, bool held_)
    : CResourceEffect(16, 1, 1, 0, RegisterModeFor(held_)), position(*p), size(s), colour(c), held(held_) {
    resources.PreloadTexture("cross_00");
}

// The range has to hold because Update converts alpha to unsigned, where a negative level would
// become huge.
void CTwinkle::SetAlpha(int32_t level) { alpha = heal_common::ClampAlpha(level); }

bool CTwinkle::Update(double dt) {
    using namespace trap_petal_parts;
    // At alpha 0 nothing is spawned. A held twinkle waits here and resumes when its holder raises
    // the level again.
    if (alpha == 0) return held;
    // While paused the step is 0, so no ticks fall due.
    const int32_t n = TrapTicks(0.2, time, UnpausedStep(*this, dt));
    for (int32_t k = 0; k < n; ++k) {
        const double life = double(RandomFloat(0.5f, 0.8f) * 2.2f);
        const float q = RandomFloat(0.3f, 0.6f) * size;
        const float a = RandomFloatUpTo(kTwoPi);
        const float u = RandomUnitFloat();
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const D3DXVECTOR3 at = position + d * u * size;
        // The cross is made with alpha 0 and shows only through the alpha track set below.
        CBillboard* b = AddScreenBillboard("cross_00", BillboardInit(at, q, q, 0x00505050u, a), life, 5);
        if (!b) continue;
        PositionTo(b, at + D3DXVECTOR3(0, RandomFloat(2.0f, 2.5f) * size, 0), t_lerp);
        RotationTo(b, a + RandomFloat(-kTwoPi, kTwoPi));
        // Integer steps from left to right: with a colour alpha of 200, a level of 128 and a
        // random 204, 200 * 128 / 255 gives 100, then 100 * 204 / 255 gives 80, and the pulse
        // peaks at 80 / 255, about 0.31.
        const uint32_t level = AlphaOf(colour) * uint32_t(alpha) / 255u * RandomUintRange(180, 255) / 255u;
        const float to = float(level) / 255.0f;
        b->SetTrack(kTrackAlpha, TrackBlendFloat, EasePulse10, &to);
    }
    return true;
}

// ---- the simple heal

CSimpleHeal::CSimpleHeal(const D3DXVECTOR3* p, float s, bool held)
    : CEffect(16, 1, 1, 0, RegisterModeFor(held)), position(*p), size(s) {}

bool CSimpleHeal::Update(double dt) {
    using namespace trap_petal_parts;
    if (stopped) return false;
    const double t = time;
    const int32_t crosses = TrapTicks(0.01, t, dt);
    for (int32_t k = 0; k < crosses; ++k) {
        // The crosses start 1.5 to 3.6 units from a point 4.5 above the position. Only their size
        // follows the size field; these distances do not.
        const float r = 3.0f * RandomFloat(0.5f, 1.2f);
        D3DXVECTOR3 d;
        RandomDirection(&d);
        const D3DXVECTOR3 at = position + D3DXVECTOR3(0, 4.5f, 0) + d * r;
        const double life = double(RandomFloat(0.5f, 0.8f) * 2.2f);
        const float q = RandomFloat(0.4f, 1.0f) * size;
        const float rotation = RandomFloatUpTo(kTwoPi);
        CBillboard* b = AddScreenBillboard("cross_00", BillboardInit(at, q, q, colour & 0x00FFFFFFu, rotation), life, 5);
        if (!b) continue;
        PositionTo(b, at + D3DXVECTOR3(0, RandomFloat(-3.0f, -5.0f), 0), t_pow2);
        heal_common::TwinkleAlpha(b, alpha);
    }
    if (sparkle_count < sparkle_total) {
        const int32_t waves = TrapTicks(0.1, t, dt);
        const D3DXVECTOR3 middle = position + D3DXVECTOR3(0, 2.5f, 0);
        // The total is tested again inside the loop because a long frame can bring more ticks than
        // there are waves left.
        for (int32_t k = 0; k < waves && sparkle_count < sparkle_total; ++k) {
            for (int j = 0; j < 2; ++j) {
                const double life = double(RandomFloat(1.0f, 1.5f));
                D3DXVECTOR3 d;
                RandomDirection(&d);
                const D3DXVECTOR3 at = middle + d * (3.0f * RandomFloat(0.7f, 1.5f));
                const float s = RandomFloat(0.8f, 1.2f) * (j == 0 ? 2.0f : 4.0f) * size;
                SpawnSparkle(life, &at, s, 0.7853982f, WithAlpha(colour, 0xFF), 0, 0);
            }
            ++sparkle_count;
        }
    }
    // Tested after spawning, so the frame that passes 0.4 s still adds its crosses.
    return t < 0.4;
}

// ---- the petal shower

CSakura::CSakura(const D3DXVECTOR3& o, float spread_, int32_t total_, float ground, double delay)
    : CEffect(16, 1, 1, -delay, kRegisterByKind), origin(o), spread(spread_), total(total_), ground_height(ground) {}

bool CSakura::Update(double dt) {
    using namespace trap_petal_parts;
    const int32_t petals = SpawnCount(10.0 * CountPeriodicTicks(0.01, time, dt));
    for (int32_t k = 0; k < petals; ++k) {
        // Gives a life between 2.7 and 3.3 s.
        const double life = (effect_steps::Fraction53() * 0.20000000000000007) * 3.0 + 2.7;
        D3DXVECTOR3 h, any;
        RandomDirectionXZ(&h);
        RandomDirection(&any);
        // Taking the absolute height keeps the throw from pointing downwards, and the 0.7 on the
        // flat part makes it steeper.
        D3DXVECTOR3 d(0.7f * h.x, std::fabs(any.y), 0.7f * h.z);
        D3DXVec3Normalize(&d, &d);
        const D3DXVECTOR3 start = origin + d;
        const float w = effect_steps::Fraction24();
        const float w1 = effect_steps::Fraction24();
        const float q = (0.5f * w + 0.75f) * petal_size;
        const float rotation = 6.2831855f * w1;
        CPrimitive* p =
            AddWorldQuad(texture_name.c_str(), BillboardInit(start, q, q, colour, rotation), life, 2, false, kUpAxis);
        if (p) {
            const float w2 = effect_steps::Fraction24();
            const float m = (0.29999995f * w2 + 0.6f) * spread;
            // The rise point lies 70 percent of the way out to the landing point. With a spread of
            // 10, w2 = 0.5 and d = (0.6, 0.8, 0), m is 7.5: the petal rises to 4.1 across and 4.2
            // up, then lands 5.85 across at ground_height.
            const D3DXVECTOR3 rise = start + D3DXVECTOR3(1.3f * d.x, d.y, 1.3f * d.z) * (0.7f * m);
            const D3DXVECTOR3 ground(start.x + 1.3f * m * d.x, ground_height, start.z + 1.3f * m * d.z);
            // A number from 0 to 99, handed to the track where the others take an easing function.
            const int32_t seed = int32_t((global_xorshift128().next() >> 1) % 100u);
            p->SetTrack(kTrackPosition, TrackRiseFloat, seed, &rise.x, &ground.x);
            AlphaFade(p, 0.0f, 0.9f);
            const float size_from[2] = {0, q};
            const float flutter[2] = {kPi * RandomFloat(-0.3f, 0.3f), kPi * RandomFloat(-8.0f, 8.0f)};
            p->SetTrack(kTrackSize, TrackSinePulse2, t_lerp, size_from, flutter);
        }
        // Counted even when the petal could not be made, so the shower still ends. The test
        // follows the spawn, so a total of 0 still throws one petal.
        if (++emitted >= total) return false;
    }
    return true;
}

}  // namespace efEffect
