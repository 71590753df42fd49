// The effect code on the fake device: pass states and their exact restore,
// the effect view's fog, camera and screen copy, effect lights and the
// loaders of effect textures and models.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "effect/effect_files.h"
#include "effect/effect_light.h"
#include "media/d3d/state_guards.h"
#include "foundation/files/path_keys.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/image_cache.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "shell/game_settings.h"
#include "tests/effect/effect_support.h"
#include "tests/support/fake_application.h"
#include "tests/media/d3d/image_fixtures.h"

namespace effecttest {
namespace {

using platform::fake::D3D9;

// Direct3D passes float render states as the raw bits of the float in a DWORD. Copying the bytes
// keeps them; a cast would convert the value, turning 0.01 into 0.
DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Draws by calling a function (to look at the device while the pass runs).
class PeekEffect : public CEffect {
public:
    // Registers itself in the effect table under the given kind, which is why the tests can create
    // one with a bare `new` and drop the pointer.
    PeekEffect(int32_t kind, std::function<void()> peek) : CEffect(kind, 1, 1, 0, kRegisterByKind), peek_(peek) {}
    bool Update(double) override { return true; }
    bool Draw() override {
        peek_();
        return true;
    }

private:
    std::function<void()> peek_;
};

TEST_F(EffectDeviceTest, PassZeroSetsItsStatesForTheSweepAndRestoresThemExactly) {
    // The values before the pass all differ from those it sets, so a state that was not set or not
    // restored can't go unnoticed.
    const std::map<D3DRENDERSTATETYPE, DWORD> before = {
        {D3DRS_ALPHAREF, 3}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}, {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO}};
    for (auto [s, v] : before) device->SetRenderState(s, v);
    std::map<D3DRENDERSTATETYPE, DWORD> during;
    // Reads the states from inside Draw, the only moment at which the pass's values can be seen.
    new PeekEffect(0, [&] {
        for (auto [s, v] : before) during[s] = State(s);
    });
    UpdateEffects(0);
    DrawEffects(0, 0xFFFFFFFFu, true);
    EXPECT_EQ(during, (std::map<D3DRENDERSTATETYPE, DWORD>{{D3DRS_ALPHAREF, 8},
                                                             {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
                                                             {D3DRS_ALPHATESTENABLE, TRUE},
                                                             {D3DRS_ALPHABLENDENABLE, TRUE},
                                                             {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                                                             {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}}));
    for (auto [s, v] : before) EXPECT_EQ(State(s), v) << s;
}

TEST_F(EffectDeviceTest, UnreadableStateIsNeitherSetNorRestored) {
    device->SetRenderState(D3DRS_ALPHAREF, 3);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // The fake names the state by number: 24 is D3DRS_ALPHAREF and 28 is D3DRS_FOGENABLE. A state
    // whose old value can't be read could not be put back, so the pass must leave it alone
    // entirely.
    D3D9().FailAlways("GetRenderState(24)", D3DERR_INVALIDCALL);  // alpha reference
    D3D9().FailAlways("GetRenderState(28)", D3DERR_INVALIDCALL);  // fog enable
    new PeekEffect(0, [] {});
    new PeekEffect(7, [] {});
    UpdateEffects(0);
    // The setup above wrote \"24, 3\" itself, so the record is cleared before the sweeps are
    // counted.
    D3D9().ClearCalls();
    DrawEffects(0, 0xFFFFFFFFu, true);
    DrawEffects(7, 0xFFFFFFFFu, true);
    EXPECT_EQ(Calls("SetRenderState", "24, 8"), 0);
    EXPECT_EQ(Calls("SetRenderState", "24, 3"), 0);
    EXPECT_EQ(Calls("SetRenderState", "28, 0"), 0);
    EXPECT_EQ(Calls("SetRenderState", "28, 1"), 0);
    // The readable ones of the same passes were set and put back.
    EXPECT_EQ(Calls("SetRenderState", "25, 7"), 1);
    EXPECT_EQ(Calls("SetRenderState", "137, 0"), 1);
    // Setting the result to S_OK lifts the failure, since State has to read these two again.
    D3D9().FailAlways("GetRenderState(24)", S_OK);
    D3D9().FailAlways("GetRenderState(28)", S_OK);
    EXPECT_EQ(State(D3DRS_ALPHAREF), 3u);
    EXPECT_EQ(State(D3DRS_FOGENABLE), DWORD(TRUE));
}

TEST_F(EffectDeviceTest, ModulateTwiceOnlyForTheFirstSweepOfPassesFourAndFive) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    std::vector<DWORD> seen4, seen5;
    new PeekEffect(4, [&] { seen4.push_back(Stage0(D3DTSS_COLOROP)); });
    new PeekEffect(5, [&] { seen5.push_back(Stage0(D3DTSS_COLOROP)); });
    // The 100 marks the entries of the kind 3 effect, which share a list with those of kind 5.
    new PeekEffect(3, [&] { seen5.push_back(100 + Stage0(D3DTSS_COLOROP)); });
    UpdateEffects(0);
    DrawEffects(4, 0xFFFFFFFFu, true);
    DrawEffects(5, 0xFFFFFFFFu, true);
    // One call for pass 4 draws its effects twice, first with the doubled modulate and then with
    // the plain one.
    EXPECT_EQ(seen4, (std::vector<DWORD>{D3DTOP_MODULATE2X, D3DTOP_MODULATE}));
    // Pass 5 also makes two sweeps, but over different effects: its own kind with the doubled
    // modulate, then kind 3 with the plain one.
    EXPECT_EQ(seen5, (std::vector<DWORD>{D3DTOP_MODULATE2X, 100 + D3DTOP_MODULATE}));
    EXPECT_EQ(Stage0(D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
}

TEST_F(EffectDeviceTest, DrawingRestoresTheWorldTransformAndSkipsAnEmptyTable) {
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    D3D_SetTransform(D3DTS_WORLD, &world);
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 9, 9, 9);
    // The effect leaves its own world transform behind on purpose; restoring it is the job of
    // DrawEffects.
    auto* e = new PeekEffect(6, [&] { D3D_SetTransform(D3DTS_WORLD, &moved); });
    UpdateEffects(0);
    DrawEffects(6, 0xFFFFFFFFu, true);
    D3DXMATRIX now;
    D3D_GetTransform(D3DTS_WORLD, &now);
    EXPECT_TRUE(now == world);
    // Every entry free: no device call at all.
    DeleteEffect(e->handle());
    D3D9().ClearCalls();
    DrawEffects(6, 0xFFFFFFFFu, true);
    // The record must be completely empty: with nothing to draw, the pass may not even read the
    // states it would otherwise save.
    EXPECT_TRUE(D3D9().calls().empty());
}

TEST_F(EffectDeviceTest, FogAlphaForTheThreeModes) {
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    struct Case {
        DWORD mode;
        bool range;
        float a, b, w;
        DWORD alpha;
    } cases[] = {
        {D3DFOG_LINEAR, false, 10, 110, 60, 127},
        {D3DFOG_LINEAR, false, 10, 110, 5, 255},
        {D3DFOG_LINEAR, true, 10, 110, 200, 0},
        {D3DFOG_LINEAR, false, 50, 50, 40, 255},   // end = start: a step, no division by zero
        {D3DFOG_LINEAR, false, 50, 50, 50, 0},
        {D3DFOG_LINEAR, false, 80, 20, 30, 0},     // end before start: the step sits at the end
        {D3DFOG_EXP, false, 0.01f, 0, 100, 93},    // 1/e
        {D3DFOG_EXP, true, 0.01f, 0, 200, 34},     // 1/e^2
        {D3DFOG_EXP2, false, 0.01f, 0, 200, 4},    // 1/e^4
    };
    // Linear fog is (end - w) / (end - start), clamped to 0 .. 1: (110 - 60) / 100 = 0.5, times
    // 255 is 127.5, cut to 127. The exponential modes are cut the same way: 255 / e is 93.8 and
    // gives 93.
    for (const Case& c : cases) {
        device->SetRenderState(D3DRS_RANGEFOGENABLE, c.range);
        // Range fog is read from the vertex mode and the other kind from the table mode. The
        // unused one is set to none, so taking the wrong one would show.
        device->SetRenderState(c.range ? D3DRS_FOGVERTEXMODE : D3DRS_FOGTABLEMODE, c.mode);
        device->SetRenderState(c.range ? D3DRS_FOGTABLEMODE : D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        // Column a serves as density and as start, because a fog mode uses just one of the two.
        device->SetRenderState(D3DRS_FOGDENSITY, Bits(c.a));
        device->SetRenderState(D3DRS_FOGSTART, Bits(c.a));
        device->SetRenderState(D3DRS_FOGEND, Bits(c.b));
        // Prepare takes the fog states from the device, so it has to follow any change to them;
        // ApplyFogAlpha works with what it stored.
        EffectView().Prepare();
        // The colour goes in with alpha 0 and comes out with the fog's alpha, so that alpha is not
        // multiplied into the old one.
        EXPECT_EQ(ApplyFogAlpha(0x00123456u, c.w), (c.alpha << 24) | 0x123456u) << c.mode << " w " << c.w;
    }
    // Fog off, or a fog value that cannot be read: the colour is unchanged.
    D3D9().FailAlways("GetRenderState(38)", D3DERR_INVALIDCALL);
    EffectView().Prepare();
    // State 38 is the fog density, needed by the exponential mode left over from the last case.
    // Without it, fog counts as off rather than running on a stale value.
    EXPECT_EQ(EffectView().fog_on, 0);
    EXPECT_EQ(ApplyFogAlpha(0x80123456u, 500), 0x80123456u);
    D3D9().FailAlways("GetRenderState(38)", S_OK);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    EffectView().Prepare();
    EXPECT_EQ(ApplyFogAlpha(0x80123456u, 500), 0x80123456u);
}

TEST_F(EffectDeviceTest, PrepareDigestsCameraAndViewport) {
    D3DXVECTOR3 eye{0, 10, 0}, at{0, 0, 10}, up{0, 1, 0};
    D3D_SetViewLookAt(&eye, &at, &up);
    D3D_SetPerspective(D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    D3DVIEWPORT9 vp{100, 50, 800, 400, 0, 1};
    D3D_SetViewport(&vp);
    CD3DXInfo& view = EffectView();
    view.Prepare();
    EXPECT_FLOAT_EQ(view.hw, 400);
    EXPECT_FLOAT_EQ(view.hh, 200);
    // The offset is the viewport's corner in half widths plus 1: 100 / 400 + 1 = 1.25, and 50 /
    // 200 + 1 = 1.25 for y. Times the half width it gives the centre of the viewport, 500.
    EXPECT_FLOAT_EQ(view.ox, 1.25f);
    EXPECT_FLOAT_EQ(view.oy, 1.25f);
    EXPECT_FLOAT_EQ(view.camera_distance, std::sqrt(200.0f));
    EXPECT_FLOAT_EQ(view.yaw, 0);
    // The camera looks down at 45 degrees, and down counts as a positive pitch.
    EXPECT_FLOAT_EQ(view.pitch, D3DX_PI / 4);
    EXPECT_NEAR(view.view_direction.z, std::sqrt(0.5f), 1e-6);
    // The length of this cross product is the sine of the angle between up and the view, here
    // about 0.71, so code that needs a unit vector has to normalise it first.
    EXPECT_NEAR(view.side.x, std::sqrt(0.5f), 1e-6);  // up x view direction, not normalised
    // Pixels per unit at w = 1: half the width times the projection's x scale (1 at 90 degrees).
    EXPECT_NEAR(view.screen_scale, 400.0f, 1e-3);
    D3DXMATRIX ortho;
    D3DXMatrixOrthoLH(&ortho, 10, 10, 1, 100);
    // An orthographic projection doesn't shrink with distance, so there is no size per unit of w,
    // and the result is 0.
    EXPECT_EQ(ProjectedUnitSize(&ortho, &vp), 0.0f);
    EXPECT_TRUE(view.prepared);
    // The first call closes the preparation and reports that there was one; the second finds
    // nothing to close.
    EXPECT_TRUE(view.EndFrame());
    EXPECT_FALSE(view.EndFrame());
}

TEST_F(EffectDeviceTest, ProjectsPointsLikeTheVertexWriters) {
    D3DXVECTOR3 eye{0, 0, -10}, at{0, 0, 0}, up{0, 1, 0};
    D3D_SetViewLookAt(&eye, &at, &up);
    D3D_SetPerspective(D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    D3DVIEWPORT9 vp{0, 0, 800, 600, 0, 1};
    D3D_SetViewport(&vp);
    CD3DXInfo& view = EffectView();
    view.Prepare();
    EffectScreenPoint p;
    ASSERT_TRUE(view.Project(D3DXVECTOR3{0, 0, 0}, &p));
    EXPECT_FLOAT_EQ(p.x, 400);
    EXPECT_FLOAT_EQ(p.y, 300);
    // The point is 10 units in front of the camera, so w = 10 and rhw = 1 / 10.
    EXPECT_FLOAT_EQ(p.rhw, 0.1f);
    // At w = 1 a unit covers 400 pixels, at 10 units away 40, so two units cover 80.
    EXPECT_NEAR(p.pixels_per_unit * 2, 80.0f, 1e-3);  // a 2-unit size at 10 units away
    ASSERT_TRUE(view.Project(D3DXVECTOR3{5, 5, 0}, &p));
    // 5 / 10 is half way to the edge: 400 + 0.5 x 400 = 600 across and 300 - 0.5 x 300 = 150 down.
    EXPECT_FLOAT_EQ(p.x, 600);
    EXPECT_FLOAT_EQ(p.y, 150);  // screen y grows downwards
    EXPECT_FALSE(view.Project(D3DXVECTOR3{0, 0, -20}, &p));  // behind the camera
}

class EffectTargetTest : public EffectDeviceTest {
protected:
    void SetUp() override {
        EffectDeviceTest::SetUp();
        IDirect3DSurface9* bb = nullptr;
        device->GetRenderTarget(0, &bb);
        back_buffer = bb;
        // GetRenderTarget adds a reference, which is given back at once. The pointer kept in
        // back_buffer stays usable because the device holds the surface itself.
        bb->Release();
        // Fills the screen with a known colour, so a copy can be recognised by its first pixel.
        device->ColorFill(back_buffer, nullptr, 0xFF336699u);
    }
    uint32_t TargetPixel(D3DTexture* t) {
        IDirect3DSurface9* s = nullptr;
        t->plain()->GetSurfaceLevel(0, &s);
        auto bytes = platform::fake::FakeD3D9::SurfaceBytes(s);
        s->Release();
        uint32_t px = 0;
        std::memcpy(&px, bytes.data(), 4);
        // Drops the alpha byte, so a copy is judged by its colour alone.
        return px & 0x00FFFFFFu;
    }
    IDirect3DSurface9* back_buffer = nullptr;
};

TEST_F(EffectTargetTest, GetTargetCopiesTheScreenOnceAndSharesTheTexture) {
    CD3DXInfo& view = EffectView();
    view.Prepare();
    D3DTexture* t = view.GetTarget();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "EffectRnderTarget");
    EXPECT_EQ(t->texture_width, 1024u);
    EXPECT_EQ(t->texture_height, 576u);
    EXPECT_EQ(TargetPixel(t), 0x336699u);
    EXPECT_EQ(Calls("StretchRect"), 1);
    // The copy belongs to one preparation: until the next Prepare, further requests succeed
    // without touching the device, and the StretchRect count stays at 1.
    EXPECT_TRUE(view.CaptureScreen());  // already copied in this preparation
    EXPECT_EQ(Calls("StretchRect"), 1);
    D3DTexture* again = view.GetTarget();
    EXPECT_EQ(again, t);
    // Each GetTarget adds a reference to the one shared texture and needs its own ReleaseTarget;
    // the last of them clears view.target.
    EXPECT_EQ(t->refs, 2);
    view.ReleaseTarget(again);
    view.ReleaseTarget(t);
    EXPECT_EQ(view.target, nullptr);
}

TEST_F(EffectTargetTest, GetTargetFailures) {
    CD3DXInfo& view = EffectView();
    view.Prepare();
    D3D9().FailNext("GetRenderTarget", D3DERR_INVALIDCALL);
    EXPECT_EQ(view.GetTarget(), nullptr);
    D3D9().FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(view.GetTarget(), nullptr);
    EXPECT_TRUE(Logged("CD3DXInfo::GetTarget: CreateTexture: error"));
    // After a failure the view must not hold a half-made target, or the next GetTarget would hand
    // it out.
    EXPECT_EQ(view.target, nullptr);
}

TEST_F(EffectTargetTest, CaptureFallsBackToTheDeviceContextCopy) {
    CD3DXInfo& view = EffectView();
    D3D9().FailAlways("StretchRect", D3DERR_INVALIDCALL);
    view.Prepare();
    D3DTexture* t = view.GetTarget();
    ASSERT_NE(t, nullptr);
    // The fallback counts as a full copy: the flag is set just as after StretchRect, so this
    // preparation won't copy again.
    EXPECT_TRUE(view.screen_copied);
    EXPECT_EQ(TargetPixel(t), 0x336699u);
    EXPECT_EQ(Calls("BitBlt"), 1);
    view.ReleaseAllTarget();
    EXPECT_EQ(view.target, nullptr);
}

TEST_F(EffectTargetTest, FailedCopyIsReportedAndRetried) {
    CD3DXInfo& view = EffectView();
    view.Prepare();
    D3DTexture* t = view.GetTarget();
    ASSERT_NE(t, nullptr);
    // The surface is fetched only because the fake names failures by surface. It can be released
    // right away, since the texture keeps its own levels alive.
    IDirect3DSurface9* level = nullptr;
    t->plain()->GetSurfaceLevel(0, &level);
    level->Release();
    // Set after the first GetTarget, so the target exists and every later copy has to take the
    // device context path.
    D3D9().FailAlways("StretchRect", D3DERR_INVALIDCALL);
    struct Case {
        std::string key;
        const char* message;
    } cases[] = {
        {SurfaceKey(level), "DXBitBlt: error 1"},        // destination context
        {SurfaceKey(back_buffer), "DXBitBlt: error 2"},  // source context
        {"BitBlt", "DXBitBlt: error 3"},                 // the copy
    };
    for (const Case& c : cases) {
        // Index 16 of the message is its digit, so each case paints the screen in a colour of its
        // own, 0x31, 0x32 or 0x33. That tells a fresh copy from the one left by the previous case.
        device->ColorFill(back_buffer, nullptr, 0xFF000000u | uint32_t(c.message[16]));
        // A new preparation forgets the earlier copy; without it CaptureScreen would return true
        // at once and the failure would not be reached.
        view.Prepare();
        D3D9().FailNext(c.key, E_FAIL);
        EXPECT_FALSE(view.CaptureScreen()) << c.message;
        EXPECT_TRUE(Logged(c.message)) << c.message;
        EXPECT_FALSE(view.screen_copied);
        EXPECT_NE(TargetPixel(t), uint32_t(c.message[16])) << "stale target kept";
        // The next try in the same preparation copies.
        EXPECT_TRUE(view.CaptureScreen()) << c.message;
        EXPECT_EQ(TargetPixel(t), uint32_t(c.message[16]));
    }
    EXPECT_FALSE(view.EndFrame() && view.CaptureScreen());  // not prepared
    view.ReleaseTarget(t);
}

TEST_F(EffectDeviceTest, EffectLightsTakeFreeSlotsFromOne) {
    D3D9().SetCapsProfile(0);
    D3DLIGHT9 other{};
    other.Type = D3DLIGHT_POINT;
    const DWORD max = D3DApplication::Get()->caps.MaxActiveLights;
    ASSERT_GE(max, 3u);
    // Occupies the slots from 1 up and leaves 0 alone. Apply still fails below, so slot 0 is not
    // open to effect lights.
    for (DWORD i = 1; i < max; ++i) {
        device->SetLight(i, &other);
        device->LightEnable(i, TRUE);
    }
    EffectLight light;
    light.Init();
    EXPECT_EQ(light.light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(light.light.Attenuation1, FLT_MAX);
    ASSERT_TRUE(light.SetRange(2, 0.5f));
    EXPECT_FLOAT_EQ(light.light.Range, 19.73921f);
    EXPECT_FLOAT_EQ(light.light.Attenuation1, 6.2831855f / 4);
    EXPECT_FLOAT_EQ(light.light.Attenuation2, 6.2831855f / 8);
    EXPECT_FALSE(light.Apply());
    // -1 means the light holds no slot; a failed Apply must leave it that way.
    EXPECT_EQ(light.index, -1);
    device->LightEnable(2, FALSE);
    EXPECT_TRUE(light.Apply());
    EXPECT_EQ(light.index, 2);
    // Re-applied at every effect frame; Disable gives the slot up.
    AddEffectLight(&light);
    // Switches the slot off behind the light's back; the next BeginEffectFrame has to put it on
    // again through the list that AddEffectLight filled.
    device->LightEnable(2, FALSE);
    BeginEffectFrame();
    BOOL on = FALSE;
    device->GetLightEnable(2, &on);
    EXPECT_TRUE(on);
    // The list refers to a local object, so the light has to leave it before the test ends.
    // Disable then frees the slot and sets the index back to -1.
    RemoveEffectLight(&light);
    light.Disable();
    device->GetLightEnable(2, &on);
    EXPECT_FALSE(on);
    EXPECT_EQ(light.index, -1);
    EffectLight sun;
    sun.Init();
    sun.light.Type = D3DLIGHT_DIRECTIONAL;
    // A directional light has no range in Direct3D, so the call is refused.
    EXPECT_FALSE(sun.SetRange(1, 1));
}

TEST_F(EffectDeviceTest, EffectTexturesAreBareNamesThroughTheirFolder) {
    platform::fake::Files().WriteFile("\\game\\bmp\\effect\\ball_02.png",
                                      imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 8, 4,
                                                                       imagetest::Pattern(8, 4))));
    for (const char* bad : {"\\game\\bmp\\effect\\ball_02", "C:ball", "..\\ball_02", "sub/ball", "", "ball 02"}) {
        // Starts from an invalid non-null pointer, so the check below proves that a refused name
        // writes null to the slot. Callers may therefore test the pointer after a failure.
        D3DTexture* t = reinterpret_cast<D3DTexture*>(1);
        EXPECT_FALSE(LoadEffectTexture(&t, bad, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1)) << bad;
        EXPECT_EQ(t, nullptr);
    }
    // The limit is 64 characters: 65 is refused and 64 is accepted.
    EXPECT_FALSE(IsEffectTextureName(std::string(65, 'a').c_str()));
    EXPECT_TRUE(IsEffectTextureName(std::string(64, 'a').c_str()));

    D3DTexture *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(LoadEffectTexture(&a, "ball_02", 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1));
    ASSERT_TRUE(LoadEffectTexture(&b, "BALL_02", 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1));
    // Names are compared without regard to case, so both loads give the same texture with two
    // references, each of which needs its own Release.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refs, 2);
    // D3DTEXLOAD_NEW goes past the shared texture and makes a separate one, although the name is
    // already loaded.
    ASSERT_TRUE(LoadEffectTexture(&c, "ball_02", D3DTEXLOAD_NEW, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1));
    EXPECT_NE(c, a);
    EXPECT_FALSE(LoadEffectTexture(&c, "missing", 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1));
    a->Release();
    b->Release();
}

TEST_F(EffectDeviceTest, FieldReduceDividesEffectTexturesDuringTheLoadOnly) {
    platform::fake::Files().WriteFile("\\game\\bmp\\effect\\big.png",
                                      imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 16, 8,
                                                                       imagetest::Pattern(16, 8))));
    shell::game_settings().FieldReduce = 1;
    D3D_SetTextureDivisor(1);
    D3DTexture* t = nullptr;
    ASSERT_TRUE(LoadEffectTexture(&t, "big", 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1));
    // A FieldReduce of 1 halves the size once, 16 to 8. The global divisor is changed for this one
    // load and must be back at 1 afterwards, or textures loaded later would shrink too.
    EXPECT_EQ(t->image_width, 8u);
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
    t->Release();
}

TEST_F(EffectDeviceTest, ImageTexturesTakeTheirFormatFromTheFileAndTheCharacterDivisor) {
    platform::fake::Files().WriteFile("\\game\\bmp\\effect\\arrow.png",
                                      imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 16, 8,
                                                                       imagetest::Pattern(16, 8, true), true)));
    shell::game_settings().CharReduce = 2;
    // The two settings differ so that the width tells which one was used: CharReduce 2 halves 16
    // twice and gives 4, while FieldReduce 1 would give 8.
    shell::game_settings().FieldReduce = 1;
    EXPECT_EQ(GetImageTextureFormat(make_path(kPathKeyEffectTexture, "arrow")), D3DFMT_A8R8G8B8);
    D3DTexture* t = nullptr;
    ASSERT_TRUE(LoadEffectImageTexture(&t, "arrow", 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1));
    EXPECT_EQ(t->format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(t->image_width, 4u);
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
    EXPECT_FALSE(LoadEffectImageTexture(&t, "..\\arrow", 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1));
    // As with the plain loader, a refused name leaves null in the slot, even if it held a texture
    // before.
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(Logged("LoadEffectImageTexture: not an effect texture name \"..\\arrow\""));
}

// A frame holding one triangle.
const char kTriangleX[] =
    "xof 0303txt 0032\nFrame F { Mesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; } }\n";

TEST_F(EffectDeviceTest, EffectModelsComeFromObjThenEnemyAndShareByCacheName) {
    // The golem exists only under enemy and the rock only under obj, so the paths checked below
    // show which folder each was found in.
    platform::fake::Files().WriteFile("\\game\\mesh\\enemy\\golem.x", kTriangleX);
    platform::fake::Files().WriteFile("\\game\\mesh\\obj\\rock.x", kTriangleX);
    D3DObject *golem = nullptr, *rock = nullptr, *shared = nullptr;
    ASSERT_TRUE(LoadEffectModel(&golem, "golem", "cached", 0x220));
    ASSERT_TRUE(LoadEffectModel(&rock, "rock", nullptr, 0x220));
    // The cache is asked before the file name, so this request for a rock returns the golem
    // already stored as \"cached\". A cache name must therefore stand for one model only.
    ASSERT_TRUE(LoadEffectModel(&shared, "rock", "cached", 0x220));  // the cache name wins
    EXPECT_NE(golem->path.find("mesh\\enemy\\golem.x"), std::string::npos) << golem->path;
    EXPECT_NE(rock->path.find("mesh\\obj\\rock.x"), std::string::npos) << rock->path;
    EXPECT_EQ(shared, golem);
    EXPECT_EQ(golem->refs, 2);
    EXPECT_EQ(golem->name, "cached");
    // ReleaseModel also sets the caller's pointer to null. The golem has two references, so its
    // cache name is free only after the second release.
    ReleaseModel(&shared);
    ReleaseModel(&golem);
    ReleaseModel(&rock);
    EXPECT_EQ(golem, nullptr);
    EXPECT_EQ(D3D_FindObject("cached"), nullptr);
    // A model that cannot be read leaves the slot empty.
    platform::fake::Files().WriteFile("\\game\\mesh\\obj\\broken.x", "xof 0303txt 0032\nFrame F {");
    // The file exists but its frame is never closed, so the failure comes from reading it, not
    // from finding it.
    EXPECT_FALSE(LoadEffectModel(&rock, "broken", nullptr, 0x220));
    EXPECT_EQ(rock, nullptr);
}

// The numbers are D3DFORMAT values: 21 is A8R8G8B8, 22 X8R8G8B8, 23 R5G6B5, 25 A1R5G5B5, 26
// A4R4G4B4, 30 X4R4G4B4, 36 A16B16G16R16, 40 A8P8, 41 P8 and 50 L8.
TEST(EffectImageFormat, MappedByTheBackBufferFormat) {
    struct Case {
        int back_buffer, image, expected;
    } cases[] = {
        {22, 36, 21}, {21, 41, 21}, {22, 22, 22}, {23, 22, 23}, {23, 21, 26},
        {25, 41, 25}, {30, 40, 26}, {0, 40, 21},  {0, 36, 36},  {23, 50, 50},
    };
    // On a 16-bit back buffer (23) an image without alpha takes that same format, while one with
    // alpha (21) goes to 26, which has alpha bits. With no known back buffer (0) the palette
    // format 40 still becomes 21, but 36 is passed through. L8 stays L8 even on a 16-bit screen.
    for (const Case& c : cases)
        EXPECT_EQ(int(ImageTextureFormatFor(D3DFORMAT(c.back_buffer), D3DFORMAT(c.image))), c.expected)
            << c.back_buffer << " " << c.image;
}

}  // namespace
}  // namespace effecttest
