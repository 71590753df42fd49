// What the unit bodies ask of the battle's 3-D field renderer: the screen
// point of a world point (screen x and y in virtual-screen pixels, depth,
// perspective scale and draw order) through an anchor that each projector
// keeps, and whether an anchor is still current for a point (same point and
// no camera change since). Bound to the renderer's screen points; tests
// install their own projection.
#pragma once
#include <cstdint>

#include "platform/d3dx/d3dx9math.h"
#include "rlib/renderer.h"

namespace ronsel::battle {

struct projection_t {
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    float scale = 1.0f;  // perspective scale at the point
    int32_t order = 0;   // draw order of a 2-D node at the point
};

// The draw orders of battle figures placed by depth: nearer figures get the
// higher orders, all within the band drawn right after the 3-D passes.
inline constexpr renderer::priority_range_t kUnitPriorityRange{int32_t(0x8000FFFEu), -32768};

// The class projects with the renderer; a test installs a derived one, and
// nullptr puts the renderer's back.
class screen_projection_t {
public:
    virtual ~screen_projection_t() = default;
    // Takes the point into the anchor and projects it.
    virtual projection_t project(renderer::screen_anchor_t& anchor, const win::D3DXVECTOR3& point);
    // The anchor holds this point and the camera has not changed since.
    virtual bool unchanged(const renderer::screen_anchor_t& anchor, const win::D3DXVECTOR3& point);
};

screen_projection_t& screen_projection();
// nullptr puts the renderer's projection back.
void install_screen_projection(screen_projection_t* projection);

}  // namespace ronsel::battle
