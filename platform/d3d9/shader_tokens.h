// Pixel-shader token streams the devices know. HLSL never runs here: the one
// assembled shader of the engine (the grey-scale blend, ps_1_1) is recognised
// by its tokens and drawn by a built-in program.
#pragma once
#include <cstddef>

#include "platform/win32/types.h"

namespace win {

// ps_1_1
// def c0, 0.29891, 0.58661, 0.11448, 0
// tex t0
// dp3 r0, t0, c0
// lrp_sat r0, c3, r0, t0
// mul_sat r0, r0, v0
inline constexpr DWORD kGreyScalePixelShaderTokens[] = {
    0xFFFF0101u,                                                      // ps_1_1
    0x00000051u, 0xA00F0000u, 0x3E990ABBu, 0x3F162C13u, 0x3DEA747Eu, 0x00000000u,  // def c0
    0x00000042u, 0xB00F0000u,                                         // tex t0
    0x00000008u, 0x800F0000u, 0xB0E40000u, 0xA0E40000u,               // dp3 r0, t0, c0
    0x00000012u, 0x801F0000u, 0xA0E40003u, 0x80E40000u, 0xB0E40000u,  // lrp_sat r0, c3, r0, t0
    0x00000005u, 0x801F0000u, 0x80E40000u, 0x90E40000u,               // mul_sat r0, r0, v0
    0x0000FFFFu,                                                      // end
};
inline constexpr size_t kGreyScalePixelShaderTokenCount =
    sizeof(kGreyScalePixelShaderTokens) / sizeof(kGreyScalePixelShaderTokens[0]);

}  // namespace win
