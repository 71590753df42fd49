// Fire balls in flight: a "smoke" trail tinted in the fire colour that
// follows an owned, undrawn ball billboard (the moving point and the clock of
// the flight), shedding fire puffs every 0.025 s, with a launch sound.
//   CFireBall        straight down a direction to the ground at 20 units/s;
//   CFireBreath2     the same, the direction given as an angle;
//   CRotateFireBall  one spiral turn around its start in 3 s;
//   CSpFire          a straight fall onto a target from above and beside it
//                    (the rain of the special fire);
//   CFireBurst       a straight flight that bursts into eight smaller balls;
//   CFireShoot       an arc through an apex to a landing point, optionally
//                    setting two rows of ground flames burning there.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class CBillboard;

namespace efEffect {

class CGroundFlame;

// The straight-flying balls: CFireBall, CFireBreath2, CRotateFireBall and
// CSpFire share their members and their Update.
class CFlyingFireBall : public CEffect {
public:
    ~CFlyingFireBall() override;
    // Advances the ball (by 0 while the pause group is paused); false once
    // its flight is over (or without a ball); else a puff, depth test off, at
    // the ball for every 0.025-s boundary crossed.
    bool Update(double dt) override;
    // The ball's rectangle, the middle 60 % of it; nothing without a ball.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    double flight_time = 0;
    D3DXVECTOR3 start{0, 0, 0};
    D3DXVECTOR3 end{0, 0, 0};
    float size;
    D3DCOLOR colour;
    CBillboard* ball = nullptr;  // owned; not in a manager, never drawn

protected:
    CFlyingFireBall(int32_t kind, double start_delay, int32_t register_mode, float size, D3DCOLOR colour);
    // The ball and its trail (in the manager of kind 5, depth test off) from
    // the start over the flight time; `path` installs the position track on
    // both. Plays "ef064" and "ef063".
    void Launch(const std::function<void(CBillboard*)>& path);
    // The ball and its trail from the start straight to the end. A flight
    // time that is not a positive finite number (aimed upwards, or along
    // the ground) is taken as 0 with the end at the start: the ball ends on
    // its first update.
    void LaunchStraight();
};

class CFireBall final : public CFlyingFireBall {
public:
    // Kind 5, pause group 1, draw mask 1, the start delay; registered unless
    // a holder takes it (`held`). Starts 1 below the position in z and flies
    // along (x, y, 0) normalised at 20 units/s down to y = 0, 20 units at
    // most. Plays "ef064" and "ef063".
    CFireBall(const D3DXVECTOR3* position, float direction_x, float size, D3DCOLOR colour, float direction_y,
              double start_delay, bool held = false);
};

class CFireBreath2 final : public CFlyingFireBall {
public:
    // As CFireBall along the angle -pi b, mirrored (pi - angle) when the side is below 0.
    CFireBreath2(const D3DXVECTOR3* position, float side, float size, D3DCOLOR colour, float b, double start_delay,
                 bool held = false);
};

class CRotateFireBall final : public CFlyingFireBall {
public:
    // One turn in the x-y plane in 3 s from the angle 2 pi b, in the sense of
    // b, its distance from the start growing to 5 size. The second argument
    // is not used.
    CRotateFireBall(const D3DXVECTOR3* position, float unused, float size, D3DCOLOR colour, float b,
                    double start_delay, bool held = false);
};

class CSpFire final : public CFlyingFireBall {
public:
    // Kind 16, pause group 1, draw mask 1, registered. Falls in the flight
    // time onto the target (1 lower in z) from `distance` away along
    // (-1, 3, 0). The last argument is not used.
    CSpFire(double flight_time, const D3DXVECTOR3* target, float distance, float size, D3DCOLOR colour,
            float unused);
    // Reports no rectangle.
    void AddScreenRect(std::vector<EffectRect>&) override {}
};

class CFireBurst final : public CEffect {
public:
    // Kind 5, pause group 1, draw mask 1, the start delay; registered unless
    // a holder takes it. Flies from 1 below the position in z along the
    // angle -pi b (pi - that for a side below 0) for |height| / 18 s. Plays
    // "ef064" and "ef063".
    CFireBurst(const D3DXVECTOR3* position, float side, float size, D3DCOLOR colour, float b, double start_delay,
               bool held = false);
    ~CFireBurst() override;
    // The ball's flight; when it ends, a blast and eight fragments flying 30
    // units in 1.5 s; false when the last fragment has ended. Puffs every
    // 0.025 s at the ball, then at every fragment.
    bool Update(double dt) override;
    // The ball's and every fragment's rectangle, the middle 60 % of each.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    D3DXVECTOR3 position;
    float size;
    D3DCOLOR colour;
    float angle;
    CBillboard* ball = nullptr;            // owned; null after the burst
    std::vector<CBillboard*> fragments;    // owned
};

class CFireShoot final : public CEffect {
public:
    // Kind 5, pause group 1, draw mask 1, the start delay; registered (the
    // spawners keep no reference). A distance of 0 is taken as 20, a flight
    // time of 0 as 1 s. Plays "ef064" and "ef063"; with the flame flag, two
    // flame rows (held by this effect) start 0.1 s before the ball lands.
    CFireShoot(const D3DXVECTOR3* position, float direction, float size, D3DCOLOR colour, float distance,
               float flight_time, float apex_height, uint8_t ground_flames, double start_delay);
    ~CFireShoot() override;
    // Steps the flame rows, then the ball with a puff every 0.025 s; after
    // the flight it lives while flame rows remain.
    bool Update(double dt) override;
    // While the flight lasts the middle 60 % of the ball's rectangle; then
    // the rectangles of the flame rows that have started.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    double flight_time;
    D3DXVECTOR3 start;
    D3DXVECTOR3 end;
    float size;
    D3DCOLOR colour;
    CBillboard* ball = nullptr;            // owned; not in a manager, never drawn
    std::vector<CEffect*> children;        // owned flame rows
};

}  // namespace efEffect
