// Multisampled back buffers on the OpenGL backend (Mesa llvmpipe, offscreen):
// the sample counts the driver offers, and the resolved edges of a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/d3d9/d3d9.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"
#include "tests/support/rendered_frame.h"

using namespace win;

namespace {

// Draws a white triangle over black through the OpenGL backend and counts blended pixels to show
// whether multisampling took effect. The fixture owns the Direct3D object and one device;
// DiagonalFrame creates the device, draws, resolves and reads back, and leaves the device in dev_.
// A test that wants a second frame must release that device first. The last test stands outside
// the fixture and checks how the shared presentation parameters treat a sample count the driver
// lacks.
constexpr UINT kW = 32, kH = 32;

// The member order must match the FVF set before drawing: four floats of transformed position,
// then the colour. sizeof is passed as the stride.
struct TLVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

class Multisample : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake platform must go before Direct3DCreate9, so that the object comes from the real
        // backend.
        platform::fake::Uninstall();
        SetDebugOutputEnabled(false);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr) << "no OpenGL 4.5 context (SDL_VIDEODRIVER=offscreen with Mesa expected)";
    }
    void TearDown() override {
        // A failed SetUp or a refused CreateDevice leaves these pointers null, and TearDown still
        // runs, hence the checks. The device goes before the object that made it.
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
        SetDebugOutputEnabled(true);
    }

    // Draws a white triangle with a diagonal edge over black and returns the
    // resolved frame, read through a single-sampled copy of the back buffer.
    std::vector<uint32_t> DiagonalFrame(D3DMULTISAMPLE_TYPE ms) {
        D3DPRESENT_PARAMETERS pp = testsupport::WindowedBackBuffer(kW, kH, true);
        pp.MultiSampleType = ms;
        EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_),
                  D3D_OK);
        // The empty result makes the caller's size assertion stop the test before it counts
        // pixels.
        if (!dev_) return {};
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        EXPECT_EQ(dev_->BeginScene(), D3D_OK);
        EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        // Direct3D 9 puts pixel centres on whole coordinates, so the shift of -0.5 places the
        // corners on pixel corners. In those units the triangle runs (0, 0), (32, 19.2), (0, 32),
        // and both slanted edges cross the full width.
        TLVertex v[3] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFFu},
                         {float(kW) - 0.5f, float(kH) * 0.6f - 0.5f, 0.5f, 1.0f, 0xFFFFFFFFu},
                         {-0.5f, float(kH) - 0.5f, 0.5f, 1.0f, 0xFFFFFFFFu}};
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex)), D3D_OK);
        EXPECT_EQ(dev_->EndScene(), D3D_OK);

        IDirect3DSurface9 *bb = nullptr, *copy = nullptr, *cpu = nullptr;
        EXPECT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
        EXPECT_EQ(dev_->CreateRenderTarget(kW, kH, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(dev_->CreateOffscreenPlainSurface(kW, kH, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &cpu, nullptr),
                  D3D_OK);
        std::vector<uint32_t> px;
        if (bb && copy && cpu) {
            if (ms != D3DMULTISAMPLE_NONE) {
                // GetRenderTargetData cannot read a multisampled surface, so the refusal is
                // checked here and StretchRect then does the resolve into the single-sampled copy.
                EXPECT_EQ(dev_->GetRenderTargetData(bb, cpu), D3DERR_INVALIDCALL)
                    << "a multisampled target is resolved first";
            }
            EXPECT_EQ(dev_->StretchRect(bb, nullptr, copy, nullptr, D3DTEXF_NONE), D3D_OK);
            EXPECT_EQ(dev_->GetRenderTargetData(copy, cpu), D3D_OK);
            D3DLOCKED_RECT lr;
            EXPECT_EQ(cpu->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
            px.resize(kW * kH);
            // Rows are copied one at a time because the pitch may be larger than the 128 bytes of
            // a row.
            for (UINT y = 0; y < kH; ++y)
                std::memcpy(&px[y * kW], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, kW * 4);
            cpu->UnlockRect();
        }
        // The frame also reaches the window.
        EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // GetBackBuffer adds a reference as the two create calls do, so all three surfaces are
        // released here.
        for (IDirect3DSurface9* s : {bb, copy, cpu})
            if (s) s->Release();
        return px;
    }

    // Counts edge pixels. White over black keeps the channels equal, so green alone is enough; a
    // pixel with 2 of 4 samples covered is near 128 and counts.
    static int Intermediate(const std::vector<uint32_t>& px) {
        int n = 0;
        for (uint32_t p : px) {
            uint32_t g = (p >> 8) & 0xFF;
            n += g > 8 && g < 247;
        }
        return n;
    }
    // The limit of 247 meets the one in Intermediate, so no pixel is counted by both.
    static int White(const std::vector<uint32_t>& px) {
        int n = 0;
        for (uint32_t p : px) n += ((p >> 8) & 0xFF) >= 247;
        return n;
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
};

TEST_F(Multisample, TheDriversSampleCountsAreOffered) {
    DWORD quality = 0;
    EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, nullptr),
              D3D_OK);
    EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                               &quality),
              D3D_OK);
    EXPECT_EQ(quality, 1u);
    // The depth format is asked as well, because a depth buffer must have the same sample count as
    // the colour target it is used with.
    EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, TRUE, D3DMULTISAMPLE_4_SAMPLES, nullptr),
              D3D_OK);
    EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_3_SAMPLES,
                                               nullptr),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D15S1, TRUE, D3DMULTISAMPLE_4_SAMPLES, nullptr),
              D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS pp = testsupport::WindowedBackBuffer(kW, kH, true);
    pp.MultiSampleType = D3DMULTISAMPLE_3_SAMPLES;
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_),
              D3DERR_INVALIDCALL);
}

TEST_F(Multisample, FourSamplesSmoothADiagonalEdgeAndNoneLeaveItHard) {
    std::vector<uint32_t> plain = DiagonalFrame(D3DMULTISAMPLE_NONE);
    ASSERT_EQ(plain.size(), size_t(kW * kH));
    EXPECT_EQ(Intermediate(plain), 0);
    // DiagonalFrame overwrites dev_, so without this release the first device would leak.
    dev_->Release();
    dev_ = nullptr;
    std::vector<uint32_t> smooth = DiagonalFrame(D3DMULTISAMPLE_4_SAMPLES);
    ASSERT_EQ(smooth.size(), size_t(kW * kH));
    EXPECT_GE(Intermediate(smooth), int(kW / 2)) << "the edge crosses every column";
    // The triangle covers 32 x 32 / 2 = 512 pixels. Each blended pixel counts as half a white one,
    // and one pixel per column is allowed for rounding.
    EXPECT_NEAR(White(smooth) + Intermediate(smooth) / 2, White(plain), int(kW)) << "the same triangle";
}

// The presentation record keeps a count the driver offers and drops one it lacks.
TEST(MultisampleSetting, ACountTheDriverLacksFallsBackToNone) {
    platform::fake::Uninstall();
    SetDebugOutputEnabled(false);
    testsupport::ScratchDir scratch;
    ASSERT_TRUE(D3DApplication::Create());
    // The parameters are shared state, so they are reset before use and again at the end;
    // otherwise the sample count would carry over into later tests.
    reset_presentation_parameters();
    presentation_parameters().MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    presentation_parameters().AutoDepthStencilFormat = D3DFMT_D24S8;
    derive_presentation_parameters();
    EXPECT_EQ(presentation_parameters().MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    presentation_parameters().MultiSampleType = D3DMULTISAMPLE_3_SAMPLES;
    // Deriving again checks the count just written: 4 survived the first pass, while 3 is replaced
    // with none.
    derive_presentation_parameters();
    EXPECT_EQ(presentation_parameters().MultiSampleType, D3DMULTISAMPLE_NONE);
    reset_presentation_parameters();
    D3DApplication::Delete();
    SetDebugOutputEnabled(true);
}

}  // namespace
