// Two of the largest spells. The world's end: particles sucked into a point,
// flame tongues whirling up around it, a ring mesh imploding three times, a
// flash of lines and rings, and a fade of the screen to a colour; it runs on
// a clock that goes twice as fast as the frame time. The tempest: a tornado
// mesh that fades in from the top, stands while lightning strikes its foot
// and stones rise around it, and fades out from the bottom, holding the
// effect camera while it lives and bringing the field's brightness back with
// a fade when it goes.
#pragma once
#include <cstdint>
#include <optional>

#include "effect/effect_camera.h"
#include "effect/effect_mesh.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

class CWorldEnd final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered. Only the red, green and
    // blue of the two colours are used. Plays "ef075" and "ef104".
    CWorldEnd(const D3DXVECTOR3* centre, float scale, D3DCOLOR main_colour, D3DCOLOR second_colour);
    // Adds dt to the time once more (the show runs at double speed); inflow
    // and flames until 3.0, then the timed bursts; false from 6.5 on.
    bool Update(double dt) override;

    int32_t phase = 0;  // 1 once the flames run
    D3DXVECTOR3 centre;
    float scale;
    D3DCOLOR main_colour;
    D3DCOLOR second_colour;

private:
    void Inflow(int32_t count) const;
    void Flames(int32_t count, double t) const;
    void Implosion() const;
    void Burst() const;
};

class CTempest final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered. Loads "eftest_tornad"
    // (invisible at first) and takes a hold on the effect camera; with the
    // mesh it places it, selects its animation, measures it and plays "ef077b".
    CTempest(const D3DXVECTOR3* centre, float scale);
    // Gives the camera hold back, starts the field's fade back to full
    // brightness over 1 s and releases the mesh.
    ~CTempest() override;
    // False without a mesh or from 7 s on; the fades, sounds, lightning and stones by the time.
    bool Update(double dt) override;

    EffectMesh tornado;
    D3DXVECTOR3 centre;
    float scale;
    float radius = 0;  // half the horizontal diagonal of the box, scaled
    float height = 0;  // the box's height, scaled

private:
    void Strike() const;
    void RaiseStone() const;

    std::optional<EffectCameraUser> camera_hold_;
};

}  // namespace efEffect
