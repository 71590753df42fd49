/*
 * Copies the pixels of plain and cube textures into ordinary memory and later writes them back
 * into a texture. Capturing reads the mip levels one by one into a list of Level records, and
 * faces_ tells how that list is laid out: 1 for a plain texture, 6 for a cube. Restoring goes
 * through a temporary system-memory texture and UpdateSurface, so the destination must be in the
 * default pool and have the captured format. A restore before any capture succeeds and changes
 * nothing.
 */
#include "media/d3d/d3d_texture_contents.h"

#include <algorithm>
#include <cstring>

namespace {

// DXT formats store blocks of 4x4 pixels, so one pitch spans four pixel rows. The count rounds up:
// a DXT1 height of 10 gives 3 rows, and the small mips of height 2 or 1 still give 1.
UINT RowsOf(D3DFORMAT f, UINT height) {
    bool dxt = f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
    return dxt ? (height + 3) / 4 : height;
}

}  // namespace

// The surface must be lockable for reading. Whole rows are taken at the locked pitch, padding
// included, so pitch and rows are kept with the bytes to find each row again.
HRESULT D3DTextureContents::CopyOut(IDirect3DSurface9* s, Level* out) {
    D3DSURFACE_DESC d;
    HRESULT hr = s->GetDesc(&d);
    if (FAILED(hr)) return hr;
    D3DLOCKED_RECT lr;
    hr = s->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    out->width = d.Width;
    out->height = d.Height;
    out->format = d.Format;
    out->pitch = lr.Pitch;
    out->rows = RowsOf(d.Format, d.Height);
    out->bytes.assign(static_cast<const uint8_t*>(lr.pBits),
                      static_cast<const uint8_t*>(lr.pBits) + size_t(lr.Pitch) * out->rows);
    s->UnlockRect();
    return D3D_OK;
}

void D3DTextureContents::CopyIn(const Level& l, const D3DLOCKED_RECT& lr) {
    // The two pitches may differ in padding, so rows are stepped separately on each side and only
    // the shorter pitch is copied. With 256 saved and 272 locked, 256 bytes go into each row.
    size_t row_bytes = size_t(std::min(lr.Pitch, l.pitch));
    for (UINT y = 0; y < l.rows; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, l.bytes.data() + size_t(y) * l.pitch, row_bytes);
}

HRESULT D3DTextureContents::CaptureFrom(IDirect3DCubeTexture9* source) {
    if (!source) return E_POINTER;
    UINT count = source->GetLevelCount();
    // Levels are grouped by face: with 4 levels per face, face 2 level 1 is at 2 * 4 + 1 = 9.
    std::vector<Level> levels(size_t(count) * 6);
    for (UINT face = 0; face < 6; ++face)
        for (UINT i = 0; i < count; ++i) {
            IDirect3DSurface9* s = nullptr;
            HRESULT hr = source->GetCubeMapSurface(D3DCUBEMAP_FACES(face), i, &s);
            if (SUCCEEDED(hr)) {
                hr = CopyOut(s, &levels[face * count + i]);
                s->Release();
            }
            if (FAILED(hr)) return hr;
        }
    // Replaced only after all surfaces were read, so a failed capture leaves the earlier contents
    // in place.
    levels_ = std::move(levels);
    faces_ = 6;
    return D3D_OK;
}

HRESULT D3DTextureContents::RestoreInto(IDirect3DDevice9* device, IDirect3DCubeTexture9* dest) const {
    if (!device || !dest) return E_POINTER;
    if (levels_.empty() || faces_ != 6) return levels_.empty() ? D3D_OK : E_INVALIDARG;
    // Indexing below steps by `have`, the saved levels per face, even when the destination has
    // fewer and `count` is smaller; stepping by `count` would mix up the faces.
    UINT have = UINT(levels_.size() / 6), count = std::min<UINT>(have, dest->GetLevelCount());
    const Level& l0 = levels_[0];
    IDirect3DCubeTexture9* staging = nullptr;
    HRESULT hr = device->CreateCubeTexture(l0.width, count, 0, l0.format, D3DPOOL_SYSTEMMEM, &staging, nullptr);
    if (FAILED(hr)) return hr;
    for (UINT face = 0; face < 6 && SUCCEEDED(hr); ++face)
        for (UINT i = 0; i < count && SUCCEEDED(hr); ++i) {
            D3DLOCKED_RECT lr;
            hr = staging->LockRect(D3DCUBEMAP_FACES(face), i, &lr, nullptr, 0);
            if (FAILED(hr)) break;
            CopyIn(levels_[face * have + i], lr);
            // The level must be unlocked before UpdateSurface can read from it.
            staging->UnlockRect(D3DCUBEMAP_FACES(face), i);
            // Both start as null so that the releases below also work when fetching either surface
            // failed.
            IDirect3DSurface9 *from = nullptr, *to = nullptr;
            hr = staging->GetCubeMapSurface(D3DCUBEMAP_FACES(face), i, &from);
            if (SUCCEEDED(hr)) hr = dest->GetCubeMapSurface(D3DCUBEMAP_FACES(face), i, &to);
            if (SUCCEEDED(hr)) hr = device->UpdateSurface(from, nullptr, to, nullptr);
            if (from) from->Release();
            if (to) to->Release();
        }
    staging->Release();
    return hr;
}

HRESULT D3DTextureContents::CaptureFrom(IDirect3DTexture9* source) {
    if (!source) return E_POINTER;
    std::vector<Level> levels(source->GetLevelCount());
    for (UINT i = 0; i < levels.size(); ++i) {
        IDirect3DSurface9* s = nullptr;
        HRESULT hr = source->GetSurfaceLevel(i, &s);
        if (SUCCEEDED(hr)) {
            hr = CopyOut(s, &levels[i]);
            s->Release();
        }
        if (FAILED(hr)) return hr;
    }
    levels_ = std::move(levels);
    faces_ = 1;
    return D3D_OK;
}

// A default-pool render target can't be locked directly, so GetRenderTargetData first copies it to
// a system-memory surface of the same size and format. Only level 0 is kept, so a later restore
// fills just that level.
HRESULT D3DTextureContents::CaptureRenderTarget(IDirect3DDevice9* device, IDirect3DTexture9* rt) {
    if (!device || !rt) return E_POINTER;
    IDirect3DSurface9* level = nullptr;
    HRESULT hr = rt->GetSurfaceLevel(0, &level);
    if (FAILED(hr)) return hr;
    D3DSURFACE_DESC d;
    hr = level->GetDesc(&d);
    IDirect3DSurface9* copy = nullptr;
    if (SUCCEEDED(hr)) hr = device->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    if (SUCCEEDED(hr)) hr = device->GetRenderTargetData(level, copy);
    Level l;
    if (SUCCEEDED(hr)) hr = CopyOut(copy, &l);
    if (copy) copy->Release();
    level->Release();
    if (FAILED(hr)) return hr;
    levels_.clear();
    levels_.push_back(std::move(l));
    faces_ = 1;
    return D3D_OK;
}

HRESULT D3DTextureContents::RestoreInto(IDirect3DDevice9* device, IDirect3DTexture9* dest) const {
    if (!device || !dest) return E_POINTER;
    if (levels_.empty()) return D3D_OK;
    // Contents captured from a cube are refused, since their list holds six faces.
    if (faces_ != 1) return E_INVALIDARG;
    // The smaller level count wins: 8 saved levels and a destination with 1 restore only level 0.
    UINT count = std::min<UINT>(UINT(levels_.size()), dest->GetLevelCount());
    const Level& l0 = levels_[0];
    IDirect3DTexture9* staging = nullptr;
    HRESULT hr = device->CreateTexture(l0.width, l0.height, count, 0, l0.format, D3DPOOL_SYSTEMMEM, &staging, nullptr);
    if (FAILED(hr)) return hr;
    for (UINT i = 0; i < count && SUCCEEDED(hr); ++i) {
        const Level& l = levels_[i];
        D3DLOCKED_RECT lr;
        hr = staging->LockRect(i, &lr, nullptr, 0);
        if (FAILED(hr)) break;
        CopyIn(l, lr);
        staging->UnlockRect(i);
        IDirect3DSurface9 *from = nullptr, *to = nullptr;
        hr = staging->GetSurfaceLevel(i, &from);
        if (SUCCEEDED(hr)) hr = dest->GetSurfaceLevel(i, &to);
        if (SUCCEEDED(hr)) hr = device->UpdateSurface(from, nullptr, to, nullptr);
        if (from) from->Release();
        if (to) to->Release();
    }
    staging->Release();
    return hr;
}
