// Guards that set one device state for a scope and put the old value back at
// its end: render states, sampler states and texture-stage states. The old
// value is read first; a state the device cannot report is neither set nor
// restored (the guard holds the unset value 0x7FFFFFFF instead).
#pragma once
#include "platform/d3d9/d3d9.h"
#include "platform/win32/windows.h"

inline constexpr DWORD kUnsetState = 0x7FFFFFFF;

class RenderStateGuard {
public:
    // With enabled false the guard does nothing (a pass that sets no states).
    RenderStateGuard(D3DRENDERSTATETYPE state, DWORD value, bool enabled = true);
    ~RenderStateGuard();
    RenderStateGuard(const RenderStateGuard&) = delete;
    RenderStateGuard& operator=(const RenderStateGuard&) = delete;
    bool active() const { return state_ != kUnsetState; }

private:
    DWORD state_ = kUnsetState;
    DWORD saved_ = 0;
};

class SamplerStateGuard {
public:
    SamplerStateGuard(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value, bool enabled = true);
    ~SamplerStateGuard();
    SamplerStateGuard(const SamplerStateGuard&) = delete;
    SamplerStateGuard& operator=(const SamplerStateGuard&) = delete;
    bool active() const { return state_ != kUnsetState; }

private:
    DWORD sampler_ = 0;
    DWORD state_ = kUnsetState;
    DWORD saved_ = 0;
};

class TextureStageGuard {
public:
    TextureStageGuard(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value, bool enabled = true);
    ~TextureStageGuard();
    TextureStageGuard(const TextureStageGuard&) = delete;
    TextureStageGuard& operator=(const TextureStageGuard&) = delete;
    bool active() const { return state_ != kUnsetState; }

private:
    DWORD stage_ = 0;
    DWORD state_ = kUnsetState;
    DWORD saved_ = 0;
};
