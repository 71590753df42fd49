/*
 * Each constructor reads the old value before it sets the new one, and each destructor writes the
 * old value back if that read worked. Nested guards on the same state must end in reverse order,
 * as local variables do, because each restores the value it found.
 */
#include "media/d3d/state_guards.h"

#include "media/d3d/d3d_application.h"

RenderStateGuard::RenderStateGuard(D3DRENDERSTATETYPE state, DWORD value, bool enabled) {
    IDirect3DDevice9* device = enabled ? D3D_CurrentDevice() : nullptr;
    if (!device || FAILED(device->GetRenderState(state, &saved_))) return;
    // Recorded after the successful read: this is what active() tests, so an active guard holds a
    // valid saved_.
    state_ = DWORD(state);
    device->SetRenderState(state, value);
}

RenderStateGuard::~RenderStateGuard() {
    if (!active()) return;
    // The device is asked for again instead of being kept, since it may be gone when the scope
    // ends.
    if (IDirect3DDevice9* device = D3D_CurrentDevice()) device->SetRenderState(D3DRENDERSTATETYPE(state_), saved_);
}

SamplerStateGuard::SamplerStateGuard(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value, bool enabled)
    : sampler_(sampler) {
    IDirect3DDevice9* device = enabled ? D3D_CurrentDevice() : nullptr;
    if (!device || FAILED(device->GetSamplerState(sampler, state, &saved_))) return;
    state_ = DWORD(state);
    device->SetSamplerState(sampler, state, value);
}

SamplerStateGuard::~SamplerStateGuard() {
    if (!active()) return;
    if (IDirect3DDevice9* device = D3D_CurrentDevice())
        device->SetSamplerState(sampler_, D3DSAMPLERSTATETYPE(state_), saved_);
}

TextureStageGuard::TextureStageGuard(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value, bool enabled)
    : stage_(stage) {
    IDirect3DDevice9* device = enabled ? D3D_CurrentDevice() : nullptr;
    if (!device || FAILED(device->GetTextureStageState(stage, state, &saved_))) return;
    state_ = DWORD(state);
    device->SetTextureStageState(stage, state, value);
}

TextureStageGuard::~TextureStageGuard() {
    if (!active()) return;
    if (IDirect3DDevice9* device = D3D_CurrentDevice())
        device->SetTextureStageState(stage_, D3DTEXTURESTAGESTATETYPE(state_), saved_);
}
