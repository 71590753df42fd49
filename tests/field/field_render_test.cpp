// The field renderer on the fake device: the shader's technique choice and
// parameters, what each pass draws of a material, the final draw's culling,
// texture scroll and animation frames, the layer passes' traces, the shadow
// map's formats and light space, and the frame render's resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "field/field_map.h"
#include "field/field_material.h"
#include "field/field_render.h"
#include "field/field_shader.h"
#include "field/layer_draw.h"
#include "field/shadow_map.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_surface.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "shell/game_settings.h"
#include "tests/field/field_fixtures.h"
#include "tests/support/fake_application.h"

namespace {

using namespace field;

// Fixture shared by the device tests. It owns the meshes, textures and material records a test
// makes and reads results back from the call log of the fake device. Since the log grows until
// ClearCalls, tests that count draws or compare state sequences clear it right before the call
// under test.
class FieldRenderTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        shell::reset_game_settings();
    }
    void TearDown() override {
        // The shared targets go while the device that made them stands.
        foundation::reset_state("field.render_state");
        // Tests store AddRef'd textures in a record's extension, so the records go first, while
        // the fixture's own references still keep those textures alive.
        records.clear();
        for (D3DMesh* c : containers) c->Release();
        containers.clear();
        for (D3DTexture* t : textures) t->Release();
        textures.clear();
        // Settings are process-wide. They are reset on the way in and on the way out, so a test
        // that sets BumpEnable or ReflectLevel to 0 does not change the next one.
        shell::reset_game_settings();
        FakeApplicationTest::TearDown();
    }
    // Must run before anything that creates textures, meshes or effects. The size matters to tests
    // of derived sizes: ResourcesFollowTheSettings passes 1280 x 720 and expects a scene target of
    // exactly that size.
    void Device(UINT width = 1024, UINT height = 576) {
        D3DApplication* app = MakeDevice();
        app->params.EnableAutoDepthStencil = TRUE;
        app->params.AutoDepthStencilFormat = D3DFMT_D24S8;
        app->params.BackBufferWidth = width;
        app->params.BackBufferHeight = height;
    }
    // The returned texture carries one reference, which belongs to the fixture and is released in
    // TearDown. A test that also stores it in the field state, a container or a material must
    // AddRef it first, because that holder has a reference of its own.
    D3DTexture* Target(UINT w, UINT h) {
        D3DTexture* t = nullptr;
        EXPECT_EQ(D3D_CreateTexture(&t, w, h, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT), D3D_OK);
        textures.push_back(t);
        return t;
    }
    D3DMesh* Container() {
        ID3DXMesh* mesh = fieldtest::MakeMesh(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, fieldtest::TwoQuads(),
                                              fieldtest::TwoQuadIndices(), fieldtest::TwoQuadAttributes());
        EXPECT_NE(mesh, nullptr);
        D3DMesh* c = fieldtest::MakeContainer(mesh, 2);
        containers.push_back(c);
        return c;
    }
    // Each record is allocated separately, so the returned reference stays valid when a later call
    // makes the vector grow. Tests rely on this when they keep a record across several draws.
    SModelMaterial& Record(uint32_t flags, int32_t layer = kBlendCopy) {
        records.push_back(std::make_unique<SModelMaterial>());
        SModelMaterial& r = *records.back();
        r.index = 0;
        r.vertices = {0, 1, 2, 3};
        r.flags = flags;
        r.layer = layer;
        r.extension = std::make_unique<SFieldMaterialExtend>();
        return r;
    }
    // The record holds its extension through a base pointer, and the cast yields null for any
    // other type. Record() installs an SFieldMaterialExtend, so the result can be used directly on
    // the fixture's records.
    static SFieldMaterialExtend* Ext(SModelMaterial& r) {
        return dynamic_cast<SFieldMaterialExtend*>(r.extension.get());
    }
    // The field state shares ownership of the shader, so the raw pointer stays good only while
    // FieldState().fieldShader still holds it. A failed load is reported with the log, but the
    // test carries on.
    FieldShader* LoadShader() {
        auto shader = std::make_shared<FieldShader>();
        EXPECT_EQ(shader->Load(nullptr), D3D_OK) << Log();
        FieldState().fieldShader = shader;
        return shader.get();
    }
    // Returns copies in call order, so a result stays usable after the log is cleared.
    static std::vector<platform::fake::D3DCall> Calls(const std::string& name) {
        std::vector<platform::fake::D3DCall> out;
        for (auto& c : platform::fake::D3D9().calls())
            if (c.name == name) out.push_back(c);
        return out;
    }
    static int Count(const std::string& name) { return int(Calls(name).size()); }
    // The values a render state was set to, in order.
    static std::vector<unsigned> StateValues(D3DRENDERSTATETYPE state) {
        std::vector<unsigned> out;
        std::string prefix = std::to_string(unsigned(state)) + ", ";
        for (auto& c : Calls("SetRenderState"))
            if (c.args.compare(0, prefix.size(), prefix) == 0) out.push_back(unsigned(std::stoul(c.args.substr(prefix.size()))));
        return out;
    }
    // Compares the whole argument text, so the name, the type and the value must all agree, as in
    // "Aspect, float 2".
    static bool Uniform(const std::string& text) {
        for (auto& c : Calls("SetEffectUniform"))
            if (c.args == text) return true;
        return false;
    }

    // Holds one reference per container, given back in TearDown.
    std::vector<D3DMesh*> containers;
    std::vector<D3DTexture*> textures;
    std::vector<std::unique_ptr<SModelMaterial>> records;
};

// The cases fix the precedence. Water decides first, and then under and mirror choose among 5, 6
// and 7. Without water the mirror wins even at height 1 and gives 4. Only when both are absent
// does a non-zero height give 3 instead of 2, and under has no effect there.
TEST_F(FieldRenderTest, TechniqueTable) {
    const char* names[] = {"DefaultMap", "DefaultMap2", "NormalMap",    "ParallaxMap",
                           "ReflectMap", "WaterMap",    "UnderMap",     "WaterUnderMap"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(FieldTechniqueName(i), names[i]);
    EXPECT_EQ(FieldTechniqueName(-1), nullptr);
    EXPECT_EQ(FieldTechniqueName(8), nullptr);
    struct Case {
        bool water, under, mirror;
        float height;
        int technique;
    } cases[] = {
        {true, true, true, 0, 7}, {true, true, false, 0, 6}, {true, false, true, 0, 5}, {true, false, false, 1, 5},
        {false, false, true, 1, 4}, {false, true, false, 0.5f, 3}, {false, false, false, 0, 2},
    };
    for (const auto& k : cases)
        EXPECT_EQ(NormalMapTechnique(k.water, k.under, k.mirror, k.height), k.technique)
            << k.water << k.under << k.mirror << k.height;
}

TEST_F(FieldRenderTest, SelectTechniqueOutsideTheTableFails) {
    Device();
    FieldShader* shader = LoadShader();
    // Index 8 is one past the table. The refused call must leave a valid technique behind, so the
    // next line still reads 2.
    EXPECT_EQ(shader->SelectTechnique(8), E_FAIL);
    EXPECT_EQ(shader->technique, 2);
    // A successful selection also begins the effect, which is why the test has to pair it with
    // End().
    EXPECT_EQ(shader->SelectTechnique(5), D3D_OK);
    EXPECT_TRUE(shader->IsBegun());
    EXPECT_STREQ(shader->effect->effect->GetCurrentTechnique(), "WaterMap");
    shader->End();
    EXPECT_FALSE(shader->IsBegun());
}

// Water with a normal map and an existing under-water target uses the
// under-water view only with a non-zero underWave.
TEST_F(FieldRenderTest, WaterTechniqueFollowsTheUnderWave) {
    Device();
    FieldShader* shader = LoadShader();
    D3DMesh* c = Container();
    FieldState().under = Target(64, 64);
    FieldState().under->AddRef();
    // The 64 x 32 size is what gives the aspect of 2 checked at the end.
    FieldState().reflection = Target(64, 32);
    FieldState().reflection->AddRef();
    D3DTexture* normal = Target(4, 4);
    struct Case {
        uint32_t flags;
        float under_wave;
        int technique;
    } cases[] = {
        {MF_WATER | MF_NORMALMAP, 0.0f, 5},
        {MF_WATER | MF_NORMALMAP, 0.02f, 6},
        {MF_WATER | MF_NORMALMAP | MF_REFLECT, 0.02f, 7},
        {MF_NORMALMAP | MF_REFLECT, 0.0f, 4},
    };
    // The under-water target exists in all cases, so underWave alone moves plain water from 5 to
    // 6. Adding MF_REFLECT at the same 0.02 gives 7, and a mirror without water gives 4.
    for (const auto& k : cases) {
        SModelMaterial& r = Record(k.flags);
        Ext(r)->underWave = k.under_wave;
        Ext(r)->normalMap = normal;
        // One reference per record, since the records of all the cases stay alive until TearDown.
        normal->AddRef();
        // An impossible value first, so a draw that selects nothing cannot pass on the technique
        // left by the previous case.
        shader->technique = -1;
        EXPECT_EQ(FieldMaterialDraw(nullptr, nullptr, c, &r, nullptr), 1);
        EXPECT_EQ(shader->technique, k.technique) << k.flags << " " << k.under_wave;
        EXPECT_FALSE(shader->IsBegun());  // ended after the draw
    }
    // The mirror's aspect is the reflection target's width / height as floats.
    EXPECT_TRUE(Uniform("Aspect, float 2")) << "no Aspect 2";
}

// A material with both a normal map and a second texture keeps each in a slot
// of its own: the normal-map draw hands the shader its normal map (sampler 1 of
// the technique, beside the texture on 0) and leaves the second texture in the
// container; without bump mapping the normal map is let go and the
// multi-texture draw puts the second texture on stage 1.
TEST_F(FieldRenderTest, TheNormalMapAndTheSecondTextureKeepSeparateSlots) {
    Device();
    LoadShader();
    D3DMesh* c = Container();
    D3DTexture* normal = Target(4, 4);
    D3DTexture* second = Target(8, 8);
    second->AddRef();  // the container's reference
    c->textures2[0] = second;
    SModelMaterial& r = Record(MF_OPAQUE | MF_MULTI | MF_NORMALMAP);
    normal->AddRef();  // the material's reference
    Ext(r)->normalMap = normal;
    // Builds the text the fake device logs for SetTexture: the stage, then the address of the
    // underlying Direct3D texture, not of the D3DTexture wrapper.
    auto stage_args = [](DWORD stage, D3DTexture* t) {
        char text[64];
        std::snprintf(text, sizeof text, "%u, %p", unsigned(stage), static_cast<void*>(t->texture));
        return std::string(text);
    };
    auto bound = [&](const std::string& args) {
        for (auto& call : Calls("SetTexture"))
            if (call.args == args) return true;
        return false;
    };
    // Used for the negative checks. Looking at stages 0 to 7 shows that the texture was not bound
    // at all, rather than merely missing from the stage where it was expected.
    auto bound_anywhere = [&](D3DTexture* t) {
        for (DWORD stage = 0; stage < 8; ++stage)
            if (bound(stage_args(stage, t))) return true;
        return false;
    };

    // With bump mapping on, the draw must take the shader path and leave both pointers as they
    // were.
    shell::game_settings().BumpEnable = 1;
    platform::fake::D3D9().ClearCalls();
    ASSERT_EQ(FieldMaterialDraw(nullptr, nullptr, c, &r, nullptr), 1);
    EXPECT_TRUE(Uniform("NormalMap, texture unit 1"));
    EXPECT_TRUE(bound(stage_args(1, normal)));
    EXPECT_FALSE(bound_anywhere(second));
    EXPECT_EQ(Ext(r)->normalMap, normal);
    EXPECT_EQ(c->textures2[0], second);

    // The same record and container are drawn again, so only the setting differs from the first
    // half.
    shell::game_settings().BumpEnable = 0;
    platform::fake::D3D9().ClearCalls();
    ASSERT_EQ(FieldMaterialDraw(nullptr, nullptr, c, &r, nullptr), 1);
    // The draw changes the record itself: its reference is dropped and the pointer nulled. The
    // fixture's own reference keeps the texture valid for the bound_anywhere check below.
    EXPECT_EQ(Ext(r)->normalMap, nullptr);
    EXPECT_TRUE(bound(stage_args(1, second)));
    EXPECT_FALSE(bound_anywhere(normal));
    EXPECT_EQ(c->textures2[0], second);
    // Both textures go out in a single draw, not in one draw per texture.
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 1);
}

// What each pass leaves out: mirrors and under-water views are never drawn
// into the reflection or under-water target; reflect-only materials only there.
TEST_F(FieldRenderTest, PassesLeaveOutMaterials) {
    Device();
    D3DMesh* c = Container();
    // The shadow passes work by opt-in: a plain opaque material is absent from the depth pass, a
    // caster is drawn there but not in the receive pass, and a receiver is drawn in the receive
    // pass. MF_NO_REFLECT keeps a material out of the reflection only, so the under-water pass
    // still draws it.
    struct Case {
        uint32_t flags, pass;
        bool drawn;
    } cases[] = {
        {MF_OPAQUE, 0, true},
        {MF_OPAQUE, kPassReflect, true},
        {MF_REFLECT, kPassReflect, false},
        {MF_REFLECT, kPassUnder, false},
        {MF_WATER | MF_UNDER, kPassUnder, false},
        {MF_WATER | MF_UNDER, kPassReflect, false},
        {MF_WATER | MF_UNDER, 0, true},
        {MF_REFLECT_ONLY, 0, false},
        {MF_REFLECT_ONLY, kPassReflect, true},
        {MF_NO_REFLECT, kPassReflect, false},
        {MF_NO_REFLECT, kPassUnder, true},
        {MF_OPAQUE, kPassShadowDepth, false},
        {MF_CASTER, kPassShadowDepth, true},
        {MF_CASTER, kPassShadowReceive, false},
        {MF_RECEIVER, kPassShadowReceive, true},
    };
    for (const auto& k : cases) {
        SModelMaterial& r = Record(k.flags);
        FieldState().passMask = k.pass;
        platform::fake::D3D9().ClearCalls();
        // A material that is left out still returns 1. Being skipped is not a failure, so the call
        // log is the only place where the difference shows.
        EXPECT_EQ(FieldMaterialDraw(nullptr, nullptr, c, &r, nullptr), 1);
        EXPECT_EQ(Count("DrawIndexedPrimitive") > 0, k.drawn) << std::hex << k.flags << " pass " << k.pass;
    }
}

// An alpha layer without a cull setting draws twice, back faces (CW) first;
// a mirrored pass exchanges the two, and a mirrored model with it cancels out.
TEST_F(FieldRenderTest, AlphaLayerDrawsTwiceWithTheCullPair) {
    Device();
    D3DMesh* c = Container();
    SModelMaterial& r = Record(MF_OPAQUE, kBlendAlpha);
    // The two mirror flags act as an exclusive or: one alone swaps the pair, and both together
    // give the same order as neither.
    struct Case {
        bool pass_mirrored, model_mirrored;
        std::vector<unsigned> culls;
    } cases[] = {
        {false, false, {D3DCULL_CW, D3DCULL_CCW}},
        {true, false, {D3DCULL_CCW, D3DCULL_CW}},
        {true, true, {D3DCULL_CW, D3DCULL_CCW}},
    };
    // D3DCULL_CW drops the clockwise front faces, so the first draw shows the back faces and the
    // front faces then blend over them. With the order reversed, the far side of the model would
    // be blended on top of the near side.
    for (const auto& k : cases) {
        platform::fake::D3D9().ClearCalls();
        ApplyMaterialStatesAndDraw(c, &r, k.pass_mirrored, k.model_mirrored);
        EXPECT_EQ(StateValues(D3DRS_CULLMODE), k.culls);
        EXPECT_EQ(Count("DrawIndexedPrimitive"), 2);
    }
    // A cull setting 13 (ccw then cw) is put back afterwards.
    Ext(r)->cullMode = 13;
    // D3DCULL_NONE is a value that neither of the two draws sets, so a third entry in the list can
    // only be the restored state. The log is cleared next so that this call is not counted.
    D3D_CurrentDevice()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    platform::fake::D3D9().ClearCalls();
    ApplyMaterialStatesAndDraw(c, &r, false, false);
    EXPECT_EQ(StateValues(D3DRS_CULLMODE), (std::vector<unsigned>{D3DCULL_CCW, D3DCULL_CW, D3DCULL_NONE}));
}

TEST_F(FieldRenderTest, ScrollReversesWhereTheCosineIsNegative) {
    D3DXMATRIX m0, m1;
    // Period 2 s: at 0.25 s cos(pi/4) > 0, at 0.75 s cos(3 pi/4) < 0.
    FieldScrollMatrices(&m0, &m1, 0.5f, 0.25f, 2.0f, 0.25, false);
    EXPECT_NEAR(m0._31, 0.5f * 0.70710678f, 1e-5f);
    EXPECT_NEAR(m0._32, 0.25f * 0.70710678f, 1e-5f);
    // Stage 0 carries only an offset, in _31 and _32 (the translation row for two-coordinate
    // texture transforms). Its scale stays 1, whereas stage 1 is also scaled and turned.
    EXPECT_EQ(m0._11, 1.0f);
    // The angle is 2 pi x time / period, here 2 pi x 0.75 / 2 = 3 pi / 4. The offset is therefore
    // 0.5 x -0.7071 = -0.3536, and both stages turn back together.
    FieldScrollMatrices(&m0, &m1, 0.5f, 0.25f, 2.0f, 0.75, false);
    EXPECT_NEAR(m0._31, -0.5f * 0.70710678f, 1e-5f);
    EXPECT_NEAR(m1._31, -0.5f * 0.70710678f, 1e-5f);
    // Stage 1: scaling 0.6 x 0.5 turned by 0.0628 rad.
    EXPECT_NEAR(m1._11, 0.6f * std::cos(0.0628318563f), 1e-6f);
    EXPECT_NEAR(m1._22, 0.5f * std::cos(0.0628318563f), 1e-6f);
    // Without a period the clock itself, fraction toward zero.
    FieldScrollMatrices(&m0, &m1, 0.3f, 0, 0, 10.5, true);
    // 0.3 x 10.5 = 3.15, of which only the fraction 0.15 is kept. The last argument, now true,
    // changes the stage 1 scale from 0.6 to 0.98.
    EXPECT_NEAR(m0._31, 0.15f, 1e-4f);
    EXPECT_NEAR(m1._11, 0.98f * std::cos(0.0628318563f), 1e-6f);
}

TEST_F(FieldRenderTest, AnimationFrameEveryHalfSecondForFourFramesOverTwoSeconds) {
    // Four frames over 2 s last 0.5 s each, and the clock wraps at the cycle. 1.99 s is still
    // frame 3, 2.0 s starts again at 0, and 2.6 s is 0.6 s into the second cycle, so frame 1.
    const double clocks[] = {0.0, 0.49, 0.5, 1.0, 1.99, 2.0, 2.6};
    const int frames[] = {0, 0, 1, 2, 3, 0, 1};
    for (size_t i = 0; i < std::size(clocks); ++i) EXPECT_EQ(FieldAnimationFrame(4, clocks[i], 2.0f), frames[i]);
    // A cycle length of zero selects frame 0 rather than dividing by it.
    EXPECT_EQ(FieldAnimationFrame(4, 1.0, 0.0f), 0);  // no cycle
}

// ---------------------------------------------------------------- layer passes

std::vector<std::pair<int, uint32_t>> g_hooks;
// The stage at which RecordingHook returns 0. The default of -1 matches no stage, so all the
// layers run.
int g_stop_at = -1;
// Records the stage before deciding, so the stage that stops the drawing is itself in the list.
int RecordingHook(int stage, uint32_t mask, field::CFieldMap*) {
    g_hooks.push_back({stage, mask});
    return stage == g_stop_at ? 0 : 1;
}

// Fixture for DrawFieldLayers with a recording hook installed. The hook is a plain function
// without a user pointer, so it writes to globals, and SetUp clears those before each test.
class LayerPassTest : public FieldRenderTest {
protected:
    void SetUp() override {
        FieldRenderTest::SetUp();
        g_hooks.clear();
        g_stop_at = -1;
        Device();
        FieldState().drawHook = RecordingHook;
    }
    std::vector<int> Stages() const {
        std::vector<int> s;
        for (auto& h : g_hooks) s.push_back(h.first);
        return s;
    }
    // A shadow map and a camera and light it can work with.
    void Shadows() {
        // An ASSERT in this helper returns from the helper only, not from the calling test. The
        // map is published in the field state after its effect and targets have succeeded, so a
        // failure leaves none there.
        auto shadow = std::make_shared<ShadowMap>();
        ASSERT_EQ(shadow->LoadEffect(nullptr), D3D_OK) << Log();
        ASSERT_EQ(shadow->CreateTargets(64, 64, D3DFMT_R16F, D3DFMT_D16), D3D_OK) << Log();
        shadow->SetBox({-10, 0, -10}, {10, 2, 10});
        FieldState().shadowMap = shadow;
        D3DApplication* app = D3DApplication::Get();
        // The view runs along (0, -10, 20) and the light below along (1, -1, 0.5). They must not
        // be parallel, because ComputeShadowLightSpace refuses a light that points along the view.
        D3DXVECTOR3 eye(0, 10, -20), at(0, 0, 0), up(0, 1, 0);
        D3D_SetViewLookAt(&eye, &at, &up);
        D3D_SetPerspective(0.8f, 1.0f, 1.0f, 100.0f);
        (void)app;
        D3DLIGHT9 light;
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Direction = {1, -1, 0.5f};
        app->device->SetLight(0, &light);
        app->device->LightEnable(0, TRUE);
    }
};

// The stages in the order the hook is called during one complete pass. The numbers are identifiers
// and do not rise with the order, so sorting this list would break the comparison.
const std::vector<int> kAllStages = {32, 1, 5, 8, 12, 6, 14, 9, 10, 13, 11};

TEST_F(LayerPassTest, ReflectionPassCullsClockwiseWithoutShadowPasses) {
    Shadows();
    // Both shadow features are on and a shadow map is present, so the missing depth pass can only
    // be due to the pass mask.
    FieldState().features = kFeatureShadowCast | kFeatureShadowReceive;
    FieldState().passMask = kPassReflect;
    platform::fake::D3D9().ClearCalls();
    EXPECT_EQ(DrawFieldLayers(nullptr), 1);
    // Mirroring reverses the winding of the triangles, so the reflection has to cull the opposite
    // side from the main pass, which starts with D3DCULL_CCW.
    EXPECT_EQ(StateValues(D3DRS_CULLMODE).front(), unsigned(D3DCULL_CW));
    EXPECT_EQ(Stages(), kAllStages);
    for (auto& h : g_hooks) EXPECT_EQ(h.second, kPassReflect);
    EXPECT_EQ(Count("SetRenderTarget"), 0);  // no depth pass
}

TEST_F(LayerPassTest, MainPassRunsTheTwoShadowPasses) {
    Shadows();
    FieldState().features = kFeatureShadowCast | kFeatureShadowReceive;
    platform::fake::D3D9().ClearCalls();
    EXPECT_EQ(DrawFieldLayers(nullptr), 1) << Log();
    EXPECT_EQ(StateValues(D3DRS_CULLMODE).front(), unsigned(D3DCULL_CCW));
    // Stage 1 comes round three times in one call, and the masks seen there give the order: the
    // normal layers first, then the casters' depth, then the receivers.
    std::vector<uint32_t> at_stage1;
    for (auto& h : g_hooks)
        if (h.first == 1) at_stage1.push_back(h.second);
    EXPECT_EQ(at_stage1, (std::vector<uint32_t>{0, kPassShadowDepth, kPassShadowReceive}));
    EXPECT_EQ(Count("SetRenderTarget"), 2);  // into the shadow map and back
    // The shadow passes change the shared mask while they run. It must be 0 again afterwards, or
    // the next draw would be filtered as a shadow pass.
    EXPECT_EQ(FieldState().passMask, 0u);
}

TEST_F(LayerPassTest, PocketsAreStencilTestedOnlyWithClipSurfaces) {
    // The feature word uses the same bits as the material flags, beside the separate kFeature
    // bits. It tells the layer code which kinds of layer to run.
    FieldState().features = MF_POKET;
    platform::fake::D3D9().ClearCalls();
    DrawFieldLayers(nullptr);
    auto stencil = StateValues(D3DRS_STENCILENABLE);
    // Looks only for the value 1, so switching the stencil test off is allowed here.
    EXPECT_TRUE(std::find(stencil.begin(), stencil.end(), 1u) == stencil.end());

    FieldState().features = MF_POKET | MF_CLIP;
    platform::fake::D3D9().ClearCalls();
    DrawFieldLayers(nullptr);
    stencil = StateValues(D3DRS_STENCILENABLE);
    // The clip marks, then the pocket test, each switched off again.
    EXPECT_EQ(stencil, (std::vector<unsigned>{1, 0, 1, 0}));
}

TEST_F(LayerPassTest, HookZeroAtStageOneStopsTheTranslucentLayers) {
    // Stopping at stage 1 leaves 32 and 1 in the list, and the zero also becomes the result of
    // DrawFieldLayers.
    g_stop_at = 1;
    FieldState().features = MF_TRANS;
    platform::fake::D3D9().ClearCalls();
    EXPECT_EQ(DrawFieldLayers(nullptr), 0);
    EXPECT_EQ(Stages(), (std::vector<int>{32, 1}));
    // The translucent layers' blend (SRCALPHA) was never set up.
    auto src = StateValues(D3DRS_SRCBLEND);
    EXPECT_TRUE(std::find(src.begin(), src.end(), unsigned(D3DBLEND_SRCALPHA)) == src.end());
}

int g_callback_calls = 0;
void* g_callback_user = nullptr;
// Returns 0 at stage 5, the third stage in the order, so the call count shows both that drawing
// went that far and that it stopped there.
int CountingCallback(int stage, uint32_t, void* user) {
    ++g_callback_calls;
    g_callback_user = user;
    return stage == 5 ? 0 : 1;
}

// The scene framework's callback gets its user pointer at every stage up to the stop.
TEST_F(LayerPassTest, RenderCallbackCarriesItsUserPointer) {
    int marker = 0;
    g_callback_calls = 0;
    SetFieldRenderCallback(CountingCallback, &marker);
    EXPECT_EQ(DrawFieldLayers(nullptr), 0);  // stopped at stage 5
    EXPECT_EQ(g_callback_calls, 3);          // 32, 1, 5
    EXPECT_EQ(g_callback_user, &marker);
    // The user pointer refers to a local variable, so the callback must be removed before the test
    // returns. Removing it leaves drawHook empty; the hook installed by SetUp does not come back.
    SetFieldRenderCallback(nullptr, nullptr);
    EXPECT_EQ(FieldState().drawHook, nullptr);
}

// ---------------------------------------------------------------- shadow map

TEST(ShadowFormatTest, ChainEndsAtR32F) {
    // No format leads back to an earlier one, so a fallback loop ends. The longest path here
    // starts at A16B16G16R16F and goes through A32B32G32R32F, G32R32F and R32F to UNKNOWN.
    struct Case {
        D3DFORMAT from, next;
    } cases[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_R16F},         {D3DFMT_G16R16F, D3DFMT_G32R32F},
        {D3DFMT_A32B32G32R32F, D3DFMT_G32R32F}, {D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F},
        {D3DFMT_R16F, D3DFMT_R32F},             {D3DFMT_G32R32F, D3DFMT_R32F},
        {D3DFMT_R32F, D3DFMT_UNKNOWN},
    };
    for (const auto& k : cases) EXPECT_EQ(NextShadowFormat(k.from), k.next) << k.from;
}

TEST_F(FieldRenderTest, ShadowTargetsFallBackAlongTheFormatChain) {
    Device();
    ShadowMap half;
    ASSERT_EQ(half.CreateTargets(32, 32, D3DFMT_R16F, D3DFMT_D16), D3D_OK);
    EXPECT_EQ(half.texture->format, D3DFMT_R16F);
    // From here the device refuses R16F. The same request as before must still succeed, but with
    // the next format in the chain, R32F.
    platform::fake::D3D9().FailCheckDeviceFormat(D3DFMT_R16F);
    ShadowMap shadow;
    ASSERT_EQ(shadow.CreateTargets(32, 32, D3DFMT_R16F, D3DFMT_D16), D3D_OK);
    EXPECT_EQ(shadow.texture->format, D3DFMT_R32F);
    EXPECT_STREQ(shadow.texture->display_name(), "SHADOWMAP");
    EXPECT_STREQ(shadow.depth->display_name(), "SHADOWDEPTH");
    // The refusals add up. With R32F refused as well, the chain runs R16F, R32F, UNKNOWN, so the
    // call fails and must leave no texture behind.
    platform::fake::D3D9().FailCheckDeviceFormat(D3DFMT_R32F);
    ShadowMap refused;
    EXPECT_EQ(refused.CreateTargets(32, 32, D3DFMT_R16F, D3DFMT_D16), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(refused.texture, nullptr);
}

// The focused volume lies in the receiver box (signed plane distances, so a
// box away from the origin clips where it is) and the light projection maps
// all of it into the unit volume.
TEST(ShadowLightSpaceTest, VolumeInTheBoxAndInsideTheLightProjection) {
    D3DXVECTOR3 eye(110, 10, 90), target(110, 0, 110), up(0, 1, 0);
    D3DXMATRIX view, projection, vp;
    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.0f, 1.0f, 60.0f);
    // Row-vector order, view before projection. The light matrices below are multiplied in the
    // same order.
    D3DXMatrixMultiply(&vp, &view, &projection);
    const D3DXVECTOR3 lo(100, 0, 95), hi(120, 12, 130);
    ShadowLightSpace space;
    ASSERT_TRUE(ComputeShadowLightSpace(&space, eye, target, {0.3f, -1, 0.4f}, vp, lo, hi));
    // An empty volume would let the loop below pass without checking a single point.
    ASSERT_FALSE(space.body.empty());
    D3DXMATRIX lvp;
    D3DXMatrixMultiply(&lvp, &space.lightView, &space.lightProjection);
    for (const auto& p : space.body) {
        EXPECT_GE(p.x, lo.x - 1e-3f);
        EXPECT_LE(p.x, hi.x + 1e-3f);
        EXPECT_GE(p.y, lo.y - 1e-3f);
        EXPECT_LE(p.y, hi.y + 1e-3f);
        EXPECT_GE(p.z, lo.z - 1e-3f);
        EXPECT_LE(p.z, hi.z + 1e-3f);
        D3DXVECTOR3 q;
        D3DXVec3TransformCoord(&q, &p, &lvp);
        EXPECT_LE(std::fabs(q.x), 1.0f + 1e-3f);
        EXPECT_LE(std::fabs(q.y), 1.0f + 1e-3f);
        // Direct3D clip space runs from 0 to 1 in depth but from -1 to 1 in x and y, hence the
        // different lower bound.
        EXPECT_GE(q.z, -1e-3f);
        EXPECT_LE(q.z, 1.0f + 1e-3f);
    }
    // A light straight along the view gives no warp direction: no shadows.
    D3DXVECTOR3 along = target - eye;
    // The direction is (0, -10, 20), exactly target minus eye. The false result is what tells the
    // caller to draw without shadows.
    EXPECT_FALSE(ComputeShadowLightSpace(&space, eye, target, along, vp, lo, hi));
}

// ---------------------------------------------------------------- frame resources

TEST(FieldSizesTest, BaseAndTargetSizes) {
    // In these cases the result is the largest power of two not above the width, 1280 giving 1024
    // and 640 giving 512, except that a width of 200 is raised to 256.
    EXPECT_EQ(FieldBaseSize(1280, 720), 1024u);
    EXPECT_EQ(FieldBaseSize(1024, 576), 1024u);
    EXPECT_EQ(FieldBaseSize(200, 100), 256u);
    EXPECT_EQ(FieldBaseSize(640, 480), 512u);
    // Level 1 takes a quarter of the base size and level 2 a half. The third argument divides the
    // result, so 512 / 2 = 256, and the final flag doubles it, 256 to 512. Level 0 gives 0,
    // meaning no target.
    EXPECT_EQ(ReflectTargetSize(1, 1024, 1, false), 256u);
    EXPECT_EQ(ReflectTargetSize(2, 1024, 1, false), 512u);
    EXPECT_EQ(ReflectTargetSize(1, 1024, 1, true), 512u);
    EXPECT_EQ(ReflectTargetSize(2, 1024, 2, false), 256u);
    EXPECT_EQ(ReflectTargetSize(0, 1024, 1, false), 0u);
}

TEST_F(FieldRenderTest, ResourcesFollowTheSettings) {
    Device(1280, 720);
    shell::game_settings().ReflectLevel = 2;
    SFieldMapInfo info;
    info.glareDirections = 1;
    info.glareSteps = 2;
    // A reference to the shared state, so the checks after the second PrepareFieldResources see
    // what that call released.
    FieldRenderState& s = FieldState();
    s.features = MF_REFLECT | MF_UNDER | kFeatureGlare;
    PrepareFieldResources(&info, nullptr);
    ASSERT_NE(s.reflection, nullptr) << Log();
    // The 1280 wide back buffer has a base size of 1024, and level 2 halves it to 512. The
    // under-water target keeps the full 1024, the glare target is an eighth of it, and the scene
    // target follows the back buffer itself.
    EXPECT_EQ(s.reflection->texture_width, 512u);
    EXPECT_STREQ(s.reflection->display_name(), "REFLECT");
    ASSERT_NE(s.under, nullptr);
    EXPECT_EQ(s.under->texture_width, 1024u);
    ASSERT_NE(s.glare, nullptr);
    EXPECT_EQ(s.glare->texture_width, 128u);
    ASSERT_NE(s.scene, nullptr);
    EXPECT_EQ(s.scene->texture_width, 1280u);
    EXPECT_EQ(s.scene->texture_height, 720u);
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u);

    // Glare off releases both glare targets; ReflectLevel 0 the mirror targets.
    shell::game_settings().GlareEnable = 0;
    shell::game_settings().ReflectLevel = 0;
    PrepareFieldResources(&info, nullptr);
    EXPECT_EQ(s.scene, nullptr);
    EXPECT_EQ(s.glare, nullptr);
    EXPECT_EQ(s.reflection, nullptr);
    EXPECT_EQ(s.under, nullptr);
    EXPECT_EQ(s.fieldShader, nullptr);
}

TEST_F(FieldRenderTest, MissingBackgroundClearsWithTheBackgroundColour) {
    Device();
    SFieldMapInfo info;
    info.bgColor = 0xFF102030u;
    platform::fake::D3D9().ClearCalls();
    // With no map the call returns 0, yet the frame is still cleared, so the screen does not keep
    // its previous contents.
    EXPECT_EQ(RenderField(nullptr, &info, nullptr, nullptr), 0);
    auto clears = Calls("Clear");
    ASSERT_FALSE(clears.empty());
    EXPECT_NE(clears.front().args.find("0xFF102030"), std::string::npos) << clears.front().args;
}

// The landscape's horizon is the projection of the point far ahead of the
// camera (the viewport's centre row here): a rectangle above it draws
// nothing, one below it is covered whole, one across it from the horizon down.
TEST_F(FieldRenderTest, LandscapeStartsAtTheHorizon) {
    Device(64, 64);
    D3DXVECTOR3 eye(0, 5, -10), at(0, 0, 0), up(0, 1, 0);
    D3D_SetViewLookAt(&eye, &at, &up);
    D3D_SetPerspective(0.8f, 1.0f, 1.0f, 100.0f);
    D3DVIEWPORT9 vp{0, 0, 64, 64, 0, 1};
    D3D_SetViewport(&vp);
    D3DTexture* ground = Target(4, 4);
    SFieldMapInfo info;
    struct Case {
        D3DRectF rect;
        bool drawn;
        float top;
    } cases[] = {
        {{0, 0, 64, 32}, false, 0},
        {{0, 40, 64, 64}, true, 40},
        {{0, 0, 64, 64}, true, 32},
    };
    // The viewport is 64 rows high, so the horizon is row 32. The first rectangle ends there and
    // draws nothing, the second starts below it and keeps its own top of 40, and the third is cut
    // to start at 32.
    for (const auto& k : cases) {
        platform::fake::D3D9().ClearCalls();
        DrawBackgroundLandscape(k.rect, ground, 0xFFFFFFFFu, info);
        auto draws = Calls("DrawPrimitiveUP");
        ASSERT_EQ(draws.size(), k.drawn ? 1u : 0u) << k.rect.top;
        if (!k.drawn) continue;
        ASSERT_GE(draws[0].data.size(), 8u);
        float y;
        // The vertex begins with x, so y is found at byte 4.
        std::memcpy(&y, draws[0].data.data() + 4, 4);
        // Direct3D 9 puts pixel centres on whole coordinates, so screen-space vertices are moved
        // by half a pixel: the tops become 39.5 and 31.5.
        EXPECT_NEAR(y, k.top - 0.5f, 1e-3f);
    }
}

// The pipe panorama: u runs from yaw / 2 pi over the field of view.
TEST_F(FieldRenderTest, PipeBackgroundFollowsTheCameraYaw) {
    Device(64, 64);
    D3DXVECTOR3 eye(0, 0, 0), at(1, 0, 1), up(0, 1, 0);
    D3D_SetViewLookAt(&eye, &at, &up);
    D3DTexture* sky = Target(4, 4);
    SFieldMapInfo info;
    info.fov = 0.5f;
    info.bgScaleU = 2.0f;
    platform::fake::D3D9().ClearCalls();
    DrawBackgroundPipe(D3DRectF{8, 0, 56, 64}, sky, 0xFFFFFFFFu, info);
    auto draws = Calls("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    // Each vertex takes 28 bytes: a four-float position, a four-byte colour at 16, then u at 20
    // and v at 24. Two whole vertices are needed for the reads below.
    ASSERT_GE(draws[0].data.size(), 2 * 28u);
    float x0, u0, u1, v1;
    std::memcpy(&x0, draws[0].data.data(), 4);
    std::memcpy(&u0, draws[0].data.data() + 20, 4);
    std::memcpy(&u1, draws[0].data.data() + 28 + 20, 4);
    std::memcpy(&v1, draws[0].data.data() + 28 + 24, 4);
    EXPECT_FLOAT_EQ(x0, 7.5f);
    EXPECT_NEAR(u0, 0.25f, 1e-5f);  // (pi / 4) / 2 pi x 2
    // The field of view adds 0.5 / 2 pi x 2 = 0.159, so the second vertex lies at about 0.409.
    EXPECT_NEAR(u1, 0.25f + 0.5f / 6.2831853f * 2, 1e-5f);
    EXPECT_EQ(v1, 0.0f);
}

TEST(GlareTest, CopiesGrowOrStretchByDirection) {
    SFieldMapInfo info;
    info.glareSteps = 2;
    info.glareSpread = 0.1f;
    info.glareIntensity = 0.8f;
    struct Copy {
        float r[4], level;
    };
    std::vector<Copy> copies;
    // The lambda captures nothing so that it can serve as a plain function pointer, and the vector
    // arrives through the user argument. The rectangle is copied value by value because it is
    // passed as a pointer.
    auto emit = [](const float r[4], float level, void* user) {
        static_cast<std::vector<Copy>*>(user)->push_back(Copy{{r[0], r[1], r[2], r[3]}, level});
    };
    info.glareDirections = 1;
    GlareCopies(info, 0, 0, 100, 50, 100, 50, emit, &copies);
    ASSERT_EQ(copies.size(), 2u);
    // With one direction the copy grows on all sides. Step 1 of 2 adds 100 x 0.1 x 1/2 = 5 to the
    // width, 2.5 on each side, and the second step adds twice that. The intensity is shared out
    // among the copies, 0.8 / 2 = 0.4.
    EXPECT_FLOAT_EQ(copies[0].r[0], -2.5f);
    EXPECT_FLOAT_EQ(copies[0].r[3], 51.25f);
    EXPECT_FLOAT_EQ(copies[1].r[2], 105.0f);
    EXPECT_FLOAT_EQ(copies[0].level, 0.4f);
    // The callback appends, so the earlier copies must go before the indices below can be right.
    copies.clear();
    info.glareDirections = 4;  // 45, 135, 225, 315 degrees
    GlareCopies(info, 0, 0, 100, 50, 100, 50, emit, &copies);
    // Four directions of two steps each, with all the steps of one direction in a row. Direction 2
    // therefore starts at index 4, and each copy has the level 0.8 / 8 = 0.1.
    ASSERT_EQ(copies.size(), 8u);
    EXPECT_FLOAT_EQ(copies[0].level, 0.1f);
    // Direction 0 at 45 degrees, step 1: right and bottom stretched.
    EXPECT_FLOAT_EQ(copies[0].r[0], 0.0f);
    EXPECT_NEAR(copies[0].r[2], 100 + 100 * 0.1f * 0.5f * 0.70710678f, 1e-4f);
    EXPECT_NEAR(copies[0].r[3], 50 + 50 * 0.1f * 0.5f * 0.70710678f, 1e-4f);
    // Direction 2 at 225 degrees: left and top.
    EXPECT_NEAR(copies[4].r[0], -100 * 0.1f * 0.5f * 0.70710678f, 1e-4f);
    EXPECT_FLOAT_EQ(copies[4].r[2], 100.0f);
}

}  // namespace
