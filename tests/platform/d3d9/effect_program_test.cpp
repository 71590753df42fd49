// Effect programs: on the fake device the order of program and uniform calls
// around a pass; on the OpenGL device (Mesa llvmpipe, offscreen) the pass's
// GLSL draws, and the generated program is back after EndPass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/effect_program.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/d3dx/d3dx9effect.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"
#include "platform/win32/files.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace win;
using platform::fake::D3D9;

// Test effects: a colour from a vector parameter; a full program moved by a
// matrix and coloured by an int and a bool; GLSL that does not compile.
constexpr char kTintFragment[] = R"(#version 450 core
uniform vec4 Tint;
in vec4 vDiffuse;
layout(location = 0) out vec4 Color;
void main() { Color = Tint; }
)";
// The product treats the position as a column vector, while D3DX matrices are built for row
// vectors. The sixteen floats therefore go in as they lie in memory: GLSL reads D3DX rows as
// columns, and the translation in the fourth row becomes the fourth column. With 0.5 there, x = -1
// lands on -0.5.
constexpr char kMoveVertex[] = R"(#version 450 core
layout(location = 0) in vec4 aPos;
uniform mat4 mMove;
void main() { gl_Position = mMove * vec4(aPos.xyz, 1.0); }
)";
// Green needs both values to arrive. A wrong Mode or Flag gives red, which differs from the black
// left where nothing was drawn.
constexpr char kChooseFragment[] = R"(#version 450 core
uniform int Mode;
uniform bool Flag;
layout(location = 0) out vec4 Color;
void main() { Color = Mode == 2 && Flag ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0); }
)";

// A vertex part that writes the distances of all six clip planes, as the
// field's effects do, and a fragment part drawing green.
constexpr char kClipVertex[] = R"(
layout(location = 0) in vec4 aPos;
out float gl_ClipDistance[6];
void main() {
    vec4 world = uWorld * vec4(aPos.xyz, 1.0);
    gl_Position = vec4(aPos.xyz, 1.0);
    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(world, uClipPlane[i]);
}
)";
// It reads no input, so in the clip test a black pixel means the geometry was cut there, not that
// a colour came out dark.
constexpr char kGreenFragment[] = R"(#version 450 core
layout(location = 0) out vec4 Color;
void main() { Color = vec4(0.0, 1.0, 0.0, 1.0); }
)";

// Both fixtures call this in SetUp, before an effect is created, because the tests reach these
// effects by name through D3DXCreateEffectFromFileA. A name is found with or without a folder and
// the .fx ending: tint_test, move_test.fx and effect\broken_test.fx all resolve.
void RegisterTestEffects() {
    dxeffect::Register("clip_test", [] {
        dxeffect::Pass pass;
        pass.name = "P0";
        // kClipVertex has no version line and uses uWorld and uClipPlane without declaring them.
        // The version line has to be first in GLSL, then the shared uniform block, then the body
        // that reads from it.
        pass.vertex_glsl = std::string("#version 450 core\n") + kUniformBlockGlsl + kClipVertex;
        pass.fragment_glsl = kGreenFragment;
        dxeffect::Description d;
        d.techniques.push_back({"Clip", {pass}});
        return d;
    });
    dxeffect::Register("tint_test", [] {
        dxeffect::Pass pass;
        pass.name = "P0";
        // No vertex source is given, so the generated vertex part runs in front of this fragment
        // part.
        pass.fragment_glsl = kTintFragment;
        // Blending is switched off for the pass, so the target receives Tint itself, not a mix
        // with what was there before.
        pass.apply = [](dxeffect::StateBlock& s, const dxeffect::Parameters&) {
            s.RenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        };
        dxeffect::Description d;
        d.techniques.push_back({"Tint", {pass}});
        // These names match the uniforms in the GLSL and are the ones the tests pass to the
        // setters. A mismatch would leave the uniform without its value.
        d.parameters = {"Tint"};
        return d;
    });
    dxeffect::Register("move_test", [] {
        dxeffect::Pass pass;
        pass.name = "P0";
        pass.vertex_glsl = kMoveVertex;
        pass.fragment_glsl = kChooseFragment;
        dxeffect::Description d;
        d.techniques.push_back({"Move", {pass}});
        d.parameters = {"mMove", "Mode", "Flag"};
        return d;
    });
    dxeffect::Register("broken_test", [] {
        dxeffect::Pass pass;
        pass.name = "P0";
        // The version line is valid and the body is not, so the failure falls in compiling the
        // fragment part, before any linking.
        pass.fragment_glsl = "#version 450 core\nvoid main() { this is not a shader }\n";
        dxeffect::Description d;
        d.techniques.push_back({"Broken", {pass}});
        return d;
    });
    dxeffect::Register("unlinked_test", [] {
        dxeffect::Pass pass;
        pass.name = "P0";
        pass.vertex_glsl = kMoveVertex;
        // Each part compiles by itself. kMoveVertex writes nothing but gl_Position, so the input
        // read here has no matching output and the failure comes at the link step.
        pass.fragment_glsl = "#version 450 core\nin vec4 vNobodyWritesThis;\nlayout(location = 0) out vec4 C;\n"
                             "void main() { C = vNobodyWritesThis; }\n";
        dxeffect::Description d;
        d.techniques.push_back({"Unlinked", {pass}});
        return d;
    });
}

// Reads up to the first zero byte and ignores the buffer's size, so it is meant for text messages.
// A null buffer gives an empty string. The buffer stays the caller's to release.
std::string BufferText(ID3DXBuffer* b) {
    return b ? std::string(static_cast<const char*>(b->GetBufferPointer())) : std::string();
}

// ---------------------------------------------------------------- fake device

class EffectProgramFake : public testsupport::FakePlatformTest {
protected:
    // The base class goes first here and last in TearDown, so the device is created and released
    // while the fake platform is in place.
    void SetUp() override {
        FakePlatformTest::SetUp();
        RegisterTestEffects();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS pp;
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x46, &pp, &dev_), D3D_OK);
    }
    // Google Test runs TearDown even after a failed ASSERT in SetUp, so either pointer may still
    // be null. The device goes before the interface that created it.
    void TearDown() override {
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
        FakePlatformTest::TearDown();
    }
    // The recorded effect-program calls and draws, as "name(args)".
    static std::vector<std::string> EffectCalls() {
        std::vector<std::string> out;
        // The name search catches the create, set and delete calls alike. Draws lose their
        // arguments, so the expected lists state where a draw falls among the program calls and
        // nothing about its vertices.
        for (const auto& c : D3D9().calls())
            if (c.name.find("EffectProgram") != std::string::npos || c.name == "SetEffectUniform" ||
                c.name == "DrawPrimitiveUP")
                out.push_back(c.name + "(" + (c.name == "DrawPrimitiveUP" ? "" : c.args) + ")");
        return out;
    }
    // Gives a position in the whole call log, not in the filtered list of EffectCalls, so calls of
    // different kinds can be compared for order. Empty args match any arguments; last keeps
    // scanning to find the final match. The result is -1 when there is none.
    static long IndexOf(const std::string& name, const std::string& args, bool last = false) {
        auto calls = D3D9().calls();
        long found = -1;
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == name && (args.empty() || calls[i].args == args)) {
                found = long(i);
                if (!last) break;
            }
        return found;
    }
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
};

TEST_F(EffectProgramFake, PassInstallsProgramAndUniformsAndEndPassRemovesIt) {
    ID3DXEffect* fx = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(dev_, "effect\\grayscale.fx", nullptr, nullptr, 0, nullptr, &fx, nullptr),
              D3D_OK);
    auto created = EffectCalls();
    ASSERT_EQ(created.size(), 1u);
    // rfind with position 0 tests for a prefix only, so the number after the word fragment may
    // change with the shader's text without breaking the test.
    EXPECT_EQ(created[0].rfind("CreateEffectProgram(vertex 0, fragment ", 0), 0u) << created[0];
    // Drops the creation call, so the list compared below starts with the pass.
    D3D9().ClearCalls();

    struct V { float x, y, z, rhw; D3DCOLOR c; float u, v; } quad[3] = {};
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // Set before Begin, the value is only stored. It shows up in the log when BeginPass installs
    // the program.
    fx->SetFloat("Strength", 0.25f);
    UINT passes = 0;
    ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(fx->BeginPass(0), D3D_OK);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, quad, sizeof(V));
    // The setter makes no device call of its own: the expected list has nothing between the first
    // draw and the uniforms that CommitChanges sends. The commit sends Texture again too, although
    // only Strength changed.
    fx->SetFloat("Strength", 0.75f);
    ASSERT_EQ(fx->CommitChanges(), D3D_OK);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, quad, sizeof(V));
    // Taken before EndPass, so that the comparison further down can show that EndPass itself made
    // further stage state calls. Moved after EndPass, it would equal the later index and the check
    // would fail.
    long last_state_set_in_pass = IndexOf("SetTextureStageState", "", true);
    ASSERT_EQ(fx->EndPass(), D3D_OK);
    fx->End();
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, quad, sizeof(V));
    const std::vector<std::string> want = {
        "SetEffectProgram(1)",
        "SetEffectUniform(Strength, float 0.25)",
        "SetEffectUniform(Texture, texture unit 0)",
        "DrawPrimitiveUP()",
        "SetEffectUniform(Strength, float 0.75)",
        "SetEffectUniform(Texture, texture unit 0)",
        "DrawPrimitiveUP()",
        "SetEffectProgram(0)",
        "DrawPrimitiveUP()",
    };
    EXPECT_EQ(EffectCalls(), want);
    // The state block is set before the program goes in, and put back after it comes out.
    EXPECT_LT(IndexOf("SetTextureStageState", ""), IndexOf("SetEffectProgram", "1"));
    // The last stage state call of the whole log must follow the removal of the program, which
    // places the restore after SetEffectProgram(0).
    EXPECT_GT(IndexOf("SetTextureStageState", "", true), IndexOf("SetEffectProgram", "0"));
    EXPECT_GT(IndexOf("SetTextureStageState", "", true), last_state_set_in_pass);
    D3D9().ClearCalls();
    // This is the last reference, and releasing it has to delete the device program as well.
    // Exactly one call is expected, for program 1.
    fx->Release();
    EXPECT_EQ(EffectCalls(), std::vector<std::string>{"DeleteEffectProgram(1)"});
}

// The log shows the type each setter leads to: a bool travels as int 1, and a matrix as sixteen
// floats in memory order, with the 0.5 translation in the thirteenth place. The uniforms come in
// the byte order of their names, capitals first, not in the order of the setters or of the
// declaration.
TEST_F(EffectProgramFake, UniformKindsFollowTheSetters) {
    ID3DXEffect* fx = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(dev_, "move_test.fx", nullptr, nullptr, 0, nullptr, &fx, nullptr), D3D_OK);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 0.5f, 0, 0);
    fx->SetMatrix("mMove", &m);
    fx->SetInt("Mode", 2);
    fx->SetBool("Flag", TRUE);
    D3D9().ClearCalls();
    fx->Begin(nullptr, 0);
    fx->BeginPass(0);
    fx->EndPass();
    fx->End();
    const std::vector<std::string> want = {
        "SetEffectProgram(1)",
        "SetEffectUniform(Flag, int 1)",
        "SetEffectUniform(Mode, int 2)",
        "SetEffectUniform(mMove, float[16] 1 0 0 0 0 1 0 0 0 0 1 0 0.5 0 0 1)",
        "SetEffectProgram(0)",
    };
    EXPECT_EQ(EffectCalls(), want);
    fx->Release();
}

TEST_F(EffectProgramFake, RefusedProgramFailsCreationWithTheReason) {
    // Arms one failure in the fake. The effect layer answers with its own D3DXERR_INVALIDDATA
    // rather than passing this code on, and its message names the technique and pass as
    // Grayscale.P0.
    D3D9().FailNext("CreateEffectProgram", D3DERR_INVALIDCALL);
    ID3DXEffect* fx = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCreateEffectFromFileA(dev_, "grayscale", nullptr, nullptr, 0, nullptr, &fx, &errors),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(fx, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(BufferText(errors).find("Grayscale.P0"), std::string::npos) << BufferText(errors);
    errors->Release();
    // The next creation is fine again.
    ASSERT_EQ(D3DXCreateEffectFromFileA(dev_, "grayscale", nullptr, nullptr, 0, nullptr, &fx, nullptr), D3D_OK);
    fx->Release();
}

TEST_F(EffectProgramFake, HookArgumentChecks) {
    // The starting value is neither 0 nor a likely program number, so the check after the first
    // call proves that a refused creation writes 0 to it.
    DWORD id = 99;
    std::string log;
    // An effect program needs at least one part: with both sources empty the call is refused. An
    // empty vertex source beside a fragment part is accepted further down.
    EXPECT_EQ(D3DCreateEffectProgram(dev_, "", "", &id, &log), D3DERR_INVALIDCALL);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(D3DCreateEffectProgram(nullptr, "", kTintFragment, &id, &log), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DSetEffectProgram(dev_, 12345), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DDeleteEffectProgram(dev_, 12345), D3DERR_INVALIDCALL);
    ASSERT_EQ(D3DCreateEffectProgram(dev_, "", kTintFragment, &id, &log), D3D_OK);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(D3DSetEffectProgram(dev_, id), D3D_OK);
    EXPECT_EQ(D3DDeleteEffectProgram(dev_, id), D3D_OK);
    EXPECT_EQ(D3DSetEffectProgram(dev_, id), D3DERR_INVALIDCALL);  // gone
    // Zero is no program but the request to go back to the generated one, so it stays valid after
    // the deletion.
    EXPECT_EQ(D3DSetEffectProgram(dev_, 0), D3D_OK);
}

// -------------------------------------------------------------- OpenGL device

struct TLVertex {
    // The order and sizes follow the vertex format XYZRHW | DIFFUSE, and sizeof is passed as the
    // stride, so a field added or moved here needs a matching format. The x and y are target
    // pixels, already transformed.
    float x, y, z, rhw;
    D3DCOLOR color;
};
// For passes with a vertex part of their own: the position goes through that shader, so the tests
// give it in clip space or move it there with a matrix.
struct XYZVertex {
    float x, y, z;
    D3DCOLOR color;
};

// Only the file fake is installed, so the Direct3D calls reach the OpenGL device. The scene is
// opened in SetUp and stays open until TearDown; the tests draw into the back buffer and read it
// through Pixel.
class EffectProgramGL : public ::testing::Test {
protected:
    // The width makes four columns of 8 pixels, and the tests sample their middles at 4, 12, 20
    // and 28. One unit of clip space is 16 pixels.
    static constexpr UINT kW = 32, kH = 32;

    void SetUp() override {
        platform::fake::Uninstall();
        platform::fake::Install(platform::fake::kFiles);  // the log, readable by the test
        // CreateDirectoryA makes one level at a time, so the parent has to come first.
        CreateDirectoryA("\\documents\\Quellmoor", nullptr);
        CreateDirectoryA("\\documents\\Quellmoor\\orven4", nullptr);
        foundation::reset_all_state();
        SetDebugOutputEnabled(false);
        RegisterTestEffects();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr) << "no OpenGL 4.5 context (SDL_VIDEODRIVER=offscreen with Mesa expected)";
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = kW;
        pp.BackBufferHeight = kH;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_),
                  D3D_OK);
        // GetRenderTargetData copies only between surfaces of the same size and format, and into
        // system memory, so these values have to follow the back buffer's.
        ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kW, kH, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readback_, nullptr),
                  D3D_OK);
        // With lighting off the vertex colour is used as given, with depth off later quads cover
        // earlier ones at the same z, and without culling the winding of the strips does not
        // matter.
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    }
    // The scene is closed while the device still exists, then surface, device and interface go in
    // that order. The checks cover a SetUp that stopped half way.
    void TearDown() override {
        if (dev_) dev_->EndScene();
        if (readback_) readback_->Release();
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
        platform::fake::Uninstall();
        foundation::reset_all_state();
        SetDebugOutputEnabled(true);
    }

    // Pixels [x0, x1) x [y0, y1) in the vertex colour.
    void Quad(float x0, float y0, float x1, float y1, D3DCOLOR c) {
        // Direct3D 9 puts pixel centres at whole coordinates. Shifted by half a pixel, a quad from
        // 0 to 8 spans -0.5 to 7.5 and covers exactly the pixels 0 to 7, so neighbouring quads
        // share no column.
        TLVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, c},
                         {x1 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, c},
                         {x0 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, c},
                         {x1 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, c}};
        dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), D3D_OK);
    }

    // A 2x2 picture of one colour.
    void MakeSolidTexture(uint32_t texel, IDirect3DTexture9** out) {
        // An ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE. On
        // success the caller owns the texture and releases it.
        ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, out, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ((*out)->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Rows are stepped by the locked pitch, which may be larger than the 8 bytes of two
        // texels.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &texel, 4);
        (*out)->UnlockRect(0);
    }

    // The target cleared to black, then the strip `v` drawn with the effect's first pass.
    void ClearAndDrawFirstPass(ID3DXEffect* fx, const XYZVertex (&v)[4]) {
        // Clearing first lets one test draw several cases without seeing the pixels of the case
        // before.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        fx->Begin(nullptr, 0);
        ASSERT_EQ(fx->BeginPass(0), D3D_OK);
        dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        // EXPECT rather than ASSERT, so EndPass and End still run after a failed draw and the
        // effect is not left in the middle of a pass.
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(XYZVertex)), D3D_OK);
        fx->EndPass();
        fx->End();
    }

    // Copies the whole target on each call, so it sees the draws made up to then. GetRenderTarget
    // adds a reference, which is released once the copy is made.
    uint32_t Pixel(UINT x, UINT y) {
        IDirect3DSurface9* bb = nullptr;
        EXPECT_EQ(dev_->GetRenderTarget(0, &bb), D3D_OK);
        EXPECT_EQ(dev_->GetRenderTargetData(bb, readback_), D3D_OK);
        bb->Release();
        D3DLOCKED_RECT lr;
        EXPECT_EQ(readback_->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t p;
        std::memcpy(&p, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        readback_->UnlockRect();
        // The top byte of an X8 format carries no meaning, so it is masked off and colours compare
        // as 0xRRGGBB.
        return p & 0xFFFFFF;
    }

    // Compares the three colour bytes one by one, as signed numbers so that a difference can go
    // either way. A uniform of 0.5 is 127.5 in 8 bits and may be stored as 0x7F or 0x80; both pass
    // against 0x80.
    static bool Near(uint32_t a, uint32_t b, int tol = 2) {
        for (int s = 0; s < 24; s += 8) {
            int d = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
            if (d < -tol || d > tol) return false;
        }
        return true;
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DSurface9* readback_ = nullptr;
};

TEST_F(EffectProgramGL, FragmentProgramDrawsTheUniformColourThenFixedFunctionReturns) {
    ID3DXEffect* fx = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(dev_, "tint_test", nullptr, nullptr, 0, nullptr, &fx, nullptr), D3D_OK);
    const D3DXVECTOR4 orange(1.0f, 0.5f, 0.0f, 1.0f), blue(0.0f, 0.0f, 1.0f, 1.0f);
    fx->SetVector("Tint", &orange);
    fx->Begin(nullptr, 0);
    ASSERT_EQ(fx->BeginPass(0), D3D_OK);
    Quad(0, 0, 8, 8, 0xFFFFFFFFu);
    fx->SetVector("Tint", &blue);
    Quad(8, 0, 16, 8, 0xFFFFFFFFu);  // not committed yet: still orange
    ASSERT_EQ(fx->CommitChanges(), D3D_OK);
    Quad(16, 0, 24, 8, 0xFFFFFFFFu);
    fx->EndPass();
    fx->End();
    Quad(24, 0, 32, 8, 0xFF00FF00u);  // the generated program again: the vertex colour
    // The second quad is the telling one: it was drawn after SetVector but before CommitChanges,
    // so it must still show the old colour.
    struct Case { UINT x; uint32_t want; } cases[] = {
        {4, 0xFF8000}, {12, 0xFF8000}, {20, 0x0000FF}, {28, 0x00FF00},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Near(Pixel(c.x, 4), c.want)) << c.x << ": " << std::hex << Pixel(c.x, 4);
    EXPECT_EQ(Pixel(4, 12), 0u);  // nothing drawn there
    fx->Release();
}

TEST_F(EffectProgramGL, VertexAndFragmentProgramTakeMatrixIntAndBool) {
    ID3DXEffect* fx = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(dev_, "move_test", nullptr, nullptr, 0, nullptr, &fx, nullptr), D3D_OK);
    // Left half of clip space, moved right by a quarter of the target by a row-vector translation.
    XYZVertex v[4] = {{-1, -1, 0.5f, 0xFFFFFFFFu}, {0, -1, 0.5f, 0xFFFFFFFFu},
                      {-1, 1, 0.5f, 0xFFFFFFFFu}, {0, 1, 0.5f, 0xFFFFFFFFu}};
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 0.5f, 0, 0);
    fx->SetMatrix("mMove", &m);
    // One case meets both conditions and two miss one each, so neither uniform can be ignored
    // unnoticed. The moved strip runs from -0.5 to 0.5 in clip space, which is pixels 8 to 23: 16
    // lies inside, 4 and 28 outside.
    struct Case { INT mode; BOOL flag; uint32_t want; } cases[] = {
        {2, TRUE, 0x00FF00}, {2, FALSE, 0xFF0000}, {1, TRUE, 0xFF0000},
    };
    for (const auto& c : cases) {
        fx->SetInt("Mode", c.mode);
        fx->SetBool("Flag", c.flag);
        ASSERT_NO_FATAL_FAILURE(ClearAndDrawFirstPass(fx, v));
        EXPECT_EQ(Pixel(4, 16), 0u) << c.mode << c.flag;
        EXPECT_EQ(Pixel(16, 16), c.want) << c.mode << c.flag << std::hex << ": " << Pixel(16, 16);
        EXPECT_EQ(Pixel(28, 16), 0u) << c.mode << c.flag;
    }
    fx->Release();
}

TEST_F(EffectProgramGL, ProgramWritingEveryClipDistanceIsCutOnlyByThePlanesThatAreOn) {
    ID3DXEffect* fx = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(dev_, "clip_test", nullptr, nullptr, 0, nullptr, &fx, nullptr), D3D_OK);
    // The whole target (world = clip space); plane 0 keeps x >= 0, the right
    // half, and plane 1 keeps x <= -0.5, the left quarter, when they are on.
    XYZVertex v[4] = {{-1, -1, 0.5f, 0xFFFFFFFFu}, {1, -1, 0.5f, 0xFFFFFFFFu},
                      {-1, 1, 0.5f, 0xFFFFFFFFu}, {1, 1, 0.5f, 0xFFFFFFFFu}};
    // A point is kept where ax + by + cz + d is at least 0. For the second plane that is -x - 0.5
    // >= 0, so x <= -0.5. The sampled columns lie near x = -0.72, -0.22, 0.28 and 0.78, and no x
    // satisfies both planes.
    const float right[4] = {1, 0, 0, 0}, left_quarter[4] = {-1, 0, 0, -0.5f};
    dev_->SetClipPlane(0, right);
    dev_->SetClipPlane(1, left_quarter);
    struct Case { DWORD on; uint32_t at4, at12, at20, at28; } cases[] = {
        {0, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00},  // both set, both off: nothing is cut
        {D3DCLIPPLANE0, 0, 0, 0x00FF00, 0x00FF00},
        {D3DCLIPPLANE1, 0x00FF00, 0, 0, 0},
        {D3DCLIPPLANE0 | D3DCLIPPLANE1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The planes themselves stay set through the loop and only this mask changes, so a
        // difference between cases comes from the switches alone.
        dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, c.on);
        ASSERT_NO_FATAL_FAILURE(ClearAndDrawFirstPass(fx, v));
        const uint32_t want[4] = {c.at4, c.at12, c.at20, c.at28};
        for (UINT i = 0; i < 4; ++i)
            EXPECT_EQ(Pixel(4 + 8 * i, 16), want[i]) << "planes " << c.on << " x " << 4 + 8 * i << std::hex << ": "
                                                     << Pixel(4 + 8 * i, 16);
    }
    dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    fx->Release();
}

TEST_F(EffectProgramGL, GrayscaleDrawsWithItsFragmentProgram) {
    // A 2x2 picture of (200, 100, 50) on stage 0, drawn with half-grey vertex colour.
    IDirect3DTexture9* t = nullptr;
    // The bytes C8, 64 and 32 are the 200, 100 and 50 used in the expected value. With one colour
    // throughout, filtering and exact texture coordinates cannot affect the result.
    ASSERT_NO_FATAL_FAILURE(MakeSolidTexture(0xFFC86432u, &t));
    dev_->SetTexture(0, t);
    struct V { float x, y, z, rhw; D3DCOLOR c; float u, v; } quad[4] = {
        {-0.5f, -0.5f, 0.5f, 1, 0xFF808080u, 0, 0}, {15.5f, -0.5f, 0.5f, 1, 0xFF808080u, 1, 0},
        {-0.5f, 15.5f, 0.5f, 1, 0xFF808080u, 0, 1}, {15.5f, 15.5f, 0.5f, 1, 0xFF808080u, 1, 1}};
    ID3DXEffect* fx = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(dev_, "grayscale", nullptr, nullptr, 0, nullptr, &fx, nullptr), D3D_OK);
    fx->Begin(nullptr, 0);
    ASSERT_EQ(fx->BeginPass(0), D3D_OK);
    // The stage that modulates with the vertex colour is switched off: the
    // stage blending would now give full grey, the program still modulates.
    dev_->SetTextureStageState(4, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    fx->EndPass();
    fx->End();
    // The weighted sum is 59.782 + 58.661 + 5.724 = 124.167, and half grey makes it 62.33, so g is
    // 62. Without the vertex colour it would be 124, far outside the tolerance.
    const double grey = (0.29891 * 200 + 0.58661 * 100 + 0.11448 * 50) * (128.0 / 255.0);
    const uint32_t g = uint32_t(grey + 0.5);
    EXPECT_TRUE(Near(Pixel(8, 8), g << 16 | g << 8 | g)) << std::hex << Pixel(8, 8);
    fx->Release();
    // Unbound before the release, so the stage no longer refers to the texture.
    dev_->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(EffectProgramGL, BadGlslFailsCreationWithTheCompilerLog) {
    // The path is given with a backslash and appears in the log with a slash. The messages tell
    // the two failures apart: one names the part that did not compile, the other the link.
    struct Case { const char* path; const char* shown; const char* message; } cases[] = {
        {"effect\\broken_test.fx", "effect/broken_test.fx", "Broken.P0: fragment part: "},
        {"effect\\unlinked_test.fx", "effect/unlinked_test.fx", "Unlinked.P0: link: "},
    };
    for (const auto& c : cases) {
        ID3DXEffect* fx = nullptr;
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(D3DXCreateEffectFromFileA(dev_, c.path, nullptr, nullptr, 0, nullptr, &fx, &errors),
                  D3DXERR_INVALIDDATA);
        EXPECT_EQ(fx, nullptr);
        ASSERT_NE(errors, nullptr);
        std::string text = BufferText(errors);
        errors->Release();
        // Position 0 means the text starts with the technique, pass and step. What the compiler
        // adds depends on the driver, so only its presence is checked.
        EXPECT_EQ(text.find(c.message), 0u) << text;
        EXPECT_GT(text.size(), std::strlen(c.message)) << "the compiler's words follow";
        std::string log = platform::fake::Files().ReadFile(get_log_path()).value_or("");
        EXPECT_NE(log.find("D3DXCreateEffectFromFileA: " + std::string(c.shown) + ": " + c.message), std::string::npos)
            << log;
    }
    // The device still draws with its generated program.
    Quad(0, 0, 8, 8, 0xFF0000FFu);
    EXPECT_EQ(Pixel(4, 4), 0x0000FFu);
}

// An effect file of a game, written for the test: a technique whose vertex
// shader moves the geometry by a row-vector matrix and whose pixel shader
// paints a colour parameter (its default from the file), and a technique of
// a pixel shader alone (the generated vertex part feeds it) that samples the
// texture its sampler names, times the vertex colour.
constexpr char kGameEffect[] = R"(// a game's own effect
float4x4 mMove : WORLD;
float4 Tint <string UIName = "tint";> = {1.0, 0.5, 0.0, 1.0};
texture Picture;
sampler PictureSampler = sampler_state {
    Texture = <Picture>;
    MinFilter = Point; MagFilter = Point;
    AddressU = Clamp; AddressV = Clamp;
};
string note = "not a parameter of the shaders";

struct Moved { float4 pos : POSITION; float4 col : COLOR0; };

Moved Move(float3 pos : POSITION, float4 col : COLOR0) {
    Moved o;
    o.pos = mul(float4(pos, 1.0), mMove);
    o.col = col;
    return o;
}
float4 Paint(float4 col : COLOR0) : COLOR0 { return Tint; }
float4 Sample(float2 uv : TEXCOORD0, float4 col : COLOR0) : COLOR0 {
    return tex2D(PictureSampler, uv) * col;
}

technique Tinted <string note = "moved and painted";> {
    pass P0 {
        VertexShader = compile vs_2_0 Move();
        PixelShader = compile ps_2_0 Paint();
        AlphaBlendEnable = false;
        CullMode = None;
    }
}
technique Textured {
    pass P0 { PixelShader = compile ps_2_0 Sample(); }
}
)";

// The size is passed explicitly, so text holding zero bytes arrives whole. The errors string is
// written only when a message buffer comes back, and that buffer is released here. The caller owns
// the returned effect, which is null on failure.
ID3DXEffect* CompileGameEffect(IDirect3DDevice9* dev, const std::string& text, HRESULT* hr, std::string* errors) {
    ID3DXEffect* fx = nullptr;
    ID3DXBuffer* messages = nullptr;
    *hr = D3DXCreateEffect(dev, text.data(), UINT(text.size()), nullptr, nullptr, 0, nullptr, &fx, &messages);
    if (messages) {
        *errors = BufferText(messages);
        messages->Release();
    }
    return fx;
}

TEST_F(EffectProgramGL, AGamesEffectFileIsCompiledAndDrawsWithItsShaders) {
    HRESULT hr = E_FAIL;
    std::string errors;
    ID3DXEffect* fx = CompileGameEffect(dev_, kGameEffect, &hr, &errors);
    ASSERT_EQ(hr, D3D_OK) << errors;
    ASSERT_NE(fx, nullptr);
    EXPECT_NE(fx->GetTechniqueByName("Tinted"), nullptr);
    EXPECT_NE(fx->GetTechniqueByName("Textured"), nullptr);
    EXPECT_EQ(fx->GetTechniqueByName("DefaultMap"), nullptr) << "the file's techniques, not a built-in's";
    EXPECT_NE(fx->GetParameterByName(nullptr, "Tint"), nullptr);
    EXPECT_NE(fx->GetParameterByName(nullptr, "Picture"), nullptr);
    float tint[4] = {};
    // Read before any setter has touched Tint, so the value can only come from the initialiser in
    // the effect's text. 0.5 is exact in a float, which allows the plain comparison.
    ASSERT_EQ(fx->GetValue("Tint", tint, sizeof tint), D3D_OK) << "the file's default";
    EXPECT_EQ(tint[1], 0.5f);
    // The left half of clip space, moved right by a quarter of the target.
    ASSERT_EQ(fx->SetTechnique("Tinted"), D3D_OK);
    XYZVertex v[4] = {{-1, -1, 0.5f, 0xFFFFFFFFu}, {0, -1, 0.5f, 0xFFFFFFFFu},
                      {-1, 1, 0.5f, 0xFFFFFFFFu}, {0, 1, 0.5f, 0xFFFFFFFFu}};
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 0.5f, 0, 0);
    fx->SetMatrix("mMove", &m);
    ASSERT_NO_FATAL_FAILURE(ClearAndDrawFirstPass(fx, v));
    EXPECT_EQ(Pixel(4, 16), 0u);
    EXPECT_TRUE(Near(Pixel(16, 16), 0xFF8000)) << std::hex << Pixel(16, 16);
    EXPECT_EQ(Pixel(28, 16), 0u);
    const D3DXVECTOR4 blue(0.0f, 0.0f, 1.0f, 1.0f);
    // Set between passes, so no CommitChanges is needed: the next BeginPass sends it.
    fx->SetVector("Tint", &blue);
    ASSERT_NO_FATAL_FAILURE(ClearAndDrawFirstPass(fx, v));
    EXPECT_EQ(Pixel(16, 16), 0x0000FFu) << std::hex << Pixel(16, 16);

    // The pixel shader alone: a picture of (200, 100, 50) times half grey.
    IDirect3DTexture9* t = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeSolidTexture(0xFFC86432u, &t));
    ASSERT_EQ(fx->SetTechnique("Textured"), D3D_OK);
    ASSERT_EQ(fx->SetTexture("Picture", t), D3D_OK);
    struct V { float x, y, z, rhw; D3DCOLOR c; float u, v; } quad[4] = {
        {-0.5f, -0.5f, 0.5f, 1, 0xFF808080u, 0, 0}, {15.5f, -0.5f, 0.5f, 1, 0xFF808080u, 1, 0},
        {-0.5f, 15.5f, 0.5f, 1, 0xFF808080u, 0, 1}, {15.5f, 15.5f, 0.5f, 1, 0xFF808080u, 1, 1}};
    // Written out instead of using ClearAndDrawFirstPass, which takes untransformed vertices
    // without texture coordinates.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    fx->Begin(nullptr, 0);
    ASSERT_EQ(fx->BeginPass(0), D3D_OK);
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    fx->EndPass();
    fx->End();
    // Each channel is multiplied by 128/255: 200 gives 100.4, 100 gives 50.2 and 50 gives 25.1,
    // stored as 0x64, 0x32 and 0x19. The texture was set through the parameter alone, so this also
    // shows that the sampler found it.
    EXPECT_TRUE(Near(Pixel(8, 8), 0x643219)) << std::hex << Pixel(8, 8);
    EXPECT_EQ(Pixel(24, 24), 0u);
    // The pass put the stage's texture back.
    IDirect3DBaseTexture9* bound = nullptr;
    // GetTexture adds a reference to what it returns, hence the release below in case the check
    // fails.
    dev_->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    if (bound) bound->Release();
    fx->Release();
    t->Release();
}

// The example effect of the page of the game's files compiles as it stands,
// with the technique and parameter the scenes' transitions ask for.
TEST_F(EffectProgramGL, TheFilesPagesExampleEffectCompiles) {
    std::ifstream in(std::string(ORVEN4_SOURCE_DIR) + "/docs/game-files.md", std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    const std::string text = page.str();
    // Takes the first hlsl block of the page. The opening fence with its line break is 8
    // characters long, which is the 8 in the two lines after the check.
    const size_t begin = text.find("```hlsl\n");
    ASSERT_NE(begin, std::string::npos);
    // The search starts behind the opening fence, otherwise it would find that one again. The
    // substring then holds the text between the fences and neither of them.
    const size_t end = text.find("```", begin + 8);
    const std::string example = text.substr(begin + 8, end - begin - 8);
    HRESULT hr = E_FAIL;
    std::string errors;
    ID3DXEffect* fx = CompileGameEffect(dev_, example, &hr, &errors);
    ASSERT_EQ(hr, D3D_OK) << errors;
    EXPECT_NE(fx->GetTechniqueByName("universal"), nullptr);
    EXPECT_NE(fx->GetParameterByName(nullptr, "Smooth"), nullptr);
    fx->Release();
}

TEST_F(EffectProgramGL, AnEffectFileThatDoesNotCompileSaysWhereAndWhy) {
    // The cases stop at different stages: shader compilation, a text without a technique, a state
    // with an unknown value, and data that is not source text. The first two numbers shown in the
    // messages, 3 and 2, are lines of the effect's own text. The last case gives its length
    // explicitly, since its 64 bytes contain zeros.
    struct Case { std::string text; std::string said; } cases[] = {
        // An undeclared name on line 3 of the pixel shader.
        {"float4 Tint;\nfloat4 PS() : COLOR0 {\n  return Tnt;\n}\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n",
         "0:3:"},
        {"float4 PS() : COLOR0 { return 1; }\n", "the effect has no technique"},
        {"float4 PS() : COLOR0 { return 1; }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); "
         "SrcBlend = Sideways; } }\n",
         "(2): error: the state SrcBlend cannot be Sideways"},
        {std::string("\x01\x09\xFF\xFE", 4) + std::string(60, '\0'), "a compiled effect cannot be read"},
    };
    for (const auto& c : cases) {
        HRESULT hr = E_FAIL;
        std::string errors;
        ID3DXEffect* fx = CompileGameEffect(dev_, c.text, &hr, &errors);
        EXPECT_EQ(hr, D3DXERR_INVALIDDATA) << c.said;
        EXPECT_EQ(fx, nullptr);
        // Searches anywhere in the message, since the wording around the expected part may differ.
        EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
    }
    // The built-in effects are still there.
    ID3DXEffect* fx = nullptr;
    // EXPECT lets the test go on with a null effect after a failure, so the release below is
    // conditional.
    EXPECT_EQ(D3DXCreateEffectFromFileA(dev_, "shader\\transition.fx", nullptr, nullptr, 0, nullptr, &fx, nullptr),
              D3D_OK);
    if (fx) fx->Release();
}

}  // namespace
