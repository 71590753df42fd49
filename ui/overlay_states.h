// The depth and alpha-test states windows and balloons are drawn with over
// the scene, set for a scope: depth test as given, depth writes on,
// less-or-equal; alpha test on, greater-or-equal the reference.
#pragma once
#include "media/d3d/state_guards.h"

namespace ui {

struct OverlayDepthAndAlphaTest {
    OverlayDepthAndAlphaTest(DWORD depth_test, DWORD alpha_reference)
        : z(D3DRS_ZENABLE, depth_test),
          z_write(D3DRS_ZWRITEENABLE, TRUE),
          z_func(D3DRS_ZFUNC, D3DCMP_LESSEQUAL),
          alpha_test(D3DRS_ALPHATESTENABLE, TRUE),
          alpha_func(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL),
          alpha_ref(D3DRS_ALPHAREF, alpha_reference) {}
    RenderStateGuard z, z_write, z_func, alpha_test, alpha_func, alpha_ref;
};

}  // namespace ui
