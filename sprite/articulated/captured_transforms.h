// The camera of one draw as the part player sees it: viewport, view,
// projection and world matrices and their product, read from the device.
#pragma once
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"

namespace articulated {

struct BoundsF {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class CCapturedTransforms {
public:
    virtual ~CCapturedTransforms() = default;
    // Reads the device viewport and the view and projection transforms; the
    // world is the identity when identity_world is true, else the device's.
    // product = world x view x projection (row vectors: world applies first).
    void Capture(bool identity_world);

    win::D3DVIEWPORT9 viewport;
    win::D3DXMATRIX view, projection, world, product;

    CCapturedTransforms();
};

// The bounds widened by two pixels and clipped to the 1024 x 576 virtual screen.
struct BoundsRect {
    win::D3DRECT rect;
    bool valid = false;
};
BoundsRect BoundsToRect(const BoundsF& bounds);

}  // namespace articulated
