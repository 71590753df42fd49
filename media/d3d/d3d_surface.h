// Device resources beside textures and planes that take part in the
// lost-device protocol: D3DSurface (a depth-stencil surface recreated from
// its description after a reset) and D3DEffect (an effect told that the
// device was lost and reset), with the one current effect.
#pragma once
#include <atomic>

#include "media/d3d/d3d_application.h"
#include "platform/d3dx/d3dx9effect.h"
#include "platform/win32/windows.h"

class D3DSurface final : public D3DResource {
public:
    D3DSurface();
    ~D3DSurface() override;
    LONG AddRef() { return ++refs; }
    LONG Release() override;
    HRESULT SetName(const char* text);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                      DWORD quality, BOOL discard, HANDLE* shared);
    HRESULT Restore();
    void OnLostDevice() override;
    HRESULT OnResetDevice() override;
    const char* display_name() const { return name ? name : "no name"; }

    std::atomic<LONG> refs{1};
    char* name = nullptr;
    IDirect3DSurface9* surface = nullptr;
    D3DSURFACE_DESC desc{};
    INT discard = -1;
};

HRESULT D3D_CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                      DWORD quality, BOOL discard, D3DSurface** out, HANDLE* shared);

class D3DEffect final : public D3DResource {
public:
    D3DEffect();
    ~D3DEffect() override;
    LONG AddRef() { return ++refs; }
    LONG Release() override;
    HRESULT SetName(const char* text);
    HRESULT Load(const char* path, DWORD flags, ID3DXEffectPool* pool);
    HRESULT Begin(UINT* passes, DWORD flags);
    HRESULT End();
    void OnLostDevice() override;
    HRESULT OnResetDevice() override;
    const char* display_name() const { return name ? name : "(no name)"; }

    std::atomic<LONG> refs{1};
    char* source_path = nullptr;
    char* name = nullptr;
    ID3DXEffect* effect = nullptr;
};

HRESULT D3D_CreateEffect(D3DEffect** out, const char* path, DWORD flags, ID3DXEffectPool* pool);
D3DEffect* D3D_FindEffect(const char* path);
D3DEffect* D3D_GetCurrentEffect();
