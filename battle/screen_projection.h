// What the unit bodies ask of the battle's 3-D field renderer: the screen
// projection of a world point (screen x and y in virtual-screen pixels, depth,
// perspective scale and draw order). The renderer binds it by installing its
// hook; until it does, a logged stand-in maps the point's x and y straight to
// the screen with scale 1 and draw order 0.
#pragma once
#include <cstdint>

#include "platform/d3dx/d3dx9math.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel::battle {

struct projection_t {
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    float scale = 1.0f;  // perspective scale at the point
    int32_t order = 0;   // draw order of a 2-D node at the point
};

struct screen_projection_t {
    projection_t (*project)(core::core_t* battle, const win::D3DXVECTOR3& point) = nullptr;
};

// Installs the renderer's hook; a null member keeps the stand-in.
void install_screen_projection(const screen_projection_t& hooks);
const screen_projection_t& screen_projection();

}  // namespace ronsel::battle
