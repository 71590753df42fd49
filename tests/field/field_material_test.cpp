// Field material preparation over in-memory meshes: the entry lookup, the
// capability masks, the kinds of material, animation frame names, the
// widened vertex format, the tangent frames, fade boxes and water data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "field/field_material.h"
#include "foundation/files/resource_path.h"
#include "media/d3d/d3d_texture.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/field/field_fixtures.h"
#include "tests/support/fake_application.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using field::FieldLoadContext;
using field::SModelMaterial;

// Fixture that calls the material preparation directly, without a model or a loader. The device is
// not made in SetUp, because each test picks the capabilities first; a test must call Device
// before it makes textures or containers.
class FieldMaterialTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        png = imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4, imagetest::Solid(4, 4, 0xFF808080u)));
    }
    // Records, containers and textures go in this order, and all of them before the base class
    // takes the application down.
    void TearDown() override {
        records.clear();
        for (D3DMesh* c : containers) c->Release();
        containers.clear();
        for (D3DTexture* t : textures) t->Release();
        textures.clear();
        FakeApplicationTest::TearDown();
    }
    // The capability profile is set before the device is made, so that the new device reports it.
    // The depth format is only written into the application's parameters afterwards: D24S8 has
    // stencil bits, D16 has none, and the preparation decides by that entry.
    void Device(unsigned profile = 0, bool stencil = true) {
        platform::fake::D3D9().SetCapsProfile(profile);
        MakeDevice();
        D3DApplication::Get()->params.EnableAutoDepthStencil = TRUE;
        D3DApplication::Get()->params.AutoDepthStencilFormat = stencil ? D3DFMT_D24S8 : D3DFMT_D16;
    }
    // Writes the picture under the given path and loads it from there, so the texture's source
    // path is known. The reference is kept in `textures` until TearDown.
    D3DTexture* Texture(const std::string& path) {
        platform::fake::Files().WriteFile(path, png);
        D3DTexture* t = nullptr;
        EXPECT_EQ(D3D_CreateTextureFromFile(resource_path_t::program_built(path), &t, 0, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        textures.push_back(t);
        return t;
    }
    // The two-quad mesh in a container of two materials; material 0's texture given.
    D3DMesh* Container(DWORD fvf, D3DTexture* texture = nullptr, const std::vector<fieldtest::Vertex>& v = fieldtest::TwoQuads(),
                       const std::vector<uint32_t>& i = fieldtest::TwoQuadIndices(),
                       const std::vector<DWORD>& a = fieldtest::TwoQuadAttributes()) {
        ID3DXMesh* mesh = fieldtest::MakeMesh(fvf, v, i, a);
        EXPECT_NE(mesh, nullptr);
        D3DMesh* c = fieldtest::MakeContainer(mesh, 2);
        if (texture) {
            // The container gets a reference of its own, since the fixture releases the one held
            // in `textures` separately.
            texture->AddRef();
            c->textures[0] = texture;
        }
        containers.push_back(c);
        return c;
    }
    // Records live on the heap behind unique pointers, so a reference returned earlier stays valid
    // when a later call makes the vector grow. The water test holds two at once.
    SModelMaterial& Record(int index, std::vector<uint32_t> vertices) {
        records.push_back(std::make_unique<SModelMaterial>());
        SModelMaterial& r = *records.back();
        r.index = index;
        r.vertices = std::move(vertices);
        return r;
    }
    // Gives null both when there is no extension and when it is of another type.
    static SFieldMaterialExtend* Ext(SModelMaterial& r) {
        return dynamic_cast<SFieldMaterialExtend*>(r.extension.get());
    }
    // Model and frame are null, as these tests need only the container, the record and the
    // context. The context collects flags and water data over all calls that share it.
    int Prepare(D3DMesh* c, SModelMaterial& r, FieldLoadContext& ctx) {
        return field::PrepareFieldMaterial(nullptr, nullptr, c, &r, &ctx);
    }

    std::string png;
    std::vector<D3DMesh*> containers;
    std::vector<D3DTexture*> textures;
    std::vector<std::unique_ptr<SModelMaterial>> records;
};

// The entry made with 1 is compared with the texture's file name, the one made with 2 with the
// material's own name; both comparisons ignore case. The texture entry stands first in the list,
// so the first row shows that the kind of match decides and not the position.
TEST_F(FieldMaterialTest, MaterialNameEntryComesBeforeTextureEntry) {
    Device();
    D3DTexture* glass = Texture("\\game\\maps\\glass.png");
    CXFileExtend extend;
    extend.entries.emplace_back(1);
    extend.entries.back().materialName = "GLASS.PNG";
    extend.entries.back().blendMode = kBlendAdd;
    extend.entries.emplace_back(2);
    extend.entries.back().materialName = "glass";
    extend.entries.back().blendMode = kBlendAlpha;
    extend.entries.back().drawOrder = 3;
    // Flags given by an entry are taken as they are: caster and receiver are not added to them.
    // The texture entry above sets none and keeps the default three.
    extend.entries.back().materialFlags = MF_OPAQUE | MF_FOG_DISABLE;

    struct Case { const char* name; int layer; int order; uint32_t flags; };
    for (const Case& k : {Case{"Glass", kBlendAlpha, 3, MF_OPAQUE | MF_FOG_DISABLE},  // by name
                          Case{"Stone", kBlendAdd, 0, MF_OPAQUE | MF_CASTER | MF_RECEIVER},  // by texture
                          Case{"", kBlendAdd, 0, MF_OPAQUE | MF_CASTER | MF_RECEIVER}}) {
        D3DMesh* c = Container(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, glass);
        c->material_names[0] = k.name;
        SModelMaterial& r = Record(0, {0, 1, 2, 3});
        FieldLoadContext ctx;
        ctx.extend = &extend;
        EXPECT_EQ(Prepare(c, r, ctx), 0);
        EXPECT_EQ(r.layer, k.layer) << k.name;
        EXPECT_EQ(r.order, k.order) << k.name;
        EXPECT_EQ(r.flags, k.flags) << k.name;
        ASSERT_NE(Ext(r), nullptr);
        EXPECT_EQ(Ext(r)->baseBlend, k.layer);
        EXPECT_EQ(r.draw, &field::FieldMaterialDraw);
    }
    // No extension text: the default material; a record already dressed is left alone.
    D3DMesh* c = Container(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, glass);
    SModelMaterial& plain = Record(0, {0, 1, 2, 3});
    FieldLoadContext none;
    Prepare(c, plain, none);
    EXPECT_EQ(plain.layer, kBlendCopy);
    EXPECT_EQ(plain.flags, uint32_t(MF_OPAQUE | MF_CASTER | MF_RECEIVER));
    SModelMaterial& dressed = Record(0, {0, 1, 2, 3});
    // A draw callback that is already set marks the record as taken. Preparation then leaves it
    // without an extension and does not touch the layer 7.
    dressed.draw = &field::FieldClipDraw;
    dressed.layer = 7;
    Prepare(c, dressed, none);
    EXPECT_EQ(dressed.extension, nullptr);
    EXPECT_EQ(dressed.layer, 7);
}

// Each row asks for the same flags and checks what the device lets through. Either weak shader
// profile removes 0x4000920 and leaves 0x3007; a missing stencil buffer removes only 0x6, giving
// 0x4003921.
TEST_F(FieldMaterialTest, CapabilityMasksTable) {
    const uint32_t all = MF_OPAQUE | MF_POKET | MF_CLIP | MF_REFLECT | MF_NORMALMAP | MF_CUBEMAP | MF_CASTER |
                         MF_RECEIVER | MF_UNDER;  // 0x4003927
    struct Case { unsigned profile; bool stencil; uint32_t flags; };
    for (const Case& k : {Case{0, true, all}, Case{platform::fake::kCapsNoPixelShader2, true, 0x3007u},
                          Case{platform::fake::kCapsVertexShader11, true, 0x3007u}, Case{0, false, 0x4003921u}}) {
        Device(k.profile, k.stencil);
        CXFileExtend extend;
        extend.entries.emplace_back(2);
        extend.entries.back().materialName = "m";
        extend.entries.back().materialFlags = all;
        extend.entries.back().cubeMapName = "sky.dds";  // not there: the slot stays empty
        D3DMesh* c = Container(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        c->material_names[0] = "m";
        SModelMaterial& r = Record(0, {0, 1, 2, 3});
        FieldLoadContext ctx;
        ctx.extend = &extend;
        Prepare(c, r, ctx);
        EXPECT_EQ(r.flags, k.flags) << k.profile << " " << k.stencil;
        EXPECT_EQ(Ext(r)->cubeTexture, nullptr);
        // Every row makes its own device, so what belongs to the old one is released before the
        // application is deleted. The emptied vectors keep TearDown from releasing the containers
        // again.
        records.clear();
        for (D3DMesh* m : containers) m->Release();
        containers.clear();
        D3DApplication::Delete();
    }
}

// One record per row is prepared, and the row lists the layer, the draw callback, whether it
// fades, and the flags reported to the load context. The context later tells which features a mesh
// needs, so it must name what the material became and not all that was asked for.
TEST_F(FieldMaterialTest, KindsOfMaterialTable) {
    struct Case { uint32_t flags; bool stencil; int layer; field::ModelMaterialCallback draw; bool fades; uint32_t context; };
    // Every entry asks for alpha blending, yet the two stencil kinds end in the copy layer.
    // MF_UNDER is reported only together with a normal map: without one the water row leaves just
    // MF_WATER. MF_OPAQUE never reaches the context.
    const Case cases[] = {
        {MF_TRANS | MF_POKET, true, kBlendAlpha, &field::FieldFadingDraw, true, MF_TRANS},  // first match wins
        {MF_POKET, true, kBlendCopy, &field::FieldMaterialDraw, false, MF_POKET},
        {MF_CLIP, true, kBlendCopy, &field::FieldClipDraw, false, MF_CLIP},
        {MF_POKET, false, kBlendAlpha, &field::FieldMaterialDraw, false, 0},  // no stencil: ordinary
        {MF_WATER | MF_UNDER | MF_NORMALMAP, true, kBlendAlpha, &field::FieldMaterialDraw, false,
         MF_WATER | MF_UNDER | MF_NORMALMAP},
        {MF_WATER | MF_UNDER, true, kBlendAlpha, &field::FieldMaterialDraw, false, MF_WATER},
        {MF_OPAQUE | MF_BUMP, true, kBlendAlpha, &field::FieldMaterialDraw, false, MF_BUMP},
    };
    for (const Case& k : cases) {
        Device(0, k.stencil);
        CXFileExtend extend;
        extend.entries.emplace_back(2);
        extend.entries.back().materialName = "m";
        extend.entries.back().materialFlags = k.flags;
        extend.entries.back().blendMode = kBlendAlpha;
        D3DMesh* c = Container(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        c->material_names[1] = "m";
        // Material 1 is the second quad, at x from 10 and height 5. The box checked below must
        // come from these four vertices only; including the first quad would pull its minimum x to
        // 0.
        SModelMaterial& r = Record(1, {4, 5, 6, 7});
        FieldLoadContext ctx;
        ctx.extend = &extend;
        Prepare(c, r, ctx);
        EXPECT_EQ(r.layer, k.layer) << std::hex << k.flags;
        EXPECT_EQ(r.draw, k.draw) << std::hex << k.flags;
        EXPECT_EQ(ctx.flags, k.context) << std::hex << k.flags;
        EXPECT_EQ(Ext(r)->baseBlend, k.layer);
        // Only the fading kind gets an update callback; for the other rows a callback would mean
        // work on every animation step.
        if (k.fades) {
            EXPECT_EQ(r.update, &field::FieldFadeUpdate);
            EXPECT_FLOAT_EQ(Ext(r)->transAlpha, 0.5f);  // the material's diffuse alpha
            EXPECT_EQ(Ext(r)->transKind, 2);
            EXPECT_EQ(Ext(r)->transBoxMin[0], 10.0f);
            EXPECT_EQ(Ext(r)->transBoxMax[1], 5.0f);
            EXPECT_EQ(Ext(r)->transBoxMax[2], 2.0f);
        } else {
            EXPECT_EQ(r.update, nullptr);
        }
        if (k.flags & MF_BUMP) {
            ASSERT_EQ(Ext(r)->savedColors.size(), 8u);  // every vertex of the mesh, white once widened
            EXPECT_EQ(Ext(r)->savedColors[0], 0xFFFFFFFFu);
        }
        // Same cleanup as in the capability test: objects first, then the application, so the next
        // row starts with a fresh device.
        records.clear();
        for (D3DMesh* m : containers) m->Release();
        containers.clear();
        D3DApplication::Delete();
    }
}

TEST_F(FieldMaterialTest, AnimationFramesAreNamedFromTheTextureAndLoadedBesideIt) {
    Device();
    // The file names with percent signs check that a texture name is used as plain text and never
    // as a format string.
    for (const char* name : {"wave04.png", "wave05.png", "wave06.png", "sea0.png", "sea1.png", "a%d%s8.png"})
        platform::fake::Files().WriteFile(std::string("\\game\\fx\\") + name, png);
    struct Case { const char* texture; size_t count; std::vector<std::string> frames; };
    // A number at the end of the name is the first frame and keeps its width: wave03 goes on with
    // wave04, not wave4. A name without digits gets them appended from 0, so sea.png itself is not
    // among its frames.
    const Case cases[] = {
        {"wave03.png", 4, {"wave03.png", "wave04.png", "wave05.png", "wave06.png"}},
        {"sea.png", 2, {"sea0.png", "sea1.png"}},
        {"a%d%s7.png", 3, {"a%d%s7.png", "a%d%s8.png", ""}},  // a%d%s9.png is missing: empty slot
    };
    for (const Case& k : cases) {
        D3DTexture* t = Texture(std::string("\\game\\fx\\") + k.texture);
        CXFileExtend extend;
        extend.entries.emplace_back(1);
        extend.entries.back().materialName = k.texture;
        // The entry states only how many frames there are, as empty slots; the preparation finds
        // the pictures and puts them into the record's extension.
        extend.entries.back().animeFrames.assign(k.count, nullptr);
        D3DMesh* c = Container(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, t);
        SModelMaterial& r = Record(0, {0, 1, 2, 3});
        FieldLoadContext ctx;
        ctx.extend = &extend;
        Prepare(c, r, ctx);
        ASSERT_EQ(Ext(r)->animeFrames.size(), k.count);
        for (size_t i = 0; i < k.count; ++i) {
            D3DTexture* frame = Ext(r)->animeFrames[i];
            // A missing picture leaves a gap instead of shortening the list, so the frames after
            // it would keep their positions.
            if (k.frames[i].empty()) {
                EXPECT_EQ(frame, nullptr);
                continue;
            }
            ASSERT_NE(frame, nullptr) << k.frames[i];
            EXPECT_STREQ(frame->source_path, ("\\game\\fx\\" + k.frames[i]).c_str());
        }
        EXPECT_EQ(extend.entries.back().animeFrames[0], nullptr);  // the entry itself keeps empty slots
    }
}

TEST_F(FieldMaterialTest, ExtraTexturesLoadBesideTheMaterialTextureOnly) {
    Device();
    platform::fake::Files().WriteFile("\\game\\fx\\detail.png", png);
    D3DTexture* t = Texture("\\game\\fx\\ground.png");
    // Everything up to the last backslash is dropped and the rest is looked up in the folder of
    // the material's texture, so other\detail.png still finds \game\fx\detail.png. A drive prefix
    // is not cut off this way, and that name loads nothing.
    struct Case { const char* name; bool loads; };
    for (const Case& k : {Case{"detail.png", true}, Case{"other\\detail.png", true}, Case{"C:detail.png", false},
                          Case{"missing.png", false}}) {
        CXFileExtend extend;
        extend.entries.emplace_back(1);
        extend.entries.back().materialName = "ground.png";
        extend.entries.back().materialFlags = MF_OPAQUE | MF_MULTI;
        extend.entries.back().multiTexture = k.name;
        D3DMesh* c = Container(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, t);
        SModelMaterial& r = Record(0, {0, 1, 2, 3});
        FieldLoadContext ctx;
        ctx.extend = &extend;
        Prepare(c, r, ctx);
        EXPECT_EQ(c->textures2[0] != nullptr, k.loads) << k.name;
        if (k.loads) {
            EXPECT_STREQ(c->textures2[0]->source_path, "\\game\\fx\\detail.png");
        }
        // The flag is reported whether or not the picture was found, so a missing file changes the
        // slot but not the features of the mesh.
        EXPECT_EQ(ctx.flags, uint32_t(MF_MULTI));
    }
    char buffer[32];
    EXPECT_TRUE(field::MakeSiblingPath(buffer, sizeof buffer, "\\game\\fx\\ground.png", "x\\y\\detail.png"));
    EXPECT_STREQ(buffer, "\\game\\fx\\detail.png");
    // The full path needs 19 characters and the terminator. When it does not fit, the buffer
    // becomes an empty string, so that no cut path can be opened by mistake.
    EXPECT_FALSE(field::MakeSiblingPath(buffer, 8, "\\game\\fx\\ground.png", "detail.png"));
    EXPECT_STREQ(buffer, "");
}

// Reads element `usage`/`index` (n floats, or a colour as one DWORD) of vertex v.
std::vector<float> ReadFloats(ID3DXMesh* mesh, BYTE usage, BYTE index, uint32_t v, int n) {
    int at = D3D_FindDeclElement(mesh, usage, index);
    // An empty result means that the vertex format lacks the element, so callers check the size,
    // or compare whole vectors, before reading single floats.
    if (at < 0) return {};
    BYTE* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&data));
    std::vector<float> out(static_cast<size_t>(n), 0.0f);
    // The address is the vertex number times the stride plus the element's offset. The stride is
    // asked from the mesh each time because preparation changes it.
    std::memcpy(out.data(), data + size_t(v) * mesh->GetNumBytesPerVertex() + at, size_t(n) * 4);
    mesh->UnlockVertexBuffer();
    return out;
}
DWORD ReadColor(ID3DXMesh* mesh, uint32_t v) {
    int at = D3D_FindDeclElement(mesh, D3DDECLUSAGE_COLOR, 0);
    // A value without alpha stands for a missing colour element; it can be confused neither with
    // white nor with the fixture's 0x80102030.
    if (at < 0) return 0xDEAD;
    BYTE* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&data));
    DWORD c;
    std::memcpy(&c, data + size_t(v) * mesh->GetNumBytesPerVertex() + at, 4);
    mesh->UnlockVertexBuffer();
    return c;
}

// Preparation adds whatever elements the flags need by cloning the mesh into a larger vertex
// format. New elements go behind the existing ones, so the old offsets of 12 and 24 remain valid.
TEST_F(FieldMaterialTest, ShaderDeclarationGrowsByColourSecondCoordinatesAndTangentFrame) {
    Device();
    CXFileExtend extend;
    extend.entries.emplace_back(2);
    extend.entries.back().materialName = "m";
    extend.entries.back().materialFlags = MF_OPAQUE | MF_MULTI | MF_NORMALMAP;
    extend.entries.back().multiScaleU = 2;
    extend.entries.back().multiScaleV = 3;
    D3DMesh* c = Container(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    // Kept only to compare addresses. The container's mesh is replaced during preparation, so this
    // pointer must not be used to read data afterwards.
    ID3DXMesh* before = c->MeshData.pMesh;
    c->material_names[0] = "m";
    SModelMaterial& r = Record(0, {0, 1, 2, 3});
    FieldLoadContext ctx;
    ctx.extend = &extend;
    Prepare(c, r, ctx);
    ID3DXMesh* mesh = c->MeshData.pMesh;
    ASSERT_NE(mesh, before);  // cloned
    // position 0, normal 12, uv 24 (as before), colour 32, uv1 36, tangent 44, binormal 56.
    EXPECT_EQ(D3D_FindDeclElement(mesh, D3DDECLUSAGE_NORMAL, 0), 12);
    EXPECT_EQ(D3D_FindDeclElement(mesh, D3DDECLUSAGE_COLOR, 0), 32);
    EXPECT_EQ(D3D_FindDeclElement(mesh, D3DDECLUSAGE_TEXCOORD, 1), 36);
    EXPECT_EQ(D3D_FindDeclElement(mesh, D3DDECLUSAGE_TANGENT, 0), 44);
    EXPECT_EQ(D3D_FindDeclElement(mesh, D3DDECLUSAGE_BINORMAL, 0), 56);
    // The binormal starts at 56 and takes 12 bytes, which makes 68. The vertex count stays at 8:
    // widening neither splits nor merges vertices.
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 68u);
    EXPECT_EQ(mesh->GetNumVertices(), 8u);
    // The colour is set to white for the whole mesh, including the vertices of the material that
    // is not prepared yet.
    for (uint32_t v = 0; v < 8; ++v) EXPECT_EQ(ReadColor(mesh, v), 0xFFFFFFFFu);
    // Vertex 0 has uv (0, 1), vertex 2 (1, 0).
    EXPECT_EQ(ReadFloats(mesh, D3DDECLUSAGE_TEXCOORD, 1, 0, 2), (std::vector<float>{0, 3}));
    EXPECT_EQ(ReadFloats(mesh, D3DDECLUSAGE_TEXCOORD, 1, 2, 2), (std::vector<float>{2, 0}));
    // Floor facing up, u along +x, v growing toward -z: tangent (1,0,0), binormal
    // (0,0,-1); fixed: binormal -(N x T) = (0,0,1), tangent turned by atan2(-0, 0) = 0; swapped.
    std::vector<float> t = ReadFloats(mesh, D3DDECLUSAGE_TANGENT, 0, 0, 3);
    std::vector<float> b = ReadFloats(mesh, D3DDECLUSAGE_BINORMAL, 0, 0, 3);
    EXPECT_NEAR(t[0], 0, 1e-5);
    EXPECT_NEAR(t[2], 1, 1e-5);
    EXPECT_NEAR(b[0], 1, 1e-5);
    EXPECT_NEAR(b[2], 0, 1e-5);
    EXPECT_EQ(ctx.flags, uint32_t(MF_MULTI | MF_NORMALMAP));

    // A second material of the same container adds nothing more.
    SModelMaterial& second = Record(1, {4, 5, 6, 7});
    c->material_names[1] = "m";
    // All elements are present after the first material, so the format must stay at 68 bytes. The
    // mesh is shared by both materials, and adding the elements again would grow it with each one.
    Prepare(c, second, ctx);
    EXPECT_EQ(c->MeshData.pMesh->GetNumBytesPerVertex(), 68u);
}

// Here the turn is a quarter, unlike on the floor above where it is 0, so an error in its
// direction or axis would show in the result.
TEST_F(FieldMaterialTest, TangentFixTurnsTheTangentAboutTheNormal) {
    // A wall in the x-y plane facing -z; u along +x, v growing toward -y.
    std::vector<fieldtest::Vertex> wall = {{0, 0, 0, 0, 0, -1, 0, 1}, {0, 1, 0, 0, 0, -1, 0, 0},
                                           {1, 1, 0, 0, 0, -1, 1, 0}, {1, 0, 0, 0, 0, -1, 1, 1}};
    Device();
    // The second format has no normals. They have to be made before the tangent frame, which is
    // turned about them, and both runs must end in the same numbers.
    for (DWORD fvf : {DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1), DWORD(D3DFVF_XYZ | D3DFVF_TEX1)}) {
        CXFileExtend extend;
        extend.entries.emplace_back(2);
        extend.entries.back().materialName = "m";
        extend.entries.back().materialFlags = MF_OPAQUE | MF_NORMALMAP;
        // The winding 0, 1, 2 gives the edges (0, 1, 0) and (1, 1, 0), whose cross product is (0,
        // 0, -1). This is the normal that the mesh without normals must receive.
        D3DMesh* c = Container(fvf, nullptr, wall, {0, 1, 2, 0, 2, 3}, {0, 0});
        c->material_names[0] = "m";
        SModelMaterial& r = Record(0, {0, 1, 2, 3});
        FieldLoadContext ctx;
        ctx.extend = &extend;
        Prepare(c, r, ctx);
        ID3DXMesh* mesh = c->MeshData.pMesh;
        for (uint32_t v = 0; v < 4; ++v) {
            // Normals made when missing: (0, 0, -1) from the winding.
            std::vector<float> n = ReadFloats(mesh, D3DDECLUSAGE_NORMAL, 0, v, 3);
            // Stops before the reads below when the element is missing, since ReadFloats then
            // returns an empty vector.
            ASSERT_EQ(n.size(), 3u);
            EXPECT_NEAR(n[2], -1, 1e-5);
            // T (1,0,0), B (0,-1,0); B' = -(N x T) = (0,1,0); T turned about
            // (0,0,-1) by atan2(1, 0) = pi/2 gives (0,-1,0); then swapped.
            std::vector<float> t = ReadFloats(mesh, D3DDECLUSAGE_TANGENT, 0, v, 3);
            std::vector<float> b = ReadFloats(mesh, D3DDECLUSAGE_BINORMAL, 0, v, 3);
            // After the swap the tangent slot holds the corrected binormal (0, 1, 0), and the
            // binormal slot holds the turned tangent (0, -1, 0).
            EXPECT_NEAR(t[0], 0, 1e-5);
            EXPECT_NEAR(t[1], 1, 1e-5);
            EXPECT_NEAR(b[0], 0, 1e-5);
            EXPECT_NEAR(b[1], -1, 1e-5);
            EXPECT_NEAR(b[2], 0, 1e-5);
        }
    }
}

// Without pixel shaders the mesh keeps a plain vertex format code, and only a diffuse colour and,
// for a second texture, another coordinate set are added. No tangent frame comes in here.
TEST_F(FieldMaterialTest, WithoutPixelShadersTheVertexFormatGainsColourAndASecondSet) {
    Device(platform::fake::kCapsNoPixelShader2);
    struct Case { uint32_t flags; DWORD fvf; };
    for (const Case& k : {Case{MF_OPAQUE, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1},
                          Case{MF_OPAQUE | MF_MULTI, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2}}) {
        CXFileExtend extend;
        extend.entries.emplace_back(2);
        extend.entries.back().materialName = "m";
        extend.entries.back().materialFlags = k.flags;
        D3DMesh* c = Container(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        c->material_names[0] = "m";
        SModelMaterial& r = Record(0, {0, 1, 2, 3});
        FieldLoadContext ctx;
        ctx.extend = &extend;
        Prepare(c, r, ctx);
        ID3DXMesh* mesh = c->MeshData.pMesh;
        EXPECT_EQ(mesh->GetFVF(), k.fvf);
        // Vertex 5 belongs to the other material, so this shows that the filling covers the whole
        // mesh.
        EXPECT_EQ(ReadColor(mesh, 5), 0xFFFFFFFFu);
        if (k.flags & MF_MULTI) {
            // The entry leaves its scales alone, so the second set repeats the first: vertex 0 has
            // (0, 1) in both.
            EXPECT_EQ(ReadFloats(mesh, D3DDECLUSAGE_TEXCOORD, 1, 0, 2), (std::vector<float>{0, 1}));
        }
    }
    // A mesh that has a colour keeps its colours and is not widened again.
    CXFileExtend extend;
    extend.entries.emplace_back(2);
    extend.entries.back().materialName = "m";
    D3DMesh* c = Container(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // The same address afterwards proves that no clone was made, which is also why it is still
    // valid to read from in the last check.
    ID3DXMesh* before = c->MeshData.pMesh;
    c->material_names[0] = "m";
    SModelMaterial& r = Record(0, {0, 1, 2, 3});
    FieldLoadContext ctx;
    ctx.extend = &extend;
    Prepare(c, r, ctx);
    EXPECT_EQ(c->MeshData.pMesh, before);
    EXPECT_EQ(ReadColor(before, 0), 0x80102030u);
}

// A skinned container describes its vertices in three places: the mesh that is drawn, the source
// mesh and the skin information. Skinning reads the source and writes the drawn mesh by one
// layout, so all three must be widened together; a difference in stride would scatter the vertex
// data.
TEST_F(FieldMaterialTest, SkinnedContainerWidensItsCopyItsSourceAndItsSkin) {
    Device();
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    CXFileExtend extend;
    extend.entries.emplace_back(2);
    extend.entries.back().materialName = "m";
    extend.entries.back().materialFlags = MF_OPAQUE | MF_MULTI;
    D3DMesh* c = Container(fvf);
    c->material_names[0] = "m";
    c->source_mesh = fieldtest::MakeMesh(fvf, fieldtest::TwoQuads(), fieldtest::TwoQuadIndices(),
                                         fieldtest::TwoQuadAttributes());
    // Made for the 8 vertices of the mesh and a single bone, with the narrow format that the
    // preparation has to replace.
    ASSERT_EQ(D3DXCreateSkinInfoFVF(8, fvf, 1, &c->pSkinInfo), D3D_OK);
    SModelMaterial& r = Record(0, {0, 1, 2, 3});
    FieldLoadContext ctx;
    ctx.extend = &extend;
    Prepare(c, r, ctx);
    // Colour at 32, second coordinates at 36: 44 bytes in all three.
    EXPECT_EQ(c->MeshData.pMesh->GetNumBytesPerVertex(), 44u);
    EXPECT_EQ(c->source_mesh->GetNumBytesPerVertex(), 44u);
    D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
    ASSERT_EQ(c->pSkinInfo->GetDeclaration(decl), D3D_OK);
    EXPECT_EQ(D3DXGetDeclVertexSize(decl, 0), 44u);
    // The new elements must be filled in both meshes. Vertex 2 has (1, 0) as its first set, and
    // the unscaled second set repeats it.
    for (ID3DXMesh* m : {c->MeshData.pMesh, c->source_mesh}) {
        EXPECT_EQ(ReadColor(m, 7), 0xFFFFFFFFu);
        EXPECT_EQ(ReadFloats(m, D3DDECLUSAGE_TEXCOORD, 1, 2, 2), (std::vector<float>{1, 0}));
    }
}

// Mirror materials add their data to the context one after another, and nothing is divided yet.
// The caller can form the mean from the sums and waterCount, here 12 / 2 = 6 for x.
TEST_F(FieldMaterialTest, WaterPlaneDataOfMirrorMaterials) {
    Device();
    CXFileExtend extend;
    extend.entries.emplace_back(2);
    extend.entries.back().materialName = "m";
    extend.entries.back().materialFlags = MF_OPAQUE | MF_REFLECT;
    std::vector<fieldtest::Vertex> v = fieldtest::TwoQuads();
    v[5].ny = 0.5f;  // a lower-facing normal does not replace the kept one
    v[6].nx = 0.3f;
    v[6].ny = 2.0f;  // the highest y wins (not normalised here)
    D3DMesh* c = Container(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, nullptr, v);
    c->material_names[0] = c->material_names[1] = "m";
    FieldLoadContext ctx;
    ctx.extend = &extend;
    SModelMaterial& a = Record(0, {0, 1, 2, 3});
    // The centre is set by hand, because no loader has run that would have worked it out from the
    // vertices.
    a.center = D3DXVECTOR3(1, 0, 1);
    SModelMaterial& b = Record(1, {4, 5, 6, 7});
    b.center = D3DXVECTOR3(11, 5, 1);
    Prepare(c, a, ctx);
    Prepare(c, b, ctx);
    EXPECT_EQ(ctx.waterCount, 2);
    // x and z are sums over the materials, 1 + 11 = 12 and 1 + 1 = 2, whereas y is kept as the
    // highest centre in top, 5, and the lowest in bottom, 0.
    EXPECT_FLOAT_EQ(ctx.top.x, 12.0f);
    EXPECT_FLOAT_EQ(ctx.top.z, 2.0f);
    EXPECT_FLOAT_EQ(ctx.top.y, 5.0f);
    EXPECT_FLOAT_EQ(ctx.bottom.y, 0.0f);
    // The normal is taken over as a whole from vertex 6, whose y of 2.0 beats the others, so its x
    // of 0.3 comes along unchanged.
    EXPECT_FLOAT_EQ(ctx.normal.x, 0.3f);
    EXPECT_FLOAT_EQ(ctx.normal.y, 2.0f);
    EXPECT_EQ(ctx.flags, uint32_t(MF_REFLECT));
}

}  // namespace
