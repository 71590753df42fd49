// Two bodies that burst out of the earth.
//
// CCrush: a rock that shoots up out of the ground in 0.15 s, throws up
// gravel, cracks open at 0.95 s with its own break animation, more gravel and
// a ring, and fades from 1.95 s to 2.45 s; a ring and three band models stand
// at its foot. The rock is an animated mesh that its creator loads into
// `mesh` right after constructing it ("crush_break"); the effect draws it in
// pass 0. Without a mesh it draws nothing and ends on its next update.
//
// CCrushIce: an ice crystal that grows out along a direction in one burst,
// with wind rings, glows and sparkles around it; the models and billboards
// carry its remaining life. A crystal with the finishing flag plays the
// shatter sounds when its life is over.
#pragma once
#include <cstdint>

#include "effect/effect_resources.h"
#include "media/mesh/d3d_object.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

class CCrush final : public CEffect {
public:
    static constexpr double kRiseTime = 0.15;
    static constexpr double kBreakTime = kRiseTime + 0.8;        // 0.95 s
    static constexpr double kFadeStart = kRiseTime + 1 + 0.8;    // 1.95 s
    static constexpr double kEnd = kRiseTime + 1.5 + 0.8;        // 2.45 s

    // Kind 0, pause group 1, draw mask 1, registered (nobody holds it); the
    // ground ring and the three band models are made here.
    CCrush(const D3DXVECTOR3* base, const D3DXVECTOR3* size, int32_t sound_flag);
    // Releases the mesh, then the resource list.
    ~CCrush() override;
    // The start sounds at 0.01 s (with the sound flag); the break animation's
    // clock runs once the break is made. True while the mesh is held.
    bool Update(double dt) override;
    // Places and draws the rock, makes the gravel and the break; releases the
    // mesh from 2.45 s on.
    bool Draw() override;

    SEffectResources resources;  // empty: the rock's parts load their own
    double animation_clock = 0;
    double rise_time = kRiseTime;
    D3DXVECTOR3 base;
    D3DXVECTOR3 size;
    float angle;      // turn about the vertical axis
    float drop;       // -2 size.y: how far below its place the rock starts
    uint8_t burst_done = 0;
    uint8_t break_done = 0;
    int32_t sound_flag;
    D3DObject* mesh = nullptr;  // one reference, may be null

private:
    void ThrowGravel(int count, bool pushed_out, float lift_min, float lift_max);

    bool animation_selected_ = false;
    double animation_applied_ = 0;  // the part of the clock already given to the mesh
};

class CCrushIce final : public CResourceEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered (nobody holds it).
    // Keeps "ice_00", "cross_00" and "wind_00" loaded.
    CCrushIce(double life, const D3DXVECTOR3* position, const D3DXVECTOR3* direction, float size,
              uint8_t finishing);
    // The sounds at 0.01 s, the burst on the first frame that crosses a
    // 0.01-s boundary; false once the burst is made and the life is over
    // (with the shatter sounds when the finishing flag is set).
    bool Update(double dt) override;

    double life;
    D3DXVECTOR3 position;
    D3DXVECTOR3 direction;
    float size;
    int32_t made = 0;
    uint8_t finishing;
};

}  // namespace efEffect
