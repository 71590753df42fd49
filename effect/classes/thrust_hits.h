// The hit of a thrust (spear or lance) at a target: two cone flashes opening
// backwards along the thrust, a stream of shrinking rings running forwards
// along it, and four quick pulses of a stretched streak with a ring across
// the thrust. Every visible part is a model or billboard of its own; the
// effects draw nothing themselves and live 0.35 s.
//
// CHitThrust2 plays two launch sounds and ends its stream rings in a light
// blue; CHitThrust3 is silent and ends them in red, or in the same blue with
// the blue look.
#pragma once
#include <cstdint>

#include "effect/effect_resources.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

class CHitThrust : public CResourceEffect {
public:
    // Pulses (streak and ring) one hit makes.
    static constexpr uint32_t kPulseCount = 4;

    // Kind 16, pause group 1, draw mask 1, registered (nobody holds it).
    // Keeps "ball_02", "explo_00", "circle_11", "effect06" and "effect09" loaded.
    CHitThrust(const D3DXVECTOR3* position, const D3DXVECTOR3* direction, float size, uint8_t blue_look,
               D3DCOLOR stream_bottom_red);
    // Cones at 5 ms, a stream ring every 45 ms, a pulse every 35 ms until four
    // are made; false once t reaches 0.35 s, or at once when a model's shape
    // cannot be built.
    bool Update(double dt) override;

    D3DXVECTOR3 position;
    D3DXVECTOR3 direction;  // not normalised: the models are aimed along it
    float size;
    uint32_t pulses_made = 0;
    uint8_t blue_look;

private:
    bool MakeCone(float sign);
    bool MakeStreamRing(double t);
    bool MakePulse();

    D3DCOLOR stream_bottom_red_;
};

class CHitThrust2 final : public CHitThrust {
public:
    // Plays "ef704" and "ef933".
    CHitThrust2(const D3DXVECTOR3* position, const D3DXVECTOR3* direction, float size, uint8_t blue_look);
};

class CHitThrust3 final : public CHitThrust {
public:
    CHitThrust3(const D3DXVECTOR3* position, const D3DXVECTOR3* direction, float size, uint8_t blue_look);
};

}  // namespace efEffect
