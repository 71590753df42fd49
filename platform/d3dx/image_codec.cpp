// Image probing, decoding and writing; see image_codec.h.
#include "platform/d3dx/image_codec.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/win32/little_endian.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wunknown-warning-option"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// The same limit as SidesOk's, so the decoder itself refuses larger sides as well.
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>
// PNG data is deflated by zlib rather than the writer's own compressor:
// several times faster for the same size, which matters for screenshots and
// for the frames a test run captures.
static unsigned char* DeflateWithZlib(unsigned char* data, int size, int* out_size, int quality);
// Has to be defined, and the function declared, before the writer's header is included, as its
// implementation is compiled right there.
#define STBIW_ZLIB_COMPRESS DeflateWithZlib
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <zlib.h>

#include <cstdlib>

// The writer's quality 1..9 (it uses 8 unless told) is zlib's level; the
// buffer is the writer's to free.
static unsigned char* DeflateWithZlib(unsigned char* data, int size, int* out_size, int quality) {
    *out_size = 0;
    if (!data || size < 0) return nullptr;
    // The worst-case size for this input, so compress2 does not run out of room; it then changes
    // `bound` to the length really written.
    uLongf bound = compressBound(uLong(size));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out) return nullptr;
    const int level = quality < 1 ? 1 : quality > 9 ? 9 : quality;
    // The writer takes the length as an int, so a larger result counts as a failure.
    if (compress2(out, &bound, data, uLong(size), level) != Z_OK || bound > uLongf(INT_MAX)) {
        std::free(out);
        return nullptr;
    }
    *out_size = int(bound);
    return out;
}

namespace win::dximage {
namespace {

// D3DFORMAT values this file reports.
enum : uint32_t {
    kR8G8B8 = 20, kA8R8G8B8 = 21, kX8R8G8B8 = 22, kR5G6B5 = 23, kX1R5G5B5 = 24, kA1R5G5B5 = 25,
    kA4R4G4B4 = 26, kA8 = 28, kX4R4G4B4 = 30, kA8B8G8R8 = 32, kX8B8G8R8 = 33, kA16B16G16R16 = 36,
    kP8 = 41, kL8 = 50, kA8L8 = 51, kA4L4 = 52,
};
// The first letter goes in the lowest byte, as a little-endian read of the file gives it:
// 'D','X','T','1' is 0x31545844.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kDXT1 = FourCC('D', 'X', 'T', '1'), kDXT2 = FourCC('D', 'X', 'T', '2'),
                   kDXT3 = FourCC('D', 'X', 'T', '3'), kDXT4 = FourCC('D', 'X', 'T', '4'),
                   kDXT5 = FourCC('D', 'X', 'T', '5');

// Always returns false, so a check can report and leave in one statement. `why` may be null when
// the caller wants no message.
bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// PNG stores its numbers with the high byte first, unlike the other formats read here.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }

// Takes 64-bit values so that a size can be checked before it is narrowed.
bool SidesOk(uint64_t w, uint64_t h, std::string* why) {
    if (w == 0 || h == 0) return Fail(why, "empty image");
    if (w > kMaxImageSide || h > kMaxImageSide) return Fail(why, "image side over 16384");
    return true;
}

// ---- decoded-image block: "DXDI", source information, size, faces, pixels.
constexpr uint8_t kBlockMagic[4] = {'D', 'X', 'D', 'I'};
// 44 bytes: the magic, seven words about the source image, then the width, height and face count
// of the stored pixels.
constexpr size_t kBlockHeader = 4 + 10 * 4;

// Fills `info` only when all checks pass; the three size outputs are written earlier and mean
// nothing after a failure. The field order is the one MakeDecodedBlock writes.
bool ReadBlock(const uint8_t* p, size_t size, ImageInfo* info, uint32_t* w, uint32_t* h, uint32_t* faces,
               std::string* why) {
    if (size < kBlockHeader || std::memcmp(p, kBlockMagic, 4) != 0) return Fail(why, "not a decoded block");
    ImageInfo i;
    i.width = le::read32(p + 4);
    i.height = le::read32(p + 8);
    i.depth = le::read32(p + 12);
    i.mip_levels = le::read32(p + 16);
    i.format = le::read32(p + 20);
    i.resource_type = le::read32(p + 24);
    i.file_format = le::read32(p + 28);
    *w = le::read32(p + 32);
    *h = le::read32(p + 36);
    *faces = le::read32(p + 40);
    // Two sizes are checked, because the stored pixels need not have the size of the source image.
    if (!SidesOk(*w, *h, why) || !SidesOk(i.width, i.height, why)) return false;
    if (*faces != 1 && *faces != 6) return Fail(why, "bad face count");
    // The sides are at most 16384 and the faces at most 6, so the product fits in 64 bits. It has
    // to match exactly: missing bytes and extra bytes are both refused.
    if (uint64_t(*w) * *h * 4 * *faces != size - kBlockHeader) return Fail(why, "decoded block size mismatch");
    *info = i;
    return true;
}

// ---- PNG
bool ProbePng(const uint8_t* p, size_t size, ImageInfo* info, std::string* why) {
    // 33 bytes are the signature (8) and the whole IHDR chunk: length 4, tag 4, data 13 and
    // checksum 4. The fixed offsets read below lie inside it.
    if (size < 33 || std::memcmp(p + 12, "IHDR", 4) != 0 || Be32(p + 8) != 13) return Fail(why, "damaged PNG header");
    uint32_t w = Be32(p + 16), h = Be32(p + 20);
    if (!SidesOk(w, h, why)) return false;
    uint8_t depth = p[24], type = p[25];
    bool trns = false, data_seen = false;
    // Every chunk up to the end must lie inside the file: the decoder sizes its
    // buffers from the stated lengths before it reads them. Also looks for a
    // transparency chunk before the image data.
    size_t at = 33;
    // A chunk's length and tag must fit before they are read. Running off the end without an IEND
    // is no error here.
    while (at + 8 <= size) {
        uint32_t len = Be32(p + at);
        const uint8_t* tag = p + at + 4;
        const bool idat = std::memcmp(tag, "IDAT", 4) == 0;
        // An empty first data chunk makes the decoder copy into no buffer at all.
        if (idat && len == 0 && !data_seen) return Fail(why, "damaged PNG data");
        if (std::memcmp(tag, "IEND", 4) == 0) break;
        // The loop's condition keeps the subtraction from going below zero, and comparing this way
        // round avoids adding a huge length to `at`.
        if (len > size - at - 8) return Fail(why, "damaged PNG: a chunk runs past the end of the file");
        if (idat) data_seen = true;
        // Transparency counts only ahead of the first IDAT, where PNG requires it.
        if (!data_seen && std::memcmp(tag, "tRNS", 4) == 0) trns = true;
        // Tag and length take 8 bytes and the checksum 4; the checksum is not compared.
        at += 8 + size_t(len) + 4;
    }
    info->width = w;
    info->height = h;
    // PNG colour type 3 is a palette, and 4 and 6 carry alpha. The depth of 16 is tested before
    // alpha, so such images report the 16-bit format with or without it.
    info->file_format = kFilePng;
    // A palette with a transparency chunk carries alpha: reported as P8, the
    // texture loaders would fall back to a format without alpha (devices take
    // no palette textures) and its transparent pixels would show black.
    if (type == 3 && !trns)
        info->format = kP8;
    else if (depth == 16)
        info->format = kA16B16G16R16;
    else if (type == 4 || type == 6 || trns)
        info->format = kA8R8G8B8;
    else
        info->format = kX8R8G8B8;
    return true;
}

// ---- BMP
bool ProbeBmp(const uint8_t* p, size_t size, ImageInfo* info, std::string* why) {
    // 26 bytes are the 14-byte file header and the smallest information header, 12 bytes.
    if (size < 26) return Fail(why, "damaged BMP header");
    uint32_t header = le::read32(p + 14);
    // Signed and 64 bits wide, so that even the lowest 32-bit height can be negated below without
    // overflow; SidesOk then refuses it.
    int64_t w, h;
    uint32_t bpp, compression = 0;
    uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
    // The old 12-byte header has 16-bit unsigned sides and neither compression nor masks.
    if (header == 12) {
        w = le::read16(p + 18);
        h = le::read16(p + 20);
        bpp = le::read16(p + 24);
    } else if (header >= 40 && header <= 124) {
        if (size < 14 + size_t(header)) return Fail(why, "damaged BMP header");
        w = int32_t(le::read32(p + 18));
        h = int32_t(le::read32(p + 22));
        bpp = le::read16(p + 28);
        compression = le::read32(p + 30);
        // Compression 3 and 6 mean explicit channel masks. They start at offset 54 either way:
        // inside a header of 52 bytes or more, or directly behind a 40-byte one.
        if (compression == 3 || compression == 6) {
            // The size check above covers these reads: a 52-byte header means at least 66 bytes of
            // file, a 56-byte one at least 70.
            if (header >= 52) {
                rmask = le::read32(p + 54), gmask = le::read32(p + 58), bmask = le::read32(p + 62);
                if (header >= 56) amask = le::read32(p + 66);
            } else if (size >= 66) {
                rmask = le::read32(p + 54), gmask = le::read32(p + 58), bmask = le::read32(p + 62);
                // Behind a 40-byte header a fourth mask exists only with compression 6; with 3
                // those bytes belong to what follows.
                if (compression == 6 && size >= 70) amask = le::read32(p + 66);
            }
        }
    } else {
        return Fail(why, "unknown BMP header");
    }
    // A negative height marks rows stored from the top down; the size reported is the same.
    if (h < 0) h = -h;
    if (w < 0) return Fail(why, "negative BMP width");
    if (!SidesOk(uint64_t(w), uint64_t(h), why)) return false;
    info->width = uint32_t(w);
    info->height = uint32_t(h);
    info->file_format = kFileBmp;
    switch (bpp) {
        // Alpha is reported only when the file gives a mask for it; without one the fourth byte
        // counts as unused.
        case 32: info->format = amask ? kA8R8G8B8 : kX8R8G8B8; break;
        case 24: info->format = kR8G8B8; break;
        case 16:
            // 16-bit pixels are five bits per channel unless the masks spell out 5-6-5.
            info->format = (rmask == 0xF800 && gmask == 0x07E0 && bmask == 0x001F) ? kR5G6B5 : kX1R5G5B5;
            break;
        case 1: case 2: case 4: case 8: info->format = kP8; break;
        default: return Fail(why, "unsupported BMP bit count");
    }
    return true;
}

// ---- TGA (no signature: the header must make sense)
bool LooksLikeTga(const uint8_t* p, size_t size) {
    // The length of the fixed TGA header, which covers each offset read here and in ProbeTga.
    if (size < 18) return false;
    uint8_t cmap = p[1], type = p[2], bpp = p[16];
    if (cmap > 1) return false;
    // 1, 2 and 3 are palette, true colour and grey; 9, 10 and 11 are the same with run-length
    // coding.
    if (!(type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11)) return false;
    // A colour map must be present for the palette types and absent for the rest, so type 2 with a
    // map is turned down. Strict tests like this keep arbitrary data from passing as TGA.
    if ((type == 1 || type == 9) != (cmap == 1)) return false;
    if (!(bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32)) return false;
    return le::read16(p + 12) != 0 && le::read16(p + 14) != 0;
}

bool ProbeTga(const uint8_t* p, size_t size, ImageInfo* info, std::string* why) {
    // Relies on Classify having run LooksLikeTga first; there is no length check of its own. The
    // low four bits of the descriptor count the alpha bits, which tells the two 16-bit formats
    // apart.
    uint8_t type = p[2], bpp = p[16], desc = p[17];
    info->width = le::read16(p + 12);
    info->height = le::read16(p + 14);
    info->file_format = kFileTga;
    if (type == 1 || type == 9)
        info->format = kP8;
    else if (type == 3 || type == 11)
        info->format = kL8;
    else if (bpp == 32)
        info->format = kA8R8G8B8;
    else if (bpp == 24)
        info->format = kR8G8B8;
    else
        info->format = (desc & 0x0F) ? kA1R5G5B5 : kX1R5G5B5;
    return SidesOk(info->width, info->height, why);
}

// ---- DDS
constexpr uint32_t kDdpfAlphaPixels = 0x1, kDdpfAlpha = 0x2, kDdpfFourCC = 0x4, kDdpfRgb = 0x40,
                   kDdpfLuminance = 0x20000, kDdsdMipMapCount = 0x20000, kCaps2Cubemap = 0x200,
                   kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000;

// What ReadDds learns from a header: enough to find any face and level in the file. Faces follow
// one another, each with its levels from largest to smallest, and `face_stride` is the size of one
// such chain.
struct DdsLayout {
    uint32_t width = 0, height = 0, levels = 1, faces = 1;
    uint32_t format = 0;
    bool compressed = false;
    uint32_t block_bytes = 0;  // compressed
    uint32_t bits = 0;         // uncompressed
    uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
    bool luminance = false, alpha_only = false;
    uint64_t face_stride = 0;
    // The magic word (4) and the header (124).
    size_t data = 128;
};

// The bytes of one level of one face. A 10x10 DXT1 image at level 1 is 5x5, which takes 2x2 blocks
// of 8 bytes, 32 in all. Uncompressed rows are packed without padding.
uint64_t LevelBytes(const DdsLayout& d, uint32_t level) {
    // A side stops at 1 while the other goes on halving: 8x2 at level 2 is 2x1.
    uint64_t w = std::max<uint64_t>(1, d.width >> level), h = std::max<uint64_t>(1, d.height >> level);
    if (d.compressed) return ((w + 3) / 4) * ((h + 3) / 4) * d.block_bytes;
    return ((w * d.bits + 7) / 8) * h;
}

// Checks the header and works out the layout. Success means that each level of each face lies
// inside `size`, which the functions that index the pixels depend on.
bool ReadDds(const uint8_t* p, size_t size, DdsLayout* d, std::string* why) {
    if (size < 128 || std::memcmp(p, "DDS ", 4) != 0) return Fail(why, "damaged DDS header");
    // The header's and the pixel format's own size fields, fixed at 124 and 32.
    if (le::read32(p + 4) != 124 || le::read32(p + 76) != 32) return Fail(why, "damaged DDS header");
    uint32_t flags = le::read32(p + 8);
    d->height = le::read32(p + 12);
    d->width = le::read32(p + 16);
    if (!SidesOk(d->width, d->height, why)) return false;
    uint32_t mips = le::read32(p + 28);
    // The count is believed only with its flag; a flagged count of 0 still means the one main
    // level.
    d->levels = (flags & kDdsdMipMapCount) && mips > 0 ? mips : 1;
    // A 16384 side halves 14 times down to 1, giving 15 levels. The limit also keeps the shifts in
    // LevelBytes well below 32.
    if (d->levels > 15) return Fail(why, "too many DDS mip levels");
    uint32_t pf_flags = le::read32(p + 80), fourcc = le::read32(p + 84);
    d->bits = le::read32(p + 88);
    d->rmask = le::read32(p + 92);
    d->gmask = le::read32(p + 96);
    d->bmask = le::read32(p + 100);
    d->amask = le::read32(p + 104);
    uint32_t caps2 = le::read32(p + 112);
    if (caps2 & kCaps2Volume) return Fail(why, "volume DDS not supported");
    if (caps2 & kCaps2Cubemap) {
        // With a face missing, the positions of the later ones would no longer follow from
        // `face_stride`.
        if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces) return Fail(why, "DDS cube map without all six faces");
        if (d->width != d->height) return Fail(why, "DDS cube map faces not square");
        d->faces = 6;
    }
    // Block compression: DXT1 packs 4x4 pixels in 8 bytes, the others in 16. The four-letter code
    // is itself the format number reported.
    if (pf_flags & kDdpfFourCC) {
        if (fourcc == kDXT1) d->block_bytes = 8;
        else if (fourcc == kDXT2 || fourcc == kDXT3 || fourcc == kDXT4 || fourcc == kDXT5) d->block_bytes = 16;
        else return Fail(why, "unsupported DDS pixel format");
        d->compressed = true;
        d->format = fourcc;
    } else {
        if (!(d->bits == 8 || d->bits == 16 || d->bits == 24 || d->bits == 32))
            return Fail(why, "unsupported DDS bit count");
        // Drops mask bits beyond the pixel's width, which could never be set. At 32 bits there is
        // nothing to drop, and shifting 1u by 32 would be undefined.
        if (d->bits < 32) {
            uint32_t limit = (1u << d->bits) - 1;
            d->rmask &= limit, d->gmask &= limit, d->bmask &= limit, d->amask &= limit;
        }
        // An alpha mask without one of the alpha flags is ignored, so the image counts as opaque.
        if (!(pf_flags & kDdpfAlphaPixels) && !(pf_flags & kDdpfAlpha)) d->amask = 0;
        d->luminance = (pf_flags & kDdpfLuminance) != 0;
        d->alpha_only = (pf_flags & kDdpfAlpha) && !(pf_flags & (kDdpfRgb | kDdpfLuminance));
        // An alpha-only file without a mask is taken as whole bytes at 8 bits; at other widths the
        // mask stays empty and the check for channel masks refuses it.
        if (d->alpha_only && d->amask == 0) d->amask = d->bits == 8 ? 0xFF : 0;
        if (!(pf_flags & (kDdpfRgb | kDdpfLuminance)) && !d->alpha_only) return Fail(why, "unsupported DDS pixel format");
        if (!d->rmask && !d->gmask && !d->bmask && !d->amask) return Fail(why, "DDS without channel masks");
        uint32_t r = d->rmask, g = d->gmask, b = d->bmask, a = d->amask;
        // Picks the reported format only. Decoding works from the masks, so an unusual layout
        // still reads properly while reporting the nearest 32-bit format.
        if (d->alpha_only) d->format = kA8;
        else if (d->luminance) d->format = d->bits == 16 ? kA8L8 : (a ? kA4L4 : kL8);
        else if (d->bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) d->format = a ? kA8R8G8B8 : kX8R8G8B8;
        else if (d->bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000) d->format = a ? kA8B8G8R8 : kX8B8G8R8;
        else if (d->bits == 24) d->format = kR8G8B8;
        else if (d->bits == 16 && r == 0xF800 && g == 0x07E0 && b == 0x1F) d->format = kR5G6B5;
        else if (d->bits == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x1F) d->format = a ? kA1R5G5B5 : kX1R5G5B5;
        else if (d->bits == 16 && r == 0x0F00 && g == 0x00F0 && b == 0x0F) d->format = a ? kA4R4G4B4 : kX4R4G4B4;
        else d->format = a ? kA8R8G8B8 : kX8R8G8B8;  // read through the masks
    }
    // Summed in 64 bits, where 15 levels of 16384 x 16384 pixels cannot overflow.
    uint64_t stride = 0;
    for (uint32_t l = 0; l < d->levels; ++l) stride += LevelBytes(*d, l);
    d->face_stride = stride;
    // `size` is at least 128 by the first check, so the subtraction cannot wrap. Extra bytes after
    // the last face are allowed.
    if (stride * d->faces > size - 128) return Fail(why, "truncated DDS data");
    return true;
}

// Takes one channel out of a pixel and scales it to 0..255 with rounding. Red 16 under mask 0xF800
// has a maximum of 31: (16 * 255 + 15) / 31 gives 132.
uint8_t Channel(uint32_t pixel, uint32_t mask, uint8_t missing) {
    // Must come before the bit count, which is undefined for 0. Callers pass 255 for a missing
    // alpha (opaque) and 0 for a missing colour.
    if (!mask) return missing;
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    uint32_t v = (pixel & mask) >> shift;
    return uint8_t((uint64_t(v) * 255 + max / 2) / max);
}

void Unpack565(uint16_t c, uint8_t* r, uint8_t* g, uint8_t* b) {
    // Repeating the high bits at the bottom spreads the values over the full range: 31 becomes 248
    // | 7 = 255, and 0 stays 0.
    uint8_t r5 = c >> 11, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
    *r = uint8_t(r5 << 3 | r5 >> 2);
    *g = uint8_t(g6 << 2 | g6 >> 4);
    *b = uint8_t(b5 << 3 | b5 >> 2);
}

// Decodes the 8-byte colour part of a DXT block into 16 ARGB pixels, row by row: two 5-6-5 end
// colours, then a two-bit palette index per pixel.
void DecodeColourBlock(const uint8_t* b, bool four_only, uint32_t out[16]) {
    uint16_t c0 = le::read16(b), c1 = le::read16(b + 2);
    uint8_t r[4], g[4], bl[4], a[4] = {255, 255, 255, 255};
    Unpack565(c0, &r[0], &g[0], &bl[0]);
    Unpack565(c1, &r[1], &g[1], &bl[1]);
    // The order of the end colours selects the mode in DXT1; the other formats always use four
    // colours and pass `four_only`. Ends of 255 and 0 give 170 and 85 between them.
    if (c0 > c1 || four_only) {
        r[2] = uint8_t((2 * r[0] + r[1]) / 3), g[2] = uint8_t((2 * g[0] + g[1]) / 3), bl[2] = uint8_t((2 * bl[0] + bl[1]) / 3);
        r[3] = uint8_t((r[0] + 2 * r[1]) / 3), g[3] = uint8_t((g[0] + 2 * g[1]) / 3), bl[3] = uint8_t((bl[0] + 2 * bl[1]) / 3);
    } else {
        // Three-colour mode: one colour halfway, and index 3 is transparent black.
        r[2] = uint8_t((r[0] + r[1]) / 2), g[2] = uint8_t((g[0] + g[1]) / 2), bl[2] = uint8_t((bl[0] + bl[1]) / 2);
        r[3] = g[3] = bl[3] = 0;
        a[3] = 0;
    }
    uint32_t idx = le::read32(b + 4);
    for (int i = 0; i < 16; ++i) {
        // The lowest two bits belong to the top left pixel.
        int k = (idx >> (2 * i)) & 3;
        out[i] = uint32_t(a[k]) << 24 | uint32_t(r[k]) << 16 | uint32_t(g[k]) << 8 | bl[k];
    }
}

// Decodes the main level of one face; it comes first in the face's chain, so no levels need
// skipping. `out` must hold width x height pixels, and ReadDds must have accepted the file.
bool DecodeDdsFace(const uint8_t* p, const DdsLayout& d, uint32_t face, uint32_t* out) {
    const uint8_t* src = p + d.data + size_t(d.face_stride * face);
    if (d.compressed) return DecodeDxt(d.format, src, size_t(LevelBytes(d, 0)), d.width, d.height, out);
    size_t bpp = d.bits / 8, pitch = (size_t(d.width) * d.bits + 7) / 8;
    for (uint32_t y = 0; y < d.height; ++y) {
        const uint8_t* row = src + pitch * y;
        for (uint32_t x = 0; x < d.width; ++x) {
            uint32_t px = 0;
            // Builds the pixel from its low byte up, which works for 1 to 4 bytes, and for 3 does
            // not read past the end of the row.
            for (size_t k = 0; k < bpp; ++k) px |= uint32_t(row[x * bpp + k]) << (8 * k);
            uint8_t a = Channel(px, d.amask, 255), r, g, b;
            if (d.alpha_only) {
                r = g = b = 0;
            } else if (d.luminance) {
                // Luminance is kept in the red mask and copied to the three colours.
                r = g = b = Channel(px, d.rmask, 0);
            } else {
                r = Channel(px, d.rmask, 0), g = Channel(px, d.gmask, 0), b = Channel(px, d.bmask, 0);
            }
            out[size_t(y) * d.width + x] = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        }
    }
    return true;
}

// The JPEG decoder builds its Huffman tables without checking that a table
// holds at most 256 codes; such a table is refused here first, for every
// table of the file (progressive files define more between their scans).
bool JpegTablesSafe(const uint8_t* p, size_t size) {
    size_t at = 2;  // after SOI
    while (at + 4 <= size) {
        // Between segments there has to be a marker; anything else means the walk has lost its
        // place, and the file is refused.
        if (p[at] != 0xFF) return false;
        uint8_t m = p[at + 1];
        if (m == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (m == 0xD9) return true;                       // EOI
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {       // no length
            at += 2;
            continue;
        }
        // High byte first. The length counts its own two bytes but not the marker's, hence the 2
        // added when stepping on.
        size_t length = size_t(p[at + 2]) << 8 | p[at + 3];
        if (length < 2) return false;
        if (m == 0xC4) {
            // The decoder reads zeros past the end of the data, so a cut table counts too.
            size_t t = at + 4, end = at + 2 + length;
            // One segment can hold several tables, each with an identifying byte, 16 counts and
            // then as many symbols as the counts add up to. With 12 symbols the next table starts
            // 29 bytes further.
            while (t < end && t < size) {
                size_t n = 0;
                for (size_t i = t + 1; i <= t + 16 && i < size; ++i) n += p[i];
                if (n > 256) return false;
                t += 17 + n;
            }
        }
        if (at + 2 + length > size) return true;  // cut: the decoder stops there
        at += 2 + length;
        // Scan data has no length. Inside it an FF byte is followed by 00 when it is data or by D0
        // to D7 for a restart, so any other pair is the next marker.
        if (m == 0xDA) {
            // Entropy-coded data up to the next marker that is not a restart.
            while (at + 1 < size && !(p[at] == 0xFF && p[at + 1] != 0 && !(p[at + 1] >= 0xD0 && p[at + 1] <= 0xD7)))
                ++at;
        }
    }
    // A file that ends without an EOI marker passes, as long as its tables were in order.
    return true;
}

enum class Kind { kNone, kBlock, kPng, kJpeg, kBmp, kGif, kDds, kTga };

// Decides by signature alone, except for TGA, which has none and is therefore tried last. The
// contents are checked later by the reader of the chosen kind.
Kind Classify(const uint8_t* p, size_t size) {
    if (size >= 4 && std::memcmp(p, kBlockMagic, 4) == 0) return Kind::kBlock;
    if (size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return Kind::kPng;
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return Kind::kJpeg;
    if (size >= 2 && p[0] == 'B' && p[1] == 'M') return Kind::kBmp;
    if (size >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) return Kind::kGif;
    if (size >= 4 && std::memcmp(p, "DDS ", 4) == 0) return Kind::kDds;
    if (LooksLikeTga(p, size)) return Kind::kTga;
    return Kind::kNone;
}

}  // namespace

// Reads the header without decoding pixels. `info` may be null, and is written only on success.
bool ProbeImage(const void* data, size_t size, ImageInfo* info, std::string* why) {
    if (!data || size == 0) return Fail(why, "no image data");
    const auto* p = static_cast<const uint8_t*>(data);
    ImageInfo out;
    bool ok = false;
    switch (Classify(p, size)) {
        case Kind::kBlock: {
            // The reader hands these back as well; a probe needs only whether the block is valid
            // and its source information.
            uint32_t w, h, f;
            ok = ReadBlock(p, size, &out, &w, &h, &f, why);
            break;
        }
        case Kind::kPng: ok = ProbePng(p, size, &out, why); break;
        case Kind::kJpeg: {
            int w = 0, h = 0, n = 0;
            // Runs before the JPEG data reaches the decoder in any way. DecodeImage is covered
            // too, as it probes first.
            if (!JpegTablesSafe(p, size)) {
                ok = Fail(why, "damaged JPEG Huffman table");
                break;
            }
            // The decoder takes the length as an int.
            if (size > size_t(INT_MAX) || !stbi_info_from_memory(p, int(size), &w, &h, &n)) {
                ok = Fail(why, "damaged JPEG header");
                break;
            }
            out.width = uint32_t(w), out.height = uint32_t(h), out.format = kX8R8G8B8, out.file_format = kFileJpg;
            ok = SidesOk(out.width, out.height, why);
            break;
        }
        case Kind::kBmp: ok = ProbeBmp(p, size, &out, why); break;
        case Kind::kGif:
            // Six bytes of signature and four of width and height.
            if (size < 10) {
                ok = Fail(why, "damaged GIF header");
                break;
            }
            // GIF has no file-format number of its own; it is reported as BMP.
            out.width = le::read16(p + 6), out.height = le::read16(p + 8), out.format = kP8, out.file_format = kFileBmp;
            ok = SidesOk(out.width, out.height, why);
            break;
        case Kind::kDds: {
            DdsLayout d;
            ok = ReadDds(p, size, &d, why);
            if (ok) {
                out.width = d.width, out.height = d.height, out.mip_levels = d.levels, out.format = d.format;
                out.resource_type = d.faces == 6 ? kResourceCubeTexture : kResourceTexture;
                out.file_format = kFileDds;
            }
            break;
        }
        case Kind::kTga: ok = ProbeTga(p, size, &out, why); break;
        case Kind::kNone: ok = Fail(why, "unknown image file format"); break;
    }
    if (ok && info) *info = out;
    return ok;
}

// Decodes the main level to 32-bit ARGB. Stored blocks are copied, DDS files go through this
// file's own reader, the rest through stb_image. `out` is replaced only on success, so a failed
// call leaves it as it was.
bool DecodeImage(const void* data, size_t size, DecodedImage* out, std::string* why) {
    ImageInfo info;
    if (!ProbeImage(data, size, &info, why)) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    DecodedImage img;
    img.info = info;
    Kind kind = Classify(p, size);
    if (kind == Kind::kBlock) {
        uint32_t w, h, f;
        if (!ReadBlock(p, size, &img.info, &w, &h, &f, why)) return false;
        img.width = w, img.height = h, img.faces = f;
        // ReadBlock has matched this product with the data's length, so the copy neither reads
        // past the end nor asks for more memory than the file justifies.
        img.pixels.resize(size_t(w) * h * f);
        std::memcpy(img.pixels.data(), p + kBlockHeader, img.pixels.size() * 4);
        *out = std::move(img);
        return true;
    }
    if (kind == Kind::kDds) {
        DdsLayout d;
        if (!ReadDds(p, size, &d, why)) return false;
        img.width = d.width, img.height = d.height, img.faces = d.faces;
        // Faces lie one after another, each width x height pixels; smaller levels are not decoded.
        img.pixels.resize(size_t(d.width) * d.height * d.faces);
        for (uint32_t f = 0; f < d.faces; ++f)
            if (!DecodeDdsFace(p, d, f, img.pixels.data() + size_t(f) * d.width * d.height))
                return Fail(why, "damaged DDS data");
        *out = std::move(img);
        return true;
    }
    if (size > size_t(INT_MAX)) return Fail(why, "image file too large");
    // Checked from the header before decoding, since a tiny file can state a huge image.
    if (uint64_t(info.width) * info.height * 4 > kMaxDecodedBytes) return Fail(why, "decoded image too large");
    int w = 0, h = 0, n = 0;
    // The 4 asks for RGBA whatever the file holds, so the loop below can step by four bytes.
    stbi_uc* rgba = stbi_load_from_memory(p, int(size), &w, &h, &n, 4);
    if (!rgba) return Fail(why, stbi_failure_reason() ? stbi_failure_reason() : "cannot decode image");
    // The decoder's own size is checked as well, as it sizes the buffers below. The pixels must be
    // freed on this way out too.
    if (!SidesOk(uint32_t(w), uint32_t(h), why)) {
        stbi_image_free(rgba);
        return false;
    }
    img.width = uint32_t(w), img.height = uint32_t(h);
    img.pixels.resize(size_t(w) * h);
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        const stbi_uc* s = rgba + i * 4;
        // From bytes in R, G, B, A order to one ARGB word: 10 20 30 FF in hex becomes 0xFF102030.
        img.pixels[i] = uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
    }
    stbi_image_free(rgba);
    // The probe's size is the file's; a decoder that disagrees gets the last word.
    img.info.width = img.width, img.info.height = img.height;
    *out = std::move(img);
    return true;
}

// Packs a decoded image so that ReadBlock, and through it ProbeImage and DecodeImage, can take it
// back without decoding again.
std::vector<uint8_t> MakeDecodedBlock(const DecodedImage& image) {
    std::vector<uint8_t> v;
    v.reserve(kBlockHeader + image.pixels.size() * 4);
    v.insert(v.end(), kBlockMagic, kBlockMagic + 4);
    const ImageInfo& i = image.info;
    // The order must stay that of ReadBlock; seven words of source information, then the stored
    // size and faces.
    for (uint32_t x : {i.width, i.height, i.depth, i.mip_levels, i.format, i.resource_type, i.file_format,
                       image.width, image.height, image.faces})
        le::append32(v, x);
    size_t at = v.size();
    v.resize(at + image.pixels.size() * 4);
    std::memcpy(v.data() + at, image.pixels.data(), image.pixels.size() * 4);
    return v;
}

// A quick look at the magic and the minimum length; the sizes inside are not checked here, which
// is left to ReadBlock.
bool IsDecodedBlock(const void* data, size_t size) {
    return data && size >= kBlockHeader && std::memcmp(data, kBlockMagic, 4) == 0;
}

// Gives the pixels in place, without a copy: the pointer is into `data` and lives as long as that
// does. Returns null for a six-face block, and writes the size only on success.
const uint32_t* DecodedBlockPixels(const void* data, size_t size, uint32_t* width, uint32_t* height) {
    if (!IsDecodedBlock(data, size)) return nullptr;
    const auto* p = static_cast<const uint8_t*>(data);
    ImageInfo info;
    uint32_t w, h, faces;
    if (!ReadBlock(p, size, &info, &w, &h, &faces, nullptr) || faces != 1) return nullptr;
    const uint8_t* pixels = p + kBlockHeader;
    // The header is 44 bytes, a multiple of 4, so this comes down to the alignment of the caller's
    // buffer. Reading misaligned words through the pointer would be undefined.
    if (reinterpret_cast<uintptr_t>(pixels) % alignof(uint32_t) != 0) return nullptr;
    *width = w, *height = h;
    return reinterpret_cast<const uint32_t*>(pixels);
}

// Finds the blocks of one level of a compressed DDS file without decoding them. `blocks` points
// into `data`; the outputs are left alone when it returns false.
bool DdsCompressedLevel(const void* data, size_t size, uint32_t face, uint32_t level, const uint8_t** blocks,
                        size_t* bytes, uint32_t* width, uint32_t* height) {
    const auto* p = static_cast<const uint8_t*>(data);
    DdsLayout d;
    if (!data || Classify(p, size) != Kind::kDds || !ReadDds(p, size, &d, nullptr) || !d.compressed) return false;
    if (face >= d.faces || level >= d.levels) return false;
    // Skips whole faces, then the larger levels. In an 8x8 DXT1 cube map with two levels (32 and 8
    // bytes), face 2, level 1 starts at 128 + 2 * 40 + 32 = 240.
    uint64_t at = d.data + d.face_stride * face;
    for (uint32_t l = 0; l < level; ++l) at += LevelBytes(d, l);
    *blocks = p + at;
    *bytes = size_t(LevelBytes(d, level));
    *width = std::max<uint32_t>(1, d.width >> level);
    *height = std::max<uint32_t>(1, d.height >> level);
    return true;
}

// Decodes one level of DXT blocks into `argb`, which must hold width x height pixels without row
// padding. Fails for other formats or when `bytes` is too few for the blocks.
bool DecodeDxt(uint32_t format, const uint8_t* blocks, size_t bytes, uint32_t width, uint32_t height,
               uint32_t* argb) {
    size_t block_bytes = format == kDXT1 ? 8 : 16;
    if (format != kDXT1 && format != kDXT2 && format != kDXT3 && format != kDXT4 && format != kDXT5) return false;
    // Sides are rounded up to whole blocks: a width of 5 takes two.
    size_t bw = (size_t(width) + 3) / 4, bh = (size_t(height) + 3) / 4;
    if (bw * bh * block_bytes > bytes) return false;
    uint32_t texels[16];
    for (size_t by = 0; by < bh; ++by) {
        for (size_t bx = 0; bx < bw; ++bx) {
            const uint8_t* b = blocks + (by * bw + bx) * block_bytes;
            if (format == kDXT1) {
                DecodeColourBlock(b, false, texels);
            } else {
                // In the 16-byte formats the alpha comes first and the colours in the second half;
                // the alpha set by the colour decoder is replaced below.
                DecodeColourBlock(b + 8, true, texels);
                uint8_t alpha[16];
                if (format == kDXT2 || format == kDXT3) {
                    for (int i = 0; i < 16; ++i) {
                        // Explicit alpha, four bits a pixel with the low half of each byte first.
                        // Times 17 spreads 0..15 over 0..255 exactly.
                        uint8_t nib = (b[i / 2] >> ((i & 1) * 4)) & 0xF;
                        alpha[i] = uint8_t(nib * 17);
                    }
                } else {
                    uint8_t a[8];
                    a[0] = b[0], a[1] = b[1];
                    // As with the colours, the order of the ends selects the mode: six values in
                    // between, or four plus fixed 0 and 255. Ends of 255 and 0 give 218 for index
                    // 2.
                    if (a[0] > a[1]) {
                        for (int k = 1; k < 7; ++k) a[k + 1] = uint8_t(((7 - k) * a[0] + k * a[1]) / 7);
                    } else {
                        for (int k = 1; k < 5; ++k) a[k + 1] = uint8_t(((5 - k) * a[0] + k * a[1]) / 5);
                        a[6] = 0, a[7] = 255;
                    }
                    uint64_t idx = 0;
                    // 48 bits, three for each pixel, gathered into one word because the indices
                    // cross byte borders.
                    for (int k = 0; k < 6; ++k) idx |= uint64_t(b[2 + k]) << (8 * k);
                    for (int i = 0; i < 16; ++i) alpha[i] = a[(idx >> (3 * i)) & 7];
                }
                for (int i = 0; i < 16; ++i) texels[i] = (texels[i] & 0x00FFFFFF) | uint32_t(alpha[i]) << 24;
            }
            for (int i = 0; i < 16; ++i) {
                size_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                // Blocks at the right and bottom edges can reach past the image; those pixels are
                // dropped. At a width of 5 the second block fills just one column.
                if (x < width && y < height) argb[y * width + x] = texels[i];
            }
        }
    }
    return true;
}

namespace {

// The writer may deliver its output in several pieces, so each is appended; EncodeImage clears the
// vector beforehand.
void WriteCallback(void* context, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(context);
    v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Writes a 24-bit BMP; without the file header the same bytes are a DIB. Alpha is dropped, and
// `pitch` is counted in pixels.
void BmpBody(uint32_t w, uint32_t h, const uint32_t* argb, size_t pitch, bool file_header, std::vector<uint8_t>* out) {
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
    size_t image = row * h;
    auto& v = *out;
    v.clear();
    if (file_header) {
        v.push_back('B'), v.push_back('M');
        le::append32(v, uint32_t(14 + 40 + image));
        le::append32(v, 0);
        // The offset of the pixels, directly behind the two headers.
        le::append32(v, 14 + 40);
    }
    le::append32(v, 40);
    le::append32(v, w);
    le::append32(v, h);  // positive: bottom-up
    le::append16(v, 1);
    le::append16(v, 24);
    le::append32(v, 0);
    le::append32(v, uint32_t(image));
    le::append32(v, 2835), le::append32(v, 2835);  // 72 dots per inch
    le::append32(v, 0), le::append32(v, 0);
    size_t at = v.size();
    // Filled with zeros, which also sets the padding at the row ends.
    v.resize(at + image, 0);
    for (uint32_t y = 0; y < h; ++y) {
        // The first row in the file is the bottom row of the image.
        const uint32_t* src = argb + size_t(h - 1 - y) * pitch;
        uint8_t* dst = v.data() + at + row * y;
        for (uint32_t x = 0; x < w; ++x) {
            // Bytes go out as blue, green, red.
            dst[x * 3 + 0] = uint8_t(src[x]);
            dst[x * 3 + 1] = uint8_t(src[x] >> 8);
            dst[x * 3 + 2] = uint8_t(src[x] >> 16);
        }
    }
}

}  // namespace

void SetFastPngEncoding(bool fast) {
    // Level 1 with every row's filter fixed to "sub" (the difference to the
    // pixel on the left, small on a game's flat areas) instead of the best of
    // five tried per row: several times less work for somewhat larger files.
    stbi_write_png_compression_level = fast ? 1 : 8;
    // -1 lets the writer choose a filter per row again. Both settings are globals of the writer,
    // so they hold for later PNG output until the next call.
    stbi_write_force_png_filter = fast ? 1 : -1;
}

// Writes ARGB pixels as a file of the given kind into `out`. `pitch` is in pixels and may exceed
// the width. Once the arguments pass, `out` is cleared, so an unknown format or a failed writer
// does not leave the old contents there.
bool EncodeImage(uint32_t file_format, uint32_t width, uint32_t height, const uint32_t* argb, size_t pitch,
                 bool alpha, std::vector<uint8_t>* out) {
    if (!argb || !out || !SidesOk(width, height, nullptr) || pitch < width) return false;
    out->clear();
    switch (file_format) {
        case kFileBmp: BmpBody(width, height, argb, pitch, true, out); return true;
        case kFileDib: BmpBody(width, height, argb, pitch, false, out); return true;
        case kFilePng:
        case kFileJpg: {
            // JPEG has no alpha channel, and a PNG gets one only when asked for.
            int comp = (file_format == kFilePng && alpha) ? 4 : 3;
            std::vector<uint8_t> rgb(size_t(width) * height * comp);
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    // Rows are read at `pitch` but packed tightly, matching the row length given
                    // to the PNG writer.
                    uint32_t c = argb[size_t(y) * pitch + x];
                    uint8_t* d = rgb.data() + (size_t(y) * width + x) * comp;
                    d[0] = uint8_t(c >> 16), d[1] = uint8_t(c >> 8), d[2] = uint8_t(c);
                    if (comp == 4) d[3] = uint8_t(c >> 24);
                }
            int ok = file_format == kFilePng
                         ? stbi_write_png_to_func(WriteCallback, out, int(width), int(height), comp, rgb.data(),
                                                  int(width) * comp)
                         : stbi_write_jpg_to_func(WriteCallback, out, int(width), int(height), comp, rgb.data(), 90);
            return ok != 0;
        }
        case kFileDds: {
            auto& v = *out;
            v.insert(v.end(), {'D', 'D', 'S', ' '});
            // The fields from here to the zeros after the texture flag make up exactly the 124
            // bytes stated, so the pixels start at 128, where ReadDds expects them.
            le::append32(v, 124);
            le::append32(v, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
            le::append32(v, height);
            le::append32(v, width);
            le::append32(v, width * 4);
            le::append32(v, 0);  // depth
            le::append32(v, 0);  // mip levels
            // Reserved words of the header.
            for (int i = 0; i < 11; ++i) le::append32(v, 0);
            // The pixel format's own size; its flags, empty four-letter code, bit count and four
            // masks follow.
            le::append32(v, 32);
            le::append32(v, kDdpfRgb | (alpha ? kDdpfAlphaPixels : 0));
            le::append32(v, 0);
            le::append32(v, 32);
            le::append32(v, 0x00FF0000), le::append32(v, 0x0000FF00), le::append32(v, 0x000000FF), le::append32(v, alpha ? 0xFF000000 : 0);
            le::append32(v, 0x1000);  // texture
            for (int i = 0; i < 4; ++i) le::append32(v, 0);
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    uint32_t c = argb[size_t(y) * pitch + x];
                    // Without alpha the top byte is set to FF, so a reader that ignores the
                    // missing mask still sees opaque pixels.
                    le::append32(v, alpha ? c : (c | 0xFF000000u));
                }
            return true;
        }
        default: return false;
    }
}

}  // namespace win::dximage
