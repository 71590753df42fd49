// Image probing, decoding and writing without a device.
#include <gtest/gtest.h>

#include "platform/d3dx/dx_decode.h"
#include "platform/d3dx/image_codec.h"
#include "tests/media/d3d/image_fixtures.h"

using namespace imagetest;
namespace dx = win::dximage;

namespace {

// Checks probing, decoding and encoding of pictures held as byte buffers, so no device or disk
// file is needed. The probe tests compare the reported format, size and file type with files built
// in memory, and the refusal test runs broken files through both the probe and the decoder. The
// decode tests compare pixels with the encoder's input or with colours worked out from block bits.
// The last two cover the decoded block, which can be probed and decoded like a file, and the bytes
// of a written BMP. Each test builds its own input, so their order does not matter.
struct ProbeCase {
    const char* name;
    Bytes file;
    uint32_t format;
    uint32_t width, height;
};

// Folds a refusal into 0xFFFFFFFF, a value the format table does not expect, so one comparison
// separates refused from accepted. The info is read only after success.
uint32_t ProbedFormat(const Bytes& b, std::string* why = nullptr) {
    dx::ImageInfo info;
    return dx::ProbeImage(b.data(), b.size(), &info, why) ? info.format : 0xFFFFFFFFu;
}

TEST(ImageProbe, FormatTable) {
    // RawPng takes the row length as rows.size() / h, so each buffer must hold whole rows: rows16
    // has 24 bytes for 2 rows, giving 12 per row, or 2 pixels of 3 two-byte channels.
    Bytes grey_rows(4 * 2, 0x80), pal_rows(2 * 2, 1), rows16(2 * 2 * 6, 0x11);
    Bytes palette = {0, 0, 0, 255, 255, 255};
    // The expected numbers are D3DFORMAT values. Transparency changes the answer: the same palette
    // PNG gives 41 alone and 21 once a tRNS chunk is added, and the 8-bit RGB PNG with tRNS gives
    // 21 too.
    const ProbeCase cases[] = {
        {"PNG with alpha", Png(5, 3, true), 21, 5, 3},
        {"PNG without alpha", Png(5, 3, false), 22, 5, 3},
        {"PNG grey", RawPng(4, 2, 8, 0, grey_rows), 22, 4, 2},
        {"PNG palette", RawPng(2, 2, 8, 3, pal_rows, palette), 41, 2, 2},
        {"PNG palette with transparency", RawPng(2, 2, 8, 3, pal_rows, palette, {0, 255}), 21, 2, 2},
        {"PNG RGB with transparency", RawPng(2, 2, 8, 2, Bytes(12, 9), {}, {0, 0, 0, 0, 0, 0}), 21, 2, 2},
        {"PNG 16-bit", RawPng(2, 2, 16, 2, rows16), 36, 2, 2},
        {"JPEG", Encode(dx::kFileJpg, 8, 8, Pattern(8, 8)), 22, 8, 8},
        {"BMP 24", Encode(dx::kFileBmp, 3, 2, Pattern(3, 2)), 20, 3, 2},
        {"BMP 32", RawBmp(4, 4, 32), 22, 4, 4},
        {"BMP 32 alpha mask", RawBmp(4, 4, 32, 108, 3, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 21, 4, 4},
        {"BMP 565", RawBmp(4, 4, 16, 40, 3, 0xF800, 0x07E0, 0x001F), 23, 4, 4},
        {"BMP 555", RawBmp(4, 4, 16), 24, 4, 4},
        {"BMP 8", RawBmp(4, 4, 8), 41, 4, 4},
        {"BMP 4", RawBmp(4, 4, 4), 41, 4, 4},
        {"BMP top-down", RawBmp(4, -3, 24), 20, 4, 3},
        {"TGA 32", RawTga(3, 3, 2, 32), 21, 3, 3},
        {"TGA 24", RawTga(3, 3, 2, 24), 20, 3, 3},
        {"TGA grey", RawTga(3, 3, 3, 8), 50, 3, 3},
        {"GIF", RawGif(1, 1), 41, 1, 1},
        {"DDS A8R8G8B8", Encode(dx::kFileDds, 2, 2, Pattern(2, 2), true), 21, 2, 2},
        {"DDS X8R8G8B8", Encode(dx::kFileDds, 2, 2, Pattern(2, 2), false), 22, 2, 2},
        {"DDS DXT1", Dxt1Dds(8, 4), kFourDXT1, 8, 4},
        {"DDS R5G6B5", [] {
             Bytes v = DdsHeader(2, 1, 1, 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0);
             // DdsHeader writes no texels, so the 2 x 1 pixels of 2 bytes are added here. Without
             // them the file would be short, and the probe refuses a DDS that lacks level data.
             v.resize(v.size() + 4);
             return v;
         }(), 23, 2, 1},
        {"DDS L8", [] {
             Bytes v = DdsHeader(2, 2, 1, 0x20000, 0, 8, 0xFF, 0, 0, 0);
             v.resize(v.size() + 4);
             return v;
         }(), 50, 2, 2},
    };
    for (const auto& c : cases) {
        dx::ImageInfo info;
        std::string why;
        // An assertion, because the checks below would otherwise read an info that was never
        // filled. The checks on the fields only record a failure, so the other cases still run.
        ASSERT_TRUE(dx::ProbeImage(c.file.data(), c.file.size(), &info, &why)) << c.name << ": " << why;
        EXPECT_EQ(info.format, c.format) << c.name;
        EXPECT_EQ(info.width, c.width) << c.name;
        EXPECT_EQ(info.height, c.height) << c.name;
    }
}

TEST(ImageProbe, FileFormatsAndCubeMaps) {
    dx::ImageInfo info;
    Bytes png = Png(2, 2), jpg = Encode(dx::kFileJpg, 4, 4, Pattern(4, 4)), cube = CubeDds(4);
    ASSERT_TRUE(dx::ProbeImage(png.data(), png.size(), &info));
    EXPECT_EQ(info.file_format, uint32_t(dx::kFilePng));
    EXPECT_EQ(info.resource_type, dx::kResourceTexture);
    ASSERT_TRUE(dx::ProbeImage(jpg.data(), jpg.size(), &info));
    EXPECT_EQ(info.file_format, uint32_t(dx::kFileJpg));
    ASSERT_TRUE(dx::ProbeImage(cube.data(), cube.size(), &info));
    EXPECT_EQ(info.file_format, uint32_t(dx::kFileDds));
    // The same info object was last filled from plain pictures, so the cube probe has to overwrite
    // the resource type as well.
    EXPECT_EQ(info.resource_type, dx::kResourceCubeTexture);
    EXPECT_EQ(info.format, 21u);
}

TEST(ImageProbe, BrokenAndHostileFilesAreRefused) {
    Bytes png = Png(4, 4);
    // Twenty bytes hold the signature, the chunk length, the tag and the width, so the cut falls
    // just before the height.
    Bytes truncated_png(png.begin(), png.begin() + 20);
    Bytes huge_png = RawPng(1, 1, 8, 2, Bytes(3, 0));
    // The width sits at offsets 16 to 19 and the height at 20 to 23, high byte first, after 8
    // signature bytes and the 8 bytes of chunk length and tag. 0x4E21 is 20001.
    huge_png[16] = 0, huge_png[17] = 0, huge_png[18] = 0x4E, huge_png[19] = 0x21;  // width 20001
    Bytes zero_png = RawPng(1, 1, 8, 2, Bytes(3, 0));
    zero_png[19] = 0;
    Bytes dds = Encode(dx::kFileDds, 8, 8, Pattern(8, 8), true);
    Bytes truncated_dds(dds.begin(), dds.end() - 1);
    Bytes big_dds = DdsHeader(16385, 1, 1, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    Bytes mips_dds = DdsHeader(4, 4, 3, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // A full chain would need 64 + 16 + 4 = 84 bytes after the header; only 64 are given.
    mips_dds.resize(mips_dds.size() + 4 * 4 * 4);  // level 0 only: levels 1, 2 missing
    // The last argument marks a cube map with a single face, where CubeDds sets all six face bits.
    // Data for six faces still follows, so the missing face bits are what the case tests, not
    // missing bytes.
    Bytes partial_cube = DdsHeader(2, 2, 1, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0x200 | 0x400);
    partial_cube.resize(partial_cube.size() + 6 * 16);
    Bytes odd_fourcc = DdsHeader(2, 2, 1, 0x4, 113, 0, 0, 0, 0, 0);
    // 64 bytes allow 16 for each of the 4 texels, so a shortage of data is not the reason for the
    // refusal.
    odd_fourcc.resize(odd_fourcc.size() + 64);
    Bytes bad_huffman = Encode(dx::kFileJpg, 8, 8, Pattern(8, 8));
    // The bound keeps the highest byte written, i + 5 + 15 = i + 20, inside the buffer.
    for (size_t i = 2; i + 21 < bad_huffman.size(); ++i)
        if (bad_huffman[i] == 0xFF && bad_huffman[i + 1] == 0xC4) {
            // After the two marker bytes come a two-byte length and one table byte, so the 16 code
            // counts start at i + 5.
            for (size_t k = 0; k < 16; ++k) bad_huffman[i + 5 + k] = 20;  // 320 codes in one table
            break;
        }
    // 33 bytes are the 8-byte signature plus an IHDR chunk of 4 + 4 + 13 + 4. They come from
    // zero_png, whose width is 0, so the width is set again below; otherwise that would be the
    // reason for the refusal.
    Bytes empty_idat(zero_png.begin(), zero_png.begin() + 33);  // signature and header
    PngChunk(empty_idat, "IDAT", {});
    PngChunk(empty_idat, "IEND", {});
    empty_idat[19] = 1;  // width 1
    // A 93-byte PNG of 4 x 2048 whose data chunk claims 1.5 GB.
    Bytes long_idat(zero_png.begin(), zero_png.begin() + 33);
    long_idat[19] = 4, long_idat[22] = 0x08, long_idat[23] = 0x00;
    PngChunk(long_idat, "IDAT", Bytes(40, 0x78));
    const size_t len_at = 33;
    // Offset 33 is where the length of the IDAT chunk starts. The four bytes turn the true 40 into
    // 0x5A000000, or 1,509,949,440.
    long_idat[len_at] = 0x5A, long_idat[len_at + 1] = 0, long_idat[len_at + 2] = 0, long_idat[len_at + 3] = 0;
    // 16384 x 16384 fits the side limit but not the decoded-size bound.
    Bytes vast_png = RawPng(1, 1, 8, 2, Bytes(3, 0));
    // 0x4000 is 16384 for both sides, giving 268,435,456 pixels, or 1 GiB at 4 bytes each.
    vast_png[18] = 0x40, vast_png[19] = 0, vast_png[22] = 0x40, vast_png[23] = 0;
    Bytes big_bmp = RawBmp(4, 4, 24);
    // BMP numbers are stored low byte first, the reverse of PNG, so these bytes read as
    // 0x0000FFFF.
    big_bmp[22] = 0xFF, big_bmp[23] = 0xFF, big_bmp[24] = 0, big_bmp[25] = 0;  // height 65535
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"noise", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"truncated PNG", truncated_png},
        {"PNG side over 16384", huge_png},
        {"PNG of zero width", zero_png},
        {"truncated DDS", truncated_dds},
        {"DDS side over 16384", big_dds},
        {"DDS missing mip levels", mips_dds},
        {"DDS cube without all faces", partial_cube},
        {"DDS float format", odd_fourcc},
        {"BMP side over 16384", big_bmp},
        {"JPEG Huffman table over 256 codes", bad_huffman},
        {"PNG with an empty first data chunk", empty_idat},
        {"PNG chunk longer than the file", long_idat},
        {"BMP header only", Bytes{'B', 'M', 0, 0}},
    };
    for (const auto& [name, bytes] : cases) {
        std::string why;
        EXPECT_EQ(ProbedFormat(bytes, &why), 0xFFFFFFFFu) << name;
        dx::DecodedImage img;
        EXPECT_FALSE(dx::DecodeImage(bytes.data(), bytes.size(), &img, &why)) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
    std::string why;
    dx::DecodedImage img;
    EXPECT_NE(ProbedFormat(vast_png, &why), 0xFFFFFFFFu);  // the probe only reads the header
    EXPECT_FALSE(dx::DecodeImage(vast_png.data(), vast_png.size(), &img, &why));
    // The exact message ties the refusal to the size bound; the file also holds data for only one
    // pixel, which could otherwise be the cause.
    EXPECT_EQ(why, "decoded image too large");
}

TEST(ImageDecode, LosslessFormatsGiveTheirPixelsBack) {
    // Odd sides exercise row padding: a 24-bit BMP row of 7 pixels takes 21 bytes and is padded to
    // 24. Odd rows carry alpha 0x80, so lost alpha shows.
    auto px = Pattern(7, 5, true);
    const std::pair<uint32_t, bool> forms[] = {
        {dx::kFilePng, true}, {dx::kFilePng, false}, {dx::kFileBmp, false}, {dx::kFileDds, true}, {dx::kFileDds, false}};
    for (auto [format, alpha] : forms) {
        Bytes file = Encode(format, 7, 5, px, alpha);
        dx::DecodedImage img;
        ASSERT_TRUE(dx::DecodeImage(file.data(), file.size(), &img)) << format;
        ASSERT_EQ(img.width, 7u);
        ASSERT_EQ(img.height, 5u);
        for (size_t i = 0; i < px.size(); ++i) {
            // A file written without alpha must come back opaque, so the 0x80 of the odd rows is
            // expected as 0xFF.
            uint32_t want = alpha ? px[i] : (px[i] | 0xFF000000u);
            ASSERT_EQ(img.pixels[i], want) << "format " << format << " alpha " << alpha << " pixel " << i;
        }
    }
}

TEST(ImageDecode, JpegIsCloseAtQuality90) {
    // One flat colour leaves no edges for the compression to blur, so a tolerance of 3 per channel
    // is enough.
    auto px = Solid(16, 16, 0xFF4080C0u);
    Bytes file = Encode(dx::kFileJpg, 16, 16, px);
    dx::DecodedImage img;
    ASSERT_TRUE(dx::DecodeImage(file.data(), file.size(), &img));
    for (uint32_t c : img.pixels) {
        EXPECT_EQ(c >> 24, 0xFFu);
        EXPECT_NEAR(int((c >> 16) & 0xFF), 0x40, 3);
        EXPECT_NEAR(int((c >> 8) & 0xFF), 0x80, 3);
        EXPECT_NEAR(int(c & 0xFF), 0xC0, 3);
    }
}

TEST(ImageDecode, DxtAndCubeDds) {
    // 6 x 5 texels need 2 x 2 blocks, with the right column and bottom row of blocks only partly
    // inside the picture.
    Bytes dxt = Dxt1Dds(6, 5);
    dx::DecodedImage img;
    ASSERT_TRUE(dx::DecodeImage(dxt.data(), dxt.size(), &img));
    EXPECT_EQ(img.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(img.pixels[3 * 6 + 3], 0xFF0000FFu);  // texel 15 of the first block
    EXPECT_EQ(img.pixels[4 * 6 + 5], 0xFFFF0000u);  // a partial block
    Bytes cube = CubeDds(2);
    ASSERT_TRUE(dx::DecodeImage(cube.data(), cube.size(), &img));
    ASSERT_EQ(img.faces, 6u);
    // Entry 3 is the last texel of a 2 x 2 face. Each face has its own blue, such as 0xA0 for face
    // 5, so a wrong face offset shows.
    for (uint32_t f = 0; f < 6; ++f) EXPECT_EQ(img.face(f)[3], 0xFF000000u | (f * 0x20)) << f;

    // DXT5 alpha: a0 = 255, a1 = 0, all indices 1 -> 0.
    Bytes dxt5 = DdsHeader(4, 4, 1, 0x4, kFourDXT5, 0, 0, 0, 0, 0);
    // Each group 0x49, 0x92, 0x24 is 24 bits read low byte first, which is the 3-bit index 001
    // eight times; two groups cover 16 texels.
    dxt5.insert(dxt5.end(), {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24});
    Put16(dxt5, 0x07E0), Put16(dxt5, 0x07E0), Put32(dxt5, 0);
    ASSERT_TRUE(dx::DecodeImage(dxt5.data(), dxt5.size(), &img));
    // Both end colours are pure green and the alpha is 0, so the green must survive in a fully
    // transparent texel.
    EXPECT_EQ(img.pixels[0], 0x0000FF00u);
}

TEST(ImageDecode, DecodedBlockKeepsTheSourceInformation) {
    Bytes jpg = Encode(dx::kFileJpg, 9, 4, Pattern(9, 4));
    std::vector<uint8_t> block;
    ASSERT_TRUE(win::DXDecodeImage(jpg.data(), jpg.size(), &block));
    EXPECT_TRUE(dx::IsDecodedBlock(block.data(), block.size()));
    dx::ImageInfo info;
    ASSERT_TRUE(dx::ProbeImage(block.data(), block.size(), &info));
    EXPECT_EQ(info.format, 22u);
    // The block holds decoded pixels, yet the probe must still name the JPEG they came from.
    EXPECT_EQ(info.file_format, uint32_t(dx::kFileJpg));
    EXPECT_EQ(info.width, 9u);
    dx::DecodedImage a, b;
    ASSERT_TRUE(dx::DecodeImage(jpg.data(), jpg.size(), &a));
    ASSERT_TRUE(dx::DecodeImage(block.data(), block.size(), &b));
    EXPECT_EQ(a.pixels, b.pixels);
    // A damaged block is refused like a damaged file.
    block.pop_back();
    // One byte short is enough for the block to be refused, so its length is checked against its
    // contents.
    EXPECT_FALSE(dx::ProbeImage(block.data(), block.size(), &info));
    Bytes noise = {1, 2, 3};
    EXPECT_FALSE(win::DXDecodeImage(noise.data(), noise.size(), &block));
}

TEST(ImageEncode, BmpLayoutAndDib) {
    auto px = Pattern(3, 2);
    Bytes bmp = Encode(dx::kFileBmp, 3, 2, px), dib = Encode(dx::kFileDib, 3, 2, px);
    ASSERT_EQ(bmp.size(), 14u + 40u + 2u * 12u);  // rows of 9 bytes padded to 12
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[14], 40);           // information header size
    EXPECT_EQ(bmp[28], 24);           // bits per pixel
    EXPECT_EQ(int32_t(bmp[22] | bmp[23] << 8), 2);  // positive height: bottom-up
    // The first stored row is the bottom row of the picture.
    uint32_t bottom_left = px[3];
    // px[3] is the first pixel of row 1: red 0, green 255, blue 0x40. Blue is stored first, so
    // byte 54 is 0x40 and byte 56 is 0.
    EXPECT_EQ(bmp[54], uint8_t(bottom_left));
    EXPECT_EQ(bmp[56], uint8_t(bottom_left >> 16));
    // A DIB is the same data without the 14-byte file header.
    EXPECT_EQ(Bytes(bmp.begin() + 14, bmp.end()), dib);
    Bytes out;
    // Encoding fails for a format with no writer and for an empty picture; both return false.
    EXPECT_FALSE(dx::EncodeImage(dx::kFileTga, 3, 2, px.data(), 3, false, &out));
    EXPECT_FALSE(dx::EncodeImage(dx::kFilePng, 0, 2, px.data(), 3, false, &out));
}

}  // namespace
