// A lit, textured model drawn on the OpenGL device (SDL_VIDEODRIVER=offscreen,
// Mesa): texture times light, the light's angle, material keys and vertex alpha.
#include <gtest/gtest.h>

#include <cmath>

#include "media/d3d/d3d_application.h"
#include "media/mesh/d3d_object.h"
#include "platform/win32/real/native_path.h"
#include "tests/support/rendered_frame.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using testsupport::Near;

// A square of side 2 facing the camera, textured "green.png", material key 0.
const char kSquare[] =
    "xof 0303txt 0032\n"
    "Frame Root {\n"
    " Mesh Square {\n"
    "  4; -1;-1;0;, -1;1;0;, 1;1;0;, 1;-1;0;;\n"
    "  1; 4;0,1,2,3;;\n"
    "  MeshNormals { 1; 0;0;-1;; 1; 4;0,0,0,0;; }\n"
    "  MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }\n"
    "  MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"green.png\"; } } }\n"
    " }\n"
    "}\n";

class MeshRenderedTest : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 32, kH = 32;

    MeshRenderedTest() : OffscreenApplicationTest(kW, kH) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        // Each draw below begins its own scene, with depth.
        dev_->EndScene();
        dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
        scratch_->Write("square.x", kSquare);
        scratch_->Write("green.png",
                        imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4,
                                                         imagetest::Solid(4, 4, 0xFF20C040u), true)));
        std::string engine = win::backend::EngineFromNative(scratch_->path());
        win::backend::RememberRoot(engine, scratch_->path());
        ASSERT_EQ(D3DObject::Load((engine + "\\square.x").c_str(), &model_, D3DXMESH_MANAGED), D3D_OK);
        model_->Update(0);
        D3DXMATRIX view, proj;
        D3DXVECTOR3 eye(0, 0, -2), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 1.0f, 0.1f, 10.0f);
        dev_->SetTransform(D3DTS_VIEW, &view);
        dev_->SetTransform(D3DTS_PROJECTION, &proj);
        dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
        dev_->SetRenderState(D3DRS_AMBIENT, 0);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        Light(0);
    }
    void TearDown() override {
        if (model_) model_->Release();
        OffscreenApplicationTest::TearDown();
    }

    // A white directional light turned by `degrees` about Y from straight ahead.
    void Light(float degrees) {
        D3DLIGHT9 light;
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        float a = degrees * D3DX_PI / 180;
        light.Direction = {std::sin(a), 0, std::cos(a)};
        dev_->SetLight(0, &light);
        dev_->LightEnable(0, TRUE);
    }
    // The centre and a corner pixel after drawing the model with `key`.
    std::pair<uint32_t, uint32_t> Draw(int key) {
        EXPECT_EQ(dev_->BeginScene(), D3D_OK);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        EXPECT_EQ(model_->Render(key), D3D_OK);
        dev_->EndScene();
        std::vector<uint32_t> px = frame_.Read();
        return {px[(kH / 2) * kW + kW / 2] & 0xFFFFFF, px[0] & 0xFFFFFF};
    }

    D3DObject* model_ = nullptr;
};

TEST_F(MeshRenderedTest, LitTexturedModelDraws) {
    auto [centre, corner] = Draw(-1);
    EXPECT_TRUE(Near(centre, 0x20C040)) << std::hex << centre;  // texture x full light
    EXPECT_EQ(corner, 0u);                                       // outside the square at this distance
    Light(60);
    centre = Draw(-1).first;
    EXPECT_TRUE(Near(centre, 0x106020)) << std::hex << centre;  // cos 60 = one half
}

TEST_F(MeshRenderedTest, OtherKeysDrawNothing) {
    EXPECT_EQ(Draw(1).first, 0u);
    EXPECT_TRUE(Near(Draw(0).first, 0x20C040));
}

TEST_F(MeshRenderedTest, VertexAlphaBlendsTheModel) {
    ASSERT_EQ(model_->SetVertexColor(128), D3D_OK);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    uint32_t centre = Draw(-1).first;
    EXPECT_TRUE(Near(centre, 0x106020, 3)) << std::hex << centre;  // half over black
}

}  // namespace
