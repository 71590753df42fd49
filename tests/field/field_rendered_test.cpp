// The field renderer on the OpenGL device (SDL_VIDEODRIVER=offscreen, Mesa):
// the built-in field effects compile, a material drawn through the field
// shader is cut by the world-space clip plane, the shadow map gets its
// float target, and the glare composition adds its copies over the scene.
#include <gtest/gtest.h>

#include <cstring>

#include "field/field_map.h"
#include "field/field_material.h"
#include "field/field_render.h"
#include "field/field_shader.h"
#include "field/shadow_map.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_surface.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/d3dx/d3dx9effect.h"
#include "platform/win32/real/native_path.h"
#include "shell/game_settings.h"
#include "tests/field/field_fixtures.h"
#include "tests/support/rendered_frame.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using namespace field;
using testsupport::Near;

class FieldRenderedTest : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 32, kH = 32;
    explicit FieldRenderedTest(UINT side = kW) : OffscreenApplicationTest(side, side) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        shell::reset_game_settings();
    }
    void TearDown() override {
        // The shared targets go while the device that made them stands.
        foundation::reset_state("field.render_state");
        if (container_) container_->Release();
        if (texture_) texture_->Release();
        shell::reset_game_settings();
        OffscreenApplicationTest::TearDown();
    }

    D3DMesh* container_ = nullptr;
    D3DTexture* texture_ = nullptr;
};

TEST_F(FieldRenderedTest, FieldEffectsCompileOnTheDevice) {
    for (const char* name : {"shader\\NormalMap.fxo", "shader\\ShadowMap.fxo"}) {
        ID3DXEffect* fx = nullptr;
        ID3DXBuffer* errors = nullptr;
        HRESULT hr = D3DXCreateEffectFromFileA(dev_, name, nullptr, nullptr, D3DXFX_NOT_CLONEABLE, nullptr, &fx,
                                               &errors);
        EXPECT_EQ(hr, D3D_OK) << name << ": "
                              << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors) errors->Release();
        if (fx) fx->Release();
    }
}

// A green floor seen from above through the field shader's "DefaultMap"; clip
// plane 0 (x >= 0 in world space) keeps the right half.
TEST_F(FieldRenderedTest, MaterialThroughTheFieldShaderIsClippedByTheWorldPlane) {
    std::vector<fieldtest::Vertex> v = {{-10, 0, -10, 0, 1, 0, 0, 1}, {-10, 0, 10, 0, 1, 0, 0, 0},
                                        {10, 0, 10, 0, 1, 0, 1, 0},   {10, 0, -10, 0, 1, 0, 1, 1}};
    ID3DXMesh* mesh = fieldtest::MakeMesh(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, v,
                                          {0, 1, 2, 0, 2, 3}, {0, 0});
    ASSERT_NE(mesh, nullptr);
    BYTE* data = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&data)), D3D_OK);
    for (int i = 0; i < 4; ++i) std::memset(data + i * mesh->GetNumBytesPerVertex() + 24, 0xFF, 4);  // white
    mesh->UnlockVertexBuffer();
    container_ = fieldtest::MakeContainer(mesh, 1);
    std::string png = imagetest::Str(
        imagetest::Encode(win::dximage::kFilePng, 4, 4, imagetest::Solid(4, 4, 0xFF20C040u), true));
    ASSERT_EQ(D3D_CreateTextureFromMemory(png.data(), UINT(png.size()), &texture_, 0, D3DFMT_UNKNOWN,
                                          D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0),
              D3D_OK);
    texture_->AddRef();
    container_->textures[0] = texture_;

    auto shader = std::make_shared<FieldShader>();
    ASSERT_EQ(shader->Load(nullptr), D3D_OK);
    FieldState().fieldShader = shader;
    D3DXVECTOR3 eye(0, 10, 0), at(0, 0, 0), up(0, 0, 1);
    D3D_SetViewLookAt(&eye, &at, &up);
    D3D_SetPerspective(D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3D_SetTransform(D3DTS_WORLD, &identity);
    shader->SetProjection();
    D3DLIGHT9 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, -1, 0};
    dev_->SetLight(0, &light);
    dev_->LightEnable(0, TRUE);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);  // full vertex colour
    const float plane[4] = {1, 0, 0, 0};
    dev_->SetClipPlane(0, plane);
    dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);

    SModelMaterial r;
    r.index = 0;
    r.vertices = {0, 1, 2, 3};
    r.flags = MF_OPAQUE;
    r.extension = std::make_unique<SFieldMaterialExtend>();
    EXPECT_EQ(FieldMaterialDraw(nullptr, nullptr, container_, &r, nullptr), 1);
    dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    EXPECT_EQ(shader->technique, 0);
    EXPECT_TRUE(Near(Pixel(24, 16), 0x20C040, 3)) << std::hex << Pixel(24, 16);
    EXPECT_TRUE(Near(Pixel(7, 16), 0x000000, 2)) << std::hex << Pixel(7, 16);
}

TEST_F(FieldRenderedTest, ShadowMapGetsAHalfFloatTarget) {
    ShadowMap shadow;
    ASSERT_EQ(shadow.LoadEffect(nullptr), D3D_OK);
    ASSERT_EQ(shadow.CreateTargets(64, 64, D3DFMT_R16F, D3DFMT_D16), D3D_OK);
    EXPECT_EQ(shadow.texture->format, D3DFMT_R16F);
    D3DSURFACE_DESC d;
    ASSERT_EQ(shadow.depth->surface->GetDesc(&d), D3D_OK);
    EXPECT_EQ(d.Format, D3DFMT_D16);
}

// Grey 0x808080 scene: drawn back at 0xD9 (109) plus one glare copy at half
// grey (128 x 128/255 = 64) over the rectangle grown by 5 % of the screen.
TEST_F(FieldRenderedTest, GlareAddsItsCopyOverTheScene) {
    D3DApplication::Get()->params.BackBufferWidth = kW;
    D3DApplication::Get()->params.BackBufferHeight = kH;
    SFieldMapInfo info;
    info.bgColor = 0xFF808080u;
    info.glareDirections = 1;
    info.glareSteps = 1;
    info.glareSpread = 0.1f;
    info.glareIntensity = 0.5f;
    FieldState().features = kFeatureGlare;
    EXPECT_EQ(RenderField(nullptr, &info, nullptr, nullptr), 0);
    ASSERT_NE(FieldState().scene, nullptr);
    ASSERT_NE(FieldState().glare, nullptr);
    EXPECT_TRUE(Near(Pixel(16, 16), 0xADADAD, 3)) << std::hex << Pixel(16, 16);
    // Without glare the scene is drawn straight back.
    shell::game_settings().GlareEnable = 0;
    EXPECT_EQ(RenderField(nullptr, &info, nullptr, nullptr), 0);
    EXPECT_EQ(FieldState().scene, nullptr);
    EXPECT_TRUE(Near(Pixel(16, 16), 0x808080, 2)) << std::hex << Pixel(16, 16);
}

// A floor with a two-sided wall, drawn by the field frame render with the
// shadow map: the floor beside the wall away from the light is darker than
// the floor toward the light.
const char kFloorAndWall[] =
    "xof 0303txt 0032\n"
    "Frame Root {\n"
    " Mesh Floor {\n"
    "  8; -5;0;-5;, -5;0;5;, 5;0;5;, 5;0;-5;, 0;0;-1;, 0;0;1;, 0;2;1;, 0;2;-1;;\n"
    "  3; 4;0,1,2,3;, 4;4,5,6,7;, 4;7,6,5,4;;\n"
    "  MeshNormals { 3; 0;1;0;, -1;0;0;, 1;0;0;; 3; 4;0,0,0,0;, 4;1,1,1,1;, 4;2,2,2,2;; }\n"
    "  MeshTextureCoords { 8; 0;1;, 0;0;, 1;0;, 1;1;, 0;1;, 0;0;, 1;0;, 1;1;; }\n"
    "  MeshMaterialList { 1; 3; 0, 0, 0;; Material { 1;1;1;1;; 10; 0;0;0;; 0;0;0;; } }\n"
    " }\n"
    "}\n";

TEST_F(FieldRenderedTest, ShadowMapDarkensTheFloorBehindTheWall) {
    scratch_->Write("floor.x", kFloorAndWall);
    std::string engine = win::backend::EngineFromNative(scratch_->path());
    win::backend::RememberRoot(engine, scratch_->path());
    D3DApplication::Get()->params.BackBufferWidth = kW;
    D3DApplication::Get()->params.BackBufferHeight = kH;
    auto* map = new field::CFieldMap();
    ASSERT_TRUE(map->Create((engine + "\\floor.x").c_str(), "*", nullptr, false));
    field::UpdateModelAnimation(0, map);
    SFieldMapInfo info;
    info.fov = D3DX_PI / 3;
    info.aspect = 1;
    info.camera.pitch = 1.3f;  // nearly straight down
    info.camera.distance = 9;
    info.nearZ = 0.5f;
    info.farZ = 50;
    info.lightEnable[0] = 1;
    info.lights[0].Type = D3DLIGHT_DIRECTIONAL;
    info.lights[0].Diffuse = {1, 1, 1, 1};
    info.lights[0].Direction = {-0.6f, -0.8f, 0};  // from +x: the shadow falls toward -x
    info.ambient = 0xFF000000u;
    info.bgColor = 0xFF000000u;
    info.shadowMapDarkness = 0.5f;
    info.shadowMapBias = 0.01f;
    dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
    info.Apply();
    EXPECT_EQ(RenderField(nullptr, &info, nullptr, map), 0);
    ASSERT_NE(FieldState().shadowMap, nullptr);
    // The two floor points' pixels: (-0.8, 0, 0) in the wall's shadow, (0.8, 0, 0) in the light.
    auto pixel_of = [&](float x) {
        D3DXVECTOR3 p(x, 0, 0), s;
        D3DXMATRIX view, projection, world;
        D3DXMatrixIdentity(&world);
        dev_->GetTransform(D3DTS_VIEW, &view);
        dev_->GetTransform(D3DTS_PROJECTION, &projection);
        D3DVIEWPORT9 vp{0, 0, kW, kH, 0, 1};
        D3DXVec3Project(&s, &p, &vp, &projection, &view, &world);
        return Pixel(UINT(s.x), UINT(s.y));
    };
    uint32_t shaded = pixel_of(-0.8f), lit = pixel_of(0.8f);
    int gs = (shaded >> 8) & 0xFF, gl = (lit >> 8) & 0xFF;
    EXPECT_GT(gl, 100) << std::hex << lit;
    EXPECT_NEAR(double(gs), gl * 0.5, 12) << std::hex << shaded << " vs " << lit;
    map->Release();
}

// Two panels facing the camera, green above the water plane y = 0 and red
// below it. The reflection pass mirrors the camera in the plane and clips
// with it: the reflection target shows the green panel and nothing red.
const char kPanels[] =
    "xof 0303txt 0032\n"
    "Frame Root {\n"
    " Mesh Panels {\n"
    "  8; -2;0;0;, -2;2;0;, 2;2;0;, 2;0;0;, -2;-2;-1;, -2;0;-1;, 2;0;-1;, 2;-2;-1;;\n"
    "  2; 4;0,1,2,3;, 4;4,5,6,7;;\n"
    "  MeshNormals { 1; 0;0;-1;; 2; 4;0,0,0,0;, 4;0,0,0,0;; }\n"
    "  MeshTextureCoords { 8; 0;1;, 0;0;, 1;0;, 1;1;, 0;1;, 0;0;, 1;0;, 1;1;; }\n"
    "  MeshMaterialList { 2; 2; 0, 1;;\n"
    "   Material { 1;1;1;1;; 10; 0;0;0;; 0;0;0;; TextureFilename { \"green.png\"; } }\n"
    "   Material { 1;1;1;1;; 10; 0;0;0;; 0;0;0;; TextureFilename { \"red.png\"; } }\n"
    "  }\n"
    " }\n"
    "}\n";

// The reflection target draws with the device's depth buffer, which has to
// be at least as large: a 128 x 128 back buffer (base 256, target 64).
class FieldReflectionRenderedTest : public FieldRenderedTest {
protected:
    static constexpr UINT kSide = 128;
    FieldReflectionRenderedTest() : FieldRenderedTest(kSide) {}
};

TEST_F(FieldReflectionRenderedTest, ReflectionPassMirrorsAndClipsAtTheWaterPlane) {
    scratch_->Write("panels.x", kPanels);
    scratch_->Write("green.png", imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4,
                                                                  imagetest::Solid(4, 4, 0xFF00FF00u), true)));
    scratch_->Write("red.png", imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4,
                                                                imagetest::Solid(4, 4, 0xFFFF0000u), true)));
    std::string engine = win::backend::EngineFromNative(scratch_->path());
    win::backend::RememberRoot(engine, scratch_->path());
    D3DApplication::Get()->params.BackBufferWidth = kSide;
    D3DApplication::Get()->params.BackBufferHeight = kSide;
    auto* map = new field::CFieldMap();
    ASSERT_TRUE(map->Create((engine + "\\panels.x").c_str(), "*", nullptr, false));
    field::UpdateModelAnimation(0, map);
    FieldRenderState& s = FieldState();
    s.features |= MF_REFLECT;
    s.waterNormal = D3DXVECTOR3(0, 1, 0);
    s.waterBottom = D3DXVECTOR3(0, 0, 0);
    D3DXPlaneFromPointNormal(&s.waterPlane, &s.waterBottom, &s.waterNormal);
    SFieldMapInfo info;
    info.fov = D3DX_PI / 2;
    info.aspect = 1;
    info.camera.y = 0.5f;
    info.camera.pitch = 0.3f;  // a little above the water, looking down at the panels
    info.camera.distance = 8;
    info.nearZ = 0.5f;
    info.farZ = 50;
    info.bgColor = 0xFF000000u;
    dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
    info.Apply();
    EXPECT_EQ(RenderField(nullptr, &info, nullptr, map), 0);
    ASSERT_NE(s.reflection, nullptr);
    EXPECT_EQ(s.reflection->texture_width, 64u);  // base 256 / 4 at ReflectLevel 1

    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(s.reflection->plain()->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(dev_->GetRenderTargetData(level, copy), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    int green = 0, red = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t c = static_cast<const uint32_t*>(static_cast<const void*>(static_cast<const char*>(lr.pBits) +
                                                                            y * lr.Pitch))[x];
            if (((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) < 50) ++green;
            if (((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 50) ++red;
        }
    copy->UnlockRect();
    copy->Release();
    level->Release();
    EXPECT_GT(green, 64);  // the mirrored green panel
    EXPECT_EQ(red, 0);     // the red one lies below the plane
    map->Release();
}

// A clip surface over the left half in front and a pocket behind the whole
// view: the pocket shows only where the clip surface marked the stencil.
const char kPocket[] =
    "xof 0303txt 0032\n"
    "Frame Root {\n"
    " Mesh Pocket {\n"
    "  8; -3;-3;0;, -3;3;0;, 0;3;0;, 0;-3;0;, -3;-3;1;, -3;3;1;, 3;3;1;, 3;-3;1;;\n"
    "  2; 4;0,1,2,3;, 4;4,5,6,7;;\n"
    "  MeshNormals { 1; 0;0;-1;; 2; 4;0,0,0,0;, 4;0,0,0,0;; }\n"
    "  MeshTextureCoords { 8; 0;1;, 0;0;, 1;0;, 1;1;, 0;1;, 0;0;, 1;0;, 1;1;; }\n"
    "  MeshMaterialList { 2; 2; 0, 1;;\n"
    "   Material { 1;1;1;1;; 10; 0;0;0;; 0;0;0;; TextureFilename { \"clip.png\"; } }\n"
    "   Material { 1;1;1;1;; 10; 0;0;0;; 0;0;0;; TextureFilename { \"pocket.png\"; } }\n"
    "  }\n"
    " }\n"
    "}\n";

TEST_F(FieldRenderedTest, PocketShowsOnlyThroughTheClipSurface) {
    scratch_->Write("pocket.x", kPocket);
    scratch_->Write("pocket.txt", "@texture clip.png @clip\n@texture pocket.png @poket\n");
    scratch_->Write("clip.png", imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4,
                                                                 imagetest::Solid(4, 4, 0xFF0000FFu), true)));
    scratch_->Write("pocket.png", imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4,
                                                                   imagetest::Solid(4, 4, 0xFFFF0000u), true)));
    std::string engine = win::backend::EngineFromNative(scratch_->path());
    win::backend::RememberRoot(engine, scratch_->path());
    D3DApplication* app = D3DApplication::Get();
    app->params.BackBufferWidth = kW;
    app->params.BackBufferHeight = kH;
    ASSERT_TRUE(HasStencilBuffer());
    auto* map = new field::CFieldMap();
    ASSERT_TRUE(map->Create((engine + "\\pocket.x").c_str(), "*", nullptr, false));
    field::UpdateModelAnimation(0, map);
    ASSERT_EQ(FieldState().features & (MF_CLIP | MF_POKET), uint32_t(MF_CLIP | MF_POKET));
    SFieldMapInfo info;
    info.fov = D3DX_PI / 2;
    info.aspect = 1;
    info.camera.distance = 6;
    info.nearZ = 0.5f;
    info.farZ = 50;
    info.bgColor = 0xFF000000u;
    dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
    info.Apply();
    EXPECT_EQ(RenderField(nullptr, &info, nullptr, map), 0);
    EXPECT_TRUE(Near(Pixel(10, 16), 0xFF0000, 3)) << std::hex << Pixel(10, 16);  // through the clip surface
    EXPECT_TRUE(Near(Pixel(22, 16), 0x000000, 3)) << std::hex << Pixel(22, 16);  // pocket hidden
    map->Release();
}

}  // namespace
