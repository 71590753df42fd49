// The base of the effect frames drawn on the OpenGL device
// (SDL_VIDEODRIVER=offscreen, Mesa): a 64 x 64 frame with fog off, texture
// alpha modulated by vertex alpha as the scene renderers do, a camera at the
// origin looking down +z, and an 8 x 8 white texture to put on what is drawn.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effect/billboard_manager.h"
#include "effect/effect_table.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "tests/support/rendered_frame.h"
#include "tests/media/d3d/image_fixtures.h"

namespace effecttest {

class EffectFrame : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 64, kH = 64;

    EffectFrame() : OffscreenApplicationTest(kW, kH) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        dev_->SetRenderState(D3DRS_FOGENABLE, FALSE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        // Clip w = z, so a point at z = 2 lands on (32 (x / 2 + 1), 32 (1 - y / 2)),
        // 16 px per unit.
        D3DXMATRIX identity, projection;
        D3DXMatrixIdentity(&identity);
        projection = D3DXMATRIX{};
        projection.m[0][0] = projection.m[1][1] = 1;
        projection.m[2][2] = 0.5f;
        projection.m[2][3] = 1;
        D3D_SetTransform(D3DTS_VIEW, &identity);
        D3D_SetTransform(D3DTS_PROJECTION, &projection);
        D3DVIEWPORT9 vp{0, 0, kW, kH, 0, 1};
        D3D_SetViewport(&vp);
        imagetest::Bytes png =
            imagetest::Encode(win::dximage::kFilePng, 8, 8, imagetest::Solid(8, 8, 0xFFFFFFFFu), true);
        ASSERT_EQ(D3D_CreateTextureFromMemory(png.data(), UINT(png.size()), &white_, 0, D3DFMT_A8R8G8B8,
                                              D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0),
                  D3D_OK);
    }
    void TearDown() override {
        DeleteAllEffects();
        if (white_) white_->Release();
        white_ = nullptr;
        OffscreenApplicationTest::TearDown();
    }
    void Blend(DWORD src, DWORD dst) {
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, src);
        dev_->SetRenderState(D3DRS_DESTBLEND, dst);
    }
    static uint32_t Pixel(const std::vector<uint32_t>& px, UINT x, UINT y) {
        return px[y * kW + x] & 0x00FFFFFFu;
    }

    D3DTexture* white_ = nullptr;
};

}  // namespace effecttest
