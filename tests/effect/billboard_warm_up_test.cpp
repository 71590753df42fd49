// The billboard batches warmed before an effect shows: once for each kind and
// each set of its pass's states, on the device that draws the effects, so
// that the first real billboards of the kind make the driver compile nothing.
// The driver's compiles are counted in this program by the stage benchmarks'
// counter, built into it (LLVM's pass runs, which llvmpipe makes once for
// each new combination of shader and drawing states; the tests run with the
// driver's shader cache off).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effect/billboard.h"
#include "rlib/renderer_effects.h"
#include "tests/effect/effect_frame.h"

extern "C" uint64_t orven4_driver_compile_count(int all);

namespace {

class BillboardWarmUp : public effecttest::EffectFrame {
protected:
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
    // The driver's compiles in this process so far, once the device has
    // handed the driver every draw made (a read of the frame waits for them).
    uint64_t Compiles() {
        Read();
        return orven4_driver_compile_count(1);
    }
    // Blending and alpha test as a scene sets them around a pass.
    void PassStates(DWORD src, DWORD dst, bool alpha_test) {
        Blend(src, dst);
        dev_->SetRenderState(D3DRS_ALPHATESTENABLE, alpha_test);
        dev_->SetRenderState(D3DRS_ALPHAREF, alpha_test ? 8 : 0);
        dev_->SetRenderState(D3DRS_ALPHAFUNC, alpha_test ? D3DCMP_GREATEREQUAL : D3DCMP_ALWAYS);
    }
};

TEST_F(BillboardWarmUp, EachKindIsWarmedOnceForEachSetOfItsPassStates) {
    const size_t before = BillboardWarmUpCount();
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    EXPECT_TRUE(WarmBillboardKind(8));
    EXPECT_FALSE(WarmBillboardKind(8));  // the same states: nothing new to make
    EXPECT_TRUE(WarmBillboardKind(7));   // another kind
    Blend(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR);
    EXPECT_TRUE(WarmBillboardKind(8));   // the same kind under other blending
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    EXPECT_TRUE(WarmBillboardKind(8));   // ... and other filtering
    EXPECT_FALSE(WarmBillboardKind(16));
    EXPECT_FALSE(WarmBillboardKind(-1));
    EXPECT_EQ(BillboardWarmUpCount(), before + 4);

    // A pass asked to warm with no effect live warms its kind with its
    // states; asked again, it warms nothing. Without the ask, nothing.
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    DrawEffects(8, 0xFFFFFFFFu, true);
    EXPECT_EQ(BillboardWarmUpCount(), before + 4);
    DrawEffects(8, 0xFFFFFFFFu, true, true);
    EXPECT_EQ(BillboardWarmUpCount(), before + 5);
    DrawEffects(8, 0xFFFFFFFFu, true, true);
    EXPECT_EQ(BillboardWarmUpCount(), before + 5);
}

TEST_F(BillboardWarmUp, NothingOfTheWarmUpShows) {
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.0f, 0), D3D_OK);
    Blend(D3DBLEND_ONE, D3DBLEND_ONE);
    ASSERT_TRUE(WarmBillboardKind(8));
    const std::vector<uint32_t> px = Read();
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x) ASSERT_EQ(Pixel(px, x, y), 0x808080u) << x << ", " << y;
}

TEST_F(BillboardWarmUp, TheFirstRealBillboardsAfterTheWarmUpCompileNothing) {
    // A picture whose sides are not powers of two, beside the 8 x 8 white one.
    D3DTexture* uneven = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&uneven, 12, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
    // Each pass with the states a scene draws it with: those set around it
    // and, for pass 0, its own alpha test and blending.
    struct Case {
        int32_t kind;
        DWORD src, dst;
        bool alpha_test;
    };
    // The pictures' contents reach the driver where they are first drawn
    // (a quad of another vertex format): that is no effect's drawing state.
    struct Plain {
        float x, y, z, rhw, u, v;
    };
    const Plain plain[4] = {{0, 0, 0, 1, 0, 0}, {4, 0, 0, 1, 1, 0}, {0, 4, 0, 1, 0, 1}, {4, 4, 0, 1, 1, 1}};
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    for (D3DTexture* t : {white_, uneven}) {
        D3D_SetTexture(0, t);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, plain, sizeof(Plain));
    }
    D3D_SetTexture(0, nullptr);
    // A first round of another kind's billboards: the driver makes one more
    // state of the screen billboards' program the first time real ones are
    // drawn in the process, whatever their pass (its code the same as a
    // warmed one's; a battle has drawn effects and screens before its own).
    auto DrawKind = [&](int32_t kind) {
        for (uint8_t depth : {0, 1}) {
            Add(new CBillboard(Record({-1, 1, 2}, 0.3f), 10, kind), white_, depth);
            Add(new C2DPlane(Record({48, 16, 0.5f}, 4), 10, kind), uneven, depth);
            Add(new CPrimitive(Record({1, -1, 2}, 0.25f), 10, kind, true, {0, 0, 1}, false), nullptr, depth);
        }
        UpdateEffects(0);
        DrawEffects(kind, 0xFFFFFFFFu, true, true);
    };
    PassStates(D3DBLEND_ONE, D3DBLEND_ZERO, false);
    DrawKind(7);
    DeleteAllEffects();
    for (const Case& c : {Case{0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
                          Case{6, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false},
                          Case{8, D3DBLEND_SRCALPHA, D3DBLEND_ONE, false},
                          Case{4, D3DBLEND_SRCALPHA, D3DBLEND_ONE, false}}) {
        SCOPED_TRACE(c.kind);
        PassStates(c.src, c.dst, c.alpha_test);
        // The warm-up, with no effect of the kind live, makes the driver's
        // code (after the frame's effect update, as a scene draws its passes).
        UpdateEffects(0);
        const uint64_t before_warm_up = Compiles();
        DrawEffects(c.kind, 0xFFFFFFFFu, true, true);
        const uint64_t warmed = Compiles();
        EXPECT_GT(warmed, before_warm_up);
        // Screen quads, screen-pixel planes and world quads; a picture whose
        // sides are powers of two, one whose sides are not, and none; tested
        // against depth and not.
        DrawKind(c.kind);
        EXPECT_EQ(Compiles(), warmed);
        DeleteAllEffects();
    }
    uneven->Release();
}

TEST_F(BillboardWarmUp, TheEffectServicesWarmAKindOnlyWhileWarmUpsAreOn) {
    // The 3-D renderer (the battle's) draws each kind through the effect
    // services, which warm the kind while it has turned warm-ups on.
    ronsel::renderer::effect_services_t& fx = ronsel::renderer::effect_services();
    const size_t before = BillboardWarmUpCount();
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    fx.draw_kind(8, 0xFFFFFFFFu);
    EXPECT_EQ(BillboardWarmUpCount(), before);
    fx.warm_up_kinds(true);
    fx.draw_kind(8, 0xFFFFFFFFu);
    fx.warm_up_kinds(false);
    EXPECT_EQ(BillboardWarmUpCount(), before + 1);
    Blend(D3DBLEND_ONE, D3DBLEND_ONE);
    fx.draw_kind(8, 0xFFFFFFFFu);
    EXPECT_EQ(BillboardWarmUpCount(), before + 1);
}

}  // namespace
