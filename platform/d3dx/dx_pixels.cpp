// Pixel formats to and from 32-bit ARGB, scaling, and surface access for the
// D3DX functions; see d3dx9tex.h.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/core.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/d3dx/image_codec.h"

namespace win::dxpixels {
namespace {

// Converts pixels between surface formats and 32-bit ARGB, resizes ARGB images, and moves ARGB in
// and out of surfaces. ReadSurface gets raw bytes from ReadLevelBytes, then decodes them with
// ToArgb, or with DecodeDxt for DXT. WriteSurface packs with FromArgb straight into a locked
// surface, or goes through a system-memory one when the lock fails. Scale works on ARGB arrays
// alone, so callers read, scale and write as separate steps. BytesPerPixel decides which formats
// count as supported.
uint32_t Expand(uint32_t v, int bits) {
    uint32_t max = (1u << bits) - 1;
    return (v * 255 + max / 2) / max;
}
// Rounds to the nearest step, which makes it undo Expand: 5-bit 16 expands to 4095 / 31 = 132, and
// 132 reduces to 4219 / 255 = 16 again.
uint32_t Reduce(uint32_t v8, int bits) {
    uint32_t max = (1u << bits) - 1;
    return (v8 * max + 127) / 255;
}
// Nothing is masked here, so each argument must already be within 0..255 or it spills into the
// channel above.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

}  // namespace

// 0 marks a format the per-pixel code can't handle. That includes DXT, which has no bytes per
// single pixel, so callers test for it separately.
UINT BytesPerPixel(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8: return 4;
        case D3DFMT_R8G8B8: return 3;
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: case D3DFMT_A8L8: return 2;
        case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_A4L4: return 1;
        default: return 0;
    }
}

bool FormatSupported(D3DFORMAT f) { return BytesPerPixel(f) != 0; }

uint32_t ToArgb(D3DFORMAT f, const uint8_t* p) {
    uint32_t v = 0;
    // Gathers the pixel low byte first. Bits above the pixel's size stay zero, which is why the
    // top field of a 16-bit format needs only a shift below and no mask.
    for (UINT i = 0; i < BytesPerPixel(f); ++i) v |= uint32_t(p[i]) << (8 * i);
    switch (f) {
        case D3DFMT_A8R8G8B8: return v;
        case D3DFMT_X8R8G8B8: case D3DFMT_R8G8B8: return v | 0xFF000000u;
        case D3DFMT_A8B8G8R8: return Argb(v >> 24, v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
        case D3DFMT_X8B8G8R8: return Argb(0xFF, v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
        case D3DFMT_R5G6B5: return Argb(0xFF, Expand(v >> 11, 5), Expand((v >> 5) & 0x3F, 6), Expand(v & 0x1F, 5));
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            // The comparison and the bit test together form the condition: X1 is opaque whatever
            // its top bit holds, A1 only when that bit is set.
            return Argb(f == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 0xFF : 0, Expand((v >> 10) & 0x1F, 5),
                        Expand((v >> 5) & 0x1F, 5), Expand(v & 0x1F, 5));
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            return Argb(f == D3DFMT_X4R4G4B4 ? 0xFF : Expand(v >> 12, 4), Expand((v >> 8) & 0xF, 4),
                        Expand((v >> 4) & 0xF, 4), Expand(v & 0xF, 4));
        case D3DFMT_A8: return Argb(v, 0, 0, 0);
        case D3DFMT_L8: return Argb(0xFF, v, v, v);
        case D3DFMT_A8L8: return Argb(v >> 8, v & 0xFF, v & 0xFF, v & 0xFF);
        case D3DFMT_A4L4: {
            uint32_t l = Expand(v & 0xF, 4);
            return Argb(Expand(v >> 4, 4), l, l, l);
        }
        default: return 0;
    }
}

void FromArgb(D3DFORMAT f, uint32_t c, uint8_t* p) {
    uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // The weights add up to 256, so the shift by 8 keeps the range: white gives (65280 + 128) >> 8
    // = 255, and a grey keeps its value.
    uint32_t lum = (r * 77 + g * 150 + b * 29 + 128) >> 8;
    uint32_t v = 0;
    switch (f) {
        case D3DFMT_A8R8G8B8: v = c; break;
        case D3DFMT_X8R8G8B8: v = c | 0xFF000000u; break;
        case D3DFMT_R8G8B8: v = c & 0xFFFFFF; break;
        case D3DFMT_A8B8G8R8: v = a << 24 | b << 16 | g << 8 | r; break;
        case D3DFMT_X8B8G8R8: v = 0xFF000000u | b << 16 | g << 8 | r; break;
        case D3DFMT_R5G6B5: v = Reduce(r, 5) << 11 | Reduce(g, 6) << 5 | Reduce(b, 5); break;
        case D3DFMT_X1R5G5B5: v = 0x8000 | Reduce(r, 5) << 10 | Reduce(g, 5) << 5 | Reduce(b, 5); break;
        // One bit of alpha is left, so 128 and above becomes opaque and 127 and below transparent.
        case D3DFMT_A1R5G5B5: v = (a >= 128 ? 0x8000 : 0) | Reduce(r, 5) << 10 | Reduce(g, 5) << 5 | Reduce(b, 5); break;
        case D3DFMT_A4R4G4B4: v = Reduce(a, 4) << 12 | Reduce(r, 4) << 8 | Reduce(g, 4) << 4 | Reduce(b, 4); break;
        case D3DFMT_X4R4G4B4: v = 0xF000 | Reduce(r, 4) << 8 | Reduce(g, 4) << 4 | Reduce(b, 4); break;
        case D3DFMT_A8: v = a; break;
        case D3DFMT_L8: v = lum; break;
        case D3DFMT_A8L8: v = a << 8 | lum; break;
        case D3DFMT_A4L4: v = Reduce(a, 4) << 4 | Reduce(lum, 4); break;
        // Returns before the byte loop, leaving `p` unwritten for a format without a packing.
        default: return;
    }
    for (UINT i = 0; i < BytesPerPixel(f); ++i) p[i] = uint8_t(v >> (8 * i));
}

// `src` and `dst` are tightly packed, sw and dw pixels per row, and must not overlap. The order of
// the tests matters: equal sizes are copied whatever the filter, and the box average at the end is
// reached only when neither side grows.
void Scale(const uint32_t* src, UINT sw, UINT sh, uint32_t* dst, UINT dw, UINT dh, DWORD filter) {
    if (!sw || !sh || !dw || !dh) return;
    DWORD kind = filter & 0xFF;
    if (sw == dw && sh == dh) {
        std::memcpy(dst, src, size_t(sw) * sh * 4);
        return;
    }
    // A filter byte of 0 is treated like NONE.
    if (kind == D3DX_FILTER_NONE || kind == 0) {
        // Unscaled: the overlapping part; the rest stays as it was.
        for (UINT y = 0; y < std::min(sh, dh); ++y)
            std::memcpy(dst + size_t(y) * dw, src + size_t(y) * sw, std::min(sw, dw) * 4);
        return;
    }
    if (kind == D3DX_FILTER_POINT) {
        // Rounds down to a source pixel: from 5 wide to 2, x = 1 reads column 1 * 5 / 2 = 2. The
        // products are 64-bit so that large sizes can't overflow.
        for (UINT y = 0; y < dh; ++y)
            for (UINT x = 0; x < dw; ++x)
                dst[size_t(y) * dw + x] = src[size_t(uint64_t(y) * sh / dh) * sw + size_t(uint64_t(x) * sw / dw)];
        return;
    }
    // TRIANGLE and BOX also come here when either side grows, since a box average has nothing to
    // average there.
    if (kind == D3DX_FILTER_LINEAR || dw > sw || dh > sh) {
        for (UINT y = 0; y < dh; ++y) {
            // Pixel centres are lined up, hence the half-pixel shifts. From 2 rows to 4, y = 1
            // gives 1.5 * 2 / 4 - 0.5 = 0.25, a quarter of the way from row 0 to row 1. y = 0
            // would give -0.25 and is clamped to 0; at the far edge y1 is clamped to the last row,
            // which then blends with itself.
            float fy = std::max(0.0f, (float(y) + 0.5f) * float(sh) / float(dh) - 0.5f);
            UINT y0 = std::min(UINT(fy), sh - 1), y1 = std::min(y0 + 1, sh - 1);
            float ty = fy - float(y0);
            for (UINT x = 0; x < dw; ++x) {
                float fx = std::max(0.0f, (float(x) + 0.5f) * float(sw) / float(dw) - 0.5f);
                UINT x0 = std::min(UINT(fx), sw - 1), x1 = std::min(x0 + 1, sw - 1);
                float tx = fx - float(x0);
                uint32_t c00 = src[size_t(y0) * sw + x0], c01 = src[size_t(y0) * sw + x1];
                uint32_t c10 = src[size_t(y1) * sw + x0], c11 = src[size_t(y1) * sw + x1];
                uint32_t out = 0;
                // Each channel is blended on its own, alpha included, so the colour of transparent
                // pixels still bleeds into their neighbours.
                for (int s = 0; s < 32; s += 8) {
                    float top = float((c00 >> s) & 0xFF) * (1 - tx) + float((c01 >> s) & 0xFF) * tx;
                    float bot = float((c10 >> s) & 0xFF) * (1 - tx) + float((c11 >> s) & 0xFF) * tx;
                    out |= uint32_t(std::lround(top * (1 - ty) + bot * ty)) << s;
                }
                dst[size_t(y) * dw + x] = out;
            }
        }
        return;
    }
    // Box: the average of the source pixels each destination pixel covers.
    for (UINT y = 0; y < dh; ++y) {
        // Source ranges meet without gap or overlap: from 5 rows to 2, they are 0..1 and 2..4.
        // Each has at least one row, so the division by `n` below is never by zero.
        UINT y0 = UINT(uint64_t(y) * sh / dh), y1 = std::max(y0 + 1, UINT(uint64_t(y + 1) * sh / dh));
        for (UINT x = 0; x < dw; ++x) {
            UINT x0 = UINT(uint64_t(x) * sw / dw), x1 = std::max(x0 + 1, UINT(uint64_t(x + 1) * sw / dw));
            uint64_t sum[4] = {};
            for (UINT yy = y0; yy < y1; ++yy)
                for (UINT xx = x0; xx < x1; ++xx) {
                    uint32_t c = src[size_t(yy) * sw + xx];
                    for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
                }
            uint64_t n = uint64_t(y1 - y0) * (x1 - x0);
            uint32_t out = 0;
            // Adding half of `n` rounds to nearest: four values summing to 43 give 45 / 4 = 11,
            // not 10.
            for (int k = 0; k < 4; ++k) out |= uint32_t((sum[k] + n / 2) / n) << (8 * k);
            dst[size_t(y) * dw + x] = out;
        }
    }
}

using d3d9core::ClipRect;
using d3d9core::IsDxtFormat;

// `d` must describe this very surface, because the size of the copy is computed from it.
HRESULT ReadLevelBytes(IDirect3DSurface9* surface, const D3DSURFACE_DESC& d, std::vector<uint8_t>* bytes, UINT* pitch,
                       UINT* rows) {
    d3d9core::Layout layout;
    if (!d3d9core::FormatLayout(d.Format, d.Width, d.Height, &layout)) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        bytes->resize(size_t(layout.pitch) * layout.rows);
        // Copied row by row because the locked pitch may differ from the layout's; the result uses
        // the layout's pitch.
        for (UINT y = 0; y < layout.rows; ++y)
            std::memcpy(bytes->data() + size_t(y) * layout.pitch,
                        static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, layout.pitch);
        surface->UnlockRect();
    } else {
        // The cast is unchecked, so this path relies on the surface being the d3d9core
        // implementation.
        auto* core = static_cast<d3d9core::Surface*>(surface);
        d3d9core::Level& level = core->level();
        // When the GPU holds newer contents, they must be synced first, or the copy would return
        // stale pixels.
        if (level.gpu_newer) {
            d3d9core::DeviceLink* link = core->link();
            if (!link || !link->device || FAILED(link->device->SyncToCpu(level, core))) return D3DERR_INVALIDCALL;
        }
        const uint8_t* data = level.data();
        bytes->assign(data, data + level.size());
        // The bytes now follow the level's own layout, so the pitch and rows reported must come
        // from it too.
        layout = level.layout;
    }
    *pitch = layout.pitch;
    if (rows) *rows = layout.rows;
    return D3D_OK;
}

HRESULT ReadSurface(IDirect3DSurface9* surface, const RECT* rect, std::vector<uint32_t>* argb, UINT* width,
                    UINT* height) {
    if (!surface || !argb) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d;
    if (FAILED(surface->GetDesc(&d))) return D3DERR_INVALIDCALL;
    if (!FormatSupported(d.Format) && !IsDxtFormat(d.Format)) return D3DERR_INVALIDCALL;
    RECT r;
    if (!ClipRect(rect, d.Width, d.Height, &r)) return D3DERR_INVALIDCALL;
    std::vector<uint8_t> bytes;
    UINT pitch = 0;
    if (HRESULT hr = ReadLevelBytes(surface, d, &bytes, &pitch, nullptr); FAILED(hr)) return hr;
    UINT w = UINT(r.right - r.left), h = UINT(r.bottom - r.top);
    argb->assign(size_t(w) * h, 0);
    if (IsDxtFormat(d.Format)) {
        // DXT stores 4x4 blocks, so the whole level is decoded first and the rectangle, which may
        // start inside a block, is cut out afterwards.
        std::vector<uint32_t> all(size_t(d.Width) * d.Height);
        if (!dximage::DecodeDxt(d.Format, bytes.data(), bytes.size(), d.Width, d.Height, all.data()))
            return D3DERR_INVALIDCALL;
        for (UINT y = 0; y < h; ++y)
            std::memcpy(argb->data() + size_t(y) * w, all.data() + size_t(r.top + y) * d.Width + r.left, w * 4);
    } else {
        UINT bpp = BytesPerPixel(d.Format);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                (*argb)[size_t(y) * w + x] = ToArgb(d.Format, bytes.data() + size_t(r.top + y) * pitch + size_t(r.left + x) * bpp);
    }
    if (width) *width = w;
    if (height) *height = h;
    return D3D_OK;
}

HRESULT WriteSurface(IDirect3DSurface9* surface, const RECT* rect, const uint32_t* argb, UINT width, UINT height) {
    if (!surface || !argb) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d;
    if (FAILED(surface->GetDesc(&d)) || !FormatSupported(d.Format)) return D3DERR_INVALIDCALL;
    RECT r;
    // There is no scaling here: `width` and `height` must equal the clipped rectangle exactly.
    if (!ClipRect(rect, d.Width, d.Height, &r) || UINT(r.right - r.left) != width || UINT(r.bottom - r.top) != height)
        return D3DERR_INVALIDCALL;
    UINT bpp = BytesPerPixel(d.Format);
    D3DLOCKED_RECT lr;
    // Only `r` is locked, so pBits already points at its top left corner and rows count from 0.
    if (SUCCEEDED(surface->LockRect(&lr, &r, 0))) {
        for (UINT y = 0; y < height; ++y) {
            uint8_t* row = static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch;
            const uint32_t* from = argb + size_t(y) * width;
            // This format has the same byte order as the ARGB words, so whole rows can be copied.
            if (d.Format == D3DFMT_A8R8G8B8) {
                std::memcpy(row, from, size_t(width) * 4);
            } else if (d.Format == D3DFMT_X8R8G8B8) {
                for (UINT x = 0; x < width; ++x) {
                    uint32_t c = from[x] | 0xFF000000u;
                    std::memcpy(row + x * 4, &c, 4);
                }
            } else {
                for (UINT x = 0; x < width; ++x) FromArgb(d.Format, from[x], row + x * bpp);
            }
        }
        surface->UnlockRect();
        return D3D_OK;
    }
    // Not lockable (default pool): through a system-memory surface.
    IDirect3DDevice9* device = nullptr;
    if (FAILED(surface->GetDevice(&device)) || !device) return D3DERR_INVALIDCALL;
    IDirect3DSurface9* staging = nullptr;
    // Created in the target's format because UpdateSurface does not convert between formats.
    HRESULT hr = device->CreateOffscreenPlainSurface(width, height, d.Format, D3DPOOL_SYSTEMMEM, &staging, nullptr);
    if (SUCCEEDED(hr)) {
        // The staging surface is exactly width by height, so a null rectangle fits, and being in
        // system memory it can be locked, which ends the recursion after one step.
        hr = WriteSurface(staging, nullptr, argb, width, height);
        POINT at{r.left, r.top};
        if (SUCCEEDED(hr)) hr = device->UpdateSurface(staging, nullptr, surface, &at);
        staging->Release();
    }
    // GetDevice added a reference, which is given back whether or not the write succeeded.
    device->Release();
    return hr;
}

}  // namespace win::dxpixels
