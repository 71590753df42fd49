// Frames that draw nothing new: after a frame equal to the one before it, the
// OpenGL device holds the next frame's operations back and, when the frame
// turns out the same, keeps the picture without drawing. Whatever changes
// what a frame draws (vertices, texels, states, what a render target holds,
// the picture a frame draws over) must bring the new picture at once, and
// whatever reads the picture in the middle of a held frame sees exactly the
// draws made before it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/kept_frames.h"
#include "tests/support/rendered_frame.h"

using namespace win;

namespace {

class KeptFrames : public testsupport::OffscreenDeviceTest {
protected:
    static constexpr UINT kW = 32, kH = 24;

    explicit KeptFrames(bool depth_stencil = false) : OffscreenDeviceTest(kW, kH, depth_stencil) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenDeviceTest::SetUp());
        dev_->SetFVF(testsupport::kScreenFVF);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        texture_ = Solid(0xFF2040C0u);
        // Two quads: the page draws the first; the second, red, at the same
        // place is drawn from the buffer at an offset.
        ASSERT_EQ(dev_->CreateVertexBuffer(8 * sizeof(testsupport::ScreenVertex), 0, testsupport::kScreenFVF,
                                           D3DPOOL_SYSTEMMEM, &buffer_, nullptr),
                  D3D_OK);
        Rewrite(buffer_, {16, 2, 30, 10}, 0xFF10A010u);
        Rewrite(buffer_, {16, 2, 30, 10}, 0xFFC01010u, 4);
        ASSERT_EQ(dev_->CreateVertexBuffer(4 * sizeof(testsupport::ScreenVertex), 0, testsupport::kScreenFVF,
                                           D3DPOOL_SYSTEMMEM, &other_, nullptr),
                  D3D_OK);
        Rewrite(other_, {16, 2, 30, 10}, 0xFF1010C0u);
    }

    void TearDown() override {
        for (IDirect3DTexture9* t : textures_) t->Release();
        if (buffer_) buffer_->Release();
        if (other_) other_->Release();
        OffscreenDeviceTest::TearDown();
    }

    struct Box {
        int x0, y0, x1, y1;
    };

    static void Corners(const Box& b, D3DCOLOR c, testsupport::ScreenVertex* v) {
        const float x0 = float(b.x0) - 0.5f, y0 = float(b.y0) - 0.5f, x1 = float(b.x1) - 0.5f, y1 = float(b.y1) - 0.5f;
        v[0] = {x0, y0, 0.5f, 1.0f, c, 0.0f, 0.0f};
        v[1] = {x1, y0, 0.5f, 1.0f, c, 1.0f, 0.0f};
        v[2] = {x0, y1, 0.5f, 1.0f, c, 0.0f, 1.0f};
        v[3] = {x1, y1, 0.5f, 1.0f, c, 1.0f, 1.0f};
    }
    // The four vertices from `first` on.
    static void Rewrite(IDirect3DVertexBuffer9* vb, const Box& b, D3DCOLOR c, UINT first = 0) {
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(first * sizeof(testsupport::ScreenVertex), 4 * sizeof(testsupport::ScreenVertex), &p, 0),
                  D3D_OK);
        Corners(b, c, static_cast<testsupport::ScreenVertex*>(p));
        vb->Unlock();
    }
    void Quad(const Box& b, D3DCOLOR c) {
        testsupport::ScreenVertex v[4];
        Corners(b, c, v);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    }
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

    // One frame: a scene with `body` in it, then the present.
    void Frame(const std::function<void()>& body) {
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        body();
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }

    // The page: a clear, a textured quad from user memory, an untextured one
    // from the vertex buffer and one in the texture factor's colour.
    struct Page {
        D3DCOLOR background = 0xFF000000u;
        Box textured{2, 2, 14, 12};
        D3DCOLOR factor = 0xFFC08000u;
        IDirect3DVertexBuffer9* vertices = nullptr;  // the page's buffer when null
        UINT offset = 0;
    };
    void DrawPage(const Page& p) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, p.background, 1.0f, 0);
        dev_->SetRenderState(D3DRS_TEXTUREFACTOR, p.factor);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev_->SetTexture(0, texture_);
        Quad(p.textured, 0xFFFFFFFFu);
        dev_->SetTexture(0, nullptr);
        dev_->SetStreamSource(0, p.vertices ? p.vertices : buffer_, p.offset, sizeof(testsupport::ScreenVertex));
        ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        Quad({4, 14, 28, 22}, 0xFFFFFFFFu);
    }

    uint32_t At(const std::vector<uint32_t>& px, int x, int y) const { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; }

    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DVertexBuffer9* buffer_ = nullptr;
    IDirect3DVertexBuffer9* other_ = nullptr;  // one blue quad where the page's first is
    std::vector<IDirect3DTexture9*> textures_;
};

class KeptFramesWithDepth : public KeptFrames {
protected:
    KeptFramesWithDepth() : KeptFrames(true) {}
};

// A still picture drawn texel for pixel over the whole target, without a
// depth test, hides what the target held: the frames that draw only it are
// kept, also after an earlier draw gave the depth buffer something to hold.
TEST_F(KeptFramesWithDepth, AStillPictureOverTheWholeTargetIsKeptAfterDepthWasUsed) {
    ASSERT_NO_FATAL_FAILURE(Frame([&] {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
        Quad({0, 0, 8, 8}, 0xFF808080u);
    }));
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    IDirect3DTexture9* picture = nullptr;
    ASSERT_EQ(dev_->CreateTexture(kW, kH, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture, nullptr), D3D_OK);
    textures_.push_back(picture);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(picture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x)
            static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF000000u | (x * 8) << 16 | (y * 8) << 8 | 0x40;
    picture->UnlockRect(0);
    const unsigned before = d3d9gl::KeptFrameCount();
    for (int i = 0; i < 8; ++i)
        ASSERT_NO_FATAL_FAILURE(Frame([&] {
            dev_->SetTexture(0, picture);
            Quad({0, 0, int(kW), int(kH)}, 0xFFFFFFFFu);
            dev_->SetTexture(0, nullptr);
        }));
    EXPECT_EQ(d3d9gl::KeptFrameCount() - before, 6u);
    const std::vector<uint32_t> kept = Read();
    EXPECT_EQ(At(kept, 3, 2), 0x181040u);
    EXPECT_EQ(At(kept, 30, 20), 0xF0A040u);
}

TEST_F(KeptFrames, AnUnchangedFrameKeepsThePictureDrawnBefore) {
    const Page page;
    std::vector<uint32_t> drawn;
    const unsigned before = d3d9gl::KeptFrameCount();
    for (int i = 0; i < 8; ++i) {
        ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
        if (i == 0) drawn = Read();
    }
    // The first frame is drawn, the second is found equal to it; the six
    // after it draw nothing.
    EXPECT_EQ(d3d9gl::KeptFrameCount() - before, 6u);
    const std::vector<uint32_t> kept = Read();
    EXPECT_EQ(kept, drawn);
    EXPECT_EQ(At(kept, 8, 6), 0x2040C0u);
    EXPECT_EQ(At(kept, 20, 6), 0x10A010u);
    EXPECT_EQ(At(kept, 16, 18), 0xC08000u);
    EXPECT_EQ(At(kept, 1, 13), 0u);
}

TEST_F(KeptFrames, AChangeAfterUnchangedFramesIsDrawnAtOnce) {
    struct Case {
        const char* what;
        std::function<void(Page&)> change;
        int x, y;
        uint32_t shows;  // at (x, y) in the frame with the change
    } cases[] = {
        {"the clear colour", [](Page& p) { p.background = 0xFF303030u; }, 1, 13, 0x303030u},
        {"user-pointer vertices", [](Page& p) { p.textured = {2, 2, 6, 12}; }, 10, 6, 0u},
        {"the texels of the texture drawn",
         [this](Page&) { Fill(texture_, 0xFFE0E0E0u); }, 8, 6, 0xE0E0E0u},
        {"the vertices of the buffer drawn",
         [this](Page&) { Rewrite(buffer_, {16, 2, 30, 10}, 0xFFA01010u); }, 20, 6, 0xA01010u},
        {"a render state", [](Page& p) { p.factor = 0xFF0080C0u; }, 16, 18, 0x0080C0u},
        {"the offset into the buffer drawn",
         [](Page& p) { p.offset = 4 * sizeof(testsupport::ScreenVertex); }, 20, 6, 0xC01010u},
        {"another buffer at the same offset and stride", [this](Page& p) { p.vertices = other_; }, 20, 6, 0x1010C0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        // Each case starts from its own pictures.
        Fill(texture_, 0xFF2040C0u);
        Rewrite(buffer_, {16, 2, 30, 10}, 0xFF10A010u);
        // (The first frame, a change after the case before, may be kept too.)
        const unsigned before = d3d9gl::KeptFrameCount();
        for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
        ASSERT_GE(d3d9gl::KeptFrameCount() - before, 3u);
        const unsigned at_change = d3d9gl::KeptFrameCount();
        c.change(page);
        ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
        EXPECT_EQ(At(Read(), c.x, c.y), c.shows);
        // Unchanged again from then on: the new picture stays. The read lets
        // the frame after it draw and be found equal; the three after it are kept.
        for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
        EXPECT_EQ(At(Read(), c.x, c.y), c.shows);
        EXPECT_EQ(d3d9gl::KeptFrameCount() - at_change, 3u);
    }
}

TEST_F(KeptFrames, HeldDrawsAfterManyKeptFramesAreDrawnWithTheirOwnStates) {
    // Kept frames in a row hand their draws' states on to the next one; a
    // draw added at the end of a later frame makes it draw all the held
    // draws again, each with the texture, stage states, stream and factor it
    // was drawn with, and the quad added in the factor's colour.
    const Page page;
    std::vector<uint32_t> drawn;
    const unsigned before = d3d9gl::KeptFrameCount();
    for (int i = 0; i < 7; ++i) {
        ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
        if (i == 0) drawn = Read();
    }
    ASSERT_EQ(d3d9gl::KeptFrameCount() - before, 5u);
    ASSERT_NO_FATAL_FAILURE(Frame([&] {
        DrawPage(page);
        Quad({0, 22, 4, 24}, 0xFFFFFFFFu);
    }));
    const std::vector<uint32_t> px = Read();
    EXPECT_EQ(At(px, 8, 6), 0x2040C0u);
    EXPECT_EQ(At(px, 20, 6), 0x10A010u);
    EXPECT_EQ(At(px, 16, 18), 0xC08000u);
    EXPECT_EQ(At(px, 1, 13), 0u);
    EXPECT_EQ(At(px, 1, 23), 0xC08000u);
    for (int y = 0; y < int(kH); ++y)
        for (int x = 0; x < int(kW); ++x) {
            if (x >= 4 || y < 22) {
                EXPECT_EQ(At(px, x, y), At(drawn, x, y)) << x << ", " << y;
            }
        }
}

// A page whose mark moves now and then: each move is drawn in its own frame
// and the frames after it, equal to it, are kept; a second change right after
// a move, while the frame is held, is drawn at once as well.
TEST_F(KeptFrames, AMarkMovingNowAndThenIsDrawnOnceAMove) {
    Page page;
    const unsigned before = d3d9gl::KeptFrameCount();
    // Drawn, found equal, kept.
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
    ASSERT_EQ(d3d9gl::KeptFrameCount() - before, 1u);
    const int rights[3] = {10, 6, 12};
    for (int right : rights) {
        SCOPED_TRACE(right);
        page.textured = {2, 2, right, 12};
        ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
        // (A read here would make the next frame draw: it is read after them.)
        for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
        const std::vector<uint32_t> shown = Read();
        EXPECT_EQ(At(shown, right - 1, 6), 0x2040C0u);
        EXPECT_EQ(At(shown, right, 6), 0u);
    }
    EXPECT_EQ(d3d9gl::KeptFrameCount() - before, 10u);
    // Two changes in a row: the second frame, held while it matches the
    // first, differs at its quad and shows its own picture.
    page.textured = {2, 2, 8, 12};
    ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
    page.factor = 0xFF0080C0u;
    ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
    const std::vector<uint32_t> after = Read();
    EXPECT_EQ(At(after, 7, 6), 0x2040C0u);
    EXPECT_EQ(At(after, 8, 6), 0u);
    EXPECT_EQ(At(after, 16, 18), 0x0080C0u);
    EXPECT_EQ(d3d9gl::KeptFrameCount() - before, 10u);
}

// A page of several draws whose last one, a mark tested against the depth
// the page's clear leaves, moves: from the second move on, the frame starts
// from the kept copy of the page before the mark and shows the mark only
// where it is now. A frame that writes depth after that start makes the next
// move draw the page again, so the mark is tested against the cleared depth.
TEST_F(KeptFramesWithDepth, AMovingLastDrawStartsFromTheKeptPageBeforeIt) {
    const D3DCOLOR colours[4] = {0xFF800000u, 0xFF008000u, 0xFF000080u, 0xFF808000u};
    const Box marks[4] = {{2, 2, 6, 6}, {10, 2, 14, 6}, {18, 2, 22, 6}, {26, 2, 30, 6}};
    // The page: a clear of colour and depth, four strips without the depth
    // test, then the mark (or, with `write_depth`, a quad nearer the eye that
    // writes depth where the mark will be).
    auto page = [&](int mark, bool write_depth) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        dev_->SetTexture(0, nullptr);
        dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
        for (int i = 0; i < 4; ++i) Quad({0, 8 + 4 * i, int(kW), 12 + 4 * i}, colours[i]);
        dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
        dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        dev_->SetRenderState(D3DRS_ZWRITEENABLE, write_depth);
        if (write_depth) {
            testsupport::ScreenVertex v[4];
            Corners(marks[mark], 0xFF404040u, v);
            for (auto& p : v) p.z = 0.2f;
            ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
        } else {
            Quad(marks[mark], 0xFFFFFFFFu);
        }
        dev_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    };
    auto shows_mark_at = [&](int mark) {
        const std::vector<uint32_t> px = Read();
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(At(px, marks[m].x0 + 1, 3), m == mark ? 0xFFFFFFu : 0u) << "mark " << m;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(At(px, 5, 9 + 4 * i), colours[i] & 0xFFFFFFu) << "strip " << i;
    };
    const unsigned restores = d3d9gl::FrameStartRestoreCount();
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { page(0, false); }));
    // (A read lets the next frame draw the page again, which writes its
    // depth: the pictures are read after the moves.)
    for (int mark : {1, 2, 3})
        for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { page(mark, false); }));
    // The first move draws the page and keeps it; the next two start from it.
    EXPECT_EQ(d3d9gl::FrameStartRestoreCount() - restores, 2u);
    // Depth written where the mark goes next: that frame starts from the
    // kept page too, but the move after it draws the page again.
    ASSERT_NO_FATAL_FAILURE(Frame([&] { page(0, true); }));
    EXPECT_EQ(d3d9gl::FrameStartRestoreCount() - restores, 3u);
    ASSERT_NO_FATAL_FAILURE(Frame([&] { page(0, false); }));
    EXPECT_EQ(d3d9gl::FrameStartRestoreCount() - restores, 3u);
    shows_mark_at(0);
    // After the read: the next frame draws the page again, writing its depth
    // after the start was kept, so the move after it draws the page and
    // keeps it once more; the next move starts from it.
    for (int mark : {1, 2, 3})
        for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { page(mark, false); }));
    EXPECT_EQ(d3d9gl::FrameStartRestoreCount() - restores, 4u);
    shows_mark_at(3);
}

// The same with the mark drawn now from user memory, now from a vertex buffer
// (where the layer does not know the mark's place): each frame that starts
// from the kept page shows no mark but the one drawn in it.
TEST_F(KeptFrames, AMovingLastDrawFromMemoryOrABufferLeavesNoEarlierMarkBehind) {
    const Box marks[4] = {{2, 2, 6, 6}, {10, 2, 14, 6}, {18, 2, 22, 6}, {26, 2, 30, 6}};
    // One buffer a mark, written before the frames (a lock in a held frame
    // would make it draw whole).
    IDirect3DVertexBuffer9* buffers[4] = {};
    for (int m = 0; m < 4; ++m) {
        ASSERT_EQ(dev_->CreateVertexBuffer(4 * sizeof(testsupport::ScreenVertex), 0, testsupport::kScreenFVF,
                                           D3DPOOL_SYSTEMMEM, &buffers[m], nullptr),
                  D3D_OK);
        Rewrite(buffers[m], marks[m], 0xFFFFFFFFu);
    }
    auto page = [&](int mark, bool from_buffer) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        dev_->SetTexture(0, nullptr);
        for (int i = 0; i < 4; ++i) Quad({0, 8 + 4 * i, int(kW), 12 + 4 * i}, 0xFF800000u + 0x20u * DWORD(i));
        if (from_buffer) {
            dev_->SetStreamSource(0, buffers[mark], 0, sizeof(testsupport::ScreenVertex));
            ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        } else {
            Quad(marks[mark], 0xFFFFFFFFu);
        }
    };
    // Marks from memory, from the buffer, then from memory after one from the buffer.
    const struct {
        bool from_buffer[4];
    } cases[] = {{{false, false, false, false}}, {{true, true, true, true}}, {{false, true, true, false}}};
    for (const auto& c : cases) {
        const unsigned restores = d3d9gl::FrameStartRestoreCount();
        for (int mark = 0; mark < 4; ++mark)
            for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { page(mark, c.from_buffer[mark]); }));
        EXPECT_GE(d3d9gl::FrameStartRestoreCount() - restores, 2u);
        const std::vector<uint32_t> px = Read();
        for (int m = 0; m < 4; ++m) EXPECT_EQ(At(px, marks[m].x0 + 1, 3), m == 3 ? 0xFFFFFFu : 0u) << "mark " << m;
        EXPECT_EQ(At(px, 5, 9), 0x800000u);
    }
    dev_->SetStreamSource(0, nullptr, 0, 0);
    for (IDirect3DVertexBuffer9* b : buffers) b->Release();
}

TEST_F(KeptFrames, VerticesWrittenAgainAsTheyWereChangeNothing) {
    const Page page;
    const unsigned before = d3d9gl::KeptFrameCount();
    for (int i = 0; i < 6; ++i) {
        Rewrite(buffer_, {16, 2, 30, 10}, 0xFF10A010u);
        Fill(texture_, 0xFF2040C0u);
        ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
    }
    // The buffer is signed by its vertices; the texture, written again, by
    // its change count: each frame is drawn.
    EXPECT_EQ(d3d9gl::KeptFrameCount() - before, 0u);
    // With the buffer alone written again, the frame after the last write of
    // the texture is found equal to it, and the ones after it are kept.
    for (int i = 0; i < 6; ++i) {
        Rewrite(buffer_, {16, 2, 30, 10}, 0xFF10A010u);
        ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(page); }));
    }
    EXPECT_EQ(d3d9gl::KeptFrameCount() - before, 5u);
    EXPECT_EQ(At(Read(), 20, 6), 0x10A010u);
}

TEST_F(KeptFrames, AFrameDrawnOverTheLastOneIsNeverKept) {
    // No clear: each frame adds 0x10 to every pixel of the picture before.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    const unsigned before = d3d9gl::KeptFrameCount();
    for (int i = 0; i < 8; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { Quad({0, 0, int(kW), int(kH)}, 0xFF101010u); }));
    EXPECT_EQ(d3d9gl::KeptFrameCount() - before, 0u);
    EXPECT_EQ(At(Read(), 5, 5), 0x808080u);
}

TEST_F(KeptFrames, ARenderTargetFilledInTheFrameIsReadAsItIsNow) {
    // The frame clears a render-target texture and draws it onto the back
    // buffer; a change of what the texture is cleared to shows.
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    textures_.push_back(target);
    IDirect3DSurface9* back = nullptr, *surface = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    D3DCOLOR fill = 0xFF40C040u;
    auto frame = [&] {
        dev_->SetRenderTarget(0, surface);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, fill, 1.0f, 0);
        dev_->SetRenderTarget(0, back);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        dev_->SetTexture(0, target);
        Quad({4, 4, 20, 20}, 0xFFFFFFFFu);
        dev_->SetTexture(0, nullptr);
    };
    const unsigned before = d3d9gl::KeptFrameCount();
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame(frame));
    EXPECT_EQ(d3d9gl::KeptFrameCount() - before, 3u);
    EXPECT_EQ(At(Read(), 10, 10), 0x40C040u);
    fill = 0xFFC04040u;
    ASSERT_NO_FATAL_FAILURE(Frame(frame));
    EXPECT_EQ(At(Read(), 10, 10), 0xC04040u);
    surface->Release();
    back->Release();
}

TEST_F(KeptFrames, AReadInAHeldFrameSeesTheDrawsBeforeIt) {
    // Red under green: a read between the two (in a frame whose draws are
    // held back) sees red, as it does in the frames drawn at once.
    std::vector<uint32_t> between;
    auto frame = [&] {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        Quad({2, 2, 20, 20}, 0xFFFF0000u);
        between = Read();
        Quad({2, 2, 20, 20}, 0xFF00FF00u);
    };
    for (int i = 0; i < 6; ++i) {
        ASSERT_NO_FATAL_FAILURE(Frame(frame));
        EXPECT_EQ(At(between, 10, 10), 0xFF0000u) << "frame " << i;
        EXPECT_EQ(At(Read(), 10, 10), 0x00FF00u) << "frame " << i;
    }
}

TEST_F(KeptFrames, ResourcesChangedAfterAHeldDrawLeaveThatDrawAsItWas) {
    // After unchanged frames, a frame draws the page (held back, since it
    // matches) and then writes the texture and the vertex buffer anew: the
    // frame shows what they held when they were drawn, the next one the new.
    const unsigned before = d3d9gl::KeptFrameCount();
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(Page{}); }));
    ASSERT_EQ(d3d9gl::KeptFrameCount() - before, 2u);
    ASSERT_NO_FATAL_FAILURE(Frame([&] {
        DrawPage(Page{});
        Fill(texture_, 0xFFC04020u);
        Rewrite(buffer_, {16, 2, 30, 10}, 0xFF8080F0u);
    }));
    std::vector<uint32_t> px = Read();
    EXPECT_EQ(At(px, 8, 6), 0x2040C0u);
    EXPECT_EQ(At(px, 20, 6), 0x10A010u);
    ASSERT_NO_FATAL_FAILURE(Frame([&] { DrawPage(Page{}); }));
    px = Read();
    EXPECT_EQ(At(px, 8, 6), 0xC04020u);
    EXPECT_EQ(At(px, 20, 6), 0x8080F0u);
}

TEST_F(KeptFrames, TransformsSetBetweenHeldDrawsPlaceEachDrawWhereItWasSet) {
    // One quad drawn three times, moved by the world transform alone (the
    // held draws share all other states), the third time through a texture:
    // after unchanged frames the frame is held until a quad added at its end
    // tells it apart, and each held draw lands where it was moved to.
    D3DMATRIX proj{};
    proj._11 = 2.0f / kW;
    proj._22 = -2.0f / kH;
    proj._33 = 0.05f;
    proj._41 = -1;
    proj._42 = 1;
    proj._44 = 1;
    struct V {
        float x, y, z;
        D3DCOLOR c;
        float u, v;
    };
    const V v[4] = {{-0.5f, -0.5f, 1, 0xFFFFFFFFu, 0, 0}, {5.5f, -0.5f, 1, 0xFFFFFFFFu, 1, 0},
                    {-0.5f, 5.5f, 1, 0xFFFFFFFFu, 0, 1}, {5.5f, 5.5f, 1, 0xFFFFFFFFu, 1, 1}};
    auto moved = [&](float x, float y) {
        D3DMATRIX m{};
        m._11 = m._22 = m._33 = m._44 = 1;
        m._41 = x;
        m._42 = y;
        dev_->SetTransform(D3DTS_WORLD, &m);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    };
    auto frame = [&](bool extra) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        D3DMATRIX ident{};
        ident._11 = ident._22 = ident._33 = ident._44 = 1;
        dev_->SetTransform(D3DTS_VIEW, &ident);
        dev_->SetTransform(D3DTS_PROJECTION, &proj);
        dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev_->SetTexture(0, nullptr);
        moved(1, 1);
        moved(9, 1);
        dev_->SetTexture(0, texture_);
        moved(17, 1);
        dev_->SetTexture(0, nullptr);
        dev_->SetFVF(testsupport::kScreenFVF);
        if (extra) Quad({24, 14, 30, 20}, 0xFFFFFFFFu);
    };
    const unsigned before = d3d9gl::KeptFrameCount();
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { frame(false); }));
    ASSERT_EQ(d3d9gl::KeptFrameCount() - before, 2u);
    ASSERT_NO_FATAL_FAILURE(Frame([&] { frame(true); }));
    const std::vector<uint32_t> px = Read();
    EXPECT_EQ(At(px, 3, 3), 0xFFFFFFu);
    EXPECT_EQ(At(px, 11, 3), 0xFFFFFFu);
    EXPECT_EQ(At(px, 19, 3), 0x2040C0u);
    EXPECT_EQ(At(px, 8, 3), 0u);
    EXPECT_EQ(At(px, 15, 3), 0u);
    EXPECT_EQ(At(px, 26, 16), 0xFFFFFFu);
}

TEST_F(KeptFrames, AHeldFrameOfManyVerticesFromMemoryIsDrawnAsAsked) {
    // A draw from memory of some 13 MB (triangles of no area) between two
    // quads: held after unchanged frames, the frame is told apart by a quad
    // added at its end, and every held draw is done with its own vertices;
    // frames after it are held and kept as before.
    std::vector<testsupport::ScreenVertex> many(480000, testsupport::ScreenVertex{3, 20, 0.5f, 1, 0xFF00FF00u, 0, 0});
    auto frame = [&](bool extra) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        dev_->SetTexture(0, nullptr);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        Quad({2, 2, 10, 10}, 0xFFC01010u);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(many.size() / 3), many.data(), sizeof many[0]),
                  D3D_OK);
        Quad({12, 2, 20, 10}, 0xFF1010C0u);
        if (extra) Quad({24, 14, 30, 20}, 0xFFFFFFFFu);
    };
    for (int round = 0; round < 2; ++round) {
        const unsigned before = d3d9gl::KeptFrameCount();
        for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { frame(false); }));
        ASSERT_GE(d3d9gl::KeptFrameCount() - before, 2u);
        ASSERT_NO_FATAL_FAILURE(Frame([&] { frame(true); }));
        const std::vector<uint32_t> px = Read();
        EXPECT_EQ(At(px, 5, 5), 0xC01010u);
        EXPECT_EQ(At(px, 15, 5), 0x1010C0u);
        EXPECT_EQ(At(px, 26, 16), 0xFFFFFFu);
        EXPECT_EQ(At(px, 3, 20), 0u);
    }
}

TEST_F(KeptFrames, LightsSetBetweenHeldDrawsLightEachDrawAsTheyWereSet) {
    // Two lit quads, the light red for the first and green for the second;
    // after unchanged frames the frame is held until a quad added at its end
    // tells it apart: the held draws are done with the lights each had.
    D3DMATRIX ident{}, proj{};
    ident._11 = ident._22 = ident._33 = ident._44 = 1;
    proj._11 = 2.0f / kW;
    proj._22 = -2.0f / kH;
    proj._33 = 0.05f;
    proj._41 = -1;
    proj._42 = 1;
    proj._44 = 1;
    struct Lit {
        float x, y, z, nx, ny, nz;
        D3DCOLOR c;
    };
    auto lit_quad = [&](float x0, float x1) {
        const Lit v[4] = {{x0 - 0.5f, 1.5f, 1, 0, 0, -1, 0xFFFFFFFFu}, {x1 - 0.5f, 1.5f, 1, 0, 0, -1, 0xFFFFFFFFu},
                          {x0 - 0.5f, 9.5f, 1, 0, 0, -1, 0xFFFFFFFFu}, {x1 - 0.5f, 9.5f, 1, 0, 0, -1, 0xFFFFFFFFu}};
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    };
    auto light = [&](float r, float g) {
        D3DLIGHT9 l{};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = {r, g, 0, 1};
        l.Direction = {0, 0, 1};
        dev_->SetLight(0, &l);
    };
    auto frame = [&](bool extra) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        dev_->SetTransform(D3DTS_WORLD, &ident);
        dev_->SetTransform(D3DTS_VIEW, &ident);
        dev_->SetTransform(D3DTS_PROJECTION, &proj);
        dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
        D3DMATERIAL9 m{};
        m.Diffuse = {1, 1, 1, 1};
        dev_->SetMaterial(&m);
        dev_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
        light(1, 0);
        dev_->LightEnable(0, TRUE);
        lit_quad(2, 10);
        light(0, 1);
        lit_quad(14, 22);
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev_->SetFVF(testsupport::kScreenFVF);
        if (extra) Quad({24, 14, 30, 20}, 0xFFFFFFFFu);
    };
    const unsigned before = d3d9gl::KeptFrameCount();
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Frame([&] { frame(false); }));
    ASSERT_EQ(d3d9gl::KeptFrameCount() - before, 2u);
    ASSERT_NO_FATAL_FAILURE(Frame([&] { frame(true); }));
    const std::vector<uint32_t> px = Read();
    EXPECT_EQ(At(px, 5, 5), 0xFF0000u);
    EXPECT_EQ(At(px, 18, 5), 0x00FF00u);
    EXPECT_EQ(At(px, 26, 16), 0xFFFFFFu);
    dev_->LightEnable(0, FALSE);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
}

}  // namespace

namespace {

// The driver's compiler state goes on a kept frame once enough frames were
// presented since the last compile, not before, and once only; a draw that needs a new program
// afterwards compiles it (the driver making its compiler again) and draws it
// right.
TEST_F(KeptFrames, TheCompilerGoesAfterAPauseAndComesBackForANewProgram) {
    // A colour operation of each phase's own, so each needs a program this
    // device has not made before.
    auto frame_with = [&](D3DTEXTUREOP op, D3DCOLOR factor, D3DCOLOR diffuse) {
        return Frame([&] {
            DrawPage(Page{});
            dev_->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
            dev_->SetTextureStageState(0, D3DTSS_COLOROP, op);
            dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
            dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            Quad({20, 14, 28, 20}, diffuse);
        });
    };
    const D3DCOLOR add_factor = 0xFF204000u, add_diffuse = 0xFF402010u;
    const D3DCOLOR sub_factor = 0xFFC08000u, sub_diffuse = 0xFF404040u;
    const unsigned n = d3d9gl::kFramesBeforeCompilerRelease;
    const unsigned before = d3d9gl::CompilerReleaseCount(), kept_before = d3d9gl::KeptFrameCount();
    const unsigned trims_before = d3d9gl::CompilerTrimCount();
    // The freeing and the heap's trim are done on the second context's
    // thread, after the frame that let the compiler go: waits for them.
    auto trims_after = [&](unsigned releases) {
        for (int i = 0; i < 2000 && d3d9gl::CompilerTrimCount() - trims_before < releases; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return d3d9gl::CompilerTrimCount() - trims_before;
    };
    // The second context takes its hold on the compiler on its own thread
    // after the frame that compiled asked for it; these frames are not paced,
    // so on a loaded machine hundreds of them can pass before it has. Until
    // it holds, the compiler cannot go: the test waits for the hold.
    auto wait_for_hold = [] {
        for (int i = 0; i < 2000 && !d3d9gl::CompilerHeldAside(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return d3d9gl::CompilerHeldAside();
    };
    // Frames of `op` until the compiler goes (at most 2n), after the one
    // given: how many, that one counted.
    auto frames_until_release = [&](D3DTEXTUREOP op, D3DCOLOR factor, D3DCOLOR diffuse) {
        const unsigned from = d3d9gl::CompilerReleaseCount();
        unsigned frames = 1;
        while (frames < 2 * n && d3d9gl::CompilerReleaseCount() == from) {
            frame_with(op, factor, diffuse);
            ++frames;
        }
        return frames;
    };
    // The first frame compiles; the compiler goes on a kept frame n frames
    // after it or later, not before (later when the device's own warm-up
    // compiled after it).
    frame_with(D3DTOP_ADD, add_factor, add_diffuse);
    ASSERT_TRUE(wait_for_hold()) << "the second context did not take its hold on the compiler";
    const unsigned first = frames_until_release(D3DTOP_ADD, add_factor, add_diffuse);
    EXPECT_GE(first, n + 1);
    EXPECT_LT(first, 2 * n);
    EXPECT_EQ(d3d9gl::CompilerReleaseCount() - before, 1u);
    EXPECT_EQ(trims_after(1), 1u);
    ASSERT_GE(d3d9gl::KeptFrameCount() - kept_before, n / 2);  // most frames kept
    EXPECT_EQ(At(Read(), 24, 16), 0x606010u);
    // A longer pause with nothing compiled: nothing more to let go.
    for (unsigned i = 0; i < n + 10; ++i) ASSERT_NO_FATAL_FAILURE(frame_with(D3DTOP_ADD, add_factor, add_diffuse));
    EXPECT_EQ(d3d9gl::CompilerReleaseCount() - before, 1u);
    // A new program after the compiler went: drawn at once and right.
    ASSERT_NO_FATAL_FAILURE(frame_with(D3DTOP_SUBTRACT, sub_factor, sub_diffuse));
    const std::vector<uint32_t> drawn = Read();
    EXPECT_EQ(At(drawn, 24, 16), 0x804000u);
    EXPECT_EQ(At(drawn, 8, 6), 0x2040C0u);  // the page under it unchanged
    ASSERT_TRUE(wait_for_hold()) << "the second context did not take its hold on the compiler again";
    const unsigned second = frames_until_release(D3DTOP_SUBTRACT, sub_factor, sub_diffuse);
    EXPECT_GE(second, n + 1);
    EXPECT_LT(second, 2 * n);
    EXPECT_EQ(d3d9gl::CompilerReleaseCount() - before, 2u);
    EXPECT_EQ(trims_after(2), 2u);
    EXPECT_EQ(Read(), drawn);
}

}  // namespace
