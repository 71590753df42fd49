// Planes, surfaces and effects on the fake device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/d3d/d3d_plane.h"
#include "media/d3d/d3d_surface.h"
#include "tests/media/d3d/texture_support.h"

namespace texturetest {
namespace {

// Exercises planes, surfaces and effects on a fake device that records calls and log lines. Most
// plane tests load a small picture, set fields and dirty bits, call Transform or DrawAll, then
// read the result back from the vertex buffer or the call counts. Reset tests check that surfaces
// return with their contents or description, and that effects stay usable. The objects are
// reference counted, so a test must release what it was given, in some cases even after a failed
// create.
class PlaneTest : public FakeDeviceTest {
protected:
    void SetUp() override {
        FakeDeviceTest::SetUp();
        MakeDevice();
    }
    // The transformed vertices as the vertex buffer holds them.
    static std::vector<PlaneVertex> Buffer(D3DPlane* p) {
        // Copies by PlaneVertex, so it suits only planes still in that layout, not those remade
        // with two coordinate pairs. If the lock fails, the vertices stay zeroed and the caller's
        // comparisons fail.
        std::vector<PlaneVertex> v(p->vertex_count);
        void* data = nullptr;
        if (SUCCEEDED(p->vertex_buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) {
            std::memcpy(v.data(), data, v.size() * sizeof(PlaneVertex));
            p->vertex_buffer->Unlock();
        }
        return v;
    }
};

TEST_F(PlaneTest, TexturePlaneQuadAndMirror) {
    PutPng("face.png", 40, 20);
    D3DPlane* p = nullptr;
    ASSERT_EQ(D3D_CreatePlane(resource_path_t::program_built("face.png"), &p, true, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED), D3D_OK);
    EXPECT_EQ(p->width, 40u);
    EXPECT_EQ(p->height, 20u);
    EXPECT_STREQ(p->name, "face.png");
    EXPECT_EQ(p->PlaneFlags & (kPlaneHasTexture | kPlaneHasVB), kPlaneHasTexture | kPlaneHasVB);
    auto v = Buffer(p);
    ASSERT_EQ(v.size(), 4u);
    // The half-pixel shift lines texels up with pixel centres, so a 40 x 20 picture spans -0.5 to
    // 39.5 and -0.5 to 19.5.
    EXPECT_FLOAT_EQ(v[0].x, -0.5f);
    EXPECT_FLOAT_EQ(v[3].x, 39.5f);
    EXPECT_FLOAT_EQ(v[3].y, 19.5f);
    EXPECT_FLOAT_EQ(v[1].u, 1.0f);
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    D3DPlane* m = nullptr;
    ASSERT_EQ(D3D_CreatePlane(resource_path_t::program_built("face.png"), &m, true, kPlaneMirrored, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED), D3D_OK);
    EXPECT_TRUE(m->PlaneFlags & kPlaneMirrored);
    auto mv = Buffer(m);
    // Mirroring swaps the u coordinates of the left and right vertices.
    EXPECT_FLOAT_EQ(mv[0].u, 1.0f);
    EXPECT_FLOAT_EQ(mv[1].u, 0.0f);
    // The second create must find the texture that p still holds rather than load the file again.
    EXPECT_EQ(p->texture, m->texture);  // one picture, one texture
    p->Release();
    m->Release();
}

TEST_F(PlaneTest, TransformsAboutTheOrigin) {
    PutPng("sq.png", 10, 10);
    D3DPlane* p = nullptr;
    ASSERT_EQ(D3D_CreatePlane(resource_path_t::program_built("sq.png"), &p, true, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED), D3D_OK);
    // The expected position is (vertex - origin) scaled, then rotated, then moved to (x, y).
    // Vertex 0 is (-5.5, -5.5) from the origin: scaling by 2 gives (-11, -11) and lands on (89,
    // 189), while a quarter turn gives (5.5, -5.5) and lands on (105.5, 194.5).
    struct Case {
        float sx, sy, rot;
        float x0, y0;  // where vertex 0 (-0.5, -0.5) lands
    } cases[] = {
        {-1, 1, 0, 105.5f, 194.5f},   // mirrored left to right about the origin (5, 5)
        {1, -1, 0, 94.5f, 205.5f},    // upside down
        {2, 2, 0, 89.0f, 189.0f},
        {1, 1, D3DX_PI / 2, 105.5f, 194.5f},  // a quarter turn about the centre
    };
    for (const auto& c : cases) {
        p->origin_x = 5, p->origin_y = 5, p->x = 100, p->y = 200;
        p->scale_x = c.sx, p->scale_y = c.sy, p->rotation = c.rot;
        // The fields are written directly, so the writer also has to mark the position dirty for
        // Transform to act on it.
        p->PlaneFlags |= kPlanePositionDirty;
        ASSERT_EQ(p->Transform(false), D3D_OK);
        // Each case is worked out from the original corner, so Transform must start from its own
        // untouched vertices and not from the previous result.
        auto v = Buffer(p);
        EXPECT_NEAR(v[0].x, c.x0, 1e-4) << c.sx << " " << c.sy << " " << c.rot;
        EXPECT_NEAR(v[0].y, c.y0, 1e-4) << c.sx << " " << c.sy << " " << c.rot;
        for (const auto& vertex : v) EXPECT_EQ(vertex.z, 0.0f);  // never pushed out of the depth range
        EXPECT_EQ(p->PlaneFlags & kPlaneDirtyBits, 0u);
        // A negative scale swaps left and right, yet the bounds must still come out in order.
        EXPECT_LE(p->min_x, p->max_x);
    }
    p->Release();
}

TEST_F(PlaneTest, ColourAndAlphaDirtyBits) {
    const PlaneVertex quad[4] = {{0, 0, 0, 1, 0xFF102030u, 0, 0}, {1, 0, 0, 1, 0xFF405060u, 0, 0},
                                 {0, 1, 0, 1, 0xFF708090u, 0, 0}, {1, 1, 0, 1, 0xFFA0B0C0u, 0, 0}};
    D3DPlane* p = nullptr;
    ASSERT_EQ(D3D_CreateSubPlane(nullptr, &p, nullptr, 0, D3DPOOL_SYSTEMMEM), E_INVALIDARG);
    // The failed create still handed out a plane, which the caller owns and must release before
    // reusing the pointer.
    p->Release();
    p = new D3DPlane();
    ASSERT_EQ(p->CreateVB(D3DPT_TRIANGLESTRIP, kPlaneFVF1, quad, 4, 0, D3DPOOL_SYSTEMMEM), D3D_OK);
    p->color = 0x80FFFFFFu;
    // With only the colour bit set, the plane's colour replaces that of the vertices.
    p->PlaneFlags |= kPlaneColorDirty;
    p->Transform(false);
    EXPECT_EQ(Buffer(p)[1].color, 0x80FFFFFFu);
    // With the alpha bit added, the vertices keep their own RGB, so 0xFF102030 with plane alpha
    // 0x80 becomes 0x80102030. The original colours must therefore outlast the overwrite made by
    // the call before.
    p->PlaneFlags |= kPlaneColorDirty | kPlaneAlphaDirty;
    p->Transform(false);
    auto v = Buffer(p);
    EXPECT_EQ(v[0].color, 0x80102030u);  // own RGB, the plane's alpha
    EXPECT_EQ(v[3].color, 0x80A0B0C0u);
    EXPECT_EQ(p->Retransform(), 0);
    p->Release();
}

TEST_F(PlaneTest, CreateVBRefusesOtherFormats) {
    D3DPlane* p = new D3DPlane();
    p->SetName("bad");
    // 0x104 has no diffuse colour bit, unlike the layout that PlaneVertex describes.
    EXPECT_EQ(p->CreateVB(D3DPT_TRIANGLESTRIP, 0x104, nullptr, 4, 0, D3DPOOL_SYSTEMMEM), E_INVALIDARG);
    EXPECT_TRUE(Logged("D3DPlane::CreateVB: invalid fvf format."));
    EXPECT_TRUE(Logged("D3DPlane::CreateVB: E_INVALIDARG \"bad\""));
    // After the refusal the plane has no vertices, and each method reports that its own way:
    // Retransform and GetVertices return 1, while Draw returns E_FAIL.
    EXPECT_EQ(p->Retransform(), 1);
    EXPECT_EQ(p->GetVertices(nullptr, nullptr), 1);
    EXPECT_EQ(p->Draw(true), E_FAIL);
    p->Release();
}

TEST_F(PlaneTest, RemakeToTwoCoordinatePairs) {
    PutPng("two.png", 4, 4);
    D3DPlane* p = nullptr;
    ASSERT_EQ(D3D_CreatePlane(resource_path_t::program_built("two.png"), &p, true, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED), D3D_OK);
    ASSERT_EQ(p->RemakeVB_TVertex2(), D3D_OK);
    EXPECT_EQ(p->fvf, kPlaneFVF2);
    // Four position floats, a colour and one coordinate pair take 28 bytes; the second pair adds
    // 8.
    EXPECT_EQ(p->stride, 36u);
    void* data = nullptr;
    UINT count = 0;
    ASSERT_EQ(p->GetVertices(&data, &count), 0);
    PlaneVertex2 v[4];
    std::memcpy(v, data, sizeof v);
    // The second pair starts as a copy of the first.
    EXPECT_FLOAT_EQ(v[3].s, v[3].u);
    EXPECT_FLOAT_EQ(v[3].t, v[3].v);
    auto before = p->vertices;
    // Remaking a plane that already has the wider layout succeeds without a new allocation, so the
    // vertex pointer stays the same.
    EXPECT_EQ(p->RemakeVB_TVertex2(), 0);
    EXPECT_EQ(p->vertices, before);
    p->Release();
}

// Drops the last reference from inside the update, so the plane is gone when the callback returns.
// A return of 1 means success and 0 failure.
int ReleaseSelf(D3DPlane* plane, double, void* counter) {
    ++*static_cast<int*>(counter);
    plane->Release();
    return 1;
}
int CountCall(D3DPlane*, double, void* counter) {
    ++*static_cast<int*>(counter);
    return 1;
}
int Fail(D3DPlane*, double, void*) { return 0; }

TEST_F(PlaneTest, UpdateAllSurvivesCallbacksThatReleaseTheirPlane) {
    int released = 0, counted = 0;
    D3DPlane* a = new D3DPlane();
    D3DPlane* b = new D3DPlane();
    D3DPlane* c = new D3DPlane();
    // The callback releases this plane, so the test must not touch or release it after UpdateAll.
    a->update_callback = ReleaseSelf, a->update_user_data = &released;
    b->update_callback = CountCall, b->update_user_data = &counted;
    c->update_callback = Fail;
    // The walk over the planes has to cope with one leaving the list part way. The plane that
    // fails must not keep the others from being updated either.
    D3DPlane::UpdateAll(1.0 / 60);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(counted, 1);
    // Only b and c remain, since a removed itself.
    EXPECT_EQ(D3D_ResourceList(D3DResourceKind::Plane).size(), 2u);
    EXPECT_TRUE(Logged("D3DPlane::Update: E_FAIL \"no name\""));
    EXPECT_EQ(c->Update(0), E_FAIL);
    b->Release();
    c->Release();
}

TEST_F(PlaneTest, DrawAllSetsBlendingAndDrawsOnlyMarkedPlanes) {
    PutPng("d.png", 4, 4);
    D3DPlane* p = nullptr;
    ASSERT_EQ(D3D_CreatePlane(resource_path_t::program_built("d.png"), &p, true, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED), D3D_OK);
    device()->BeginScene();
    // Drops the calls made while loading, so the counts below cover only DrawAll.
    D3D9().ClearCalls();
    D3DPlane::DrawAll(true);
    // Loading a plane does not mark it for DrawAll, so nothing is drawn, yet blending is switched
    // on all the same.
    EXPECT_EQ(Calls("DrawPrimitive"), 0);
    DWORD v = 0;
    device()->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 1u);
    p->PlaneFlags |= kPlaneDrawnByDrawAll;
    p->src_blend = D3DBLEND_ONE;
    D3DPlane::DrawAll(true);
    // The count runs over both DrawAll calls; the first added nothing, so 1 means a single draw.
    EXPECT_EQ(Calls("DrawPrimitive"), 1);
    // The source blend comes from the plane that was drawn.
    device()->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, DWORD(D3DBLEND_ONE));
    p->Release();
}

TEST_F(PlaneTest, SurfacePlaneIsRestoredAfterAReset) {
    PutSolid("s.png", 4, 2, 0xFF336699u);
    D3DPlane* p = nullptr;
    ASSERT_EQ(D3D_CreatePlane(resource_path_t::program_built("s.png"), &p, false, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED), D3D_OK) << Log();
    EXPECT_EQ(p->pool, D3DPOOL_DEFAULT);  // plain surfaces cannot be managed
    // A reset loses surfaces in the default pool, so the system-memory copy is what the picture
    // can be restored from.
    ASSERT_NE(p->system_surface, nullptr);
    ASSERT_EQ(D3DApplication::Get()->Reset(nullptr), D3D_OK) << Log();
    ASSERT_NE(p->surface, nullptr);
    UINT pitch = 0;
    auto bytes = platform::fake::FakeD3D9::SurfaceBytes(p->surface, &pitch);
    uint32_t c;
    // One pitch plus 4 bytes is the second pixel of the second row, so a wrong pitch or an
    // unfilled surface shows.
    std::memcpy(&c, bytes.data() + pitch + 4, 4);
    // The alpha byte is forced on both sides, so only the RGB is compared.
    EXPECT_EQ(c | 0xFF000000u, 0xFF336699u);
    p->Release();
    D3DPlane* missing = nullptr;
    EXPECT_EQ(D3D_CreatePlane(resource_path_t::program_built("none.png"), &missing, false, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT), E_FAIL);
    ASSERT_NE(missing, nullptr);  // written out even on failure
    EXPECT_TRUE(Logged("D3DPlane::LoadSurface: E_FAIL \"none.png\""));
    // The plane handed out by the failed create belongs to the caller, so it is released like any
    // other.
    missing->Release();
}

TEST_F(PlaneTest, DepthStencilSurfaceKeepsItsDescriptionAcrossAReset) {
    D3DSurface* s = nullptr;
    ASSERT_EQ(D3D_CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr), D3D_OK);
    IDirect3DSurface9* before = s->surface;
    ASSERT_EQ(D3DApplication::Get()->Reset(nullptr), D3D_OK) << Log();
    // The wrapper outlives the reset and makes its surface again from the stored size, format and
    // discard flag.
    ASSERT_NE(s->surface, nullptr);
    (void)before;
    D3DSURFACE_DESC d;
    s->surface->GetDesc(&d);
    EXPECT_EQ(d.Width, 64u);
    EXPECT_EQ(d.Height, 32u);
    EXPECT_EQ(d.Format, D3DFMT_D24S8);
    EXPECT_EQ(s->discard, 1);
    s->Release();
    // The next create fails once with this code, which must reach the caller unchanged.
    D3D9().FailNext("CreateDepthStencilSurface", E_OUTOFMEMORY);
    EXPECT_EQ(D3D_CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr), E_OUTOFMEMORY);
    // Unlike a failed plane, a failed surface is not handed out: the old pointer is overwritten
    // with null, and the resource list shows that nothing was left behind.
    EXPECT_EQ(s, nullptr);
    EXPECT_TRUE(Logged("D3DSurface::CreateDepthStencilSurface: E_OUTOFMEMORY"));
    EXPECT_TRUE(D3D_ResourceList(D3DResourceKind::Surface).empty());
}

TEST_F(PlaneTest, EffectsBeginEndAndTheCurrentEffect) {
    D3DEffect *a = nullptr, *b = nullptr;
    ASSERT_EQ(D3D_CreateEffect(&a, "effect\\Grayscale.fx", 0, nullptr), D3D_OK);
    ASSERT_EQ(D3D_CreateEffect(&b, "effect\\grayscale.fxo", 0, nullptr), D3D_OK);
    b->SetName("second");
    // The lookup ignores case. It finds a, since b was loaded under another extension and then
    // renamed.
    EXPECT_EQ(D3D_FindEffect("EFFECT\\GRAYSCALE.FX"), a);
    UINT passes = 0;
    EXPECT_EQ(a->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(D3D_GetCurrentEffect(), a);
    // Only one effect can be current, so this Begin ends a first and logs its name. That is why
    // the later End on a is refused and leaves b current.
    EXPECT_EQ(b->Begin(&passes, 0), D3D_OK);
    EXPECT_TRUE(Logged("D3DEffect::Begin: Grayscale.fx")) << Log();
    EXPECT_EQ(D3D_GetCurrentEffect(), b);
    EXPECT_EQ(a->End(), D3DERR_INVALIDCALL);  // already ended by b's begin
    EXPECT_EQ(D3D_GetCurrentEffect(), b);
    b->Release();
    EXPECT_TRUE(Logged("D3DEffect::destructor: second"));
    // Releasing the current effect clears the record, so no pointer to a destroyed effect stays
    // behind.
    EXPECT_EQ(D3D_GetCurrentEffect(), nullptr);
    D3DEffect* missing = nullptr;
    EXPECT_EQ(D3D_CreateEffect(&missing, "effect\\Unknown.fx", 0, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(missing, nullptr);
    // Reset tells effects; they stay usable.
    EXPECT_EQ(D3DApplication::Get()->Reset(nullptr), D3D_OK);
    // The reset came after a had been ended by b, so this also shows that a can begin again.
    EXPECT_EQ(a->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(a->End(), D3D_OK);
    a->Release();
}

// A game's own effect file is compiled from its text, in place of the
// effect built in under its name; one that does not compile, or a compiled
// effect (".fxo" bytes), leaves the built-in effect in its place with the
// reason in the log. A name with neither is missing.
TEST_F(PlaneTest, AGamesEffectFileIsCompiledAndTheBuiltInStandsInWhenItCannotBe) {
    platform::fake::Files().WriteFile("\\game\\shader\\NormalMap.fx",
                                      "float4 Tint = {0, 1, 0, 1};\n"
                                      "float4 Paint(float4 c : COLOR0) : COLOR0 { return Tint * c; }\n"
                                      "technique Mine { pass P0 { PixelShader = compile ps_2_0 Paint(); } }\n");
    D3DEffect* own = nullptr;
    ASSERT_EQ(D3D_CreateEffect(&own, "\\game\\shader\\NormalMap.fx", 0, nullptr), D3D_OK) << Log();
    ASSERT_NE(own->effect, nullptr);
    // Only the game's text has this technique and only the built-in has DefaultMap, so the pair
    // tells which one was loaded.
    EXPECT_NE(own->effect->GetTechniqueByName("Mine"), nullptr);
    EXPECT_EQ(own->effect->GetTechniqueByName("DefaultMap"), nullptr) << "not the built-in field shader";
    UINT passes = 0;
    EXPECT_EQ(own->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(own->End(), D3D_OK);
    own->Release();

    // The text uses an undeclared name on its second line, so compiling fails there.
    platform::fake::Files().WriteFile("\\game\\shader\\ShadowMap.fx",
                                      "float4 Paint() : COLOR0 {\n  return Missing;\n}\n"
                                      "technique T { pass P0 { PixelShader = compile ps_2_0 Paint(); } }\n");
    D3DEffect* broken = nullptr;
    ASSERT_EQ(D3D_CreateEffect(&broken, "\\game\\shader\\ShadowMap.fx", 0, nullptr), D3D_OK);
    // The create call still reports success, so the technique names and the log are what reveal
    // the substitution.
    EXPECT_NE(broken->effect->GetTechniqueByName("RenderShadowScene"), nullptr) << "the built-in";
    EXPECT_NE(Log().find("0:2:"), std::string::npos) << "the compiler's message with its line\n" << Log();
    EXPECT_TRUE(Logged("D3DEffect::Load: D3DXERR_INVALIDDATA \"/game/shader/ShadowMap.fx\"")) << Log();
    EXPECT_TRUE(Logged("D3DEffect::Load: the built-in effect of the name is used in place of "
                       "\"/game/shader/ShadowMap.fx\""))
        << Log();
    broken->Release();

    // The length is given for the first four bytes and the zeros are added by count, because a
    // plain string literal would end at the first zero.
    platform::fake::Files().WriteFile("\\game\\shader\\transition.fxo", std::string("\x01\x09\xFF\xFE", 4) +
                                                                        std::string(32, '\0'));
    D3DEffect* compiled = nullptr;
    ASSERT_EQ(D3D_CreateEffect(&compiled, "\\game\\shader\\transition.fxo", 0, nullptr), D3D_OK);
    EXPECT_NE(compiled->effect->GetTechniqueByName("universal"), nullptr);
    EXPECT_NE(Log().find("shader: information: the compiled effect /game/shader/transition.fxo cannot be read here"),
              std::string::npos)
        << Log();
    compiled->Release();

    platform::fake::Files().WriteFile("\\game\\shader\\Mine.fx", "technique T { pass P0 { } }\n");
    D3DEffect* passes_only = nullptr;
    EXPECT_EQ(D3D_CreateEffect(&passes_only, "\\game\\shader\\Mine.fx", 0, nullptr), D3D_OK) << Log();
    // The check above does not stop the test, so the pointer may be null here.
    if (passes_only) passes_only->Release();
    D3DEffect* missing = nullptr;
    // There is neither a file nor a built-in effect of this name, so the create fails.
    EXPECT_EQ(D3D_CreateEffect(&missing, "\\game\\shader\\Nowhere.fx", 0, nullptr), E_OUTOFMEMORY);
}

TEST_F(PlaneTest, GrayscaleEffectPassSetsAndRestoresStates) {
    ID3DXEffect* fx = nullptr;
    // Goes straight to the D3DX call, without the D3DEffect wrapper. The name is accepted in
    // another case, and the existence check below passes with a directory in front and no
    // extension.
    ASSERT_EQ(D3DXCreateEffectFromFileA(device(), "GRAYSCALE.fx", nullptr, nullptr, 0, nullptr, &fx, nullptr), D3D_OK);
    ASSERT_TRUE(DXEffectExists("x\\grayscale"));
    EXPECT_FALSE(DXEffectExists("x\\colour.fx"));
    D3DXHANDLE strength = fx->GetParameterByName(nullptr, "Strength");
    ASSERT_NE(strength, nullptr);
    EXPECT_EQ(fx->SetFloat(strength, 0.5f), D3D_OK);
    // An unknown name yields a handle that SetFloat refuses, so a misspelt parameter does not pass
    // unnoticed.
    EXPECT_EQ(fx->SetFloat(fx->GetParameterByName(nullptr, "Nope"), 0.5f), D3DERR_INVALIDCALL);
    EXPECT_EQ(fx->SetTechnique(fx->GetTechniqueByName("Grayscale")), D3D_OK);
    DWORD before = 0, during = 0, after = 0;
    // Read before Begin, as this is the value that must be back at the end.
    device()->GetTextureStageState(2, D3DTSS_COLOROP, &before);
    UINT passes = 0;
    fx->Begin(&passes, 0);
    fx->BeginPass(0);
    // The states are read between BeginPass and EndPass, while the pass has them applied.
    device()->GetTextureStageState(2, D3DTSS_COLOROP, &during);
    DWORD constant = 0;
    device()->GetTextureStageState(3, D3DTSS_CONSTANT, &constant);
    fx->EndPass();
    // Begin was given 0 as its flags, so the effect saves the device states it changes and End
    // puts them back. The last read must therefore follow End.
    fx->End();
    device()->GetTextureStageState(2, D3DTSS_COLOROP, &after);
    EXPECT_EQ(during, DWORD(D3DTOP_DOTPRODUCT3));
    // A strength of 0.5 becomes 0.5 x 255 = 127.5, rounded to 0x80 in each colour channel.
    EXPECT_EQ(constant, 0xFF808080u);
    EXPECT_EQ(after, before);
    fx->Release();
}

}  // namespace
}  // namespace texturetest
