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

struct screen_projection_t {
    // Takes the point into the anchor and projects it.
    projection_t (*project)(renderer::screen_anchor_t& anchor, const win::D3DXVECTOR3& point) = nullptr;
    // The anchor holds this point and the camera has not changed since.
    bool (*unchanged)(const renderer::screen_anchor_t& anchor, const win::D3DXVECTOR3& point) = nullptr;
};

// Installs a projection; null members keep the renderer's.
void install_screen_projection(const screen_projection_t& hooks);
const screen_projection_t& screen_projection();

}  // namespace ronsel::battle
