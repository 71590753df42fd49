// The zoom blur, the colour wash, the timed wait and the lights on the fake
// device: blur layers read back from the recorded texture draws.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effect/builders/cone_light_builders.h"
#include "effect/screen_effects.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "tests/effect/effect_support.h"

namespace {

using effecttest::EffectDeviceTest;
using platform::fake::D3D9;

// One recorded screen quad: its rectangle (the half-pixel shift taken off)
// and its colour.
struct DrawnQuad {
    float left, top, right, bottom;
    uint32_t colour;
};

class ScreenEffectsTest : public EffectDeviceTest {
protected:
    // The quads drawn with user-pointer vertices of the given stride.
    static std::vector<DrawnQuad> Quads(size_t stride, size_t colour_at, float shift) {
        std::vector<DrawnQuad> out;
        for (const auto& c : D3D9().calls()) {
            if (c.name != "DrawPrimitiveUP" || c.data.size() != 4 * stride) continue;
            float v0[2], v3[2];
            uint32_t colour = 0;
            std::memcpy(v0, c.data.data(), 8);
            std::memcpy(v3, c.data.data() + 3 * stride, 8);
            std::memcpy(&colour, c.data.data() + colour_at, 4);
            out.push_back({v0[0] + shift, v0[1] + shift, v3[0] + shift, v3[1] + shift, colour});
        }
        return out;
    }
    // The texture draws (x, y, z, rhw, colour, u, v), at their pixel edges.
    static std::vector<DrawnQuad> TextureQuads() { return Quads(28, 16, 0.5f); }
    // The colour fills (x, y, z, rhw, colour).
    static std::vector<DrawnQuad> Fills() { return Quads(20, 16, 0.0f); }
    void DrawAt(CEffect* e, double time) {
        e->time = time;
        D3D9().ClearCalls();
        EffectView().Prepare();
        e->Draw();
    }
};

TEST_F(ScreenEffectsTest, BlurLayersGrowAndFadeWithTheEnvelope) {
    efEffect::CScreenBlear* blur = SpawnScreenBlear(1.0, 0.3, 0.7, 0.05f, 4);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->kind, 7);
    EXPECT_TRUE(blur->registered());
    EXPECT_EQ(blur->spread_pixels, 51);  // trunc(1024 x 0.05)
    struct Case {
        double fade_in_end;
        double time;
        int32_t grow;                 // per layer
        std::vector<uint32_t> alpha;  // layers 1 to 3
    };
    // Step 128 / 4 = 32: alphas 96, 64, 32 at full envelope; half way up a
    // fade-in that ends at 0.5 the offset is trunc(51 x 0.5) = 25 and the
    // alphas trunc(96 x 0.5) = 48, 32, 16.
    const Case cases[] = {{0.3, 0.5, 51, {96, 64, 32}}, {0.5, 0.25, 25, {48, 32, 16}}};
    for (const Case& c : cases) {
        blur->fade_in_end = float(c.fade_in_end);
        DrawAt(blur, c.time);
        const std::vector<DrawnQuad> quads = TextureQuads();
        ASSERT_EQ(quads.size(), 3u) << c.time;
        for (size_t i = 0; i < 3; ++i) {
            const float g = float(c.grow * int32_t(i + 1));
            EXPECT_EQ(quads[i].left, -g) << c.time;
            EXPECT_EQ(quads[i].top, -g);
            EXPECT_EQ(quads[i].right, 1024 + g);
            EXPECT_EQ(quads[i].bottom, 576 + g);
            EXPECT_EQ(quads[i].colour, c.alpha[i] << 24 | 0xFFFFFFu) << c.time << " layer " << i + 1;
        }
    }
    // The states are put back.
    EXPECT_EQ(Calls("SetRenderState", "19, 5"), 1);  // source blend: source alpha
    EXPECT_EQ(State(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
    EXPECT_TRUE(blur->Update(0));
    blur->time = 1.0;
    EXPECT_FALSE(blur->Update(0));
    delete blur;
    EXPECT_EQ(EffectView().target, nullptr);  // its reference went with it
}

TEST_F(ScreenEffectsTest, BlurOfOneCopyOrNoneDrawsNothing) {
    for (int32_t copies : {1, 0, -3}) {
        efEffect::CScreenBlear* blur = SpawnScreenBlear(1.0, 0.3, 0.7, 0.05f, copies);
        ASSERT_NE(blur, nullptr);
        DrawAt(blur, 0.5);
        EXPECT_TRUE(TextureQuads().empty()) << copies;
        delete blur;
    }
}

TEST_F(ScreenEffectsTest, BlurWithoutARenderTargetSkipsTheFrame) {
    efEffect::CScreenBlear* blur = SpawnScreenBlear(1.0, 0.3, 0.7, 0.05f, 2);
    D3D9().FailNext("GetRenderTarget", D3DERR_INVALIDCALL);
    blur->time = 0.5;
    EffectView().Prepare();
    EXPECT_FALSE(blur->Draw());
    EXPECT_EQ(blur->frame_copy, nullptr);
    DrawAt(blur, 0.5);
    EXPECT_NE(blur->frame_copy, nullptr);
    EXPECT_EQ(TextureQuads().size(), 1u);
    delete blur;
}

TEST_F(ScreenEffectsTest, FadeBlendsAndColours) {
    efEffect::CScreenFade* fade = SpawnScreenFade(1.5, 0.333, 0.666, 0xFF000000u, 2);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->kind, 8);
    DrawAt(fade, 0.75);  // the middle: full
    ASSERT_EQ(Fills().size(), 1u);
    EXPECT_EQ(Fills()[0].colour, 0xFF000000u);
    EXPECT_EQ(Fills()[0].right, 1024.0f);
    EXPECT_EQ(Fills()[0].bottom, 576.0f);
    EXPECT_EQ(Calls("SetRenderState", "20, 6"), 1);  // alpha blending
    // A quarter second in: 0.25 / 1.5 / 0.333 of the rise, 255 x 0.5005 = 127.
    fade->time = 0.25;
    EXPECT_EQ(fade->FillColour(fade->Envelope()), 0x7F000000u);
    fade->time = 1.5;
    EXPECT_FALSE(fade->Update(0));
    delete fade;

    efEffect::CScreenFade* add = SpawnScreenFade(1, 0.5, 0.5, 0x80FF8040u, kScreenFadeAdditive);
    DrawAt(add, 0.5);
    EXPECT_EQ(Calls("SetRenderState", "19, 5"), 1);
    EXPECT_EQ(Calls("SetRenderState", "20, 2"), 1);  // destination: one
    EXPECT_EQ(Fills()[0].colour, 0x80FF8040u);
    delete add;

    // Multiplying: each channel x 128 / 255.
    efEffect::CScreenFade* mul = SpawnScreenFade(1, 0.5, 0.5, 0x80FF8040u, kScreenFadeMultiply);
    DrawAt(mul, 0.5);
    EXPECT_EQ(Calls("SetRenderState", "19, 1"), 1);  // source: zero
    EXPECT_EQ(Calls("SetRenderState", "20, 3"), 1);  // destination: source colour
    EXPECT_EQ(Fills()[0].colour, 0x80804020u);
    delete mul;
}

TEST_F(ScreenEffectsTest, FieldFadeWaitsTheDelayThenTheDuration) {
    EXPECT_EQ(SpawnFieldFade(0, 1.0f, 0), nullptr);
    EXPECT_EQ(EffectLiveCount(16), 0);
    efEffect::CFieldFade* wait = SpawnFieldFade(1, 1.0f, 0);
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->kind, 16);
    struct Case {
        double duration, delay, time;
        bool stays;
    };
    const Case cases[] = {{1, 0, 0.5, true}, {1, 0, 1.0, false}, {0, 0.5, 0.4, true},
                          {0, 0.5, 0.5, false}, {1, 0.5, 1.4, true}, {1, 0.5, 1.5, false}};
    for (const Case& c : cases) {
        wait->duration = c.duration;
        wait->delay = c.delay;
        wait->time = c.time;
        EXPECT_EQ(wait->Update(0), c.stays) << c.duration << " " << c.delay << " " << c.time;
    }
    delete wait;
}

TEST_F(ScreenEffectsTest, LightRangeFollowsItsPhase) {
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    auto* light = new efEffect::CLight(0.2, {1, 2, 3}, colour, 4, t_lerp);
    EXPECT_EQ(light->light.light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(light->light.light.Ambient.b, 0.25f);
    light->time = 0.1;  // half way up: brightness 2, range 2 pi^2
    EXPECT_TRUE(light->Update(0));
    EXPECT_NEAR(light->light.light.Range, 2 * 9.869605f, 1e-4f);
    light->intensity = 0;  // brightness 0 reaches nothing
    EXPECT_TRUE(light->Update(0));
    EXPECT_EQ(light->light.light.Range, 0.0f);
    // On the light list: applied to the first free slot, switched off with it.
    ReapplyEffectLights();
    EXPECT_EQ(light->light.index, 1);
    delete light;
    BOOL on = TRUE;
    device->GetLightEnable(1, &on);
    EXPECT_FALSE(on);
    ReapplyEffectLights();  // nothing left to apply
    device->GetLightEnable(1, &on);
    EXPECT_FALSE(on);
}

TEST_F(ScreenEffectsTest, AutoLightBrightensHoldsThenFadesAndTheLightEnds) {
    const float colour[4] = {1, 1, 1, 1};
    efEffect::CAutoLight* auto_light = MakeAutoLight(0.2, 0.3, 0.5, {0, 0, 0}, colour, 1, t_lerp);
    ASSERT_NE(auto_light, nullptr);
    auto* light = dynamic_cast<efEffect::CLight*>(FindEffect(auto_light->light));
    ASSERT_NE(light, nullptr);
    const EffectHandle light_handle = light->handle();
    // The light at its own time, the auto light at the same time.
    auto at = [&](double t) {
        light->time = auto_light->time = t;
        EXPECT_TRUE(light->Update(0));
        return auto_light->Update(0);
    };
    EXPECT_TRUE(at(0.1));
    EXPECT_FLOAT_EQ(light->phase, 0.5f);
    EXPECT_TRUE(at(0.45));
    EXPECT_FLOAT_EQ(light->phase, 1.0f);
    EXPECT_FALSE(at(0.5));  // the hold is over: the light starts its fade from full
    EXPECT_EQ(light->fade_out, 0.5);
    EXPECT_EQ(light->time, 0.0);
    delete auto_light;
    light->time = 0.25;
    EXPECT_TRUE(light->Update(0));
    EXPECT_FLOAT_EQ(light->phase, 0.5f);
    light->time = 0.55;
    EXPECT_FALSE(light->Update(0));  // ends
    light->ending = false;
    EXPECT_TRUE(light->Update(0));  // a light not ended by an auto light stays dark
    ASSERT_EQ(FindEffect(light_handle), light);
    delete light;
}

TEST_F(ScreenEffectsTest, AutoLightHandsOverFromTheBrightnessReached) {
    const float colour[4] = {1, 1, 1, 1};
    efEffect::CAutoLight* auto_light = MakeAutoLight(1.0, 0, 0.4, {0, 0, 0}, colour, 1, t_lerp);
    auto* light = dynamic_cast<efEffect::CLight*>(FindEffect(auto_light->light));
    ASSERT_NE(light, nullptr);
    light->time = 0.25;
    light->Update(0);  // a quarter up
    auto_light->time = 1.0;
    EXPECT_FALSE(auto_light->Update(0));
    EXPECT_DOUBLE_EQ(light->time, 0.3);  // (1 - 0.25) x 0.4: the fade starts at a quarter
    light->Update(0);
    EXPECT_FLOAT_EQ(light->phase, 0.25f);
    delete auto_light;
    delete light;
}

}  // namespace
