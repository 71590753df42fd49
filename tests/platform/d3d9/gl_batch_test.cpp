// Consecutive draws that share every state are drawn together by the OpenGL
// backend: the frames must be the ones separate draws give, every state
// change between two draws must still hold for the second, and read-backs see
// every draw made before them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/support/rendered_frame.h"

using namespace win;

namespace {


// A pixel rectangle [x0, x1) x [y0, y1) of one colour.
struct Box {
    int x0, y0, x1, y1;
    D3DCOLOR color;
};

class GLBatch : public testsupport::OffscreenDeviceTest {
protected:
    static constexpr UINT kW = 40, kH = 32;

    GLBatch() : OffscreenDeviceTest(kW, kH, false) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenDeviceTest::SetUp());
        dev_->SetFVF(testsupport::kScreenFVF);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    }

    void TearDown() override {
        for (IDirect3DTexture9* t : textures_) t->Release();
        for (IDirect3DVertexBuffer9* b : buffers_) b->Release();
        OffscreenDeviceTest::TearDown();
    }

    void Clear(D3DCOLOR c) { ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0), D3D_OK); }

    // The four corners of a box as a strip (top left, top right, bottom
    // left, bottom right), moved by -0.5 as the engine's drawers do.
    static void Corners(const Box& b, testsupport::ScreenVertex* v, D3DCOLOR c0, D3DCOLOR c1, D3DCOLOR c2, D3DCOLOR c3) {
        const float x0 = float(b.x0) - 0.5f, y0 = float(b.y0) - 0.5f, x1 = float(b.x1) - 0.5f, y1 = float(b.y1) - 0.5f;
        v[0] = {x0, y0, 0.5f, 1.0f, c0, 0.0f, 0.0f};
        v[1] = {x1, y0, 0.5f, 1.0f, c1, 1.0f, 0.0f};
        v[2] = {x0, y1, 0.5f, 1.0f, c2, 0.0f, 1.0f};
        v[3] = {x1, y1, 0.5f, 1.0f, c3, 1.0f, 1.0f};
    }

    // The box drawn as a strip from user memory.
    void StripUP(const Box& b) { StripUP(b, b.color, b.color, b.color, b.color); }
    void StripUP(const Box& b, D3DCOLOR c0, D3DCOLOR c1, D3DCOLOR c2, D3DCOLOR c3) {
        testsupport::ScreenVertex v[4];
        Corners(b, v, c0, c1, c2, c3);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(testsupport::ScreenVertex)), D3D_OK);
    }
    // The box as a fan from user memory (corners in turn round the box).
    void FanUP(const Box& b, D3DCOLOR c0, D3DCOLOR c1, D3DCOLOR c2, D3DCOLOR c3) {
        testsupport::ScreenVertex s[4], v[4];
        Corners(b, s, c0, c1, c2, c3);
        v[0] = s[0], v[1] = s[1], v[2] = s[3], v[3] = s[2];
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(testsupport::ScreenVertex)), D3D_OK);
    }
    // The box as a list of two triangles from user memory.
    void ListUP(const Box& b, D3DCOLOR c0, D3DCOLOR c1, D3DCOLOR c2, D3DCOLOR c3) {
        testsupport::ScreenVertex s[4];
        Corners(b, s, c0, c1, c2, c3);
        testsupport::ScreenVertex v[6] = {s[0], s[1], s[2], s[2], s[1], s[3]};
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(testsupport::ScreenVertex)), D3D_OK);
    }

    // A vertex buffer holding the box's strip.
    IDirect3DVertexBuffer9* Buffer(const Box& b) {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(dev_->CreateVertexBuffer(4 * sizeof(testsupport::ScreenVertex), 0, testsupport::kScreenFVF, D3DPOOL_SYSTEMMEM, &vb, nullptr),
                  D3D_OK);
        buffers_.push_back(vb);
        Rewrite(vb, b);
        return vb;
    }
    static void Rewrite(IDirect3DVertexBuffer9* vb, const Box& b) {
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        Corners(b, static_cast<testsupport::ScreenVertex*>(p), b.color, b.color, b.color, b.color);
        vb->Unlock();
    }
    // The buffer's strip drawn from stream 0, as the picture layers draw.
    void StripVB(IDirect3DVertexBuffer9* vb) {
        ASSERT_EQ(dev_->SetStreamSource(0, vb, 0, sizeof(testsupport::ScreenVertex)), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    }

    // A texture of one colour.
    IDirect3DTexture9* Solid(D3DCOLOR c) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        textures_.push_back(t);
        Fill(t, c);
        return t;
    }
    static void Fill(IDirect3DTexture9* t, D3DCOLOR c) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = c;
        t->UnlockRect(0);
    }

    // The frame's colour (0xRRGGBB) at a pixel.
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; }

    // Each box painted over the ones before it on black: what opaque draws in
    // that order leave.
    static std::vector<uint32_t> Painted(const std::vector<Box>& boxes) {
        std::vector<uint32_t> px(size_t(kW) * kH, 0);
        for (const Box& b : boxes)
            for (int y = b.y0; y < b.y1; ++y)
                for (int x = b.x0; x < b.x1; ++x) px[size_t(y) * kW + size_t(x)] = b.color & 0xFFFFFFu;
        return px;
    }

    static void ExpectFrame(const std::vector<uint32_t>& px, const std::vector<uint32_t>& want) {
        int wrong = 0;
        for (UINT y = 0; y < kH; ++y)
            for (UINT x = 0; x < kW; ++x)
                if ((px[y * kW + x] & 0xFFFFFFu) != want[y * kW + x] && ++wrong <= 8)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << (px[y * kW + x] & 0xFFFFFFu)
                                  << " instead of " << want[y * kW + x];
        EXPECT_EQ(wrong, 0);
    }

    std::vector<IDirect3DTexture9*> textures_;
    std::vector<IDirect3DVertexBuffer9*> buffers_;
};

TEST_F(GLBatch, OverlappingQuadsOfOneStateDrawInTheirOrder) {
    // Opaque quads through alpha blending, as the picture layers are drawn,
    // from vertex buffers and user memory as strips, fans and lists.
    const std::vector<Box> boxes = {{2, 2, 14, 12, 0xFFFF0000u},  {8, 6, 20, 18, 0xFF00FF00u},
                                    {16, 4, 28, 10, 0xFF0000FFu}, {4, 14, 12, 26, 0xFFFFFF00u},
                                    {10, 8, 34, 12, 0xFF00FFFFu}, {24, 6, 38, 30, 0xFFFF00FFu}};
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Clear(0xFF000000);
    IDirect3DVertexBuffer9* first = Buffer(boxes[0]);
    IDirect3DVertexBuffer9* second = Buffer(boxes[1]);
    StripVB(first);
    StripVB(second);
    StripUP(boxes[2]);
    const D3DCOLOR c3 = boxes[3].color, c4 = boxes[4].color;
    FanUP(boxes[3], c3, c3, c3, c3);
    ListUP(boxes[4], c4, c4, c4, c4);
    StripVB(Buffer(boxes[5]));
    ExpectFrame(Read(), Painted(boxes));
}

TEST_F(GLBatch, AddedQuadsSumWhereTheyOverlap) {
    // Three quads of 0x30 grey added: 0x30 where one lies, 0x60 where two
    // overlap, 0x90 where all three do.
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Clear(0xFF000000);
    StripUP({0, 0, 20, 20, 0xFF303030u});
    StripUP({10, 0, 30, 20, 0xFF303030u});
    StripVB(Buffer({15, 10, 40, 32, 0xFF303030u}));
    auto px = Read();
    EXPECT_EQ(At(px, 5, 5), 0x303030u);
    EXPECT_EQ(At(px, 12, 5), 0x606060u);
    EXPECT_EQ(At(px, 17, 15), 0x909090u);
    EXPECT_EQ(At(px, 25, 15), 0x606060u);
    EXPECT_EQ(At(px, 35, 25), 0x303030u);
    EXPECT_EQ(At(px, 5, 25), 0u);
}

TEST_F(GLBatch, ShadedQuadsMatchThemDrawnOneByOne) {
    // Corner colours shaded across strips, fans and lists: drawn in one run,
    // then each followed by a change of an unused state (the fog colour, fog
    // being off) that keeps it from joining the next: the frames are equal.
    auto draw = [&](bool apart) {
        Clear(0xFF000000);
        const D3DCOLOR c[4] = {0xFFFF2000u, 0xFF10E040u, 0xFF3050F0u, 0xFFC0C0C0u};
        for (int i = 0; i < 6; ++i) {
            const Box b{i * 5, i * 3, i * 5 + 13, i * 3 + 11, 0};
            if (i % 3 == 0) StripUP(b, c[0], c[1], c[2], c[3]);
            if (i % 3 == 1) FanUP(b, c[1], c[2], c[3], c[0]);
            if (i % 3 == 2) ListUP(b, c[2], c[3], c[0], c[1]);
            if (apart) dev_->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000u | DWORD(i + 1));
        }
        return Read();
    };
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    const auto together = draw(false), apart = draw(true);
    EXPECT_NE(At(together, 20, 14), 0u);
    EXPECT_TRUE(together == apart);
}

// A change between two draws that would otherwise be drawn together.
struct BetweenCase {
    const char* name;
    // Before the first quad, with the two textures made (red, blue).
    std::function<void(IDirect3DDevice9*, IDirect3DTexture9* red, IDirect3DTexture9* blue)> before;
    std::function<void(IDirect3DDevice9*, IDirect3DTexture9* red, IDirect3DTexture9* blue)> between;
    uint32_t first, second;  // the colours the quads show
    D3DCOLOR quad = 0xFFFFFFFFu;  // the quads' vertex colour
};

TEST_F(GLBatch, AStateChangedBetweenTwoDrawsHoldsForTheSecondOnly) {
    auto factor = [](IDirect3DDevice9* d, D3DCOLOR c) {
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        d->SetRenderState(D3DRS_TEXTUREFACTOR, c);
    };
    const std::vector<BetweenCase> cases = {
        {"texture", [](auto d, auto red, auto) { d->SetTexture(0, red); },
         [](auto d, auto, auto blue) { d->SetTexture(0, blue); }, 0xFF0000, 0x0000FF},
        {"texture contents", [](auto d, auto red, auto) { d->SetTexture(0, red); },
         [](auto, auto red, auto) { Fill(red, 0xFF00FF00u); }, 0xFF0000, 0x00FF00},
        {"texture factor", [&](auto d, auto, auto) { factor(d, 0xFF804020u); },
         [&](auto d, auto, auto) { factor(d, 0xFF2040A0u); }, 0x804020, 0x2040A0},
        {"stage operation", [](auto d, auto red, auto) { d->SetTexture(0, red); },
         [](auto d, auto, auto) { d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2); }, 0xFF0000,
         0xFFFFFF},
        {"blend", [](auto d, auto red, auto) { d->SetTexture(0, red); },
         [](auto d, auto, auto) {
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
             d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
         },
         0xFF0000, 0x404040},
        {"colour writes", [](auto d, auto red, auto) { d->SetTexture(0, red); },
         [](auto d, auto, auto) { d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_GREEN); }, 0xFF0000,
         0x400040},
        {"scissor", [](auto d, auto red, auto) { d->SetTexture(0, red); },
         [](auto d, auto, auto) {
             RECT r{0, 0, 10, 32};  // leaves out the second quad
             d->SetScissorRect(&r);
             d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
         },
         0xFF0000, 0x404040},
        // Without a diffuse colour in the format the vertices are white.
        {"vertex format", [](auto, auto, auto) {},
         [](auto d, auto, auto) { d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1); }, 0x00FF00, 0xFFFFFF, 0xFF00FF00u},
    };
    for (const BetweenCase& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* red = Solid(0xFFFF0000u);
        IDirect3DTexture9* blue = Solid(0xFF0000FFu);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        Clear(0xFF404040);
        c.before(dev_, red, blue);
        StripUP({2, 2, 8, 8, c.quad});
        c.between(dev_, red, blue);
        StripUP({20, 2, 26, 8, c.quad});
        auto px = Read();
        EXPECT_EQ(At(px, 4, 4), c.first);
        EXPECT_EQ(At(px, 22, 4), c.second);
        EXPECT_EQ(At(px, 14, 4), 0x404040u);
        // Back to the states of the set-up.
        dev_->SetTexture(0, nullptr);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        dev_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        dev_->SetFVF(testsupport::kScreenFVF);
    }
}

TEST_F(GLBatch, StatesSetAndPutBackBetweenTwoDrawsLeaveBothAsTheyWere) {
    // A guard that sets a state for a draw of its own and puts it back: the
    // next draw has the first one's states again and shows as it did.
    const std::vector<std::pair<const char*, std::function<void(IDirect3DDevice9*, IDirect3DTexture9*)>>> cases = {
        {"texture", [](auto d, auto blue) {
             IDirect3DBaseTexture9* was = nullptr;
             d->GetTexture(0, &was);
             d->SetTexture(0, blue);
             d->SetTexture(0, was);
             if (was) was->Release();
         }},
        {"blend", [](auto d, auto) {
             d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
             d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
         }},
        {"stage operation", [](auto d, auto) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
         }},
        {"colour writes and scissor", [](auto d, auto) {
             d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_GREEN);
             d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
             d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
             d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
         }},
    };
    for (const auto& [name, between] : cases) {
        SCOPED_TRACE(name);
        IDirect3DTexture9* red = Solid(0xFFFF0000u);
        IDirect3DTexture9* blue = Solid(0xFF0000FFu);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        Clear(0xFF404040);
        dev_->SetTexture(0, red);
        StripUP({2, 2, 8, 8, 0xFFFFFFFFu});
        between(dev_, blue);
        StripUP({20, 2, 26, 8, 0xFFFFFFFFu});
        auto px = Read();
        EXPECT_EQ(At(px, 4, 4), 0xFF0000u);
        EXPECT_EQ(At(px, 22, 4), 0xFF0000u);
        EXPECT_EQ(At(px, 14, 4), 0x404040u);
        dev_->SetTexture(0, nullptr);
    }
}

TEST_F(GLBatch, ATextureMadeAfterTheBatchsTextureWentShowsItsOwnPicture) {
    // The batch's texture is released and a new one made (it may take the
    // same memory) and bound: the next draw shows the new picture.
    Clear(0xFF000000);
    IDirect3DTexture9* red = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &red, nullptr), D3D_OK);
    Fill(red, 0xFFFF0000u);
    dev_->SetTexture(0, red);
    StripUP({2, 2, 8, 8, 0xFFFFFFFFu});
    dev_->SetTexture(0, nullptr);
    red->Release();
    IDirect3DTexture9* green = Solid(0xFF00FF00u);
    dev_->SetTexture(0, green);
    StripUP({20, 2, 26, 8, 0xFFFFFFFFu});
    dev_->SetTexture(0, nullptr);
    auto px = Read();
    EXPECT_EQ(At(px, 4, 4), 0xFF0000u);
    EXPECT_EQ(At(px, 22, 4), 0x00FF00u);
}

TEST_F(GLBatch, AVertexBufferWrittenAgainBetweenDrawsGivesEachDrawItsContents) {
    // As a moving picture layer: one buffer, written and drawn twice.
    Clear(0xFF000000);
    IDirect3DVertexBuffer9* vb = Buffer({2, 2, 8, 8, 0xFFFF0000u});
    StripVB(vb);
    Rewrite(vb, {20, 2, 26, 8, 0xFF00FF00u});
    StripVB(vb);
    auto px = Read();
    EXPECT_EQ(At(px, 4, 4), 0xFF0000u);
    EXPECT_EQ(At(px, 22, 4), 0x00FF00u);
}

TEST_F(GLBatch, DrawsIntoATextureReachTheDrawThatReadsIt) {
    // Quads drawn into a texture target, then the target drawn on the back
    // buffer: the texture holds them by then.
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    textures_.push_back(target);
    IDirect3DSurface9 *back = nullptr, *level = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    Clear(0xFF000000);
    ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
    Clear(0xFF000000);
    StripUP({0, 0, 4, 8, 0xFFFF0000u});
    StripUP({4, 0, 8, 8, 0xFF0000FFu});
    ASSERT_EQ(dev_->SetRenderTarget(0, back), D3D_OK);
    dev_->SetTexture(0, target);
    StripUP({10, 10, 18, 18, 0xFFFFFFFFu});
    dev_->SetTexture(0, nullptr);
    level->Release();
    back->Release();
    auto px = Read();
    EXPECT_EQ(At(px, 11, 12), 0xFF0000u);
    EXPECT_EQ(At(px, 16, 12), 0x0000FFu);
    EXPECT_EQ(At(px, 20, 12), 0u);
}

TEST_F(GLBatch, DrawingGoesOnAcrossScenesAndPresent) {
    Clear(0xFF000000);
    StripUP({2, 2, 8, 8, 0xFF00FF00u});
    StripUP({10, 2, 16, 8, 0xFF00FF00u});
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The back buffer is discarded by Present; what the scene drew reached
    // the window's frame, and drawing goes on in a new scene.
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    Clear(0xFF000000);
    StripUP({2, 2, 8, 8, 0xFF0000FFu});
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    auto px = Read();
    EXPECT_EQ(At(px, 4, 4), 0x0000FFu);
    EXPECT_EQ(At(px, 12, 4), 0u);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
}

}  // namespace
