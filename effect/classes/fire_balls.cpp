#include "effect/classes/fire_balls.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <optional>

#include "effect/billboard.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/ground_fire.h"
#include "effect/classes/owned_parts.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace {

// The arc of a thrown ball: to `end` through an apex raised by `apex`, the
// position track running on past the duration while the point is above ground.
void FireShotArc(CBillboard* b, const D3DXVECTOR3& end, float apex) {
    const D3DXVECTOR3 raise(0, apex, 0);
    b->SetTrack(kTrackPosition, TrackArc, t_lerp, &end.x, &raise.x);
    b->persistence |= TrackBit(kTrackPosition);
}

// How a ball and its trail are made.
struct BallLaunch {
    D3DXVECTOR3 start;
    float size;
    D3DCOLOR ball_colour;
    D3DCOLOR trail_colour;
    double flight_time;
    bool trail_depth_test;
};

// The ball (owned by the caller, never drawn) and its "smoke" trail handed
// to the manager of kind 5: after-images every 0.033 s living 0.3 s,
// shrinking to nothing over the flight, fading in over its first tenth.
// `path` installs the position track on both. Null without a ball.
CBillboard* LaunchBallAndTrail(const BallLaunch& l, const std::function<void(CBillboard*)>& path) {
    CBillboard* ball = nullptr;
    if (SpawnAllocationAllowed("CBillboard"))
        ball = new (std::nothrow) CBillboard(BillboardInit(l.start, l.size, l.size, l.ball_colour), l.flight_time, 5);
    if (ball) path(ball);

    CBBAfter* trail = nullptr;
    if (SpawnAllocationAllowed("CBBAfter"))
        trail = new (std::nothrow) CBBAfter(BillboardInit(l.start, l.size, l.size, l.trail_colour), l.flight_time, 5);
    if (CBillboard* b = PlaceBillboard("smoke", trail)) {
        trail->interval = 0.033;
        trail->lifetime = 0.3;
        SizeTo(b, 0, 0, t_lerp);
        AlphaFade(b, 0.1f, 1.0f);
        path(b);
        if (!l.trail_depth_test) DepthTestOff(b);
    }
    return ball;
}

// A fire puff (0.4 s) at the point, of the effect's size times a random
// factor in [0.7, 0.8), in the effect's colour.
void ShedFirePuff(const D3DXVECTOR3& at, float size, D3DCOLOR colour, bool depth_test) {
    const float u = effect_steps::Fraction24();
    CBillboard* puff = SpawnFirePuff(0.4, &at, size * (0.7f + (0.8f - 0.7f) * u), colour, nullptr);
    if (puff && !depth_test) DepthTestOff(puff);
}

// The effect's step: dt, or 0 while its pause group is paused.
double FireBallStep(const CEffect& e, double dt) { return (e.pause_group & GetEffectPauseMask()) ? dt : 0.0; }

// Advances an owned billboard by the step; its Update's result.
bool AdvanceOwned(CBillboard* b, double step) {
    b->time += step;
    return b->Update(step);
}

// The angle -pi b of a fire breath or burst, mirrored to pi - angle for a
// side below 0.
float SideAngle(float side, float b) {
    float theta = -effect_math::kPi * b;
    if (side < 0) theta = effect_math::kPi - theta;
    return theta;
}

}  // namespace

// ---- the straight-flying balls

CFlyingFireBall::CFlyingFireBall(int32_t kind_, double delay, int32_t mode, float s, D3DCOLOR c)
    : CEffect(kind_, 1, 1, delay, mode), size(s), colour(c) {}

CFlyingFireBall::~CFlyingFireBall() { delete ball; }

void CFlyingFireBall::Launch(const std::function<void(CBillboard*)>& path) {
    ball = LaunchBallAndTrail({start, size, colour, colour, flight_time, false}, path);
    PlayEffectSound("ef064", 100, 0);
    PlayEffectSound("ef063", 100, 0);
}

void CFlyingFireBall::LaunchStraight() {
    if (!(flight_time > 0) || !std::isfinite(flight_time) || !std::isfinite(end.x) || !std::isfinite(end.y) ||
        !std::isfinite(end.z)) {
        flight_time = 0;
        end = start;
    }
    const D3DXVECTOR3 to = end;
    Launch([&to](CBillboard* b) { PositionTo(b, to, t_lerp); });
}

bool CFlyingFireBall::Update(double dt) {
    if (!ball) return false;
    const double t = time;
    const double step = FireBallStep(*this, dt);
    if (!AdvanceOwned(ball, step)) return false;
    for (int32_t n = CountPeriodicTicks(0.025, t, step); n > 0; --n) ShedFirePuff(ball->position, size, colour, false);
    return true;
}

void CFlyingFireBall::AddScreenRect(std::vector<EffectRect>& rects) { AddInnerScreenRect(ball, rects); }

namespace {

// Start 1 below the position in z; on along d at 20 units/s to y = 0. A ball
// thrown nearly level, whose ground lies more than 200 units (10 s) away, far
// past any field, flies those 200 units and ends there: it would otherwise
// fly for days. One thrown exactly level (an infinite flight) or upwards
// does not fly (LaunchStraight).
void AimAtGround(const D3DXVECTOR3& p, const D3DXVECTOR3& d, D3DXVECTOR3* start, D3DXVECTOR3* end, double* flight) {
    constexpr double kLongestFlight = 10.0;
    *start = p;
    start->z -= 1;
    *end = D3DXVECTOR3(start->x - start->y * d.x / d.y, 0, start->z);
    *flight = double(-start->y / (20 * d.y));
    if (std::isfinite(*flight) && *flight > kLongestFlight) {
        *flight = kLongestFlight;
        *end = *start + d * float(20 * kLongestFlight);
    }
}

}  // namespace

CFireBall::CFireBall(const D3DXVECTOR3* p, float x, float s, D3DCOLOR c, float y, double delay, bool held)
    : CFlyingFireBall(5, delay, RegisterModeFor(held), s, c) {
    D3DXVECTOR3 d(x, y, 0);
    D3DXVec3Normalize(&d, &d);
    AimAtGround(*p, d, &start, &end, &flight_time);
    LaunchStraight();
}

CFireBreath2::CFireBreath2(const D3DXVECTOR3* p, float side, float s, D3DCOLOR c, float b, double delay, bool held)
    : CFlyingFireBall(5, delay, RegisterModeFor(held), s, c) {
    const float theta = SideAngle(side, b);
    AimAtGround(*p, D3DXVECTOR3(effect_math::Cos(theta), effect_math::Sin(theta), 0), &start, &end, &flight_time);
    LaunchStraight();
}

CRotateFireBall::CRotateFireBall(const D3DXVECTOR3* p, float, float s, D3DCOLOR c, float b, double delay, bool held)
    : CFlyingFireBall(5, delay, RegisterModeFor(held), s, c) {
    start = *p;
    end = start;
    flight_time = 3.0;
    const float sense = b >= 0 ? 1.0f : -1.0f;
    const float from[3] = {0, effect_math::kTwoPi * b, 0};
    const float to[3] = {0, effect_math::kTwoPi * b + effect_math::kTwoPi * sense, 5 * size};
    Launch([&](CBillboard* ball_or_trail) { ball_or_trail->SetTrack(kTrackPosition, TrackSpiral, t_lerp, from, to); });
}

CSpFire::CSpFire(double flight, const D3DXVECTOR3* target, float distance, float s, D3DCOLOR c, float)
    : CFlyingFireBall(16, 0, kRegisterUnheld, s, c) {
    flight_time = flight;
    end = *target;
    end.z -= 1;
    D3DXVECTOR3 d(-1, 3, 0);
    D3DXVec3Normalize(&d, &d);
    start = end + d * distance;
    LaunchStraight();
}

// ---- CFireBurst

CFireBurst::CFireBurst(const D3DXVECTOR3* p, float side, float s, D3DCOLOR c, float b, double delay, bool held)
    : CEffect(5, 1, 1, delay, RegisterModeFor(held)), position(*p), size(s), colour(c), angle(SideAngle(side, b)) {
    position.z -= 1;
    const float y = p->y;
    const double flight = double(std::fabs(y / 18));
    const float sn = effect_math::Sin(angle), cs = effect_math::Cos(angle);
    const float across = y * std::fabs(cs / sn);
    float distance = std::sqrt((y * sn) * (y * sn) + across * across);
    // Flying along the ground (b = 0) would go infinitely far: the ball bursts where it is.
    if (!std::isfinite(distance)) distance = 0;
    if (SpawnAllocationAllowed("CBillboard"))
        ball = MakeFireBallPair(flight, position, size, colour, angle, distance, t_lerp);
    PlayEffectSound("ef064", 100, 0);
    PlayEffectSound("ef063", 100, 0);
}

CFireBurst::~CFireBurst() {
    delete ball;
    for (CBillboard* f : fragments) delete f;
    fragments.clear();
}

void CFireBurst::AddScreenRect(std::vector<EffectRect>& rects) {
    AddInnerScreenRect(ball, rects);
    for (CBillboard* f : fragments) AddInnerScreenRect(f, rects);
}

bool CFireBurst::Update(double dt) {
    const double t = time;
    const double step = FireBallStep(*this, dt);
    // What a group-2 burst makes belongs to group 2 for the rest of the call.
    std::optional<Group2CreationScope> group2;
    if (pause_group & kPauseGroupLinked) group2.emplace();

    bool burst_now = false;
    if (ball && !AdvanceOwned(ball, step)) {
        const D3DXVECTOR3 at = ball->position;
        SpawnModelBlast(0.7, &at, 6 * size, 0x8CFFFFFFu, colour, nullptr, 1.0f);
        fragments.clear();
        const float turn = RandomInt(2) == 0 ? effect_math::kPi / 8 : 0.0f;
        for (int i = 0; i < 8; ++i) {
            if (!SpawnAllocationAllowed("CBillboard")) continue;
            fragments.push_back(
                MakeFireBallPair(1.5, at, 0.3f * size, colour, float(i) * effect_math::kPi / 4 + turn, 30, t_lerp));
        }
        for (const char* name : {"ef060", "ef061", "ef064", "ef063"}) PlayEffectSound(name, 100, 0);
        delete ball;
        ball = nullptr;
        burst_now = true;
    }
    if (!ball && !burst_now) {
        for (auto it = fragments.begin(); it != fragments.end();) {
            if (!AdvanceOwned(*it, step)) {
                delete *it;
                it = fragments.erase(it);
            } else {
                ++it;
            }
        }
        if (fragments.empty()) return false;
    }
    const int32_t n = CountPeriodicTicks(0.025, t, step);
    if (ball) {
        for (int32_t k = 0; k < n; ++k) ShedFirePuff(ball->position, size, colour, false);
    } else {
        for (CBillboard* f : fragments)
            for (int32_t k = 0; k < n; ++k) ShedFirePuff(f->position, size, colour, false);
    }
    return true;
}

CFireShoot::CFireShoot(const D3DXVECTOR3* p, float a, float s, D3DCOLOR c, float distance, float flight, float apex,
                       uint8_t flames, double delay)
    : CEffect(5, 1, 1, delay, kRegisterUnheld), size(s), colour(c) {
    if (distance == 0) distance = 20;
    if (flight == 0) flight = 1.0f;
    flight_time = flight;
    start = *p;
    start.z -= 1;
    const float theta = (a - 1) * effect_math::kPi / 2;
    end = start + D3DXVECTOR3(effect_math::Cos(theta), effect_math::Sin(theta), 0) * (distance * flight);
    if (apex > 0) end.y = 0;

    // The ball is always in the fire colour; the trail keeps its depth test.
    ball = LaunchBallAndTrail({start, size, 0xC8C85032u, colour, flight_time, true},
                              [this, apex](CBillboard* b) { FireShotArc(b, end, apex); });
    PlayEffectSound("ef064", 100, 0);
    PlayEffectSound("ef063", 100, 0);

    if (flames) {
        for (const float side : {a, -a}) {
            if (!SpawnAllocationAllowed("efEffect::CGroundFlame")) continue;
            auto* row = new (std::nothrow) CGroundFlame(&end, side, 0.5f * size, 0xC8643296u, 3, 0, 0, true);
            if (!row) continue;
            row->time = -std::max(flight_time - 0.1, 0.0);
            children.push_back(row);
        }
    }
}

CFireShoot::~CFireShoot() {
    delete ball;
    for (CEffect* c : children) delete c;
    children.clear();
}

void CFireShoot::AddScreenRect(std::vector<EffectRect>& rects) {
    if (time < flight_time) AddInnerScreenRect(ball, rects);
    for (CEffect* c : children)
        if (c->time >= 0) c->AddScreenRect(rects);
}

bool CFireShoot::Update(double dt) {
    if (!ball) return false;
    const double t = time;
    const double step = FireBallStep(*this, dt);
    for (auto it = children.begin(); it != children.end();) {
        CEffect* c = *it;
        c->time += step;
        if (c->time >= 0 && !c->Update(step)) {
            delete c;
            it = children.erase(it);
        } else {
            ++it;
        }
    }
    if (t >= flight_time) return !children.empty();
    if (!AdvanceOwned(ball, step)) return !children.empty();
    for (int32_t n = CountPeriodicTicks(0.025, t, step); n > 0; --n) ShedFirePuff(ball->position, size, colour, true);
    return true;
}

}  // namespace efEffect
