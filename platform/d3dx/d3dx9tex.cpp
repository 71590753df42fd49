// D3DX texture and surface functions; see d3dx9tex.h.
#include "platform/d3dx/d3dx9tex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/d3d9/core.h"
#include "platform/d3d9/shader_tokens.h"
#include "platform/d3dx/image_codec.h"
#include "platform/win32/files.h"

namespace win {
namespace {

// Each thread has its own text. Probe and Decode clear it before they call the codec, so a reason
// left by an earlier image is not reported for a later one.
thread_local std::string t_image_error;

// The image's information, or false with the reason kept for D3DXLastImageError.
bool Probe(const void* data, size_t size, dximage::ImageInfo* info) {
    t_image_error.clear();
    return dximage::ProbeImage(data, size, info, &t_image_error);
}
// The decoded image, or false with the reason kept for D3DXLastImageError.
bool Decode(const void* data, size_t size, dximage::DecodedImage* out) {
    t_image_error.clear();
    return dximage::DecodeImage(data, size, out, &t_image_error);
}

// The byte vector gets its size once, in the constructor, and starts zero-filled. Nothing here
// resizes it, so the pointer from GetBufferPointer holds as long as the object does.
class Buffer final : public ComObject<ID3DXBuffer> {
public:
    explicit Buffer(DWORD size) : bytes_(size) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return DWORD(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

using d3d9core::ClipRect;
using d3d9core::IsDxtFormat;

// Serves two decisions: which fallback list ChooseFormat searches, and whether
// D3DXSaveSurfaceToFileInMemory encodes an alpha channel. Palette and DXT1 formats count as having
// alpha because their pixels can be transparent.
bool HasAlpha(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_A8R8G8B8: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_A8: case D3DFMT_A8B8G8R8:
        case D3DFMT_A8L8: case D3DFMT_A4L4: case D3DFMT_P8: case D3DFMT_A16B16G16R16: case D3DFMT_DXT2:
        case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5: case D3DFMT_DXT1:
            return true;
        default: return false;
    }
}

// Counts levels down to 1x1, the longer side deciding. 256x64 takes eight halvings, so the result
// is 9; the shorter side stays at 1 once it gets there.
UINT FullChain(UINT w, UINT h) {
    UINT n = 1;
    while (w > 1 || h > 1) {
        w = std::max<UINT>(1, w / 2), h = std::max<UINT>(1, h / 2);
        ++n;
    }
    return n;
}

// Rounds up: 300 gives 512, 256 stays 256 and 0 gives 1. The bound on p stops the shift at the top
// bit; one shift more would make p zero and the loop would not end for larger values.
UINT RoundPow2(UINT v) {
    UINT p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

// Whether the device takes textures of `format`: the Direct3D object's check
// against the current display format, plus our own pixel writers (render
// targets are drawn into, never written by them: float formats qualify).
bool DeviceTakes(IDirect3DDevice9* device, D3DFORMAT format, DWORD usage, D3DRESOURCETYPE rtype) {
    // A texture that is not a render target gets its pixels from this layer, so its format needs a
    // pixel writer. DXT formats are let through because their blocks can be copied without one.
    if (!(usage & D3DUSAGE_RENDERTARGET) && !dxpixels::FormatSupported(format) && !IsDxtFormat(format))
        return false;
    IDirect3D9* d3d = nullptr;
    if (FAILED(device->GetDirect3D(&d3d)) || !d3d) return false;
    D3DDISPLAYMODE mode{};
    device->GetDisplayMode(0, &mode);
    // Only the render-target and dynamic bits take part in the check, so other usage bits do not
    // affect which format is chosen. A display format of zero is replaced by X8R8G8B8.
    HRESULT hr = d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format ? mode.Format : D3DFMT_X8R8G8B8,
                                        usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC), rtype, format);
    // GetDirect3D hands out a reference, which has to be given back before either result is
    // returned.
    d3d->Release();
    return SUCCEEDED(hr);
}

// The format D3DX would make: the asked one, else the nearest the device takes.
HRESULT ChooseFormat(IDirect3DDevice9* device, D3DFORMAT wanted, DWORD usage, D3DRESOURCETYPE rtype, D3DFORMAT* out) {
    if (wanted != D3DFMT_UNKNOWN && DeviceTakes(device, wanted, usage, rtype)) {
        *out = wanted;
        return D3D_OK;
    }
    // Each list is in order of preference and the first format the device takes wins. A request
    // without alpha may still end at A8R8G8B8, the last entry of its list.
    static const D3DFORMAT with_alpha[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
    static const D3DFORMAT without[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A8R8G8B8};
    static const D3DFORMAT luminance[] = {D3DFMT_L8, D3DFMT_A8L8, D3DFMT_X8R8G8B8};
    const D3DFORMAT* list = without;
    // The count has to match the list it goes with: four for the default list, three for the other
    // two. Change both together when a list grows or shrinks.
    size_t n = 4;
    // L8 needs its own test, since HasAlpha is false for it and it would otherwise get the colour
    // list. A8L8 counts as an alpha format and falls back to with_alpha.
    if (wanted == D3DFMT_L8) list = luminance, n = 3;
    else if (HasAlpha(wanted)) list = with_alpha, n = 3;
    for (size_t i = 0; i < n; ++i)
        if (DeviceTakes(device, list[i], usage, rtype)) {
            *out = list[i];
            return D3D_OK;
        }
    return D3DERR_NOTAVAILABLE;
}

// The steps build on each other: powers of two first, then the square, then the device limits. On
// a device that wants both, 300x200 becomes 512x256 and then 512x512. If the caps cannot be read,
// the sizes stay as asked.
void AdjustSize(IDirect3DDevice9* device, UINT* w, UINT* h) {
    D3DCAPS9 caps;
    if (FAILED(device->GetDeviceCaps(&caps))) return;
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) *w = RoundPow2(*w), *h = RoundPow2(*h);
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) *w = *h = std::max(*w, *h);
    if (caps.MaxTextureWidth && *w > caps.MaxTextureWidth) *w = caps.MaxTextureWidth;
    if (caps.MaxTextureHeight && *h > caps.MaxTextureHeight) *h = caps.MaxTextureHeight;
}

// Expects the size after AdjustSize, because the full chain depends on it. Zero and D3DX_DEFAULT
// ask for the whole chain, and a larger count is cut to it: 10 levels asked for 64x64 give 7. A
// device without mipmaps gets 1 whatever was asked.
UINT ChooseLevels(IDirect3DDevice9* device, UINT levels, UINT w, UINT h) {
    D3DCAPS9 caps;
    if (SUCCEEDED(device->GetDeviceCaps(&caps)) && !(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)) return 1;
    UINT full = FullChain(w, h);
    if (levels == 0 || levels == D3DX_DEFAULT) return full;
    return std::min(levels, full);
}

// dst is resized before src is read, so src must not point into dst. FillLevels keeps to this by
// passing a fresh vector.
void Halve(const uint32_t* src, UINT sw, UINT sh, std::vector<uint32_t>* dst, UINT dw, UINT dh, DWORD filter) {
    dst->assign(size_t(dw) * dh, 0);
    dxpixels::Scale(src, sw, sh, dst->data(), dw, dh, filter);
}

// The whole ARGB value is compared, alpha included, so a key of 0xFF000000 matches opaque black
// only. Matches become transparent black, and a key of zero means no key.
void ApplyColorKey(std::vector<uint32_t>& px, D3DCOLOR key) {
    if (!key) return;
    for (auto& c : px)
        if (c == key) c = 0;
}

// Raw level bytes of a surface (lock, else the layer's CPU copy).
HRESULT ReadRaw(IDirect3DSurface9* s, std::vector<uint8_t>* bytes, UINT* pitch, UINT* rows) {
    D3DSURFACE_DESC d;
    if (FAILED(s->GetDesc(&d))) return D3DERR_INVALIDCALL;
    return dxpixels::ReadLevelBytes(s, d, bytes, pitch, rows);
}

// Writes whole-level raw bytes (same layout) into a surface: lock, else a
// system-memory surface and UpdateSurface.
HRESULT WriteRaw(IDirect3DSurface9* s, const uint8_t* bytes, UINT pitch, UINT rows) {
    // A row here is one line of pitch bytes; for compressed formats that is a row of 4x4 blocks,
    // not of pixels. Rows are copied one at a time because the locked surface may use a wider
    // pitch than the source.
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(s->LockRect(&lr, nullptr, 0))) {
        for (UINT y = 0; y < rows; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, bytes + size_t(y) * pitch, pitch);
        s->UnlockRect();
        return D3D_OK;
    }
    // Reached when the surface refuses a lock, as default-pool textures commonly do. UpdateSurface
    // needs a system-memory source of the same format, so the staging surface takes its size and
    // format from the target and is filled by this same function.
    D3DSURFACE_DESC d;
    IDirect3DDevice9* device = nullptr;
    if (FAILED(s->GetDesc(&d)) || FAILED(s->GetDevice(&device))) return D3DERR_INVALIDCALL;
    IDirect3DSurface9* staging = nullptr;
    HRESULT hr = device->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &staging, nullptr);
    if (SUCCEEDED(hr)) {
        hr = WriteRaw(staging, bytes, pitch, rows);
        if (SUCCEEDED(hr)) hr = device->UpdateSurface(staging, nullptr, s, nullptr);
        staging->Release();
    }
    device->Release();
    return hr;
}

// Fills every level of one face from ARGB pixels of level 0 (read, not kept).
template <class GetLevel>
HRESULT FillLevels(const uint32_t* top, UINT w, UINT h, UINT levels, DWORD mip_filter, GetLevel get_level) {
    // After the first pass top points into this vector, so it has to outlive each pass of the
    // loop. The caller's pixels are only read.
    std::vector<uint32_t> level;  // the level below, halved from the one above
    for (UINT l = 0; l < levels; ++l) {
        IDirect3DSurface9* s = nullptr;
        HRESULT hr = get_level(l, &s);
        if (FAILED(hr)) return hr;
        hr = dxpixels::WriteSurface(s, nullptr, top, w, h);
        // Released before the result is tested, so a failed write does not leak the level's
        // reference.
        s->Release();
        if (FAILED(hr)) return hr;
        if (l + 1 < levels) {
            // Halves round down but stop at 1, in step with FullChain: 5x2 goes to 2x1 and then
            // 1x1.
            UINT nw = std::max<UINT>(1, w / 2), nh = std::max<UINT>(1, h / 2);
            std::vector<uint32_t> next;
            // A filter whose low byte is zero names no filter kind, so it is replaced by the box
            // filter, as the default is.
            DWORD f = (mip_filter == D3DX_DEFAULT || (mip_filter & 0xFF) == 0) ? D3DX_FILTER_BOX : mip_filter;
            Halve(top, w, h, &next, nw, nh, f);
            // Halve must have finished reading top by now, because top may lie in the old contents
            // of level. The swap moves those into next, which is freed at the end of this block,
            // so top is pointed at the new pixels straight after.
            level.swap(next);
            top = level.data(), w = nw, h = nh;
        }
    }
    return D3D_OK;
}

// The codec's numbers are cast directly, so its format, resource type and file format values have
// to equal the D3D ones. A null info is allowed and skipped.
void FillInfo(const dximage::ImageInfo& i, D3DXIMAGE_INFO* info) {
    if (!info) return;
    info->Width = i.width, info->Height = i.height, info->Depth = i.depth, info->MipLevels = i.mip_levels;
    info->Format = D3DFORMAT(i.format);
    info->ResourceType = D3DRESOURCETYPE(i.resource_type);
    info->ImageFileFormat = D3DXIMAGE_FILEFORMAT(i.file_format);
}

// Zero and the three special values all mean the fallback size: the image's own size for the
// loaders, 256 for the plain create functions. D3DX_DEFAULT_NONPOW2 gets no special handling, so
// AdjustSize still rounds to a power of two on devices that need it.
UINT SizeOr(UINT asked, UINT file) {
    return (asked == 0 || asked == D3DX_DEFAULT || asked == D3DX_DEFAULT_NONPOW2 || asked == D3DX_FROM_FILE) ? file : asked;
}

// Level 0 pixels of one face scaled to the texture, colour key applied.
std::vector<uint32_t> Prepare(const dximage::DecodedImage& img, uint32_t face, UINT w, UINT h, DWORD filter,
                              D3DCOLOR key) {
    const size_t n = size_t(img.width) * img.height;
    if (!key && w == img.width && h == img.height) return std::vector<uint32_t>(img.face(face), img.face(face) + n);
    // A copy, so that the colour key does not alter the decoded image. The key goes in before
    // scaling, because filtering blends neighbouring colours and an exact match would then miss
    // the edges.
    std::vector<uint32_t> src(img.face(face), img.face(face) + n);
    ApplyColorKey(src, key);
    std::vector<uint32_t> out(size_t(w) * h, 0);
    DWORD f = filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : filter;
    dxpixels::Scale(src.data(), img.width, img.height, out.data(), w, h, f);
    return out;
}

}  // namespace

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = new (std::nothrow) Buffer(size);
    return *buffer ? D3D_OK : E_OUTOFMEMORY;
}

// The pointer leads into the calling thread's own string. The next probe or decode on that thread
// changes it, so copy the text to keep it longer.
const char* D3DXLastImageError() { return t_image_error.c_str(); }

// Probes without asking for decoded pixels. A null info is allowed, which makes this usable as a
// plain test of whether the data is a known image.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
    if (!data || !size) return D3DERR_INVALIDCALL;
    dximage::ImageInfo i;
    if (!Probe(data, size, &i)) return D3DXERR_INVALIDDATA;
    FillInfo(i, info);
    return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    UINT w = std::max<UINT>(1, SizeOr(width, 256)), h = std::max<UINT>(1, SizeOr(height, 256));
    AdjustSize(device, &w, &h);
    D3DFORMAT f;
    // An unknown format is turned into A8R8G8B8 before the choice. ChooseFormat would otherwise
    // search the list without alpha for it.
    HRESULT hr = ChooseFormat(device, format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : format, usage, D3DRTYPE_TEXTURE, &f);
    if (FAILED(hr)) return hr;
    return device->CreateTexture(w, h, ChooseLevels(device, levels, w, h), usage, f, pool, texture, nullptr);
}

HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Both sides start equal so that AdjustSize can treat the edge like any texture size; only w
    // is used afterwards.
    UINT w = std::max<UINT>(1, SizeOr(edge, 256)), h = w;
    AdjustSize(device, &w, &h);
    D3DFORMAT f;
    HRESULT hr =
        ChooseFormat(device, format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : format, usage, D3DRTYPE_CUBETEXTURE, &f);
    if (FAILED(hr)) return hr;
    return device->CreateCubeTexture(w, ChooseLevels(device, levels, w, w), usage, f, pool, texture, nullptr);
}

// Probes the data first, settles size, format and level count, and creates the texture. The levels
// are then filled either by copying compressed blocks or by writing ARGB pixels and halving them
// for each lower level. *texture stays null until everything has succeeded.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mip_levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mip_filter, D3DCOLOR color_key,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture) {
    if (!device || !data || !size || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    dximage::ImageInfo fi;
    if (!Probe(data, size, &fi)) return D3DXERR_INVALIDDATA;
    UINT w = SizeOr(width, fi.width), h = SizeOr(height, fi.height);
    AdjustSize(device, &w, &h);
    D3DFORMAT wanted = format == D3DFMT_UNKNOWN ? D3DFORMAT(fi.format) : format;
    // Compressed levels are copied only from a file of that very form.
    const bool copy_blocks = IsDxtFormat(wanted) && fi.format == DWORD(wanted) && w == fi.width && h == fi.height &&
                             !color_key && fi.file_format == dximage::kFileDds;
    // Blocks can be neither scaled nor colour-keyed here, so without a straight copy the texture
    // becomes uncompressed. A 256x256 DXT5 file asked for at 128x128 is decoded into A8R8G8B8.
    if (IsDxtFormat(wanted) && !copy_blocks) wanted = HasAlpha(wanted) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    // Pixels pass through this function as 8-bit ARGB without a palette, so neither palette nor
    // 16-bit channel textures are made.
    if (wanted == D3DFMT_P8 || wanted == D3DFMT_A16B16G16R16) wanted = D3DFMT_A8R8G8B8;
    if (wanted == D3DFMT_R8G8B8 && !DeviceTakes(device, wanted, usage, D3DRTYPE_TEXTURE)) wanted = D3DFMT_X8R8G8B8;
    D3DFORMAT f;
    HRESULT hr = ChooseFormat(device, wanted, usage, D3DRTYPE_TEXTURE, &f);
    if (FAILED(hr)) return hr;
    UINT levels = mip_levels == D3DX_FROM_FILE ? fi.mip_levels : mip_levels;
    levels = ChooseLevels(device, levels, w, h);
    // Copying cannot produce levels the file lacks. A 256x256 file with 5 levels gets 5, though
    // the full chain would be 9.
    if (copy_blocks && f == wanted) levels = std::min(levels, fi.mip_levels);
    IDirect3DTexture9* tex = nullptr;
    hr = device->CreateTexture(w, h, levels, usage, f, pool, &tex, nullptr);
    if (FAILED(hr)) return hr;
    // The format is compared again because ChooseFormat may have fallen back to another one.
    // Compressed blocks would not fit that texture, so the image is then decoded instead.
    if (copy_blocks && f == wanted) {
        for (UINT l = 0; l < levels && SUCCEEDED(hr); ++l) {
            const uint8_t* blocks;
            size_t bytes;
            uint32_t lw, lh;
            IDirect3DSurface9* s = nullptr;
            if (!dximage::DdsCompressedLevel(data, size, 0, l, &blocks, &bytes, &lw, &lh)) hr = D3DXERR_INVALIDDATA;
            else if (SUCCEEDED(hr = tex->GetSurfaceLevel(l, &s))) {
                // Bytes per block come from dividing the level's size by its block count, with
                // partial blocks rounded up. A 10x6 level has 3x2 blocks; at 48 bytes that is 8
                // per block and a pitch of 24.
                UINT pitch = ((lw + 3) / 4) * UINT(bytes / (((lw + 3) / 4) * ((lh + 3) / 4)));
                hr = WriteRaw(s, blocks, pitch, (lh + 3) / 4);
                s->Release();
            }
        }
    } else {
        auto level = [&](UINT l, IDirect3DSurface9** s) { return tex->GetSurfaceLevel(l, s); };
        // A decoded block (the image cache's) that needs neither scaling nor a
        // colour key is read where it lies; anything else is decoded first.
        uint32_t bw = 0, bh = 0;
        const uint32_t* in_place = color_key ? nullptr : dximage::DecodedBlockPixels(data, size, &bw, &bh);
        // The cases below run from cheapest to dearest: pixels read in place, decoded pixels used
        // directly, and last a keyed or scaled copy. A file with several faces goes to Prepare,
        // which takes face 0.
        dximage::DecodedImage img;
        if (in_place && bw == w && bh == h)
            hr = FillLevels(in_place, w, h, levels, mip_filter, level);
        else if (!Decode(data, size, &img))
            hr = D3DXERR_INVALIDDATA;
        else if (!color_key && img.faces == 1 && w == img.width && h == img.height)
            hr = FillLevels(img.face(0), w, h, levels, mip_filter, level);
        else
            hr = FillLevels(Prepare(img, 0, w, h, filter, color_key).data(), w, h, levels, mip_filter, level);
    }
    // From the creation of the texture on, failures have to come through here, since tex is the
    // only reference to it.
    if (FAILED(hr)) {
        tex->Release();
        return hr;
    }
    // Describes the file, not the texture: a 300x200 image is reported as such even when the
    // texture became 512x256.
    FillInfo(fi, info);
    // The caller's array must have room for 256 entries. They are zeroed because no palette
    // texture is made here.
    if (palette) std::fill(palette, palette + 256, PALETTEENTRY{});
    *texture = tex;
    return D3D_OK;
}

// Unlike the flat loader, this one decodes the whole image at once, since it has to see six faces
// before making anything. Compressed files are decoded too; there is no block copy for cubes.
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT edge,
                                                UINT mip_levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mip_filter, D3DCOLOR color_key,
                                                D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture) {
    if (!device || !data || !size || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    dximage::DecodedImage img;
    if (!Decode(data, size, &img) || img.faces != 6) return D3DXERR_INVALIDDATA;
    UINT w = SizeOr(edge, img.width), h = w;
    AdjustSize(device, &w, &h);
    D3DFORMAT wanted = format == D3DFMT_UNKNOWN ? D3DFORMAT(img.info.format) : format;
    if (IsDxtFormat(wanted)) wanted = D3DFMT_A8R8G8B8;
    D3DFORMAT f;
    HRESULT hr = ChooseFormat(device, wanted, usage, D3DRTYPE_CUBETEXTURE, &f);
    if (FAILED(hr)) return hr;
    UINT levels = ChooseLevels(device, mip_levels == D3DX_FROM_FILE ? img.info.mip_levels : mip_levels, w, w);
    IDirect3DCubeTexture9* tex = nullptr;
    hr = device->CreateCubeTexture(w, levels, usage, f, pool, &tex, nullptr);
    if (FAILED(hr)) return hr;
    // Each face is prepared and given its own mip chain, and the first failure ends the loop. The
    // vector from Prepare is a temporary that lives until FillLevels returns, so the pointer into
    // it holds for the whole call.
    for (uint32_t face = 0; face < 6 && SUCCEEDED(hr); ++face)
        hr = FillLevels(Prepare(img, face, w, w, filter, color_key).data(), w, w, levels, mip_filter,
                        [&](UINT l, IDirect3DSurface9** s) {
                            // The decoded face number is used directly as the Direct3D face, so
                            // the image's faces have to be in the order +X, -X, +Y, -Y, +Z, -Z.
                            return tex->GetCubeMapSurface(D3DCUBEMAP_FACES(face), l, s);
                        });
    if (FAILED(hr)) {
        tex->Release();
        return hr;
    }
    FillInfo(img.info, info);
    if (palette) std::fill(palette, palette + 256, PALETTEENTRY{});
    *texture = tex;
    return D3D_OK;
}

namespace {

// The last step shared by the file and surface loaders: applies the key to a copy of the source,
// stretches it to the clipped destination rectangle and writes it there. The source is scaled to
// fit, not cropped, when the sizes differ.
HRESULT LoadPixels(IDirect3DSurface9* dest, const RECT* dest_rect, const std::vector<uint32_t>& src, UINT sw, UINT sh,
                   DWORD filter, D3DCOLOR key) {
    D3DSURFACE_DESC d;
    if (FAILED(dest->GetDesc(&d))) return D3DERR_INVALIDCALL;
    RECT dr;
    if (!ClipRect(dest_rect, d.Width, d.Height, &dr)) return D3DERR_INVALIDCALL;
    UINT dw = UINT(dr.right - dr.left), dh = UINT(dr.bottom - dr.top);
    std::vector<uint32_t> px = src;
    ApplyColorKey(px, key);
    std::vector<uint32_t> out(size_t(dw) * dh, 0);
    dxpixels::Scale(px.data(), sw, sh, out.data(), dw, dh, filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : filter);
    return dxpixels::WriteSurface(dest, &dr, out.data(), dw, dh);
}

}  // namespace

HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* dest, const PALETTEENTRY*, const RECT* dest_rect,
                                        const void* data, UINT size, const RECT* src_rect, DWORD filter,
                                        D3DCOLOR color_key, D3DXIMAGE_INFO* info) {
    if (!dest || !data || !size) return D3DERR_INVALIDCALL;
    dximage::DecodedImage img;
    if (!Decode(data, size, &img)) return D3DXERR_INVALIDDATA;
    RECT sr;
    if (!ClipRect(src_rect, img.width, img.height, &sr)) return D3DERR_INVALIDCALL;
    UINT sw = UINT(sr.right - sr.left), sh = UINT(sr.bottom - sr.top);
    std::vector<uint32_t> src(size_t(sw) * sh);
    // Cuts the source rectangle out row by row, four bytes to a pixel. With left 8 and top 4 in an
    // image 64 wide, the first row starts at pixel 4 * 64 + 8 = 264.
    for (UINT y = 0; y < sh; ++y)
        std::memcpy(src.data() + size_t(y) * sw, img.face(0) + size_t(sr.top + y) * img.width + sr.left, sw * 4);
    HRESULT hr = LoadPixels(dest, dest_rect, src, sw, sh, filter, color_key);
    // Filled only on success, and with the details of the whole image rather than of the source
    // rectangle.
    if (SUCCEEDED(hr)) FillInfo(img.info, info);
    return hr;
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dest, const PALETTEENTRY*, const RECT* dest_rect,
                                   IDirect3DSurface9* src, const PALETTEENTRY*, const RECT* src_rect, DWORD filter,
                                   D3DCOLOR color_key) {
    if (!dest || !src) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC dd, sd;
    if (FAILED(dest->GetDesc(&dd)) || FAILED(src->GetDesc(&sd))) return D3DERR_INVALIDCALL;
    // Whole surfaces of one format and size: the bytes as they are (any format, compressed too).
    if (!dest_rect && !src_rect && !color_key && dd.Format == sd.Format && dd.Width == sd.Width &&
        dd.Height == sd.Height) {
        // This path keeps the bytes exact and ignores the filter, as nothing is scaled. A colour
        // key rules it out, since the key needs ARGB pixels.
        std::vector<uint8_t> bytes;
        UINT pitch = 0, rows = 0;
        HRESULT hr = ReadRaw(src, &bytes, &pitch, &rows);
        if (SUCCEEDED(hr)) hr = WriteRaw(dest, bytes.data(), pitch, rows);
        return hr;
    }
    // Everything else goes through ARGB, which takes care of differing formats, rectangles and
    // sizes in one way.
    std::vector<uint32_t> px;
    UINT w = 0, h = 0;
    HRESULT hr = dxpixels::ReadSurface(src, src_rect, &px, &w, &h);
    if (FAILED(hr)) return hr;
    return LoadPixels(dest, dest_rect, px, w, h, filter, color_key);
}

HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** out, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                                      const PALETTEENTRY*, const RECT* rect) {
    if (!out || !surface) return D3DERR_INVALIDCALL;
    *out = nullptr;
    std::vector<uint32_t> px;
    UINT w = 0, h = 0;
    HRESULT hr = dxpixels::ReadSurface(surface, rect, &px, &w, &h);
    if (FAILED(hr)) return hr;
    D3DSURFACE_DESC d;
    surface->GetDesc(&d);
    std::vector<uint8_t> file;
    // The pixels are ARGB whatever the surface holds, so its format serves only to tell the
    // encoder whether the alpha means anything.
    if (!dximage::EncodeImage(format, w, h, px.data(), w, HasAlpha(d.Format), &file)) return D3DERR_INVALIDCALL;
    hr = D3DXCreateBuffer(DWORD(file.size()), out);
    if (SUCCEEDED(hr)) std::memcpy((*out)->GetBufferPointer(), file.data(), file.size());
    return hr;
}

HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const PALETTEENTRY* palette, const RECT* rect) {
    if (!path) return D3DERR_INVALIDCALL;
    ID3DXBuffer* buffer = nullptr;
    HRESULT hr = D3DXSaveSurfaceToFileInMemory(&buffer, format, surface, palette, rect);
    // The image is encoded before the file is opened. CREATE_ALWAYS empties an existing file, so a
    // failed encoding leaves the old one untouched.
    if (FAILED(hr)) return hr;
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        buffer->Release();
        return D3DERR_INVALIDCALL;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(f, buffer->GetBufferPointer(), buffer->GetBufferSize(), &written, nullptr);
    // CloseHandle stands first so that it runs even after a failed write. A short write counts as
    // a failure too.
    ok = CloseHandle(f) && ok && written == buffer->GetBufferSize();
    buffer->Release();
    return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT D3DXSaveTextureToFileInMemory(ID3DXBuffer** out, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                                      const PALETTEENTRY* palette) {
    if (!out || !texture) return D3DERR_INVALIDCALL;
    *out = nullptr;
    IDirect3DSurface9* s = nullptr;
    // Stays the result for texture types other than flat and cube, such as volumes. Only the top
    // level is saved, and of a cube only the +X face.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (texture->GetType() == D3DRTYPE_TEXTURE)
        hr = static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(0, &s);
    else if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
        hr = static_cast<IDirect3DCubeTexture9*>(texture)->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &s);
    if (FAILED(hr)) return hr;
    hr = D3DXSaveSurfaceToFileInMemory(out, format, s, palette, nullptr);
    s->Release();
    return hr;
}

// ---- the grey-scale pixel shader

namespace {
// D3DXAssembleShader compares against this text byte for byte, tabs included, and it has to
// describe the same program as the token table. The weights add up to 1, so white stays white. c3
// blends between the texture colour at 0 and grey at 1, and v0 then tints the result.
constexpr char kGreyScaleText[] =
    "ps_1_1\ndef\t c0,\t0.29891f,\t0.58661f,\t0.11448f,\t0.0f\ntex\t t0\ndp3\t r0,\tt0,\tc0\nlrp_sat r0,\tc3,\tr0,\tt0\n"
    "mul_sat r0,\tr0, v0\n";
}  // namespace

// Does not parse anything: it recognises one known source text and returns its ready-made tokens.
// Any other text gives D3DXERR_INVALIDDATA and, if asked for, a message.
HRESULT D3DXAssembleShader(const char* source, UINT length, const void*, void*, DWORD, ID3DXBuffer** shader,
                           ID3DXBuffer** errors) {
    if (shader) *shader = nullptr;
    if (errors) *errors = nullptr;
    if (!source || !shader) return D3DERR_INVALIDCALL;
    // length must not count a terminating zero, because the comparison below leaves out the one in
    // kGreyScaleText.
    std::string text(source, length);
    if (text != std::string(kGreyScaleText, sizeof kGreyScaleText - 1)) {
        static const char message[] = "error X5000: only the grey-scale shader can be assembled";
        // The size includes the terminating zero, so the buffer can be read as a C string. If the
        // buffer cannot be made, the function still returns the same error, only without the
        // message.
        if (errors && SUCCEEDED(D3DXCreateBuffer(sizeof message, errors)))
            std::memcpy((*errors)->GetBufferPointer(), message, sizeof message);
        return D3DXERR_INVALIDDATA;
    }
    // The tokens the devices know for this program.
    HRESULT hr = D3DXCreateBuffer(sizeof kGreyScalePixelShaderTokens, shader);
    if (SUCCEEDED(hr)) std::memcpy((*shader)->GetBufferPointer(), kGreyScalePixelShaderTokens, sizeof kGreyScalePixelShaderTokens);
    return hr;
}

}  // namespace win
