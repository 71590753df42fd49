// D3DX-shaped texture and surface functions: image information, (cube)
// texture creation blank or from image files in memory, surface loads and
// copies, surface saving, and the assembler of the one pixel shader text the
// engine uses. CPU code over platform/d3d9, so it runs on the fake device too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"

namespace win {

inline constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
inline constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
inline constexpr UINT D3DX_FROM_FILE = 0xFFFFFFFDu;

inline constexpr DWORD D3DX_FILTER_NONE = 1;
inline constexpr DWORD D3DX_FILTER_POINT = 2;
inline constexpr DWORD D3DX_FILTER_LINEAR = 3;
inline constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
inline constexpr DWORD D3DX_FILTER_BOX = 5;
inline constexpr DWORD D3DX_FILTER_DITHER = 0x80000;

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_TGA = 2, D3DXIFF_PNG = 3, D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5, D3DXIFF_DIB = 6, D3DXIFF_HDR = 7, D3DXIFF_PFM = 8,
};

struct D3DXIMAGE_INFO {
    UINT Width = 0, Height = 0, Depth = 0, MipLevels = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE ResourceType = D3DRTYPE_TEXTURE;
    D3DXIMAGE_FILEFORMAT ImageFileFormat = D3DXIFF_BMP;
};

struct PALETTEENTRY {
    BYTE peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};

// A block of bytes handed out by D3DX (compiler messages, saved files).
struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// Why the last image this thread gave to a D3DX function could not be read
// (D3DXERR_INVALIDDATA): "decoded image too large", the decoder's reason...;
// empty when it could.
const char* D3DXLastImageError();

// Blank textures: sizes and format adjusted to what the device takes
// (rounded up for POW2/square caps, nearest supported format); levels 0 or
// D3DX_DEFAULT = a full chain.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);
HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture);

// Width/height 0 or D3DX_DEFAULT(_NONPOW2) = the image's; format 0 = the
// image's; filter NONE copies unscaled, POINT nearest, LINEAR bilinear,
// TRIANGLE/BOX a box average; mips are box-filtered on the CPU; colour key
// pixels become 0 (key 0 = none). `info` gets the file's information.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mip_levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mip_filter, D3DCOLOR color_key,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture);
// A cube texture needs a DDS cube map; other images give D3DXERR_INVALIDDATA.
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT edge,
                                                UINT mip_levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mip_filter, D3DCOLOR color_key,
                                                D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture);

HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* dest, const PALETTEENTRY* dest_palette,
                                        const RECT* dest_rect, const void* data, UINT size, const RECT* src_rect,
                                        DWORD filter, D3DCOLOR color_key, D3DXIMAGE_INFO* info);
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dest, const PALETTEENTRY* dest_palette,
                                   const RECT* dest_rect, IDirect3DSurface9* src, const PALETTEENTRY* src_palette,
                                   const RECT* src_rect, DWORD filter, D3DCOLOR color_key);

// BMP 0, JPG 1, PNG 3, DDS 4, DIB 6. The path is an engine path.
HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const PALETTEENTRY* palette, const RECT* rect);
HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** out, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                                      const PALETTEENTRY* palette, const RECT* rect);
HRESULT D3DXSaveTextureToFileInMemory(ID3DXBuffer** out, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                                      const PALETTEENTRY* palette);

// Assembles the engine's ps_1_1 grey-scale text (any other text gives
// D3DXERR_INVALIDDATA with a message in `errors`).
HRESULT D3DXAssembleShader(const char* source, UINT length, const void* defines, void* include, DWORD flags,
                           ID3DXBuffer** shader, ID3DXBuffer** errors);

namespace dxpixels {
// Reads / writes a surface as 0xAARRGGBB pixels, whatever its pool and
// format (DXT read only). `rect` null = the whole surface.
HRESULT ReadSurface(IDirect3DSurface9* surface, const RECT* rect, std::vector<uint32_t>* argb, UINT* width,
                    UINT* height);
HRESULT WriteSurface(IDirect3DSurface9* surface, const RECT* rect, const uint32_t* argb, UINT width, UINT height);
// One pixel of a format to and from ARGB.
bool FormatSupported(D3DFORMAT format);
uint32_t ToArgb(D3DFORMAT format, const uint8_t* pixel);
void FromArgb(D3DFORMAT format, uint32_t argb, uint8_t* pixel);
UINT BytesPerPixel(D3DFORMAT format);
// The whole level's bytes as the surface lays them out (d is its
// description): a lock, else the layer's CPU copy. rows may be null.
HRESULT ReadLevelBytes(IDirect3DSurface9* surface, const D3DSURFACE_DESC& d, std::vector<uint8_t>* bytes, UINT* pitch,
                       UINT* rows);
// Scales with a D3DX filter (low byte); NONE copies the overlapping part.
void Scale(const uint32_t* src, UINT sw, UINT sh, uint32_t* dst, UINT dw, UINT dh, DWORD filter);
}  // namespace dxpixels

}  // namespace win
