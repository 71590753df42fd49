// What the field renderer reads of its neighbours, in one place: the
// graphics settings of the application shell and the device fog as the
// effect code reads it.
#pragma once
#include <cstdint>

#include "platform/win32/windows.h"

namespace field {

bool BumpEnabled();      // "BumpEnable"
int ReflectLevel();      // "ReflectLevel"
int FieldReduceLevel();  // "FieldReduce"
bool GlareEnabled();     // "GlareEnable"
bool ShadowEnabled();    // "ShadowEnable"
// The shader setting is on and the device has pixel (vertex) shader 2.0.
bool PixelShader2();
bool VertexShader2();

// The device fog: the mode is D3DRS_FOGVERTEXMODE's with range fog on, else
// D3DRS_FOGTABLEMODE's; density for the exponential modes, start and end
// for the linear one.
struct FieldFogState {
    bool enabled = false;
    DWORD mode = 0;
    float density = 0, start = 0, end = 0;
    DWORD color = 0;
};
// A failing device read returns its error (the record as far as it was read).
HRESULT ReadFogState(FieldFogState* out);
// The fog factor (0..1) of distance w in that state.
float FogFactor(const FieldFogState& fog, float w);

}  // namespace field
