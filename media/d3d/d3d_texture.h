// D3DTexture: a reference-counted holder of one Direct3D texture (plain or
// cube) that remembers how it was made, so a default-pool texture can be
// backed up before a device reset and recreated and refilled after it.
// Image files are looked up among the loaded textures first, then read
// through the image cache. Also the screen-quad drawing primitives and the
// size divisor of texture loads. The mip-level count of a load is an argument
// of each load (loaders run on several threads): 1 a single level, 0 a full
// chain, n at most n levels.
#pragma once
#include <atomic>

#include "foundation/files/resource_path.h"
#include "media/d3d/d3d_application.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/win32/windows.h"

// A rectangle in floating point (left, top, right, bottom).
struct D3DRectF {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class D3DTexture final : public D3DResource {
public:
    // flags
    static constexpr DWORD kBlank = 1;  // made by Create
    static constexpr DWORD kCube = 2;

    D3DTexture();
    ~D3DTexture() override;

    LONG AddRef() { return ++refs; }
    LONG Release() override;
    HRESULT SetName(const char* text);

    HRESULT Create(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT CreateFromFile(const resource_path_t& path, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                           D3DCOLOR color_key, UINT mip_levels = 1);
    HRESULT CreateFromMemory(const void* bytes, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                             D3DCOLOR color_key, UINT mip_levels = 1);
    HRESULT CreateCubeTexFromFile(const resource_path_t& path, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                  D3DCOLOR color_key, UINT mip_levels = 1);
    HRESULT CreateCubeTexFromMemory(const void* bytes, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    DWORD filter, D3DCOLOR color_key, UINT mip_levels = 1);

    // Into `out` (cleared first) or, with null, into the texture's own backup.
    HRESULT Backup(IDirect3DTexture9** out);
    HRESULT BackupCube(IDirect3DCubeTexture9** out);
    HRESULT MakeBackup();
    // From `backup` or, with null, the texture's own backup; a plain texture
    // without one is filled with opaque black, a cube texture likewise.
    HRESULT Restore(IDirect3DTexture9* backup);
    HRESULT RestoreCube(IDirect3DCubeTexture9* backup);

    HRESULT Load(const void* bytes, UINT size, const RECT* dest, const RECT* source, DWORD filter, D3DCOLOR color_key);
    HRESULT LoadFile(const resource_path_t& path, int x, int y);
    HRESULT ColorFill(const RECT* rect, D3DCOLOR color);

    static HRESULT DrawPrimitive(D3DTexture* texture, D3DPRIMITIVETYPE type, DWORD fvf, UINT primitives,
                                 const void* vertices, UINT stride);
    static HRESULT DrawRect(D3DTexture* texture, const D3DRectF& dest, const D3DRectF* source, D3DCOLOR color);
    static HRESULT Draw(D3DTexture* texture, const RECT& dest, const RECT* source, D3DCOLOR color);
    static HRESULT DrawAt(D3DTexture* texture, int x, int y, const RECT* source, D3DCOLOR color);

    IDirect3DTexture9* plain() const { return (flags & kCube) ? nullptr : static_cast<IDirect3DTexture9*>(texture); }
    IDirect3DCubeTexture9* cube() const {
        return (flags & kCube) ? static_cast<IDirect3DCubeTexture9*>(texture) : nullptr;
    }
    const char* display_name() const { return name ? name : "no name"; }

    // Reset protocol (under ResourceLock).
    void OnLostDevice() override;
    HRESULT OnResetDevice() override;

    // ---- fields in the order of the record
    std::atomic<LONG> refs{1};
    DWORD flags = 0;
    char* source_path = nullptr;
    std::string source_key;  // source_path folded: the key of the reuse lookup
    char* name = nullptr;
    IDirect3DBaseTexture9* texture = nullptr;
    IDirect3DBaseTexture9* backup = nullptr;
    DWORD usage = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    DWORD filter = 0;
    UINT texture_width = 0, texture_height = 0;
    UINT image_width = 0, image_height = 0;
    UINT file_width = 0, file_height = 0;

private:
    HRESULT CreateFromFileImpl(const resource_path_t& path, bool cube, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                               D3DCOLOR color_key, UINT mip_levels);
    // `file`: the file the bytes came from, named in the log line of a
    // failure (null for bytes of no file).
    HRESULT CreateFromMemoryImpl(const void* bytes, UINT size, bool cube, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 DWORD filter, D3DCOLOR color_key, UINT mip_levels, const char* file = nullptr);
    void ReleaseTexture();
};

// Creation: each writes the new texture (one reference for the caller) or null.
HRESULT D3D_CreateTexture(D3DTexture** out, UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool);
// Bit 0 of flags: load anew instead of reusing a loaded texture of that path.
inline constexpr DWORD D3DTEXLOAD_NEW = 1;
HRESULT D3D_CreateTextureFromFile(const resource_path_t& path, D3DTexture** out, DWORD flags, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, DWORD filter, D3DCOLOR color_key, UINT mip_levels = 1);
HRESULT D3D_CreateCubeTextureFromFile(const resource_path_t& path, D3DTexture** out, DWORD flags, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool, DWORD filter, D3DCOLOR color_key,
                                      UINT mip_levels = 1);
HRESULT D3D_CreateTextureFromMemory(const void* bytes, UINT size, D3DTexture** out, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, DWORD filter, D3DCOLOR color_key, UINT mip_levels = 1);

// The first plain texture (creation order) whose source path equals `path`
// ignoring ASCII case, whose format equals `format` unless that is 0 and
// whose filter equals `filter` unless that is D3DX_FILTER_NONE; blank
// textures are passed over with skip_blank. No reference is added.
D3DTexture* D3D_FindTexture(const char* path, bool skip_blank, D3DFORMAT format, DWORD filter);
// The same for cube textures, which must also live in `pool`.
D3DTexture* D3D_FindCubeTexture(const char* path, bool skip_blank, D3DFORMAT format, DWORD filter, D3DPOOL pool);

HRESULT D3D_SetTexture(DWORD stage, D3DTexture* texture);
HRESULT D3D_SetRenderTarget(D3DTexture* texture);

UINT D3D_SetTextureDivisor(UINT divisor);
UINT D3D_GetTextureDivisor();

// The file-name part of a path (after the last '\' or '/'), stepping CP932 characters.
const char* D3D_FileNamePart(const char* path);
// A heap copy (new[]) of a text, or null for null.
char* D3D_CopyText(const char* text);
