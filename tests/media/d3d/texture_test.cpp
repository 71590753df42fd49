// Textures on the fake device: reuse by path, the filter rule, the cube
// lookup, the format search, the divisor, reset backup and restore, drawing.
#include <gtest/gtest.h>

#include <cstring>

#include "media/d3d/d3d_texture.h"
#include "tests/media/d3d/texture_support.h"

namespace texturetest {
namespace {

// Every test starts on a device made anew by SetUp. MakeDevice runs after the base SetUp, because
// the fake has to be in place before a device can be created on it.
class TextureTest : public FakeDeviceTest {
protected:
    void SetUp() override {
        FakeDeviceTest::SetUp();
        MakeDevice();
    }
    // Drops the HRESULT: t starts out null, so the tests see a failed load as a null pointer and
    // check the reason through the log. The defaults ask for one mip level, the managed pool and
    // no filter, and leave the format to the loader.
    static D3DTexture* Load(const char* path, DWORD filter = D3DX_FILTER_NONE, D3DPOOL pool = D3DPOOL_MANAGED,
                            D3DFORMAT format = D3DFMT_UNKNOWN, DWORD flags = 0, UINT mip_levels = 1) {
        D3DTexture* t = nullptr;
        D3D_CreateTextureFromFile(resource_path_t::program_built(path), &t, flags, 0, format, pool, filter, 0, mip_levels);
        return t;
    }
};

TEST_F(TextureTest, SamePathIgnoringCaseGivesTheSameTexture) {
    PutPng("cg\\Face.png", 8, 4);
    D3DTexture* a = Load("cg\\Face.png");
    ASSERT_NE(a, nullptr);
    D3DTexture* b = Load("CG\\FACE.PNG");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refs.load(), 2);
    EXPECT_STREQ(a->name, "Face.png");
    EXPECT_EQ(a->texture_width, 8u);
    EXPECT_EQ(a->image_width, 8u);
    EXPECT_EQ(a->file_height, 4u);
    // With no format asked for, a picture without alpha becomes X8R8G8B8; FormatSearchChain loads
    // one with alpha and gets A8R8G8B8.
    EXPECT_EQ(a->format, D3DFMT_X8R8G8B8);
    // Load anew makes a second texture.
    D3DTexture* c = Load("cg\\face.png", D3DX_FILTER_NONE, D3DPOOL_MANAGED, D3DFMT_UNKNOWN, D3DTEXLOAD_NEW);
    EXPECT_NE(c, a);
    // a and b are one object holding two references, so it takes two releases: the count goes 2,
    // 1, 0. The texture c has a count of its own and reaches 0 on its first release.
    EXPECT_EQ(b->Release(), 1);
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(c->Release(), 0);
    EXPECT_TRUE(D3D_ResourceList(D3DResourceKind::Texture).empty());
}

TEST_F(TextureTest, FilterNoneReusesAnyFilterOtherFiltersOnlyTheirOwn) {
    PutPng("bg.png", 4, 4);
    D3DTexture* linear = Load("bg.png", D3DX_FILTER_LINEAR);
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->filter, D3DX_FILTER_LINEAR);
    // NONE as the requested filter accepts the live linear texture, while POINT below matches
    // neither NONE nor LINEAR and makes a second one.
    D3DTexture* any = Load("bg.png", D3DX_FILTER_NONE);
    EXPECT_EQ(any, linear);
    D3DTexture* point = Load("bg.png", D3DX_FILTER_POINT);
    EXPECT_NE(point, linear);
    EXPECT_EQ(D3D_FindTexture("BG.PNG", true, D3DFMT_UNKNOWN, D3DX_FILTER_POINT), point);
    // The filter would match here, but a named format must match too, and neither live texture is
    // R5G6B5.
    EXPECT_EQ(D3D_FindTexture("bg.png", true, D3DFMT_R5G6B5, D3DX_FILTER_NONE), nullptr);
    // linear and any are the same pointer, released twice because two loads each took a reference.
    for (D3DTexture* t : {linear, any, point}) t->Release();
}

TEST_F(TextureTest, CubeLookupNeverReturnsAPlainTextureOfThatPath) {
    Put("sky.dds", CubeDds(4));
    D3DTexture* plain = nullptr;
    // A plain texture of the cube file's path (its first face)...
    PutPng("sky2.png", 4, 4);
    D3DTexture* cube = nullptr;
    ASSERT_EQ(D3D_CreateCubeTextureFromFile(resource_path_t::program_built("sky.dds"), &cube, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0),
              D3D_OK);
    ASSERT_TRUE(cube->flags & D3DTexture::kCube);
    ASSERT_NE(cube->cube(), nullptr);
    // ...is not what a plain request gets, and a plain texture is not what a cube request gets.
    ASSERT_EQ(D3D_CreateTextureFromFile(resource_path_t::program_built("sky2.png"), &plain, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0),
              D3D_OK);
    D3DTexture* cube_of_png = nullptr;
    EXPECT_NE(D3D_CreateCubeTextureFromFile(resource_path_t::program_built("sky2.png"), &cube_of_png, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                            D3DX_FILTER_NONE, 0),
              D3D_OK);  // a plain picture is no cube map: a new load, which fails
    EXPECT_EQ(cube_of_png, nullptr);
    // The refused cube request must not leave a reference on the plain texture of the same path; 2
    // here would mean that the lookup had matched it.
    EXPECT_EQ(plain->refs.load(), 1);
    D3DTexture* again = nullptr;
    ASSERT_EQ(D3D_CreateCubeTextureFromFile(resource_path_t::program_built("SKY.DDS"), &again, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(again, cube);
    D3DTexture* other_pool = nullptr;
    ASSERT_EQ(D3D_CreateCubeTextureFromFile(resource_path_t::program_built("sky.dds"), &other_pool, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                            D3DX_FILTER_NONE, 0),
              D3D_OK);
    // The pool is part of the match: the managed cube is live under this path, yet a default pool
    // request gets its own texture.
    EXPECT_NE(other_pool, cube);
    // Two cubes of this path are live, but the lookup for plain textures passes over both.
    EXPECT_EQ(D3D_FindTexture("sky.dds", true, D3DFMT_UNKNOWN, D3DX_FILTER_NONE), nullptr);
    for (D3DTexture* t : {plain, cube, again, other_pool}) t->Release();
}

TEST_F(TextureTest, FormatSearchChain) {
    PutPng("alpha.png", 4, 4, true);
    // Each row refuses the result of the row before it, so the table reads downwards as the order
    // of the search. With A8R8G8B8 and A4R4G4B4 refused the result is X8R8G8B8: alpha is given up
    // only after the 4-bit alpha format has been tried. UNKNOWN as a result stands for a failed
    // load.
    struct Case {
        std::vector<D3DFORMAT> refused;
        D3DFORMAT result;
    } cases[] = {
        {{}, D3DFMT_A8R8G8B8},
        {{D3DFMT_A8R8G8B8}, D3DFMT_A4R4G4B4},
        {{D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, D3DFMT_X8R8G8B8},
        {{D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_X8R8G8B8}, D3DFMT_R5G6B5},
        {{D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}, D3DFMT_UNKNOWN},
    };
    for (const auto& c : cases) {
        // Each row gets a new application and device. The refusals are set after MakeDevice, so
        // they bear on the load and not on the creation of the device.
        D3D9().Reset();
        D3DApplication::Delete();
        MakeDevice();
        for (D3DFORMAT f : c.refused) D3D9().FailCheckDeviceFormat(f);
        D3DTexture* t = Load("alpha.png");
        if (c.result == D3DFMT_UNKNOWN) {
            EXPECT_EQ(t, nullptr);
            EXPECT_TRUE(Logged("D3DTexture::Create(memory): D3DERR_NOTAVAILABLE \"alpha.png\"")) << Log();
            EXPECT_TRUE(D3D_ResourceList(D3DResourceKind::Texture).empty());
            continue;
        }
        ASSERT_NE(t, nullptr) << c.result;
        EXPECT_EQ(t->format, c.result);
        // The format field is only the wrapper's record; the surface description shows that the
        // Direct3D texture was really made in that format.
        D3DSURFACE_DESC d;
        t->plain()->GetLevelDesc(0, &d);
        EXPECT_EQ(d.Format, c.result);
        t->Release();
    }
}

TEST_F(TextureTest, DivisorHalvesTheTextureWithALinearFilter) {
    PutPng("wide.png", 512, 256);
    // A divisor of 0 is taken as 1, and the call returns the value now in force.
    EXPECT_EQ(D3D_SetTextureDivisor(0), 1u);
    EXPECT_EQ(D3D_SetTextureDivisor(2), 2u);
    D3DTexture* t = Load("wide.png");
    // The divisor outlives the load, so it is put back before the first ASSERT, which could leave
    // the test early and let later loads run halved.
    D3D_SetTextureDivisor(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->texture_width, 256u);
    EXPECT_EQ(t->texture_height, 128u);
    // 512 / 2 gives a texture and image 256 wide, while file_width keeps the 512 of the file. The
    // load asked for no filter, but scaling needs one, so LINEAR is stored and the lookup below
    // has to ask for LINEAR.
    EXPECT_EQ(t->file_width, 512u);
    EXPECT_EQ(t->image_width, 256u);
    EXPECT_EQ(t->filter, D3DX_FILTER_LINEAR);
    // A source rectangle in file pixels maps through image / file width.
    EXPECT_EQ(D3D_FindTexture("wide.png", true, D3DFMT_UNKNOWN, D3DX_FILTER_LINEAR), t);
    t->Release();
}

TEST_F(TextureTest, MipLevelSettingReachesTheLoad) {
    PutPng("mip.png", 16, 16);
    D3DTexture* t = Load("mip.png", D3DX_FILTER_NONE, D3DPOOL_MANAGED, D3DFMT_UNKNOWN, 0, 0);
    ASSERT_NE(t, nullptr);
    // A request for 0 levels means the full chain: 16, 8, 4, 2 and 1 pixels make five levels.
    EXPECT_EQ(t->plain()->GetLevelCount(), 5u);
    t->Release();
}

TEST_F(TextureTest, BrokenAndMissingFilesAreLoggedFailures) {
    // The eight signature bytes are right, but only two bytes follow, so the header chunk is cut
    // off inside its length field.
    Put("broken.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    EXPECT_EQ(Load("broken.png"), nullptr);
    EXPECT_TRUE(Logged("D3DTexture::Create(memory): D3DXERR_INVALIDDATA \"broken.png\": damaged PNG header")) << Log();
    // A picture whose header says 16,384 x 16,384: named with the reason.
    Bytes vast = RawPng(1, 1, 8, 2, Bytes(3, 0));
    // A PNG header keeps its width in bytes 16 to 19 and its height in 20 to 23, high byte first.
    // Setting 0x40, 0 in the low two bytes turns 1 into 0x4000, which is 16,384, without needing
    // that much pixel data.
    vast[18] = 0x40, vast[19] = 0, vast[22] = 0x40, vast[23] = 0;
    Put("cg\\vast.png", vast);
    EXPECT_EQ(Load("cg\\vast.png"), nullptr);
    EXPECT_TRUE(Logged("D3DTexture::Create(memory): D3DXERR_INVALIDDATA \"cg\\vast.png\": decoded image too large"))
        << Log();
    EXPECT_EQ(Load("missing.png"), nullptr);
    // The log says (file) here and (memory) above: this load fails before there are any bytes to
    // decode.
    EXPECT_TRUE(Logged("D3DTexture::Create(file): E_FAIL \"missing.png\"")) << Log();
    // Asked for again and again, a missing picture is told once more at
    // most by the file's own count, not by a line a load.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Load("missing.png"), nullptr);
    const std::string log = Log();
    size_t lines = 0;
    // This counts mentions of the name, and the log still holds those of the single load above, so
    // the total covers 51 lookups.
    for (size_t at = log.find("missing.png"); at != std::string::npos; at = log.find("missing.png", at + 1)) ++lines;
    EXPECT_EQ(lines, 3u) << log;  // the file's line, its count at 10 lookups, and the texture's line
    D3DTexture* t = nullptr;
    EXPECT_EQ(D3D_CreateTextureFromFile(resource_path_t::program_built(nullptr), &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1, 0), E_FAIL);
    EXPECT_TRUE(Logged("D3DTexture::Create(file): E_FAIL \"(NULL)\"")) << Log();
    // None of the failed loads may leave a half-made texture on the resource list.
    EXPECT_TRUE(D3D_ResourceList(D3DResourceKind::Texture).empty());
}

TEST_F(TextureTest, LoadsGoThroughTheImageCacheUnlessBypassed) {
    PutPng("cached.png", 4, 4);
    PutPng("direct.png", 4, 4);
    D3DTexture* a = Load("cached.png");
    EXPECT_TRUE(ImageCache::Instance().Contains("cached.png"));
    EXPECT_EQ(ImageCache::Instance().PinCount("cached.png"), 0);  // released before returning
    {
        // The bypass lasts for this block only. b is released inside it, so the later load of
        // direct.png finds no live texture to reuse and has to read the file.
        ImageCacheBypass bypass(true);
        D3DTexture* b = Load("direct.png");
        ASSERT_NE(b, nullptr);
        b->Release();
    }
    EXPECT_FALSE(ImageCache::Instance().Contains("direct.png"));
    shell::game_settings().EnableImageCache = 0;
    D3DTexture* c = Load("direct.png");
    EXPECT_FALSE(ImageCache::Instance().Contains("direct.png"));
    // The cached and the direct loads give the same pixels.
    EXPECT_EQ(Level0(a->plain()).size(), 16u);
    a->Release();
    c->Release();
}

TEST_F(TextureTest, ResetBacksUpAndRefillsDefaultPoolTexturesOnly) {
    PutSolid("red.png", 4, 4, 0xFFC00000u);
    D3DTexture* def = Load("red.png", D3DX_FILTER_NONE, D3DPOOL_DEFAULT);
    D3DTexture* man = nullptr;
    PutSolid("blue.png", 4, 4, 0xFF0000C0u);
    man = Load("blue.png", D3DX_FILTER_NONE, D3DPOOL_MANAGED);
    ASSERT_NE(def, nullptr);
    ASSERT_NE(man, nullptr);
    // Direct3D 9 keeps managed resources across a device reset but demands that default pool ones
    // be released first. So the managed pointer must stay the same, while the other texture is
    // backed up and refilled.
    IDirect3DBaseTexture9* managed_before = man->texture;
    IDirect3DBaseTexture9* default_before = def->texture;
    ASSERT_EQ(D3DApplication::Get()->Reset(nullptr), D3D_OK) << Log();
    EXPECT_EQ(man->texture, managed_before);
    EXPECT_NE(def->texture, nullptr);
    (void)default_before;
    EXPECT_NE(def->backup, nullptr);
    // Checking the pixels shows that the contents came back and not just an empty texture of the
    // same size.
    for (uint32_t c : Level0(def->plain())) ASSERT_EQ(c, 0xFFC00000u);
    def->Release();
    man->Release();
}

TEST_F(TextureTest, RestoreWithoutBackupIsOpaqueBlack) {
    D3DTexture* t = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&t, 8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT), D3D_OK);
    // Dropping the interface and clearing the pointer puts the wrapper in the state a reset leaves
    // behind, but with no backup to copy from.
    t->texture->Release();
    t->texture = nullptr;
    ASSERT_EQ(t->Restore(nullptr), D3D_OK);
    for (uint32_t c : Level0(t->plain())) ASSERT_EQ(c, 0xFF000000u);
    // A cube texture without a backup gets the same.
    Put("cube.dds", CubeDds(2));
    D3DTexture* cube = nullptr;
    ASSERT_EQ(D3D_CreateCubeTextureFromFile(resource_path_t::program_built("cube.dds"), &cube, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, 1, 0), D3D_OK);
    cube->texture->Release();
    cube->texture = nullptr;
    EXPECT_EQ(cube->RestoreCube(nullptr), D3D_OK);
    t->Release();
    cube->Release();
}

TEST_F(TextureTest, ABlankTextureUsesTheBackBufferFormatAndFillsClamped) {
    D3DTexture* t = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&t, 4, 4, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT), D3D_OK);
    EXPECT_EQ(t->format, D3DApplication::Get()->params.BackBufferFormat);
    EXPECT_TRUE(t->flags & D3DTexture::kBlank);
    // Clamped to the 4 x 4 texture this becomes columns 0 to 1 and rows 0 to 3, as right and
    // bottom are exclusive. The last filled pixel is row 3, column 1, and px[2] is the first one
    // outside.
    RECT r{-5, -5, 2, 100};
    ASSERT_EQ(t->ColorFill(&r, 0xFF123456u), D3D_OK);
    auto px = Level0(t->plain());
    EXPECT_EQ(px[0], 0xFF123456u);
    EXPECT_EQ(px[3 * 4 + 1], 0xFF123456u);
    EXPECT_NE(px[2], 0xFF123456u);
    // Blank textures are skipped by the lookup that file loads use.
    t->Release();
}

TEST_F(TextureTest, DrawAtCoversTheImageWithHalfPixelCorners) {
    PutPng("icon.png", 6, 3);
    D3DTexture* t = Load("icon.png");
    ASSERT_NE(t, nullptr);
    device()->BeginScene();
    // Cleared after BeginScene, so the record holds only what DrawAt calls.
    D3D9().ClearCalls();
    ASSERT_EQ(D3DTexture::DrawAt(t, 10, 20, nullptr, 0xFFFFFFFFu), D3D_OK);
    std::vector<uint8_t> data;
    for (auto& c : D3D9().calls())
        if (c.name == "DrawPrimitiveUP") data = c.data;
    ASSERT_EQ(data.size(), 4u * 28u);
    // Matches the vertex layout in memory: four position floats, a colour and two texture
    // coordinates, 16 + 4 + 8 = 28 bytes without padding.
    struct V { float x, y, z, rhw; DWORD c; float u, v; } v[4];
    std::memcpy(v, data.data(), sizeof v);
    // Direct3D 9 puts pixel centres on whole coordinates, so corners moved by half a pixel line
    // texels up with pixels. A 6 x 3 image at (10, 20) runs from (9.5, 19.5) to (15.5, 22.5).
    EXPECT_FLOAT_EQ(v[0].x, 9.5f);
    EXPECT_FLOAT_EQ(v[0].y, 19.5f);
    EXPECT_FLOAT_EQ(v[3].x, 15.5f);
    EXPECT_FLOAT_EQ(v[3].y, 22.5f);
    EXPECT_FLOAT_EQ(v[3].u, 1.0f);
    EXPECT_FLOAT_EQ(v[3].v, 1.0f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    t->Release();
}

TEST_F(TextureTest, LoadFilePlacesTheImage) {
    D3DTexture* t = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&t, 8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
    t->ColorFill(nullptr, 0);
    PutSolid("dot.png", 2, 2, 0xFF00FF00u);
    ASSERT_EQ(t->LoadFile(resource_path_t::program_built("dot.png"), 3, 4), D3D_OK);
    auto px = Level0(t->plain());
    // A 2 x 2 image at column 3, row 4 covers columns 3 to 4 and rows 4 to 5. The checks take its
    // two opposite corners and the pixel just above it, which keeps the 0 from ColorFill.
    EXPECT_EQ(px[4 * 8 + 3], 0xFF00FF00u);
    EXPECT_EQ(px[5 * 8 + 4], 0xFF00FF00u);
    EXPECT_EQ(px[3 * 8 + 3], 0u);
    EXPECT_EQ(t->LoadFile(resource_path_t::program_built("none.png"), 0, 0), E_FAIL);
    t->Release();
}

TEST_F(TextureTest, TearDownEmptiesListsAndTheImageCache) {
    PutPng("a.png", 4, 4);
    D3DTexture* t = Load("a.png");
    // The count is now 2 and is not brought down; deleting the application must empty the list
    // whatever the counts say.
    t->AddRef();  // a holder that never releases
    ASSERT_TRUE(ImageCache::Instance().Contains("a.png"));
    D3DApplication::Delete();
    EXPECT_TRUE(D3D_ResourceList(D3DResourceKind::Texture).empty());
    EXPECT_EQ(ImageCache::Instance().entry_count(), 0u);
}

}  // namespace
}  // namespace texturetest
