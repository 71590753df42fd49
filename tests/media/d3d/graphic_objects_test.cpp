// Framework graphic objects and raw render states on the fake device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/d3d/graphic_objects.h"
#include "media/d3d/raw_render_states.h"
#include "platform/d3d9/shader_tokens.h"
#include "tests/media/d3d/texture_support.h"

namespace texturetest {
namespace {

using namespace ronsel::graphic;

// Runs the framework's graphic objects on a fake Direct3D device and reads the device's states
// back to see what they did. File textures load on prepare and share one picture per name; effects
// change states in begin and put them back in end, so a test compares values taken before and
// after. The monochrome effect uses a pixel shader when it can and texture stages otherwise, which
// depends on the ShaderEnable setting and the capability profile, both set before the device is
// made. Further tests cover shared presets, camera and matrix helpers, and the shader assembler,
// largely without a device.
class GraphicObjectsTest : public FakeDeviceTest {
protected:
    void SetUp() override { FakeDeviceTest::SetUp(); }
    // The value starts at 0, so a read that fails looks like a state of 0. Render works the same
    // way.
    DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE t) {
        DWORD v = 0;
        device()->GetTextureStageState(stage, t, &v);
        return v;
    }
    DWORD Render(D3DRENDERSTATETYPE t) {
        DWORD v = 0;
        device()->GetRenderState(t, &v);
        return v;
    }
};

TEST_F(GraphicObjectsTest, FileTextureLoadsOnceAndSharesThePicture) {
    MakeDevice();
    PutPng("chara\\a.png", 4, 4);
    file_texture_t t(ronsel::basic_string_t<char>("Chara\\A.PNG"), 3);
    // The state is 0 before prepare, 1 once the picture is loaded and -1 after a failure.
    EXPECT_EQ(t.state(), 0);
    t.prepare();
    ASSERT_EQ(t.state(), 1);
    ASSERT_NE(t.d3d_texture(), nullptr);
    EXPECT_EQ(t.texture()->pool, D3DPOOL_MANAGED);
    EXPECT_EQ(t.texture()->plain()->GetLevelCount(), 3u);  // "MipMap" on: the object's count
    file_texture_t same(ronsel::basic_string_t<char>("chara\\a.png"), 3);
    same.prepare();
    EXPECT_EQ(same.texture().get(), t.texture().get());
    // One reference for each of the two objects: the second prepare found the loaded picture
    // although the name differs in case.
    EXPECT_EQ(t.texture()->refs.load(), 2);
    file_texture_t missing(ronsel::basic_string_t<char>("chara\\none.png"), 1);
    missing.prepare();
    EXPECT_EQ(missing.state(), -1);
    // The file exists from here on, so state -1 after the second prepare can only come from the
    // remembered failure.
    PutPng("chara\\none.png", 2, 2);
    missing.prepare();  // a failure is not tried again
    EXPECT_EQ(missing.state(), -1);
}

TEST_F(GraphicObjectsTest, FileTextureNamesAreCheckedBeforeTheLoad) {
    MakeDevice();
    // This file exists, so the first name below would lead to a real picture if its \"..\" were
    // followed; the refusal has to come from the name.
    PutPng("a.png", 4, 4);
    for (const char* name : {"chara\\..\\a.png", "\\game\\a.png", "C:a.png", ""}) {
        file_texture_t t(ronsel::basic_string_t<char>(name), 1);
        t.prepare();
        EXPECT_EQ(t.state(), -1) << name;
    }
    EXPECT_NE(testsupport::LogText().find("file texture: refused name: \"..\" component"), std::string::npos);
}

TEST_F(GraphicObjectsTest, AutoStatusPutsEveryStateBackLastFirst) {
    MakeDevice();
    // The empty begin leaves the test to make the changes that end must undo.
    struct Recorder : auto_status_t {
        void begin() override {}
    } r;
    DWORD before_factor = Render(D3DRS_TEXTUREFACTOR), before_op = Stage(1, D3DTSS_COLOROP);
    r.set_render_state(D3DRS_TEXTUREFACTOR, 0x11111111u);
    // Setting one state twice saves two values: the initial one, then 0x11111111. Undoing last
    // first ends on the initial value; the other order would leave 0x11111111 behind.
    r.set_render_state(D3DRS_TEXTUREFACTOR, 0x22222222u);
    r.set_texture_stage_state(D3DTSS_COLOROP, D3DTOP_LERP, 1);
    EXPECT_EQ(Render(D3DRS_TEXTUREFACTOR), 0x22222222u);
    ASSERT_EQ(r.saved_render_states().size(), 2u);
    r.end();
    EXPECT_EQ(Render(D3DRS_TEXTUREFACTOR), before_factor);
    EXPECT_EQ(Stage(1, D3DTSS_COLOROP), before_op);
    EXPECT_TRUE(r.saved_render_states().empty());
    // A state that cannot be read is set but not put back.
    D3D9().FailNext("GetRenderState", D3DERR_INVALIDCALL);
    r.set_render_state(D3DRS_TEXTUREFACTOR, 0x33333333u);
    r.end();
    EXPECT_EQ(Render(D3DRS_TEXTUREFACTOR), 0x33333333u);
}

TEST_F(GraphicObjectsTest, MonochromeWithAPixelShader) {
    MakeDevice();
    monochrome_t m(0.5f);
    // 0.5 * 255 is 127.5, and the fraction is cut off.
    EXPECT_EQ(m.strength_byte, 127);
    // State 3 means the shader is built, 2 that its creation failed, 1 that it waits to be built
    // at the next begin, and 0 that shaders are switched off.
    ASSERT_EQ(m.shader_state, 3);
    ASSERT_NE(m.shader, nullptr);
    m.begin();
    // Constant register 3 carries the strength in its colour components and 0 in the fourth.
    float c3[4] = {};
    device()->GetPixelShaderConstantF(3, c3, 1);
    EXPECT_FLOAT_EQ(c3[0], 0.5f);
    EXPECT_FLOAT_EQ(c3[2], 0.5f);
    EXPECT_FLOAT_EQ(c3[3], 0.0f);
    IDirect3DPixelShader9* current = nullptr;
    device()->GetPixelShader(&current);
    EXPECT_EQ(current, m.shader);
    // GetPixelShader adds a reference, which is given back here; the effect keeps its own.
    if (current) current->Release();
    m.end();
    device()->GetPixelShader(&current);
    EXPECT_EQ(current, nullptr);
    // A reset sends the shader back to be built at the next begin.
    ASSERT_EQ(D3DApplication::Get()->Reset(nullptr), D3D_OK);
    EXPECT_EQ(m.shader_state, 1);
    EXPECT_EQ(m.shader, nullptr);
    m.begin();
    EXPECT_EQ(m.shader_state, 3);
    m.end();
}

TEST_F(GraphicObjectsTest, MonochromeStrengthBytes) {
    MakeDevice();
    // Strengths outside 0 to 1 are clamped, so 2.0 gives 255 and -1.0 gives 0. NaN compares false
    // with everything, so a plain pair of comparisons would let it through to the conversion; it
    // must give 0.
    const std::pair<float, int> cases[] = {{0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {2.0f, 255}, {-1.0f, 0}, {NAN, 0}};
    for (auto [s, b] : cases) EXPECT_EQ(monochrome_t(s).strength_byte, b) << s;
}

TEST_F(GraphicObjectsTest, MonochromeBlendStagesWithoutAShader) {
    shell::game_settings().ShaderEnable = 0;
    MakeDevice();
    // Taken before begin, these are the values that end has to bring back.
    const DWORD before[3] = {Stage(0, D3DTSS_RESULTARG), Stage(2, D3DTSS_COLOROP), Stage(4, D3DTSS_COLOROP)};
    const DWORD factor = Render(D3DRS_TEXTUREFACTOR);
    monochrome_t m(1.0f);
    EXPECT_EQ(m.shader_state, 0);
    ASSERT_TRUE(m.five_stage);
    m.begin();
    // The dot product in stage 2 writes its sum to all channels, alpha included. Stage 0 therefore
    // writes to the temporary register, and stage 4 takes alpha from there.
    EXPECT_EQ(Stage(0, D3DTSS_RESULTARG), DWORD(D3DTA_TEMP));
    EXPECT_EQ(Stage(2, D3DTSS_COLOROP), DWORD(D3DTOP_DOTPRODUCT3));
    // Strength 1.0 gives byte 255, repeated in the three colour channels.
    EXPECT_EQ(Stage(3, D3DTSS_CONSTANT), 0xFFFFFFu);
    EXPECT_EQ(Stage(4, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(Stage(4, D3DTSS_ALPHAARG1), DWORD(D3DTA_TEMP));
    m.end();
    EXPECT_EQ(Stage(0, D3DTSS_RESULTARG), before[0]);
    EXPECT_EQ(Stage(2, D3DTSS_COLOROP), before[1]);
    EXPECT_EQ(Stage(4, D3DTSS_COLOROP), before[2]);
    EXPECT_EQ(Render(D3DRS_TEXTUREFACTOR), factor);
}

TEST_F(GraphicObjectsTest, MonochromeCapabilityPaths) {
    shell::game_settings().ShaderEnable = 0;
    // With four stages the effect falls back to its three-stage form, which modulates in stage 2;
    // it does the same when there are no per-stage constants. With two stages or no temporary
    // register neither form is possible, and last_stage is not used.
    struct Case {
        unsigned profile;
        bool three, five;
        DWORD last_stage;  // the modulating stage
    } cases[] = {
        {platform::fake::kCapsFourStages, true, false, 2},
        {platform::fake::kCapsTwoStages, false, false, 0},
        {platform::fake::kCapsNoTssArgTemp, false, false, 0},
        {platform::fake::kCapsNoPerStageConstant, true, false, 2},
    };
    for (const auto& c : cases) {
        // The old application goes first, then the fake is cleared and given its profile, and only
        // then is a device made. The effect of the previous round is already destroyed, as it
        // lives inside the loop body.
        D3DApplication::Delete();
        D3D9().Reset();
        D3D9().SetCapsProfile(c.profile);
        MakeDevice();
        monochrome_t m(1.0f);
        EXPECT_EQ(m.three_stage, c.three) << c.profile;
        EXPECT_EQ(m.five_stage, c.five) << c.profile;
        // Calls made while the device and the effect were set up must not count, only those from
        // begin.
        D3D9().ClearCalls();
        m.begin();
        if (!c.three) {
            EXPECT_EQ(Calls("SetTextureStageState"), 0) << c.profile;  // stays in colour
        } else {
            EXPECT_EQ(Stage(1, D3DTSS_COLOROP), DWORD(D3DTOP_DOTPRODUCT3));
            EXPECT_EQ(Render(D3DRS_TEXTUREFACTOR), 0xE269B3u);
            EXPECT_EQ(Stage(c.last_stage, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
        }
        m.end();
    }
}

TEST_F(GraphicObjectsTest, AFailedShaderFallsBackAndIsLogged) {
    MakeDevice();
    // The constructor creates the shader, so the failure has to be arranged before it runs. begin
    // then takes the texture stage route, which shows in stage 0 writing to the temporary
    // register.
    D3D9().FailNext("CreatePixelShader", D3DERR_INVALIDCALL);
    monochrome_t m(1.0f);
    EXPECT_EQ(m.shader_state, 2);
    EXPECT_TRUE(Logged("monochrome shader create error."));
    EXPECT_TRUE(Logged("D3DERR_INVALIDCALL"));
    m.begin();
    EXPECT_EQ(Stage(0, D3DTSS_RESULTARG), DWORD(D3DTA_TEMP));
    m.end();
}

TEST(RenderStates, SharedBlendPresets) {
    // Presets are matched by their values and the id passed in is ignored: -1 here still finds
    // preset 2. Values that match no preset get id -1, even if the caller gave 5.
    auto p2 = share_blend({D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, -1});
    EXPECT_EQ(p2.get(), blend_preset(2).get());
    EXPECT_EQ(p2->id, 2);
    auto own = share_blend({D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 5});
    EXPECT_EQ(own->id, -1);
    EXPECT_EQ(share_blend(*default_blend()).get(), blend_preset(1).get());
    // An id outside the table falls back to preset 1.
    EXPECT_EQ(blend_preset(99).get(), blend_preset(1).get());
    EXPECT_EQ(blend_preset(6)->op, DWORD(D3DBLENDOP_REVSUBTRACT));
    raw_blend_ex_t base = *default_blend_ex();
    base.id = 17;
    EXPECT_EQ(share_blend_ex(base).get(), blend_ex_preset(1).get());
    for (int id = 2; id < kBlendExPresetCount; ++id) EXPECT_EQ(share_blend_ex(*blend_ex_preset(id))->id, id);
    // One differing field is enough to make the blend a private one.
    base.texture_factor = 0x12345678u;
    EXPECT_EQ(share_blend_ex(base)->id, -1);
}

TEST(RenderStates, CameraAndMatrices) {
    auto cam = make_camera(D3DXVECTOR3(0, 100, -100), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    // The viewpoint is 100 up and 100 back: the distance is the root of 20000, and equal height
    // and depth give a pitch of 45 degrees.
    EXPECT_NEAR(cam->distance, 141.42136f, 1e-3);
    EXPECT_NEAR(cam->yaw, 0.0f, 1e-6);
    EXPECT_NEAR(cam->pitch, D3DX_PI / 4, 1e-6);
    // The orbit measures from the target along target - viewpoint: the eye
    // lies opposite the viewpoint, at the same distance.
    D3DXVECTOR3 eye = cam->target + orbit_offset(cam->yaw, cam->pitch, cam->distance);
    EXPECT_NEAR(eye.x, 0.0f, 1e-3);
    EXPECT_NEAR(eye.y, -100.0f, 1e-3);
    EXPECT_NEAR(eye.z, 100.0f, 1e-3);
    auto side = make_camera(D3DXVECTOR3(50, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    eye = orbit_offset(side->yaw, side->pitch, side->distance);
    EXPECT_NEAR(eye.x, -50.0f, 1e-3);
    EXPECT_NEAR(eye.z, 0.0f, 1e-3);
    // For yaw y, pitch p and distance d the offset is (d cos p sin y, -d sin p, d cos p cos y), so
    // a positive pitch puts the eye below the target.
    D3DXVECTOR3 expect_o(20.0f * std::cos(0.3f) * std::sin(1.1f), -20.0f * std::sin(0.3f),
                         20.0f * std::cos(0.3f) * std::cos(1.1f));
    D3DXVECTOR3 o3 = orbit_offset(1.1f, 0.3f, 20.0f);
    EXPECT_NEAR(o3.x, expect_o.x, 1e-4);
    EXPECT_NEAR(o3.y, expect_o.y, 1e-4);
    EXPECT_NEAR(o3.z, expect_o.z, 1e-4);

    // Viewpoint and target coincide, so there is no direction to measure. The pitch becomes a
    // quarter turn, and at distance 0 the offset is zero whatever the angles are.
    auto zero = make_camera(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(zero->distance, 0.0f);
    EXPECT_FLOAT_EQ(zero->pitch, D3DX_PI / 2);
    D3DXVECTOR3 o = orbit_offset(zero->yaw, zero->pitch, 0);
    EXPECT_EQ(o, D3DXVECTOR3(0, 0, 0));
    // At distance 0 the turns still apply, to the identity: the turn about x
    // by the pitch, then about y by the yaw; the origin stays where it is.
    D3DXMATRIX turned = orbit_matrix(1.0f, 2.0f, 0.0f), rx, ry;
    D3DXMATRIX expect_turn = *D3DXMatrixRotationX(&rx, 2.0f) * *D3DXMatrixRotationY(&ry, 1.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(turned(r, c), expect_turn(r, c), 1e-6f) << r << "," << c;
    EXPECT_FALSE(D3DXMatrixIsIdentity(&turned));
    EXPECT_EQ(orbit_offset(1.0f, 2.0f, 0.0f), D3DXVECTOR3(0, 0, 0));
    D3DXMATRIX id = orbit_matrix(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&id));

    auto view = view_matrix(*cam);
    D3DXVECTOR3 target_in_view;
    D3DXVec3TransformCoord(&target_in_view, &cam->target, view.get());
    EXPECT_NEAR(target_in_view.x, 0.0f, 1e-3);
    // The view looks along +z, so the target lies on that axis at the camera's distance.
    EXPECT_NEAR(target_in_view.z, cam->distance, 1e-2);

    auto proj = projection_matrix(*default_perspective());
    // A 1 here copies view z into w, which marks a left-handed perspective.
    EXPECT_EQ((*proj)(2, 3), 1.0f);
    D3DXMATRIX expect;
    D3DXMatrixPerspectiveFovLH(&expect, D3DX_PI / 4, 1.0f, 1.0f, 2000.0f);
    EXPECT_TRUE(*proj == expect);

    matrix_ptr holder = identity_matrix();
    EXPECT_EQ(holder.get(), identity_matrix().get());
    // The identity matrix is one shared object. A holder must get its own copy before writing, or
    // the change would reach the other users; a holder that is already the sole owner keeps its
    // matrix, as checked below.
    make_unique_matrix(holder);
    EXPECT_NE(holder.get(), identity_matrix().get());
    (*holder)(3, 0) = 5.0f;
    EXPECT_TRUE(D3DXMatrixIsIdentity(identity_matrix().get()));
    matrix_ptr mine = std::make_shared<D3DXMATRIXA16>();
    D3DXMATRIXA16* before = mine.get();
    make_unique_matrix(mine);
    EXPECT_EQ(mine.get(), before);
    light_ptr none;
    // An empty pointer gets a new, zeroed light instead of a copy.
    make_unique_light(none);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Type, D3DLIGHTTYPE(0));
    EXPECT_EQ(zero_light()->Type, D3DLIGHTTYPE(0));
    EXPECT_EQ(default_light()->Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(default_light()->Direction.y, 1.0f);
    EXPECT_FLOAT_EQ(default_material()->Diffuse.r, 1.0f);
}

TEST_F(GraphicObjectsTest, BlendExReadAndWrittenOnTheDevice) {
    MakeDevice();
    set_blend_ex(*blend_ex_preset(5));
    blend_ex_ptr read;
    EXPECT_TRUE(get_blend_ex(read));
    EXPECT_EQ(read.get(), blend_ex_preset(5).get());
    set_blend_ex(*blend_ex_preset(1));
    EXPECT_TRUE(get_blend_ex(read));
    EXPECT_EQ(read->id, 1);
    D3D9().FailAlways("GetRenderState", D3DERR_INVALIDCALL);
    // With all reads failing the call still returns true: the values count as 0, which match no
    // preset, so the id is -1.
    EXPECT_TRUE(get_blend_ex(read));
    EXPECT_EQ(read->id, -1);
    EXPECT_EQ(read->src, 0u);
    D3D9().FailAlways("GetRenderState", S_OK);
    apply_fvf({0x1C4, 0});  // not stored: nothing set
    fvf_t f{D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 1};
    apply_fvf(f);
    DWORD fvf = 0;
    device()->GetFVF(&fvf);
    EXPECT_EQ(fvf, f.value);
}

}  // namespace
}  // namespace texturetest

namespace texturetest {
namespace {

TEST(AssembleShader, OnlyTheGreyScaleTextGivesItsTokens) {
    ID3DXBuffer *code = nullptr, *errors = nullptr;
    ASSERT_EQ(D3DXAssembleShader(ronsel::graphic::kMonochromeShaderText, 117, nullptr, nullptr, 0, &code, &errors),
              D3D_OK);
    // The size is asserted first, so the comparison below cannot read past the buffer.
    ASSERT_EQ(code->GetBufferSize(), sizeof kGreyScalePixelShaderTokens);
    EXPECT_EQ(std::memcmp(code->GetBufferPointer(), kGreyScalePixelShaderTokens, sizeof kGreyScalePixelShaderTokens), 0);
    code->Release();
    EXPECT_EQ(D3DXAssembleShader("ps_2_0\n", 7, nullptr, nullptr, 0, &code, &errors), D3DXERR_INVALIDDATA);
    // The pointer still held the released buffer before this call, so null shows that a failure
    // clears it.
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    errors->Release();
    // One byte short is another text.
    EXPECT_EQ(D3DXAssembleShader(ronsel::graphic::kMonochromeShaderText, 116, nullptr, nullptr, 0, &code, nullptr),
              D3DXERR_INVALIDDATA);
}

}  // namespace
}  // namespace texturetest
