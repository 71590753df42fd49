// A large managed picture gives its CPU copy's pages back once the OpenGL
// backend has uploaded it; a small one keeps its copy; a render target drawn
// only on the GPU never makes one until it is read. The picture must stay
// whole: a later lock reads the texels back, a partial write changes only
// what it wrote, and the frame drawn from it shows both.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/d3d9/core.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/rendered_frame.h"

using namespace win;

namespace {

class GLCpuCopy : public testsupport::OffscreenDeviceTest {
protected:
    static constexpr UINT kW = 64, kH = 32;

    GLCpuCopy() : OffscreenDeviceTest(kW, kH, false) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenDeviceTest::SetUp());
        dev_->SetFVF(testsupport::kScreenFVF);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    }

    void TearDown() override {
        for (IDirect3DTexture9* t : made_) t->Release();
        OffscreenDeviceTest::TearDown();
    }

    // Texel (x, y): a colour of its own, opaque.
    static uint32_t Texel(UINT x, UINT y) {
        return 0xFF000000u | ((x * 7 + 3) & 0xFF) << 16 | ((y * 13 + 5) & 0xFF) << 8 | ((x ^ y) & 0xFF);
    }

    IDirect3DTexture9* Picture(UINT w, UINT h) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        if (!t) return nullptr;
        made_.push_back(t);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) static_cast<uint32_t*>(lr.pBits)[y * UINT(lr.Pitch) / 4 + x] = Texel(x, y);
        t->UnlockRect(0);
        return t;
    }

    // The picture's texels [0, kW) x [0, kH) drawn texel for pixel over the
    // whole target.
    void Draw(IDirect3DTexture9* t, UINT tw, UINT th) {
        const float x1 = float(kW) - 0.5f, y1 = float(kH) - 0.5f;
        const float s1 = float(kW) / float(tw), t1 = float(kH) / float(th);
        const testsupport::ScreenVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0},
                                                {x1, -0.5f, 0.5f, 1.0f, 0xFFFFFFFFu, s1, 0},
                                                {-0.5f, y1, 0.5f, 1.0f, 0xFFFFFFFFu, 0, t1},
                                                {x1, y1, 0.5f, 1.0f, 0xFFFFFFFFu, s1, t1}};
        ASSERT_EQ(dev_->SetTexture(0, t), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(testsupport::ScreenVertex)), D3D_OK);
        (void)Read();  // the draw done, the upload with it
    }

    // Resident pages of the level's CPU copy, whole pages inside it only.
    static size_t ResidentPages(IDirect3DTexture9* t) {
        d3d9core::Level& l = d3d9core::AsTexture(t)->level(0, 0);
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        const uintptr_t from = (uintptr_t(l.bytes.data()) + page - 1) & ~(page - 1);
        const uintptr_t to = (uintptr_t(l.bytes.data()) + l.bytes.size()) & ~(page - 1);
        if (to <= from) return 0;
        std::vector<unsigned char> in((to - from) / page);
        if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return size_t(-1);
        size_t n = 0;
        for (unsigned char c : in) n += c & 1;
        return n;
    }

    std::vector<IDirect3DTexture9*> made_;
};

TEST_F(GLCpuCopy, ALargePictureGivesItsCopyBackAndStaysWholeThroughLaterLocks) {
    constexpr UINT kTw = 1024, kTh = 512;  // 2 MiB
    IDirect3DTexture9* t = Picture(kTw, kTh);
    ASSERT_NE(t, nullptr);
    ASSERT_GT(ResidentPages(t), 0u);
    Draw(t, kTw, kTh);
    EXPECT_EQ(ResidentPages(t), 0u);

    // Read back on lock: every texel as written.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    size_t wrong = 0;
    for (UINT y = 0; y < kTh; ++y)
        for (UINT x = 0; x < kTw; ++x)
            wrong += static_cast<const uint32_t*>(lr.pBits)[y * UINT(lr.Pitch) / 4 + x] != Texel(x, y);
    t->UnlockRect(0);
    EXPECT_EQ(wrong, 0u);

    // A 4 x 4 block at (10, 6) written through a partial lock: the frame
    // shows it and every other texel as before.
    const RECT block{10, 6, 14, 10};
    ASSERT_EQ(t->LockRect(0, &lr, &block, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF123456u;
    t->UnlockRect(0);
    Draw(t, kTw, kTh);
    const std::vector<uint32_t> px = Read();
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x) {
            const bool in = x >= 10 && x < 14 && y >= 6 && y < 10;
            const uint32_t want = (in ? 0xFF123456u : Texel(x, y)) & 0xFFFFFFu;
            EXPECT_EQ(px[y * kW + x] & 0xFFFFFFu, want) << "pixel " << x << "," << y;
        }
    // Locked once, the picture keeps its copy from then on.
    EXPECT_GT(ResidentPages(t), 0u);
}

TEST_F(GLCpuCopy, SmallPicturesKeepTheirCopies) {
    constexpr UINT kTw = 256, kTh = 256;  // 256 KiB
    IDirect3DTexture9* t = Picture(kTw, kTh);
    ASSERT_NE(t, nullptr);
    const size_t before = ResidentPages(t);
    ASSERT_GT(before, 0u);
    Draw(t, kTw, kTh);
    EXPECT_EQ(ResidentPages(t), before);
    const std::vector<uint32_t> px = Read();
    EXPECT_EQ(px[5 * kW + 7] & 0xFFFFFFu, Texel(7, 5) & 0xFFFFFFu);
}

TEST_F(GLCpuCopy, ARenderTargetDrawnOnlyOnTheGpuHasNoCopyUntilItIsRead) {
    // A target the size of the back buffer, cleared and drawn on, then drawn
    // onto the back buffer: no CPU copy; read back, it holds what was drawn.
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev_->CreateTexture(kW, kH, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    made_.push_back(target);
    IDirect3DSurface9 *back = nullptr, *level = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(0, back), D3D_OK);
    Draw(target, kW, kH);
    EXPECT_TRUE(d3d9core::AsTexture(target)->level(0, 0).bytes.empty());
    EXPECT_EQ(Read()[5 * kW + 7] & 0xFFFFFFu, 0x203040u);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kW, kH, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(dev_->GetRenderTargetData(level, copy), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const uint32_t*>(lr.pBits)[5 * lr.Pitch / 4 + 7] & 0xFFFFFFu, 0x203040u);
    copy->UnlockRect();
    copy->Release();
    level->Release();
    back->Release();
}

}  // namespace
