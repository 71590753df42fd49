// The billboard batches' drawing states rehearsed on the OpenGL device
// before an effect shows: once for each kind and each set of the pass's
// states, and covering the states real billboards of the kind are drawn with.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "effect/billboard.h"
#include "platform/d3d9/effect_program.h"
#include "platform/d3d9/real/gl_context.h"
#include "tests/effect/effect_frame.h"

namespace {

class BillboardRehearsal : public effecttest::EffectFrame {
protected:
    // Waits (a while at most) for the second context to end `n` rehearsals.
    static bool RehearsalsReach(unsigned n) {
        for (int i = 0; i < 2000 && win::d3d9gl::RehearsalsDone() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return win::d3d9gl::RehearsalsDone() >= n;
    }
    // The draws the second context made for what `draw` draws inside one
    // rehearsal (each different state once, with and without the depth surface).
    template <class Draw>
    unsigned RehearsedDraws(Draw draw) {
        const unsigned done = win::d3d9gl::RehearsalsDone(), drawn = win::d3d9gl::RehearsedDrawCount();
        EXPECT_EQ(win::D3DBeginRehearsal(dev_), D3D_OK);
        draw();
        EXPECT_EQ(win::D3DEndRehearsal(dev_), D3D_OK);
        EXPECT_TRUE(RehearsalsReach(done + 1));
        return win::d3d9gl::RehearsedDrawCount() - drawn;
    }
    template <class B>
    void Add(B* b, D3DTexture* texture, uint8_t depth_test) {
        if (texture) texture->AddRef();
        b->texture = texture;
        b->depth_test = depth_test;
        RegisterBillboard(b, false);
    }
    static BillboardRecord Record(D3DXVECTOR3 p, float half) {
        BillboardRecord r;
        const float whole[4] = {0, 0, 1, 1};
        return *MakeBillboardRecord(&r, p, D3DXVECTOR2{half, half}, 0, 0x80FFFFFFu, whole);
    }
};

TEST_F(BillboardRehearsal, EachKindIsRehearsedOnceForEachSetOfItsPassStates) {
    const unsigned done = win::d3d9gl::RehearsalsDone();
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    EXPECT_TRUE(RehearseBillboardKind(8));
    EXPECT_FALSE(RehearseBillboardKind(8));  // the same states: nothing new to make
    EXPECT_TRUE(RehearseBillboardKind(7));   // another kind
    Blend(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR);
    EXPECT_TRUE(RehearseBillboardKind(8));   // the same kind under other blending
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    EXPECT_TRUE(RehearseBillboardKind(8));   // ... and other filtering
    EXPECT_FALSE(RehearseBillboardKind(16));
    ASSERT_TRUE(RehearsalsReach(done + 4));

    // A pass drawn with no effect live rehearses its kind with its states;
    // drawn again, it rehearses nothing.
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    DrawEffects(8, 0xFFFFFFFFu, true);
    ASSERT_TRUE(RehearsalsReach(done + 5));
    DrawEffects(8, 0xFFFFFFFFu, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(win::d3d9gl::RehearsalsDone(), done + 5);
}

TEST_F(BillboardRehearsal, RealBillboardsOfTheKindAreDrawnWithRehearsedStates) {
    D3DTexture* uneven = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&uneven, 12, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
    // Each pass with the states it is drawn with: those the scene sets
    // around it and, for pass 0, its own alpha test and blending.
    struct Case {
        int32_t kind;
        DWORD src, dst;
        bool alpha_test;
    };
    for (const Case& c : {Case{0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
                          Case{6, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false},
                          Case{8, D3DBLEND_SRCALPHA, D3DBLEND_ONE, false}}) {
        SCOPED_TRACE(c.kind);
        Blend(c.src, c.dst);
        dev_->SetRenderState(D3DRS_ALPHATESTENABLE, c.alpha_test);
        dev_->SetRenderState(D3DRS_ALPHAREF, c.alpha_test ? 8 : 0);
        dev_->SetRenderState(D3DRS_ALPHAFUNC, c.alpha_test ? D3DCMP_GREATEREQUAL : D3DCMP_ALWAYS);
        const unsigned rehearsed = RehearsedDraws([] { DrawBillboardBatchStates(); });
        ASSERT_GT(rehearsed, 0u);
        // Screen quads, screen-pixel planes and world quads; a picture whose
        // sides are powers of two, one whose sides are not, and none; tested
        // against depth and not.
        for (uint8_t depth : {0, 1}) {
            Add(new CBillboard(Record({-1, 1, 2}, 0.25f), 10, c.kind), white_, depth);
            Add(new C2DPlane(Record({48, 16, 0.5f}, 4), 10, c.kind), uneven, depth);
            Add(new CPrimitive(Record({1, -1, 2}, 0.25f), 10, c.kind, true, {0, 0, 1}, false), nullptr, depth);
        }
        UpdateEffects(0);
        // The real ones with the rehearsed batches: nothing more to draw.
        const unsigned with_real = RehearsedDraws([&] {
            DrawEffects(c.kind, 0xFFFFFFFFu, true);
            DrawBillboardBatchStates();
        });
        EXPECT_EQ(with_real, rehearsed);
        DeleteAllEffects();
    }
    uneven->Release();
}

}  // namespace
