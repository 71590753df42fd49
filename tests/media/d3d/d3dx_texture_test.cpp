// D3DX texture creation, surface loads and saving on the fake device.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3dx/d3dx9tex.h"
#include "platform/d3dx/dx_decode.h"
#include "platform/d3dx/image_codec.h"
#include "tests/media/d3d/texture_support.h"

namespace texturetest {
namespace {

// Creates textures from small pictures encoded in memory, on a fake Direct3D device, and reads
// them back as 32-bit ARGB words to compare size, format and pixels. A test makes the device
// itself, after picking a capability profile if it needs one. FromFile expects the creation to
// succeed and hands over a reference that the test releases; calls that must fail go to D3DX
// directly. Level0 gives the top level's pixels, and Levels gathers a whole mip chain so that two
// textures can be compared in one step. The same route serves PNG files, DXT1 files and blocks
// already decoded by the image cache's decoder.
class D3DXTextureTest : public FakeDeviceTest {
protected:
    // The defaults take size and format from the file and build a single level; mips 0 asks for
    // the full chain. Key 0 turns the colour key off. A failure is reported with EXPECT, since
    // ASSERT cannot be used in a function that returns a value, so the caller may get null.
    IDirect3DTexture9* FromFile(const Bytes& file, UINT w = D3DX_DEFAULT, UINT h = D3DX_DEFAULT,
                                D3DFORMAT format = D3DFMT_UNKNOWN, DWORD filter = D3DX_FILTER_NONE, D3DCOLOR key = 0,
                                D3DXIMAGE_INFO* info = nullptr, UINT mips = 1) {
        IDirect3DTexture9* t = nullptr;
        HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device(), file.data(), UINT(file.size()), w, h, mips, 0, format,
                                                         D3DPOOL_MANAGED, filter, D3DX_DEFAULT, key, info, nullptr, &t);
        EXPECT_EQ(hr, D3D_OK);
        return t;
    }
};

TEST_F(D3DXTextureTest, PowerOfTwoCapsRoundUpAndKeepTheFileSize) {
    // The profile comes before MakeDevice so that the device is created with these capabilities.
    D3D9().SetCapsProfile(platform::fake::kCapsPow2);
    MakeDevice();
    Bytes png = Encode(win::dximage::kFilePng, 300, 100, Pattern(300, 100));
    D3DXIMAGE_INFO info;
    IDirect3DTexture9* t = FromFile(png, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_FILTER_NONE, 0, &info);
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    // Each side goes up to the next power of two on its own: 300 to 512 and 100 to 128. The info
    // structure still reports the size of the picture in the file.
    EXPECT_EQ(d.Width, 512u);
    EXPECT_EQ(d.Height, 128u);
    EXPECT_EQ(info.Width, 300u);
    EXPECT_EQ(info.Height, 100u);
    // Filter NONE copies unscaled: the picture sits in the top-left corner.
    auto px = Level0(t);
    EXPECT_EQ(px[0], Pattern(300, 100)[0]);
    // The last source pixel, x 299 and y 99. Rows are 512 words long in the texture but 300 in the
    // source, so the same pixel has index 50987 in one and 29999 in the other.
    EXPECT_EQ(px[99 * 512 + 299], Pattern(300, 100)[99 * 300 + 299]);
    t->Release();
}

TEST_F(D3DXTextureTest, SquareOnlyCaps) {
    D3D9().SetCapsProfile(platform::fake::kCapsSquareOnly);
    MakeDevice();
    IDirect3DTexture9* t = FromFile(Png(40, 10));
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    // The shorter side is raised to the longer one, 10 to 40. This profile asks for no power of
    // two, so 40 stays 40.
    EXPECT_EQ(d.Width, 40u);
    EXPECT_EQ(d.Height, 40u);
    t->Release();
}

TEST_F(D3DXTextureTest, FiltersColourKeyAndMips) {
    MakeDevice();
    auto px = Solid(4, 4, 0xFF00FF00u);
    // Index 5 is x 1, y 1. The key carries the alpha byte too, so it equals this opaque magenta
    // exactly; the match becomes transparent black, and the green neighbour at index 4 is left
    // alone.
    px[5] = 0xFFFF00FFu;
    Bytes png = Encode(win::dximage::kFilePng, 4, 4, px, true);
    IDirect3DTexture9* keyed = FromFile(png, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_A8R8G8B8, D3DX_FILTER_NONE, 0xFFFF00FFu);
    auto out = Level0(keyed);
    EXPECT_EQ(out[5], 0u);
    EXPECT_EQ(out[4], 0xFF00FF00u);
    keyed->Release();

    // Halving with a box filter averages 2 x 2 blocks; point sampling picks one.
    std::vector<uint32_t> checker(16);
    // Odd x + y is white and even is black, so a 2 x 2 block holds two of each.
    for (int i = 0; i < 16; ++i) checker[i] = ((i / 4 + i % 4) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    Bytes c = Encode(win::dximage::kFilePng, 4, 4, checker, true);
    IDirect3DTexture9* box = FromFile(c, 2, 2, D3DFMT_A8R8G8B8, D3DX_FILTER_BOX);
    IDirect3DTexture9* point = FromFile(c, 2, 2, D3DFMT_A8R8G8B8, D3DX_FILTER_POINT);
    // Two whites and two blacks average to 127.5, which is rounded up to 0x80, while alpha stays
    // at 255. Point sampling must give a pure source colour instead, here black.
    EXPECT_EQ(Level0(box)[0], 0xFF808080u);
    EXPECT_EQ(Level0(point)[0], 0xFF000000u);
    box->Release();
    point->Release();

    // With mips 0 a 4 x 4 picture gets levels of 4, 2 and 1. Level 1 is 0x80 grey throughout, so
    // averaging it again leaves the same grey in the single pixel of level 2.
    IDirect3DTexture9* chain = FromFile(c, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_A8R8G8B8, D3DX_FILTER_NONE, 0, nullptr, 0);
    ASSERT_EQ(chain->GetLevelCount(), 3u);
    IDirect3DSurface9* last = nullptr;
    chain->GetSurfaceLevel(2, &last);
    std::vector<uint32_t> one;
    UINT w = 0, h = 0;
    ASSERT_EQ(dxpixels::ReadSurface(last, nullptr, &one, &w, &h), D3D_OK);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(one[0], 0xFF808080u);
    last->Release();
    chain->Release();
}

// Every level of a texture, as ARGB words.
std::vector<std::vector<uint32_t>> Levels(IDirect3DTexture9* t) {
    std::vector<std::vector<uint32_t>> levels;
    for (DWORD l = 0; l < t->GetLevelCount(); ++l) {
        IDirect3DSurface9* s = nullptr;
        std::vector<uint32_t> px;
        UINT w = 0, h = 0;
        if (t->GetSurfaceLevel(l, &s) == D3D_OK && dxpixels::ReadSurface(s, nullptr, &px, &w, &h) == D3D_OK)
            levels.push_back(px);
        // GetSurfaceLevel adds a reference, which has to go back even when reading the pixels
        // fails.
        if (s) s->Release();
    }
    return levels;
}

// The image cache hands over decoded blocks; one read where it lies must
// give the texture its file gives, and so must the copies made when it
// needs a colour key or scaling, or does not lie on a word boundary.
TEST_F(D3DXTextureTest, DecodedBlocksMakeTheTexturesTheirFilesMake) {
    MakeDevice();
    std::vector<uint32_t> checker(16);
    for (int i = 0; i < 16; ++i) checker[i] = ((i / 4 + i % 4) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    // One magenta pixel gives the colour key case something to match; index 5 would otherwise be
    // black.
    checker[5] = 0xFFFF00FFu;
    const Bytes png = Encode(win::dximage::kFilePng, 4, 4, checker, true);
    std::vector<uint8_t> block;
    ASSERT_TRUE(win::DXDecodeImage(png.data(), png.size(), &block));
    // One spare byte in front moves the same block off the word boundary. The size passed on is
    // still that of the block, not of this buffer.
    Bytes shifted(block.size() + 1);
    std::memcpy(shifted.data() + 1, block.data(), block.size());
    // Side 4 is the picture's own size, so only side 2 needs scaling. Mips 0 builds the chain of
    // three levels, and key 0 means no colour key.
    struct Case {
        const char* what;
        UINT side, mips;
        DWORD filter;
        D3DCOLOR key;
    } cases[] = {
        {"as it is", 4, 1, D3DX_FILTER_NONE, 0},
        {"with its mip levels", 4, 0, D3DX_FILTER_NONE, 0},
        {"with a colour key", 4, 1, D3DX_FILTER_NONE, 0xFFFF00FFu},
        {"scaled", 2, 1, D3DX_FILTER_BOX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds a texture from the given bytes, copies its levels out and releases it, so that
        // only plain pixel lists are compared. A failed creation gives an empty list.
        auto make = [&](const uint8_t* data, size_t size) {
            IDirect3DTexture9* t = nullptr;
            EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device(), data, UINT(size), c.side, c.side, c.mips, 0,
                                                          D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, c.filter, D3DX_DEFAULT,
                                                          c.key, nullptr, nullptr, &t),
                      D3D_OK);
            auto levels = t ? Levels(t) : std::vector<std::vector<uint32_t>>{};
            if (t) t->Release();
            return levels;
        };
        const auto from_file = make(png.data(), png.size());
        // Without this check, creations that all failed would give empty lists and compare as
        // equal.
        ASSERT_FALSE(from_file.empty());
        EXPECT_EQ(make(block.data(), block.size()), from_file);
        EXPECT_EQ(make(shifted.data() + 1, block.size()), from_file);
    }
    // The block's own pixels, read in place; none from a shifted block or a file.
    uint32_t w = 0, h = 0;
    const uint32_t* in_place = win::dximage::DecodedBlockPixels(block.data(), block.size(), &w, &h);
    ASSERT_NE(in_place, nullptr);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(in_place[5], 0xFFFF00FFu);
    EXPECT_EQ(win::dximage::DecodedBlockPixels(shifted.data() + 1, block.size(), &w, &h), nullptr);
    EXPECT_EQ(win::dximage::DecodedBlockPixels(png.data(), png.size(), &w, &h), nullptr);
}

TEST_F(D3DXTextureTest, SixteenBitFormatsAndCompressedFiles) {
    MakeDevice();
    // Channels that are either full or zero survive the cut to 4, 5 or 6 bits: 31 of 31 reads back
    // as 255. Alpha is masked off below because these formats keep four bits of it, one or none.
    Bytes png = Encode(win::dximage::kFilePng, 2, 1, std::vector<uint32_t>{0xFFFF0000u, 0x800000FFu}, true);
    for (D3DFORMAT f : {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5}) {
        IDirect3DTexture9* t = FromFile(png, D3DX_DEFAULT, D3DX_DEFAULT, f);
        IDirect3DSurface9* s = nullptr;
        t->GetSurfaceLevel(0, &s);
        std::vector<uint32_t> px;
        ASSERT_EQ(dxpixels::ReadSurface(s, nullptr, &px, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(px[0] & 0x00FFFFFF, 0xFF0000u) << f;
        EXPECT_EQ(px[1] & 0x00FFFFFF, 0x0000FFu) << f;
        s->Release();
        t->Release();
    }
    // A DXT1 file keeps its blocks.
    Bytes dxt = Dxt1Dds(8, 8);
    D3DXIMAGE_INFO info;
    IDirect3DTexture9* t = FromFile(dxt, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_FILTER_NONE, 0, &info);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    // D3DFMT_UNKNOWN takes the format from the file, so the surface stays compressed; ReadSurface
    // then expands it to ARGB.
    EXPECT_EQ(d.Format, D3DFMT_DXT1);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    std::vector<uint32_t> px;
    ASSERT_EQ(dxpixels::ReadSurface(s, nullptr, &px, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    // Index 27 is x 3, y 3, the last pixel of the first 4 x 4 block, so both ends of one block are
    // checked.
    EXPECT_EQ(px[3 * 8 + 3], 0xFF0000FFu);
    s->Release();
    t->Release();
}

TEST_F(D3DXTextureTest, SavedSurfacesReadBack) {
    MakeDevice();
    auto px = Pattern(5, 3, true);
    IDirect3DTexture9* t = FromFile(Encode(win::dximage::kFilePng, 5, 3, px, true), D3DX_DEFAULT, D3DX_DEFAULT,
                                    D3DFMT_A8R8G8B8);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    for (auto format : {D3DXIFF_BMP, D3DXIFF_PNG, D3DXIFF_DDS, D3DXIFF_JPG}) {
        // The same path is overwritten on each pass, so the file has to be read back before the
        // next format is saved.
        ASSERT_EQ(D3DXSaveSurfaceToFileA("\\documents\\shot.img", format, s, nullptr, nullptr), D3D_OK) << format;
        auto file = platform::fake::Files().ReadFile("\\documents\\shot.img");
        ASSERT_TRUE(file.has_value());
        win::dximage::DecodedImage img;
        ASSERT_TRUE(win::dximage::DecodeImage(file->data(), file->size(), &img)) << format;
        EXPECT_EQ(img.width, 5u);
        // The decoder numbers file formats as the D3DXIFF values do, which is why a plain cast is
        // enough.
        EXPECT_EQ(img.info.file_format, uint32_t(format));
        // Only PNG and DDS must return the pixels exactly, alpha included. JPEG is lossy, so just
        // its width and format are compared.
        if (format == D3DXIFF_PNG || format == D3DXIFF_DDS) {
            EXPECT_EQ(img.pixels, px) << format;
        }
        if (format == D3DXIFF_BMP) {
            // The colour survives in a BMP but alpha comes back as 255.
            EXPECT_EQ(img.pixels[7], px[7] | 0xFF000000u);
        }
    }
    ID3DXBuffer* dib = nullptr;
    ASSERT_EQ(D3DXSaveSurfaceToFileInMemory(&dib, D3DXIFF_DIB, s, nullptr, nullptr), D3D_OK);
    // A DIB is a 40-byte header and the rows, with no file header. Five pixels of 3 bytes make 15,
    // padded to 16, so three rows bring the total to 88.
    EXPECT_EQ(dib->GetBufferSize(), 40u + 3u * 16u);
    dib->Release();
    EXPECT_EQ(D3DXSaveSurfaceToFileA("\\documents\\x.tga", D3DXIFF_TGA, s, nullptr, nullptr), D3DERR_INVALIDCALL);
    s->Release();
    t->Release();
}

TEST_F(D3DXTextureTest, BrokenFilesAndBadArguments) {
    MakeDevice();
    IDirect3DTexture9* t = nullptr;
    Bytes junk = {1, 2, 3, 4};
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device(), junk.data(), 4, 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                  1, 1, 0, nullptr, nullptr, &t),
              D3DXERR_INVALIDDATA);
    // A failed creation must leave the caller's pointer null.
    EXPECT_EQ(t, nullptr);
    D3DXIMAGE_INFO info;
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(junk.data(), 4, &info), D3DXERR_INVALIDDATA);
    // Null data is a wrong call, whereas bytes that are no picture count as invalid data; the two
    // errors stay distinct.
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(nullptr, 0, &info), D3DERR_INVALIDCALL);
    IDirect3DCubeTexture9* cube = nullptr;
    Bytes png = Png(4, 4);
    // The PNG itself is valid but has no cube faces, so the contents are refused as invalid data.
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(device(), png.data(), UINT(png.size()), 0, 1, 0, D3DFMT_UNKNOWN,
                                                      D3DPOOL_MANAGED, 1, 1, 0, nullptr, nullptr, &cube),
              D3DXERR_INVALIDDATA);
    IDirect3DTexture9* dest = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device(), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &dest), D3D_OK);
    IDirect3DSurface9* s = nullptr;
    dest->GetSurfaceLevel(0, &s);
    // The rectangle ends at 9, beyond both the 4 x 4 surface and the 4 x 4 picture. It is passed
    // first as the destination and then as the source, and either must be refused.
    RECT outside{2, 2, 9, 9};
    EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, &outside, png.data(), UINT(png.size()), nullptr, 1, 0, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, png.data(), UINT(png.size()), &outside, 1, 0, nullptr),
              D3DERR_INVALIDCALL);
    s->Release();
    dest->Release();
}

}  // namespace
}  // namespace texturetest
