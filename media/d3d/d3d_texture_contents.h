// A CPU copy of the contents of a default-pool texture. A lost device cannot
// give its default-pool contents back, so a texture whose contents matter
// takes this copy when the contents are produced (loaded, filled, rendered)
// and refills the recreated texture from it after a reset.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/windows.h"

class D3DTextureContents {
public:
    // Copies every level of a lockable texture (managed, system-memory or dynamic).
    HRESULT CaptureFrom(IDirect3DTexture9* source);
    // Copies level 0 of a render-target texture through GetRenderTargetData
    // (while the device is still there).
    HRESULT CaptureRenderTarget(IDirect3DDevice9* device, IDirect3DTexture9* render_target);
    // Writes the copy into a (recreated) default-pool texture of the same size
    // and format through a system-memory texture and UpdateSurface.
    HRESULT RestoreInto(IDirect3DDevice9* device, IDirect3DTexture9* dest) const;
    // The same for cube textures: every face, every level (faces in the
    // order of D3DCUBEMAP_FACES).
    HRESULT CaptureFrom(IDirect3DCubeTexture9* source);
    HRESULT RestoreInto(IDirect3DDevice9* device, IDirect3DCubeTexture9* dest) const;

    bool empty() const { return levels_.empty(); }
    void Clear() { levels_.clear(); }

private:
    struct Level {
        UINT width = 0, height = 0, rows = 0;
        INT pitch = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        std::vector<uint8_t> bytes;
    };
    static HRESULT CopyOut(IDirect3DSurface9* s, Level* out);
    static void CopyIn(const Level& l, const D3DLOCKED_RECT& lr);
    UINT faces_ = 1;
    std::vector<Level> levels_;
};
