/*
 * Drives five short particle effects. A controller draws nothing itself: its Update turns the time
 * since the last frame into a number of grid ticks, spawns particles for them and returns false
 * when it is finished. The blinding smoke, the stat-down and the curse end on a counter kept in
 * the object, while the failed item and the poison end on elapsed time. The helpers in
 * ailment_parts hold what they share: the tick count, the smoke plume used by two of them, and the
 * immediate sounds.
 */
#include "effect/classes/ailments.h"

#include <cmath>
#include <initializer_list>

#include "effect/billboard.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"

namespace ailment_parts {

constexpr int32_t kBlindClouds = 10;
constexpr int32_t kDownerSparks = 60;
constexpr int32_t kCurseDrops = 700;

// Counts the grid boundaries crossed in the last dt seconds and passes the number through
// SpawnCount. A long frame can give more than one tick, so most callers loop over the result.
int32_t AilmentTicks(double period, double t, double dt) { return SpawnCount(CountPeriodicTicks(period, t, dt)); }

// One puff group of a smoke plume rising from below the position and
// falling back: S the size, h the height factor.
void SmokePlume(const D3DXVECTOR3& position, float s, float h, D3DCOLOR colour) {
    D3DXVECTOR3 q;
    RandomInShell(&q, 1.0f, 3.0f);
    const D3DXVECTOR3 at = position + D3DXVECTOR3(s * q.x, h * s * (q.y + 5.0f), s * q.z);
    const float puff = RandomFloat(1.0f, 2.0f) * s;
    // The horizontal velocity is minus half the horizontal offset, so a puff drifts back towards
    // the vertical axis through the position. The vertical speed is scaled by h but not by s,
    // unlike the starting height, which uses both.
    const D3DXVECTOR3 velocity(-0.5f * s * q.x, RandomFloat(-3.0f, -5.0f) * h, -0.5f * s * q.z);
    SpawnSmokeTriple(&at, puff, colour, &velocity, 0, 2, 0, 1.0);
}

void PlaySounds(std::initializer_list<const char*> names) {
    for (const char* name : names) PlayEffectSound(name, 100, 0);
}

}  // namespace ailment_parts

namespace efEffect {

// ---- blind

CBatBlind::CBatBlind(const D3DXVECTOR3* p, float size_, D3DCOLOR colour_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), position(*p), size(size_), colour(colour_) {}

bool CBatBlind::Update(double dt) {
    // The test on clouds_made gives the first cloud at once, without waiting for a boundary. Ticks
    // are compared with zero and not looped over, so a frame that crosses several boundaries still
    // makes one cloud, and slow frames stretch the effect.
    if (clouds_made == 0 || ailment_parts::AilmentTicks(0.1, time, dt) > 0) {
        SpawnSmokeCloud(&position, size, colour, 0);
        ++clouds_made;
    }
    return clouds_made < ailment_parts::kBlindClouds;
}

// ---- failed item

CBatFailItem::CBatFailItem(const D3DXVECTOR3* p, float size_, float height_factor_, D3DCOLOR colour_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), position(*p), size(size_), height_factor(height_factor_), colour(colour_) {}

bool CBatFailItem::Update(double dt) {
    const double t = time;
    // True in the one update that crosses 0.01 s: at t = 0.016 with dt = 0.016 the previous time
    // was 0, so the sounds start; at t = 0.032 it was 0.016 and they do not repeat.
    if (t >= 0.01 && t - dt < 0.01) ailment_parts::PlaySounds({"ef072", "ef103", "ef098"});
    const int32_t n = ailment_parts::AilmentTicks(0.02, t, dt);
    // Looping over the ticks catches up after a slow frame: 0.1 s at once gives about five plumes.
    for (int32_t k = 0; k < n; ++k) ailment_parts::SmokePlume(position, size, height_factor, colour);
    return t < 1.2;
}

// ---- poison

CBatPoison::CBatPoison(const D3DXVECTOR3* p, float size_, float height_factor_, D3DCOLOR smoke, D3DCOLOR bubble,
                       int32_t kind)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      position(*p),
      size(size_),
      height_factor(height_factor_),
      smoke_colour(smoke),
      bubble_colour(bubble),
      bubble_kind(kind) {
    resources.PreloadTexture("smoke_00");
}

bool CBatPoison::Update(double dt) {
    const double t = time;
    const float s = size, h = height_factor;
    const int32_t n = ailment_parts::AilmentTicks(0.04, t, dt);
    for (int32_t k = 0; k < n; ++k) {
        // The phase is chosen by the time of the frame, not of the single tick, so all ticks of
        // one update make the same thing. Over 1.2 s the grid has 30 ticks, about half of them
        // smoke and half bubbles.
        if (t < 0.6) {
            ailment_parts::SmokePlume(position, s, h, smoke_colour);
            continue;
        }
        D3DXVECTOR3 q;
        RandomInShell(&q, 2.0f, 6.0f);
        const D3DXVECTOR3 at = position + D3DXVECTOR3(s * q.x, h * s * (q.y + 2.5f), s * q.z);
        const float b = RandomFloat(0.3f, 0.5f) * s;
        // 2 x 2 cells of 0.5 x 0.5, all four once a second, holding the last.
        const SpriteSheet sheet{kSpriteLoopHold, 1.0, 0.5f, 0.5f, 2, 2, 4, 0, t_lerp};
        CBBSprite* bubble = AddSpriteBillboard("bubble_00", sheet, BillboardInit(at, b, b, bubble_colour), 1.0, bubble_kind);
        // A bubble that could not be made is skipped and the remaining ticks still run.
        if (!bubble) continue;
        PositionTo(bubble, at + D3DXVECTOR3(0, RandomFloat(1.5f, 2.5f) * s * h, 0), t_lerp);
        AlphaFade(bubble, 0.1f, 0.7f);
        DepthTestOff(bubble);
    }
    return t < 1.2;
}

// ---- stat-down

CDowner::CDowner(const D3DXVECTOR3* p, float height_, float radius_, D3DCOLOR colour_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), position(*p), height(height_), radius(radius_), colour(colour_) {}

bool CDowner::Update(double dt) {
    const int32_t n = ailment_parts::AilmentTicks(0.015, time, dt);
    for (int32_t k = 0; k < n; ++k) {
        const float w = RandomFloat(0.4f, 0.8f) * radius;
        // Keeping c at 0.3 or more leaves the middle of the circle free of sparks.
        const float c = RandomFloat(0.3f, 1.0f);
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const float lift = RandomFloat(3.0f, 3.5f) * height;
        const D3DXVECTOR3 from = position + d * (c * radius) + D3DXVECTOR3(0, lift, 0);
        // The end point uses the same direction at three quarters of the distance, so the sparks
        // lean inwards as they fall. With radius 4, height 2 and c = 0.5 a spark goes from 2 out
        // and 6 to 7 up, to 1.5 out and 2 to 3 below the position.
        const D3DXVECTOR3 to =
            position + d * (0.75f * c * radius) - D3DXVECTOR3(0, RandomFloat(1.0f, 1.5f) * height, 0);
        // The unit vector along the fall is the axis of the quad, which is five times as long as
        // it is wide (2 w against 0.4 w), so it looks like a streak along its own path.
        D3DXVECTOR3 axis = to - from;
        D3DXVec3Normalize(&axis, &axis);
        CPrimitive* spark =
            AddWorldQuad("ball_02", BillboardInit(from, 0.4f * w, 2.0f * w, colour), 0.8, 2, true, axis, true);
        if (spark) {
            PositionTo(spark, to, t_lerp);
            AlphaFade(spark, 0.2f, 0.8f);
        }
        // Counted even when the quad could not be made, so the effect ends in any case. Returning
        // from inside the loop keeps a long frame from exceeding the limit.
        if (++sparks_made >= ailment_parts::kDownerSparks) return false;
    }
    return true;
}

// ---- curse

CCurseRain::CCurseRain(const D3DXVECTOR3* c, float size_, uint8_t side_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), centre(*c), size(size_), side(side_) {
    // The whole score is queued here with delays; Update plays nothing.
    PlayEffectSound("ef940", 100, 0);
    for (const double delay : {0.0, 1.0, 2.0}) PlayEffectSound("ef077", 100, delay);
    for (const double delay : {0.75, 1.25, 1.75, 2.25, 2.75}) PlayEffectSound("ef807z", 100, delay);
    for (int i = 0; i < 40; ++i) {
        PlayEffectSound("ef703", 100, RandomDouble(0.75, 2.75));
        PlayEffectSound("ef704", 100, RandomDouble(0.75, 2.75));
    }
}

bool CCurseRain::Update(double dt) {
    // Tilts the rain to one side or the other of 1.5 pi: 1.6 pi (288 degrees) with side set, 1.4
    // pi (252 degrees) without.
    const float slant = float((side ? 1.5 + 0.1 : 1.5 - 0.1) * double(effect_math::kPi));
    const int32_t n = ailment_parts::AilmentTicks(1.0 / 350.0, time, dt);
    for (int32_t k = 0; k < n; ++k) {
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        // The square root spreads the drops evenly over the disc: a random value of 0.25 gives
        // radius 11, and the circle of half the radius holds a quarter of the area. Without it
        // they would crowd the centre. The radius 22 does not grow with size; only the drop does.
        const D3DXVECTOR3 ground = centre + d * (std::sqrt(RandomUnitFloat()) * 22.0f);
        SpawnCurseRaindrop(0.75, 30.0f, &ground, 10.0f * size, slant, 0xC8000000u, 0);
        if (++drops_made >= ailment_parts::kCurseDrops) return false;
    }
    return true;
}

}  // namespace efEffect
