// The paper-charm skills: a charm ("fuda") thrown from a start to a target,
// drawn by the effect itself (not by a billboard manager). The plain throw
// lies flat; the thunder charm crackles with lightning and, on arrival,
// calls down a strike; the binding charm spins in flight and bursts into
// rings, ripples and smoke; the charming throw is a pink spinning charm.
// All are effects of kind 2 registered at once.
#pragma once
#include <cstdint>
#include <memory>

#include "effect/billboard.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

// The charm's width is this fraction of its height.
inline constexpr float kCharmWidthRatio = 0.33536586f;

// What the four charm effects share: the charm they own, its stepping and its drawing.
class CMorielCharm : public CEffect {
public:
    ~CMorielCharm() override;
    // Lighting off, world transform the identity, the charm drawn alone; always true.
    bool Draw() override;

    D3DXVECTOR3 start{0, 0, 0};
    D3DXVECTOR3 target{0, 0, 0};
    float size = 0;
    float rotation = 0;
    std::unique_ptr<CBillboard> charm;  // null when it could not be made

protected:
    CMorielCharm(const D3DXVECTOR3* start, const D3DXVECTOR3* target, float size, float rotation);
    // Makes the charm for a life of `total` seconds: flat in the world, or facing the screen.
    void MakeCharm(double total, bool flat, D3DCOLOR colour);
    // dt, or 0 while the effect's pause group is paused.
    double StepOf(double dt) const;
    // Advances the charm by the step and runs its tracks (nothing without a charm).
    void StepCharm(double step);
    D3DXVECTOR3 Along(double fraction) const { return start + (target - start) * float(fraction); }
};

class CMorielAttack final : public CMorielCharm {
public:
    CMorielAttack(double flight_time, const D3DXVECTOR3* start, const D3DXVECTOR3* target, float size, float rotation);
    bool Update(double dt) override;

    double flight_time = 0;  // T
};

class CMorielGourai final : public CMorielCharm {
public:
    CMorielGourai(double flight_time, double strike_time, const D3DXVECTOR3* start, const D3DXVECTOR3* target,
                  float size, float rotation);
    // Flight with crackling bolts, the strike at f T, three spins after arrival.
    bool Update(double dt) override;
    // The charm's head at progress p: along the way until f, then the target.
    D3DXVECTOR3 Head(double p) const;

    double total_time = 0;       // T = flight + strike
    float flight_fraction = 0;   // f
};

class CMorielHold final : public CMorielCharm {
public:
    CMorielHold(double flight_time, double hold_time, const D3DXVECTOR3* start, const D3DXVECTOR3* target, float size,
                float rotation);
    // Flight spinning three turns, the binding burst on arrival.
    bool Update(double dt) override;

    double total_time = 0;   // T = flight + hold
    double flight_time = 0;
    double hold_time = 0;
    float flight_fraction = 0;

private:
    void Bind();
};

class CMorielSexy final : public CMorielCharm {
public:
    CMorielSexy(double flight_time, const D3DXVECTOR3* start, const D3DXVECTOR3* target, float size, float rotation);
    bool Update(double dt) override;

    double flight_time = 0;  // T
};

}  // namespace efEffect
