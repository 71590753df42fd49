// Image files in memory: the probe that D3DX image information comes from,
// decoding to 32-bit ARGB pixels (PNG, JPEG, BMP, TGA and GIF through
// stb_image, DDS through our own reader), and the writers behind surface
// saving. Nothing here needs a device.
//
// Every reader checks sizes against the buffer it was given and refuses sides
// over kMaxImageSide; a refusal comes back as false with a short reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win::dximage {

inline constexpr uint32_t kMaxImageSide = 16384;
// Decoded pixels (4 bytes each) an image may need; larger ones are refused
// before the decoder allocates anything.
inline constexpr uint64_t kMaxDecodedBytes = uint64_t(512) << 20;

// File formats, numbered as D3DXIMAGE_FILEFORMAT.
enum FileFormat : uint32_t {
    kFileBmp = 0, kFileJpg = 1, kFileTga = 2, kFilePng = 3, kFileDds = 4,
    kFilePpm = 5, kFileDib = 6, kFileHdr = 7, kFilePfm = 8,
};

// Resource types, numbered as D3DRESOURCETYPE.
inline constexpr uint32_t kResourceTexture = 3;
inline constexpr uint32_t kResourceCubeTexture = 5;

// What an image file is, as D3DXIMAGE_INFO reports it. `format` is a
// D3DFORMAT value.
struct ImageInfo {
    uint32_t width = 0, height = 0, depth = 1, mip_levels = 1;
    uint32_t format = 0;
    uint32_t resource_type = kResourceTexture;
    uint32_t file_format = kFileBmp;
};

// Reads the header of an image file (or of a decoded-image block). False,
// with the reason in `why` (may be null), for data that is not a readable image.
bool ProbeImage(const void* data, size_t size, ImageInfo* info, std::string* why = nullptr);

// Pixels as 0xAARRGGBB words (B, G, R, A in memory), rows top first, no
// padding; one plane per face (six for a cube map, in the D3DCUBEMAP_FACES
// order), level 0 only.
struct DecodedImage {
    ImageInfo info;  // of the source file
    uint32_t width = 0, height = 0, faces = 1;
    std::vector<uint32_t> pixels;  // faces * width * height
    const uint32_t* face(uint32_t f) const { return pixels.data() + size_t(f) * width * height; }
};

bool DecodeImage(const void* data, size_t size, DecodedImage* out, std::string* why = nullptr);

// A decoded image as one self-describing byte block. The probe and the
// decoder accept it like an image file and report the source file's
// information, so a texture made from the block equals one made from the file.
std::vector<uint8_t> MakeDecodedBlock(const DecodedImage& image);
bool IsDecodedBlock(const void* data, size_t size);
// The pixels of a one-face decoded block where they lie in it, read in place
// of a copy (valid while the block is); null for anything else, or when they
// do not lie on a 4-byte boundary.
const uint32_t* DecodedBlockPixels(const void* data, size_t size, uint32_t* width, uint32_t* height);

// Compressed DDS levels as stored: the blocks of level `level` of face
// `face`, for copying into a texture of the same compressed format. False
// when the file is not a block-compressed DDS or lacks that level.
bool DdsCompressedLevel(const void* data, size_t size, uint32_t face, uint32_t level, const uint8_t** blocks,
                        size_t* bytes, uint32_t* width, uint32_t* height);

// Writes an image file: BMP (24-bit, bottom-up, 40-byte information header),
// JPEG (quality 90), PNG, DDS (uncompressed 32-bit) or DIB (the BMP without
// its file header). `pitch` is in pixels. Alpha is kept by PNG and DDS when
// `alpha` is set. False for other file formats.
bool EncodeImage(uint32_t file_format, uint32_t width, uint32_t height, const uint32_t* argb, size_t pitch,
                 bool alpha, std::vector<uint8_t>* out);

// PNG files written from now on favour speed over size (the frames a test
// run captures); false restores the default balance.
void SetFastPngEncoding(bool fast);

// DXT1..DXT5 blocks to ARGB (format is the D3DFORMAT FOURCC value).
bool DecodeDxt(uint32_t format, const uint8_t* blocks, size_t bytes, uint32_t width, uint32_t height,
               uint32_t* argb);

}  // namespace win::dximage
