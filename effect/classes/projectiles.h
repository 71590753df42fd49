// Things that fly or shoot: the thrown projectile (arrow, kunai, shuriken,
// rock, or a cell of the "throw" sheet) on a curved path from a start through
// a middle point to an end, the tracer bullet of the machine gun, the pulsing
// beams of the rail gun and the laser with rings rising along them, and the
// frying pan of the morning shot that drops onto its target and bursts.
#pragma once
#include <cstdint>
#include <vector>

#include "effect/billboard.h"
#include "effect/effect_table.h"
#include "media/mesh/d3d_object.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

// How each projectile type looks and flies.
struct ProjectileShape {
    const char* model;  // mesh name (also its cache name), or null for a sheet cell
    float lift;         // model-space offset along the flight axis at the start
    float cell[4];      // left, top, right, bottom of the "throw" cell in pixels (sheet types)
    float width;        // the sheet billboard's width factor
};
// The shape of a type 0 to 9; null for any other type.
const ProjectileShape* ProjectileShapeOf(int32_t type);

class CProjectile final : public CEffect {
public:
    // Kind 5 for type 1, else 0; pause group 1, draw mask 1, registered.
    // Types 0 to 5 load their mesh; type 1 makes its glow and types 6 to 9
    // their sheet billboard, both owned and drawn by the projectile.
    CProjectile(int32_t type, double life, const D3DXVECTOR3* start, const D3DXVECTOR3* middle,
                const D3DXVECTOR3* end, float size);
    ~CProjectile() override;

    bool Update(double dt) override;
    bool Draw() override;

    // The path point at progress u (two quadratic halves meeting at the middle).
    D3DXVECTOR3 PathPoint(float u) const;
    // The normalised flight direction at progress u.
    D3DXVECTOR3 FlightDirection(float u) const;

    int32_t type;
    double life;
    D3DXVECTOR3 start, middle, end;
    float size;
    D3DObject* model = nullptr;     // one reference, may be null
    float lift = 0;
    D3DXMATRIX world;
    CBillboard* sprite = nullptr;   // owned, not in a manager

private:
    void Burst() const;
    void Trail(const D3DXVECTOR3& at, const D3DXVECTOR3& direction) const;
};

// One tracer bullet: an untextured tracker that stretches to the length and
// a "ball_03" bullet flying along x.
class CMachineGun final : public CEffect {
public:
    // Kind 5, pause group 1, draw mask 1, the given start time. Registered
    // unless a holder takes it (`held`): a bullet that nobody holds would
    // never be stepped or freed. Plays "ef044".
    CMachineGun(double life, const D3DXVECTOR3& position, float direction, float width, float length,
                double start_time, bool held = false);
    ~CMachineGun() override;
    // False without a tracker or once the life is over; else steps the tracker.
    bool Update(double dt) override;
    // The tracker's rectangle, top and bottom moved in by 20 %, cut to the
    // half on the side the bullet flies to.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    double life;
    float direction;
    CBillboard* tracker = nullptr;  // owned
};

// A pulsing screen beam to one side with rings rising along it for 90 % of its life.
class CRailgun final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered. A set beam style takes
    // "beam_00", else "beam_02"; a set colour style makes purple rings, else orange.
    CRailgun(double life, const D3DXVECTOR3& position, float direction, float width, float length,
             uint8_t beam_style, uint8_t colour_style);
    ~CRailgun() override;
    // Steps the tracker (ends with it) and makes a ring pair each 0.05 s.
    bool Update(double dt) override;
    // The tracker's rectangle with top and bottom moved out by half its height.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    CBillboard* tracker = nullptr;  // owned
    double life;
    D3DXVECTOR3 position;
    float direction;
    float width;
    float length;
    uint8_t beam_style;
    uint8_t colour_style;
};

// A pulsing beam lying in the world along (sin a, 0, cos a), with rings.
class CLaser final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered. A set style takes
    // "beam_00" and purple rings, else "beam_02" and orange ones.
    CLaser(double life, const D3DXVECTOR3& position, float angle, float width, float length, uint8_t style);
    // A ring pair each 0.05 s for 90 % of the life; false from the life on.
    bool Update(double dt) override;

    double life;
    D3DXVECTOR3 position;
    D3DXVECTOR3 axis;
    float width;
    float length;
    uint8_t style;
};

// A frying pan that drops 40 units onto the target in 0.5 s and bursts there
// twice (at 0.5 s and at 0.62 s, when it ends).
class CMorningShot final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered.
    CMorningShot(const D3DXVECTOR3* target, float size);
    bool Update(double dt) override;

    double life = 0.5;
    D3DXVECTOR3 target;
    float size;

private:
    void ImpactBurst() const;
};

}  // namespace efEffect
