/*
 * Places short-lived "ball_02" quads and smoke puffs about a point, with random spread so that
 * repeated calls do not look alike. The rising balls start on a random ground circle and go to
 * EmitRisingBall, while the streaks work out a start and an end and hand their flight to
 * StreakQuadAlongFlight. The streak colour cycle is the one piece of shared state, and it moves on
 * when a streak is asked for without a colour.
 */
#include "effect/spawners/popup_ball_spawners.h"

#include "effect/builders/particle_builders.h"
#include "effect/builders/smoke_builders.h"
#include "effect/classes/uppers.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/state_reset.h"

namespace {

// The next colour of the streak cycle is taken by every caller in turn; a
// reset of the process state (between tests) starts it again.
int32_t g_ball_streak_cycle = 0;
const foundation::StateReset kBallStreakCycleReset("effect.ball_streak_cycle", foundation::kSubsystemLayer,
                                                   [] { g_ball_streak_cycle = 0; });

// p + (a random unit direction in the ground plane) x radius.
D3DXVECTOR3 ball_ring_point(const D3DXVECTOR3& p, float radius) {
    D3DXVECTOR3 d;
    RandomDirectionXZ(&d);
    return p + d * radius;
}

}  // namespace

D3DCOLOR ElementBallColour(uint32_t element) {
    switch (element) {
    case 2: return 0x3C6464C8u;
    case 3: return 0x3064FA14u;
    case 4: return 0x3C969632u;
    case 5: return 0x3C643296u;
    case 6: return 0x3CC86432u;
    default: return 0x3CC85032u;
    }
}

int32_t BallStreakCycleIndex() { return g_ball_streak_cycle; }

// Distances scale with x. The cycle step happens before the quad is added, so a streak that fails
// still uses up its colour.
CPrimitive* EmitBallStreak(const D3DXVECTOR3& p, float x, D3DCOLOR c) {
    const float w = RandomFloat(0.4f, 0.8f) * x;
    const float r = RandomFloat(0.5f, 0.8f);
    D3DXVECTOR3 d;
    RandomDirectionXZ(&d);
    const float h = RandomFloat(0, 0.5f) * x;
    const D3DXVECTOR3 start = p + d * (r * x) + D3DXVECTOR3(0, h, 0);
    if ((c & 0x00FFFFFFu) == 0) {
        // The double remainder keeps the index in 0 to 6 even for a negative counter: -1 % 7 is
        // -1, plus 7 is 6.
        const int32_t at = ((g_ball_streak_cycle % 7) + 7) % 7;
        c = WithAlpha(efEffect::kUpperRainbow[at], AlphaOf(c));
        g_ball_streak_cycle = (at + 1) % 7;
    }
    CPrimitive* quad = AddWorldQuad("ball_02", BillboardInit(start, 0.8f * w, 2 * w, c), 0.4, 5);
    if (!quad) return nullptr;
    const float g = RandomFloat(1.0f, 1.5f);
    // With x = 2 and r = 0.6 the start lies 1.2 out and the middle 1.5 out. The end goes on past
    // the middle by 0.8 of that leg, to 1.74 out.
    const D3DXVECTOR3 middle(p.x + 1.25f * r * x * d.x, p.y + g * x, p.z + 1.25f * r * x * d.z);
    const D3DXVECTOR3 end = middle + (middle - start) * 0.8f;
    StreakQuadAlongFlight(quad, start, end, 0.3f, 0.7f);
    return quad;
}

void StreakQuadAlongFlight(CPrimitive* quad, const D3DXVECTOR3& from, const D3DXVECTOR3& to, float fade_in_end,
                           float fade_out_start) {
    // The quad must not be null here; EmitBallStreak tests it before the call.
    PositionTo(quad, to, t_lerp);
    AlphaFade(quad, fade_in_end, fade_out_start);
    D3DXVECTOR3 axis = to - from;
    D3DXVec3Normalize(&axis, &axis);
    quad->axis = axis;
    quad->orient = 1;
    quad->face_camera = 1;
}

void SpawnElementBalls(const D3DXVECTOR3& p, float a, float b, uint32_t element) {
    const D3DCOLOR c = ElementBallColour(element);
    for (int i = 0; i < 10; ++i) EmitRisingBall("ball_02", 1.0, ball_ring_point(p, 0.6f * a), b, c, 0, 5);
}

void SpawnBallBurst(const D3DXVECTOR3& p, float s) {
    EmitBallStreak(p, s, 0x963232C8u);
    EmitBallStreak(p, s, 0x64643296u);
    for (int i = 0; i < 6; ++i)
        EmitRisingBall("ball_02", 1.0, ball_ring_point(p, s), 0.3f * s, i % 2 ? 0x3C643296u : 0x5A3232C8u, 0, 5);
}

void SpawnBallStreak(const D3DXVECTOR3& p, float s) { EmitBallStreak(p, s, 0x64C83232u); }

void SpawnElementSmoke(const D3DXVECTOR3& p, float s, D3DCOLOR colour, double life) {
    EmitBallisticSmoke(life, p, s, colour, nullptr, 1, 0, 1, 5.0f, 5);
}
