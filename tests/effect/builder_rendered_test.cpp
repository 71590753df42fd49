// A few frames of built effects on the OpenGL device (SDL_VIDEODRIVER=
// offscreen, Mesa), every texture a white placeholder: shards drawn
// additively (kind 5) and darkening (kind 6), and a model ring that turns
// its face to the camera while the flat one lies edge-on.
#include <gtest/gtest.h>

#include "effect/builders/model_builders.h"
#include "effect/builders/scatter_builders.h"
#include "effect/effect_view.h"
#include "effect/spawners/spawn_conventions.h"
#include "tests/effect/effect_frame.h"

namespace {

using testsupport::Near;

class BuilderFrame : public effecttest::EffectFrame {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EffectFrame::SetUp());
        saved_view_ = EffectView().view_direction;
        EffectView().view_direction = {0, 0, 1};
        // Every billboard the builders place gets the placeholder.
        SpawnObjectGates gates;
        gates.placed = [this](const char*, CBillboard* b) {
            if (b->texture) return;
            white_->AddRef();
            b->texture = white_;
        };
        SetSpawnObjectGates(gates);
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.0f, 0), D3D_OK);
    }
    void TearDown() override {
        SetSpawnObjectGates({});
        EffectView().view_direction = saved_view_;
        EffectFrame::TearDown();
    }
    // One motionless shard of the kind at (x, y, 2).
    CBillboard* Shard(float x, float y, int32_t kind, D3DCOLOR colour) {
        CBillboard* shard = nullptr;
        // The placeholder gate, and the shard noted as it is placed.
        SpawnObjectGates gates = SetSpawnObjectGates({});
        SpawnObjectGates wrapped = gates;
        wrapped.placed = [&](const char* t, CBillboard* b) {
            gates.placed(t, b);
            shard = b;
        };
        SetSpawnObjectGates(wrapped);
        EmitBallisticShards("stone_01", {x, y, 2}, 0.0001f, 0, 0.25f, colour, kind, 1, 0);
        SetSpawnObjectGates(gates);
        return shard;
    }
    D3DXVECTOR3 saved_view_{0, 0, 1};
};

TEST_F(BuilderFrame, ShardsAddInKind5AndDarkenInKind6) {
    CBillboard* add = Shard(-1, 0, 5, 0xFFFF0000u);
    CBillboard* dark = Shard(1, 0, 6, 0xFFFFFFFFu);
    ASSERT_NE(add, nullptr);
    ASSERT_NE(dark, nullptr);
    UpdateEffects(0);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    DrawEffects(5, 0xFFFFFFFFu, true);
    Blend(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR);
    DrawEffects(6, 0xFFFFFFFFu, true);
    const auto px = Read();
    // Additive red over grey: red saturates, the rest stays.
    EXPECT_TRUE(Near(Pixel(px, 16, 32), 0xFF8080u, 3)) << std::hex << Pixel(px, 16, 32);
    // Darkening white of alpha a: grey x (1 - a / 255).
    const uint32_t a = add->initial.color >> 24;
    const uint32_t d = dark->initial.color >> 24;
    EXPECT_GE(a, 178u);
    const uint32_t g = 0x80 * (255 - d) / 255;
    EXPECT_TRUE(Near(Pixel(px, 48, 32), g << 16 | g << 8 | g, 4)) << std::hex << Pixel(px, 48, 32) << " " << d;
    EXPECT_EQ(Pixel(px, 32, 8), 0x808080u);
}

TEST_F(BuilderFrame, TheModelRingFacesTheCameraAndTheFlatOneLiesEdgeOn) {
    CEffectModel* ring = MakeModelRing(1.0, {-1, 0, 2}, 1, 0xFFFF0000u, 0xFFFF0000u, nullptr, 1);
    CEffectModel* flat = MakeModelRingFlat(1.0, {1, 0, 2}, 1, 0xFFFF0000u, 0xFFFF0000u, nullptr, 1);
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(flat, nullptr);
    for (CEffectModel* m : {ring, flat}) {
        white_->AddRef();
        m->texture = white_;
        m->time = 0.5;  // scale sqrt(0.5): radii 0.35 and 0.71, 5.7 and 11.3 px
    }
    UpdateEffects(0);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    DrawEffects(5, 0xFFFFFFFFu, true);
    const auto px = Read();
    EXPECT_EQ(Pixel(px, 16, 32), 0x808080u);                                       // the hole
    EXPECT_TRUE(Near(Pixel(px, 24, 32), 0xFF8080u, 3)) << std::hex << Pixel(px, 24, 32);  // 8 px out: the ring
    EXPECT_TRUE(Near(Pixel(px, 16, 24), 0xFF8080u, 3)) << std::hex << Pixel(px, 16, 24);
    EXPECT_EQ(Pixel(px, 16, 46), 0x808080u);                                       // 14 px out: beyond it
    for (UINT x : {40u, 44u, 48u}) EXPECT_EQ(Pixel(px, x, 24), 0x808080u) << x;   // the flat ring is edge-on
}

}  // namespace
