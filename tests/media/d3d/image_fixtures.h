// Small image files made by the tests: our own writers plus hand-made headers
// for the forms the writers do not produce.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/system/checksums.h"
#include "platform/d3dx/image_codec.h"

namespace imagetest {

using Bytes = std::vector<uint8_t>;

inline std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A recognisable picture: red rises left to right, green top to bottom, blue
// fixed, alpha from the row parity when `alpha` is set.
inline std::vector<uint32_t> Pattern(uint32_t w, uint32_t h, bool alpha = false, uint32_t blue = 0x40) {
    std::vector<uint32_t> p(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t r = w > 1 ? x * 255 / (w - 1) : 0, g = h > 1 ? y * 255 / (h - 1) : 0;
            uint32_t a = alpha ? ((y & 1) ? 0x80 : 0xFF) : 0xFF;
            p[size_t(y) * w + x] = a << 24 | r << 16 | g << 8 | blue;
        }
    return p;
}

inline std::vector<uint32_t> Solid(uint32_t w, uint32_t h, uint32_t argb) {
    return std::vector<uint32_t>(size_t(w) * h, argb);
}

inline Bytes Encode(uint32_t file_format, uint32_t w, uint32_t h, const std::vector<uint32_t>& px, bool alpha = false) {
    Bytes out;
    win::dximage::EncodeImage(file_format, w, h, px.data(), w, alpha, &out);
    return out;
}
inline Bytes Png(uint32_t w, uint32_t h, bool alpha = false) {
    return Encode(win::dximage::kFilePng, w, h, Pattern(w, h, alpha), alpha);
}

inline void Put16(Bytes& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
inline void Put32(Bytes& v, uint32_t x) { Put16(v, x & 0xFFFF); Put16(v, x >> 16); }
inline void PutBe32(Bytes& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

inline void PngChunk(Bytes& v, const char* tag, const Bytes& data) {
    PutBe32(v, uint32_t(data.size()));
    Bytes body(tag, tag + 4);
    body.insert(body.end(), data.begin(), data.end());
    v.insert(v.end(), body.begin(), body.end());
    PutBe32(v, crc32(body.data(), body.size()));
}

// A PNG of any colour type and depth; `rows` are the unfiltered scanline
// bytes (a zero filter byte is added per row).
inline Bytes RawPng(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, const Bytes& rows, const Bytes& palette = {},
                    const Bytes& trns = {}) {
    Bytes v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBe32(ihdr, w);
    PutBe32(ihdr, h);
    ihdr.insert(ihdr.end(), {depth, type, 0, 0, 0});
    PngChunk(v, "IHDR", ihdr);
    if (!palette.empty()) PngChunk(v, "PLTE", palette);
    if (!trns.empty()) PngChunk(v, "tRNS", trns);
    size_t row_bytes = h ? rows.size() / h : 0;
    Bytes filtered;
    for (uint32_t y = 0; y < h; ++y) {
        filtered.push_back(0);
        filtered.insert(filtered.end(), rows.begin() + y * row_bytes, rows.begin() + (y + 1) * row_bytes);
    }
    uLongf len = compressBound(uLong(filtered.size()));
    Bytes z(len);
    compress(z.data(), &len, filtered.data(), uLong(filtered.size()));
    z.resize(len);
    PngChunk(v, "IDAT", z);
    PngChunk(v, "IEND", {});
    return v;
}

// BMP with a chosen header size, bit count, compression and masks.
inline Bytes RawBmp(int32_t w, int32_t h, uint16_t bpp, uint32_t header = 40, uint32_t compression = 0,
                    uint32_t r = 0, uint32_t g = 0, uint32_t b = 0, uint32_t a = 0) {
    uint32_t row = (uint32_t(w < 0 ? -w : w) * bpp + 31) / 32 * 4;
    uint32_t pal = bpp <= 8 ? (1u << bpp) * 4 : 0;
    uint32_t masks = (header == 40 && compression == 3) ? 12 : 0;
    uint32_t off = 14 + header + masks + pal;
    Bytes v = {'B', 'M'};
    Put32(v, off + row * uint32_t(h < 0 ? -h : h));
    Put32(v, 0);
    Put32(v, off);
    Put32(v, header);
    Put32(v, uint32_t(w));
    Put32(v, uint32_t(h));
    Put16(v, 1);
    Put16(v, bpp);
    Put32(v, compression);
    Put32(v, row * uint32_t(h < 0 ? -h : h));
    Put32(v, 2835), Put32(v, 2835), Put32(v, 0), Put32(v, 0);
    if (header >= 52 || masks) Put32(v, r), Put32(v, g), Put32(v, b);
    if (header >= 56) Put32(v, a);
    while (v.size() < 14 + header + masks) v.push_back(0);
    for (uint32_t i = 0; i < pal / 4; ++i) Put32(v, i * 0x010101u);
    v.resize(v.size() + row * uint32_t(h < 0 ? -h : h), 0x7F);
    return v;
}

inline Bytes RawTga(uint16_t w, uint16_t h, uint8_t type, uint8_t bpp, uint8_t desc = 0x20) {
    Bytes v = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(v, w);
    Put16(v, h);
    v.push_back(bpp);
    v.push_back(desc);
    v.resize(v.size() + size_t(w) * h * (bpp / 8), 0x55);
    return v;
}

inline Bytes RawGif(uint16_t w, uint16_t h) {
    // Header, logical screen with a two-colour table, one 1x1 image, trailer.
    Bytes v = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(v, w);
    Put16(v, h);
    v.insert(v.end(), {0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF});
    v.insert(v.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    v.insert(v.end(), {0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
    return v;
}

// DDS header with a pixel format; `data` follows it.
inline Bytes DdsHeader(uint32_t w, uint32_t h, uint32_t mips, uint32_t pf_flags, uint32_t fourcc, uint32_t bits,
                       uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t caps2 = 0) {
    Bytes v = {'D', 'D', 'S', ' '};
    Put32(v, 124);
    Put32(v, 0x1 | 0x2 | 0x4 | 0x1000 | (mips > 1 ? 0x20000u : 0u));
    Put32(v, h);
    Put32(v, w);
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, mips);
    for (int i = 0; i < 11; ++i) Put32(v, 0);
    Put32(v, 32);
    Put32(v, pf_flags);
    Put32(v, fourcc);
    Put32(v, bits);
    Put32(v, r), Put32(v, g), Put32(v, b), Put32(v, a);
    Put32(v, 0x1000 | (caps2 ? 0x8u : 0u));
    Put32(v, caps2);
    Put32(v, 0), Put32(v, 0), Put32(v, 0);
    return v;
}

constexpr uint32_t kFourDXT1 = 0x31545844u, kFourDXT5 = 0x35545844u;

// A DXT1 file whose every block is c0 = red, c1 = blue, all indices 0 (red)
// except the last texel of each block (index 1, blue).
inline Bytes Dxt1Dds(uint32_t w, uint32_t h) {
    Bytes v = DdsHeader(w, h, 1, 0x4, kFourDXT1, 0, 0, 0, 0, 0);
    size_t blocks = size_t((w + 3) / 4) * ((h + 3) / 4);
    for (size_t i = 0; i < blocks; ++i) {
        Put16(v, 0xF800);
        Put16(v, 0x001F);
        Put32(v, 0x40000000u);  // texel 15 -> index 1
    }
    return v;
}

// An uncompressed cube map, face f filled with colour 0xFF000000 | (f * 0x20).
inline Bytes CubeDds(uint32_t edge) {
    Bytes v = DdsHeader(edge, edge, 1, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0x200 | 0xFC00);
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t i = 0; i < edge * edge; ++i) Put32(v, 0xFF000000u | (f * 0x20));
    return v;
}

}  // namespace imagetest
