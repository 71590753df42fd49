/*
 * Passes the shell's graphics settings and the shader capability tests on to the field code, and
 * turns the device's fog states into a blend factor. ReadFogState takes a snapshot and FogFactor
 * evaluates it without touching the device, so one read can serve many distances. FogFactor
 * ignores the enabled field; testing it is up to the caller.
 */
#include "field/field_neighbours.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/d3d/d3d_application.h"
#include "media/d3d/graphic_objects.h"
#include "shell/game_settings.h"

namespace field {

bool BumpEnabled() { return shell::is_bump_enabled(); }
int ReflectLevel() { return shell::get_reflect_level(); }
int FieldReduceLevel() { return shell::get_field_reduce(); }
bool GlareEnabled() { return shell::is_glare_enabled(); }
bool ShadowEnabled() { return shell::is_shadow_enabled(); }
bool PixelShader2() { return ronsel::graphic::can_use_pixel_shader_2(); }
bool VertexShader2() { return ronsel::graphic::can_use_vertex_shader_2(); }

HRESULT ReadFogState(FieldFogState* out) {
    *out = FieldFogState();
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return D3DERR_INVALIDCALL;
    DWORD on = 0, range = 0, mode = 0, a = 0, b = 0;
    HRESULT hr = dev->GetRenderState(D3DRS_FOGENABLE, &on);
    if (FAILED(hr)) return hr;
    out->enabled = on != 0;
    if (FAILED(hr = dev->GetRenderState(D3DRS_RANGEFOGENABLE, &range))) return hr;
    if (FAILED(hr = dev->GetRenderState(range == 1 ? D3DRS_FOGVERTEXMODE : D3DRS_FOGTABLEMODE, &mode))) return hr;
    out->mode = mode;
    if (mode == D3DFOG_LINEAR) {
        if (FAILED(hr = dev->GetRenderState(D3DRS_FOGSTART, &a))) return hr;
        if (FAILED(hr = dev->GetRenderState(D3DRS_FOGEND, &b))) return hr;
        // Direct3D hands float render states over as raw bits in a DWORD, so they are copied
        // bytewise; a numeric conversion would give nonsense.
        std::memcpy(&out->start, &a, 4);
        std::memcpy(&out->end, &b, 4);
    } else if (mode == D3DFOG_EXP || mode == D3DFOG_EXP2) {
        if (FAILED(hr = dev->GetRenderState(D3DRS_FOGDENSITY, &a))) return hr;
        std::memcpy(&out->density, &a, 4);
    }
    return dev->GetRenderState(D3DRS_FOGCOLOR, &out->color);
}

float FogFactor(const FieldFogState& fog, float w) {
    float f = 1.0f;
    switch (fog.mode) {
        // With start 100 and end 300, distance 150 gives 150 / 200 = 0.75, where 1 means no fog.
        // Equal start and end would divide by zero and count as unfogged.
        case D3DFOG_LINEAR: f = fog.end != fog.start ? (fog.end - w) / (fog.end - fog.start) : 1.0f; break;
        case D3DFOG_EXP: f = 1.0f / std::exp(fog.density * w); break;
        case D3DFOG_EXP2: f = 1.0f / std::exp((fog.density * w) * (fog.density * w)); break;
        default: break;
    }
    if (!(f == f)) f = 0;  // NaN: fully fogged
    return std::min(1.0f, std::max(0.0f, f));
}

}  // namespace field
