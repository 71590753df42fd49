// The device surface on the fake: recorded calls, scripted faults, state
// storage, resource rules that both backends share.
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <thread>

#include "platform/d3d9/core.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/effect_program.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "tests/support/fake_device.h"

namespace {

using namespace win;
using platform::fake::D3D9;

// Fixture for the device tests below. GoogleTest runs the constructor before SetUp, so the depth
// buffer and lockable back buffer settings are already in pp_ when the base SetUp runs.
class FakeDevice : public testsupport::FakeD3DDeviceTest {
protected:
    FakeDevice() {
        pp_.EnableAutoDepthStencil = TRUE;
        pp_.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp_.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    }
    void SetUp() override {
        // A fatal failure inside the base SetUp would by itself just return from that function;
        // the wrapper makes it end this one too, so the checks below don't run on a half-built
        // fixture.
        ASSERT_NO_FATAL_FAILURE(FakeD3DDeviceTest::SetUp());
        EXPECT_EQ(pp_.BackBufferWidth, 1024u);  // windowed size 0 takes the client size
        EXPECT_EQ(pp_.BackBufferFormat, D3DFMT_X8R8G8B8);
    }
};

// Reads states before anything sets them, then checks that a written state and a written light
// read back, and that a light or state number the device doesn't know is refused.
TEST_F(FakeDevice, GetReturnsTheLastValueSetAndDocumentedDefaults) {
    DWORD v = 0;
    struct Case { D3DRENDERSTATETYPE state; DWORD initial; };
    for (Case c : {Case{D3DRS_LIGHTING, TRUE}, Case{D3DRS_CULLMODE, D3DCULL_CCW}, Case{D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                   Case{D3DRS_COLORVERTEX, TRUE}, Case{D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
                   Case{D3DRS_ZENABLE, D3DZB_TRUE}, Case{D3DRS_COLORWRITEENABLE, 0xF},
                   Case{D3DRS_SRCBLEND, D3DBLEND_ONE}, Case{D3DRS_DESTBLEND, D3DBLEND_ZERO}}) {
        // ASSERT, because after a failed read v would still hold the previous case's value; a
        // mismatch prints the state's number.
        ASSERT_EQ(dev_->GetRenderState(c.state, &v), D3D_OK);
        EXPECT_EQ(v, c.initial) << c.state;
    }
    // By default stage 0 modulates colour and stage 1 is disabled, so the texture cascade stops
    // after the first stage until a later one is set up.
    dev_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, DWORD(D3DTOP_MODULATE));
    dev_->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, DWORD(D3DTOP_SELECTARG1));
    dev_->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, DWORD(D3DTOP_DISABLE));
    dev_->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, DWORD(D3DTADDRESS_WRAP));
    dev_->GetSamplerState(1, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, DWORD(D3DTEXF_POINT));

    dev_->SetRenderState(D3DRS_ALPHAREF, 0x42);
    dev_->GetRenderState(D3DRS_ALPHAREF, &v);
    EXPECT_EQ(v, 0x42u);
    D3DLIGHT9 light, got;
    light.Type = D3DLIGHT_POINT;
    light.Range = 10;
    EXPECT_EQ(dev_->GetLight(3, &got), D3DERR_INVALIDCALL);  // never set
    dev_->SetLight(3, &light);
    ASSERT_EQ(dev_->GetLight(3, &got), D3D_OK);
    EXPECT_EQ(got.Range, 10.0f);
    // 400 lies past the last Direct3D 9 render state, 209, so the call must report an error and
    // not store the value somewhere.
    EXPECT_EQ(dev_->SetRenderState(D3DRENDERSTATETYPE(400), 1), D3DERR_INVALIDCALL);
}

// A fault can be tied to one argument: the script names the call with its state number, and other
// states still read normally.
TEST_F(FakeDevice, ChosenReadsFail) {
    // 27 is the number of D3DRS_ALPHABLENDENABLE. The fault stays in force until the same key is
    // given S_OK further down.
    D3D9().FailAlways("GetRenderState(27)", D3DERR_INVALIDCALL);
    DWORD v = 7;
    EXPECT_EQ(dev_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v), D3DERR_INVALIDCALL);
    // A failed read leaves the caller's variable alone, so v keeps the 7 it started with.
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(dev_->GetRenderState(D3DRS_SRCBLEND, &v), D3D_OK);
    D3D9().FailAlways("GetRenderState(27)", S_OK);
    EXPECT_EQ(dev_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v), D3D_OK);
}

TEST_F(FakeDevice, CallsAreRecordedInOrderWithArgumentsAndVertexData) {
    // Drops whatever has been recorded up to here, so that the indexes below count from
    // BeginScene.
    D3D9().ClearCalls();
    dev_->BeginScene();
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetFVF(0x44);
    // Four floats and a DWORD make 20 bytes, the layout that FVF 0x44 describes: a pre-transformed
    // position (0x04) and a diffuse colour (0x40).
    struct V { float x, y, z, w; DWORD c; } v[3] = {{1, 2, 0, 1, 0xFF00FF00}, {3, 4, 0, 1, 0}, {5, 6, 0, 1, 0}};
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V));
    dev_->EndScene();
    auto calls = D3D9().calls();
    // ASSERT, since the lines below index the list and a shorter one would be read past its end.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].name, "BeginScene");
    EXPECT_EQ(calls[1].name, "SetRenderState");
    EXPECT_EQ(calls[1].args, "27, 1");
    EXPECT_EQ(calls[2].args, "0x44");
    // Primitive type 4 (triangle list), one primitive, stride 20. The vertex data is recorded
    // beside the arguments: 3 vertices of 20 bytes, 60 in total.
    EXPECT_EQ(calls[3].args, "4, 1, 20");
    ASSERT_EQ(calls[3].data.size(), sizeof v);
    EXPECT_EQ(std::memcmp(calls[3].data.data(), v, sizeof v), 0);
    EXPECT_EQ(calls[4].name, "EndScene");
}

// FailNext spends itself on one call: the same call made again straight afterwards goes through.
// Each key names the interface or the method that is to fail.
TEST_F(FakeDevice, ScriptedCreationAndLockFailures) {
    IDirect3DTexture9* t = nullptr;
    D3D9().FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3D9().FailNext("Texture::LockRect", D3DERR_INVALIDCALL);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    // This also shows that the failed lock did not leave the level locked, since a second lock on
    // a locked level is refused.
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    t->UnlockRect(0);
    D3D9().FailNext("Texture::GetSurfaceLevel", E_OUTOFMEMORY);
    IDirect3DSurface9* s = nullptr;
    // Neither this call nor the GetRenderTarget below hands out a surface, so s has no reference
    // to release.
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), E_OUTOFMEMORY);
    D3D9().FailNext("GetRenderTarget", D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->GetRenderTarget(0, &s), D3DERR_INVALIDCALL);
    t->Release();
    D3D9().FailNext("IDirect3D9::CheckDeviceFormat", D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    // Unlike the one-shot fault above, this one is bound to a format: A4R4G4B4 is refused while
    // A8R8G8B8 is accepted again in the last check.
    D3D9().FailCheckDeviceFormat(D3DFMT_A4R4G4B4);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
}

// Whether a texture can be locked depends on its pool and usage, on whether it is already locked,
// and on the rectangle asked for.
TEST_F(FakeDevice, LockRulesAndBounds) {
    IDirect3DTexture9 *def = nullptr, *dyn = nullptr, *man = nullptr;
    ASSERT_EQ(dev_->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &def, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateTexture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dyn, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &man, nullptr), D3D_OK);
    // 16, 8, 4, 2 and 1 pixels wide: five levels.
    EXPECT_EQ(def->GetLevelCount(), 5u);  // 0 asks for the whole chain
    D3DLOCKED_RECT lr;
    EXPECT_EQ(def->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // default pool, not dynamic
    EXPECT_EQ(dyn->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(dyn->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    dyn->UnlockRect(0);
    // The right and bottom edges are exclusive, so 17 is one pixel past the 16-pixel width. The
    // left edge of odd, 1, is not a multiple of the 4-pixel DXT block.
    RECT outside{8, 8, 17, 12}, inside{4, 4, 8, 12}, odd{1, 0, 4, 4};
    EXPECT_EQ(dyn->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(dyn->LockRect(0, &lr, &inside, 0), D3D_OK);
    // The pitch is that of the full row, 16 pixels of 4 bytes, even though the locked rectangle is
    // just 4 pixels wide.
    EXPECT_EQ(lr.Pitch, 64);
    dyn->UnlockRect(0);
    EXPECT_EQ(man->LockRect(0, &lr, &odd, 0), D3DERR_INVALIDCALL);  // DXT locks start on blocks
    ASSERT_EQ(man->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, 32);  // 4 blocks of 8 bytes
    man->UnlockRect(0);
    def->Release();
    dyn->Release();
    man->Release();
}

// The fake checks each draw against the bound buffers and the index values, so a draw that would
// read past its vertices or indices fails instead of passing unnoticed.
TEST_F(FakeDevice, DrawsOutsideTheirDataAreRefused) {
    dev_->BeginScene();
    dev_->SetFVF(0x44);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    // Room for four vertices of 20 bytes, and below for six 16-bit indices.
    ASSERT_EQ(dev_->CreateVertexBuffer(4 * 20, 0, 0x44, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    dev_->SetStreamSource(0, vb, 0, 20);
    // A strip of 2 triangles takes 4 vertices. From vertex 0 it reads 0 to 3, which just fits;
    // from vertex 1 it reads 1 to 4, one past the end.
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
    uint16_t* idx = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
    const uint16_t values[6] = {0, 1, 2, 2, 1, 7};  // 7 is past the buffer
    std::memcpy(idx, values, sizeof values);
    ib->Unlock();
    dev_->SetIndices(ib);
    // One triangle reads the indices 0, 1, 2 and passes. Two triangles also read 2, 1, 7, and
    // vertex 7 does not exist.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // Two triangles from index 3 need the indices 3 to 8, but the buffer ends at 5.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    struct V { float x, y, z, w; DWORD c; } v[4] = {};
    const uint16_t bad[3] = {0, 1, 9};
    // For the UP variant the limit is the vertex count passed in, 4, so index 9 is refused. The
    // next call reads just the first three entries of values, 0, 1 and 2, and is accepted.
    EXPECT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, bad, D3DFMT_INDEX16, v, 20), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, values, D3DFMT_INDEX16, v, 20), D3D_OK);
    dev_->EndScene();
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 20), D3DERR_INVALIDCALL);  // outside a scene
    // Unbinds both buffers before the test gives up its own references to them.
    dev_->SetStreamSource(0, nullptr, 0, 0);
    dev_->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

// A render target made before a Reset starts as zero; one made after it starts filled with
// kMarkerColor. Code that forgets to redraw such a target after a Reset therefore shows the marker
// and not a plausible black.
TEST_F(FakeDevice, RecreatedDefaultPoolResourcesCarryTheMarker) {
    IDirect3DTexture9* before = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &before, nullptr), D3D_OK);
    IDirect3DSurface9* s = nullptr;
    before->GetSurfaceLevel(0, &s);
    uint32_t px = 0;
    std::memcpy(&px, platform::fake::FakeD3D9::SurfaceBytes(s).data(), 4);
    EXPECT_EQ(px, 0u);
    s->Release();
    // Direct3D 9 refuses a Reset while default-pool resources are still alive, so the texture must
    // go first.
    before->Release();
    D3DPRESENT_PARAMETERS pp;
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
    IDirect3DTexture9* after = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &after, nullptr), D3D_OK);
    after->GetSurfaceLevel(0, &s);
    std::memcpy(&px, platform::fake::FakeD3D9::SurfaceBytes(s).data(), 4);
    EXPECT_EQ(px, platform::fake::FakeD3D9::kMarkerColor);
    s->Release();
    after->Release();
}

// Follows one 2 x 2 patch of colour from the render target through system memory to a default-pool
// surface, with the bounds checked at each copy.
TEST_F(FakeDevice, ColorFillUpdateSurfaceAndRenderTargetData) {
    IDirect3DSurface9 *plain = nullptr, *sys = nullptr, *rt = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
    // Edges are exclusive: r covers pixels 2 and 3 both ways, and bad ends at 9 on a surface 8
    // wide.
    RECT r{2, 2, 4, 4}, bad{6, 6, 9, 9};
    EXPECT_EQ(dev_->ColorFill(rt, &r, 0xFF123456), D3D_OK);
    EXPECT_EQ(dev_->ColorFill(rt, &bad, 0xFF123456), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->ColorFill(sys, nullptr, 0), D3DERR_INVALIDCALL);  // only default-pool surfaces
    // The target surface matches the render target in size and format and lies in system memory,
    // as Direct3D requires for this readback.
    ASSERT_EQ(dev_->GetRenderTargetData(rt, sys), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pixel (2, 2), the patch's first corner, at 8 pixels a row; pixel (0, 0) lies outside the
    // patch and remains 0.
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[2 * 8 + 2], 0xFF123456u);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[0], 0u);
    sys->UnlockRect();
    // Placed at (6, 6) the 2 x 2 patch ends exactly at the edge, 8. Placed at (7, 7) it would end
    // at 9 and is refused.
    POINT at{6, 6};
    EXPECT_EQ(dev_->UpdateSurface(sys, &r, plain, &at), D3D_OK);
    POINT off{7, 7};
    EXPECT_EQ(dev_->UpdateSurface(sys, &r, plain, &off), D3DERR_INVALIDCALL);
    auto bytes = platform::fake::FakeD3D9::SurfaceBytes(plain);
    uint32_t px;
    std::memcpy(&px, bytes.data() + (6 * 8 + 6) * 4, 4);
    EXPECT_EQ(px, 0xFF123456u);
    plain->Release();
    sys->Release();
    rt->Release();
}

// A rehearsal changes no picture and leaves every state as it found it;
// it is begun once and ended once, and nothing is presented inside it.
TEST_F(FakeDevice, ARehearsalChangesNoPictureAndPutsTheStatesBack) {
    IDirect3DSurface9 *rt = nullptr, *other = nullptr;
    ASSERT_EQ(dev_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &other, nullptr),
              D3D_OK);
    ASSERT_EQ(dev_->ColorFill(rt, nullptr, 0xFF102030), D3D_OK);
    ASSERT_EQ(dev_->ColorFill(other, nullptr, 0xFF405060), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(0, rt), D3D_OK);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const auto before = platform::fake::FakeD3D9::SurfaceBytes(rt);

    // Ending without a beginning is refused, and so is a second begin while one is running:
    // rehearsals don't nest.
    EXPECT_EQ(D3DEndRehearsal(dev_), D3DERR_INVALIDCALL);
    ASSERT_EQ(D3DBeginRehearsal(dev_), D3D_OK);
    EXPECT_EQ(D3DBeginRehearsal(dev_), D3DERR_INVALIDCALL);
    // From here to the end, one state, the picture by three different routes and the render target
    // are changed. The calls report success as they would outside a rehearsal.
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(dev_->ColorFill(rt, nullptr, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(dev_->StretchRect(other, nullptr, rt, nullptr, D3DTEXF_NONE), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(0, other), D3D_OK);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(D3DEndRehearsal(dev_), D3D_OK);

    EXPECT_EQ(platform::fake::FakeD3D9::SurfaceBytes(rt), before);
    // 2 is neither TRUE nor FALSE, so a read that failed to write would not pass for the restored
    // value.
    DWORD blend = 2;
    dev_->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, DWORD(FALSE));
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &target), D3D_OK);
    EXPECT_EQ(target, rt);
    // GetRenderTarget adds a reference to the surface it returns, separate from the one rt holds.
    target->Release();
    EXPECT_EQ(D3DBeginRehearsal(nullptr), E_NOTIMPL);
    // Makes the back buffer the target again, so the device is not left drawing to rt when the
    // test releases it.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    dev_->SetRenderTarget(0, back);
    back->Release();
    rt->Release();
    other->Release();
}

// A captured state holds its lights through a pointer that can be shared. Comparing pointers, not
// contents, shows whether an exchange copied the lights or kept the one copy.
TEST_F(FakeDevice, StatesExchangedInPairsShareLightsThatDidNotChange) {
    // CaptureState, SwapState and lights() belong to the core device and not to the Direct3D
    // interface, hence the cast.
    auto* core = static_cast<d3d9core::CoreDevice*>(dev_);
    D3DLIGHT9 red{};
    red.Type = D3DLIGHT_DIRECTIONAL;
    red.Diffuse = {1, 0, 0, 1};
    red.Direction = {0, 0, 1};
    D3DLIGHT9 green = red;
    green.Diffuse = {0, 1, 0, 1};
    ASSERT_EQ(dev_->SetLight(0, &red), D3D_OK);
    ASSERT_EQ(dev_->LightEnable(0, TRUE), D3D_OK);
    auto held = core->CaptureState();
    const auto taken = held->core->lights;

    // Exchanged with the state just taken: both sides hold the same lights,
    // which stay one shared copy.
    core->SwapState(*held);
    EXPECT_EQ(held->core->lights, taken);
    core->SwapState(*held);
    EXPECT_EQ(held->core->lights, taken);
    EXPECT_EQ(core->lights().at(0).light.Diffuse.r, 1.0f);

    // Changed since: each side gets the other's lights.
    ASSERT_EQ(dev_->SetLight(0, &green), D3D_OK);
    // The device held green and the capture red. After this exchange the device has red and the
    // capture green; the second exchange below turns that round again.
    core->SwapState(*held);
    EXPECT_EQ(core->lights().at(0).light.Diffuse.r, 1.0f);
    // Guards the access through the pointer in the next line.
    ASSERT_TRUE(held->core->lights);
    EXPECT_EQ(held->core->lights->at(0).light.Diffuse.g, 1.0f);
    const auto device_copy = held->core->lights;  // held, so that no later copy takes its address
    core->SwapState(*held);
    EXPECT_EQ(core->lights().at(0).light.Diffuse.g, 1.0f);
    EXPECT_EQ(core->lights().at(0).light.Diffuse.r, 0.0f);
    EXPECT_EQ(held->core->lights->at(0).light.Diffuse.r, 1.0f);
    // The enabled flag travels with the light: it was set before the capture and is still set
    // after four exchanges.
    EXPECT_TRUE(core->lights().at(0).enabled);
    // The device's lights are again what that copy holds: the next capture shares it.
    EXPECT_EQ(core->CaptureState()->core->lights, device_copy);
}

// Contexts taken from surfaces can be copied between, with clipping. Refused calls return FALSE
// and leave the pixels alone, which the reads at the end confirm.
TEST_F(FakeDevice, BitBltCopiesBetweenSurfaceContextsOnly) {
    IDirect3DSurface9 *src = nullptr, *dst = nullptr, *other = nullptr;
    ASSERT_EQ(dev_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &src, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &dst, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &other, nullptr), D3D_OK);
    // Only the last 2 x 2 pixels of the source get the second colour, so the result tells which
    // part of the source was copied.
    RECT corner{6, 6, 8, 8};
    dev_->ColorFill(src, nullptr, 0xFF112233);
    dev_->ColorFill(src, &corner, 0xFFAABBCC);
    HDC ds = nullptr, dd = nullptr, dother = nullptr;
    ASSERT_EQ(src->GetDC(&ds), D3D_OK);
    ASSERT_EQ(dst->GetDC(&dd), D3D_OK);
    ASSERT_EQ(other->GetDC(&dother), D3D_OK);
    // Clipped to both surfaces: a 4 x 4 copy from (5, 5) to (-1, -1) starts at
    // (6, 6) and is cut to the 2 x 2 pixels left of the source.
    EXPECT_TRUE(BitBlt(dd, -1, -1, 4, 4, ds, 5, 5, SRCCOPY));
    EXPECT_FALSE(BitBlt(dd, 0, 0, 2, 2, ds, 0, 0, 0x00EE0086));            // not a plain copy
    EXPECT_FALSE(BitBlt(dd, 0, 0, 2, 2, dother, 0, 0, SRCCOPY));           // other pixel format
    EXPECT_FALSE(BitBlt(dd, 0, 0, 2, 2, reinterpret_cast<HDC>(&corner), 0, 0, SRCCOPY));  // not a surface context
    // The script reaches this GDI function too: a call that is otherwise valid returns FALSE.
    D3D9().FailNext("BitBlt", E_FAIL);
    EXPECT_FALSE(BitBlt(dd, 0, 0, 2, 2, ds, 0, 0, SRCCOPY));
    src->ReleaseDC(ds);
    dst->ReleaseDC(dd);
    other->ReleaseDC(dother);
    EXPECT_FALSE(BitBlt(dd, 0, 0, 2, 2, ds, 0, 0, SRCCOPY));  // released contexts are refused
    auto bytes = platform::fake::FakeD3D9::SurfaceBytes(dst);
    // The target is 4 pixels wide, 4 bytes each. The mask drops the top byte, which has no meaning
    // in X8R8G8B8.
    auto at = [&](int x, int y) {
        uint32_t px;
        std::memcpy(&px, bytes.data() + (y * 4 + x) * 4, 4);
        return px & 0xFFFFFFu;
    };
    // The patch came from (6, 6) to (7, 7). Had the scripted failure or the copy from released
    // contexts gone through, 0x112233 from the source's top left would be here.
    EXPECT_EQ(at(0, 0), 0xAABBCCu);
    EXPECT_EQ(at(1, 1), 0xAABBCCu);
    // Just outside the 2 x 2 pixels that were copied, so still 0.
    EXPECT_EQ(at(2, 2), 0u);
    EXPECT_EQ(at(0, 2), 0u);
    src->Release();
    dst->Release();
    other->Release();
}

// ---- d3dx math

TEST(D3DXMath, LookAtAndPerspectiveMatchTheClosedForms) {
    // With the eye 5 behind the origin and looking along +z, the view only moves points by 5 in z:
    // 3 becomes 8, while x and y stay.
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX v;
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    D3DXVECTOR3 p(1, 2, 3), r;
    D3DXVec3TransformCoord(&r, &p, &v);
    EXPECT_FLOAT_EQ(r.x, 1);
    EXPECT_FLOAT_EQ(r.y, 2);
    EXPECT_FLOAT_EQ(r.z, 8);
    D3DXMATRIX proj;
    // A vertical angle of 90 degrees gives _22 = 1 / tan(45) = 1, and the aspect of 2 halves that
    // for _11. Depth uses 11 / (11 - 1) = 1.1, and _43 is minus the near distance times that.
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 2.0f, 1.0f, 11.0f);
    EXPECT_NEAR(proj._22, 1.0f, 1e-6);
    EXPECT_NEAR(proj._11, 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(proj._33, 1.1f);
    EXPECT_FLOAT_EQ(proj._34, 1.0f);
    EXPECT_FLOAT_EQ(proj._43, -1.1f);
    // After the divide by w, depth runs from 0 at the near plane, (1.1 - 1.1) / 1, to 1 at the far
    // plane, (12.1 - 1.1) / 11.
    D3DXVECTOR3 nearp(0, 0, 1), farp(0, 0, 11);
    D3DXVec3TransformCoord(&r, &nearp, &proj);
    EXPECT_NEAR(r.z, 0.0f, 1e-6);
    D3DXVec3TransformCoord(&r, &farp, &proj);
    EXPECT_NEAR(r.z, 1.0f, 1e-6);
}

TEST(D3DXMath, RotationsAndYawPitchRollOrder) {
    D3DXMATRIX rz, rx, ry, ypr, expect;
    D3DXMatrixRotationZ(&rz, 0.3f);
    D3DXMatrixRotationX(&rx, 0.5f);
    D3DXMatrixRotationY(&ry, 0.7f);
    D3DXMatrixRotationYawPitchRoll(&ypr, 0.7f, 0.5f, 0.3f);
    // Vectors are rows multiplied from the left, so the leftmost matrix applies first: roll, then
    // pitch, then yaw, although the arguments come in the opposite order.
    expect = rz * rx * ry;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(ypr.m[i][j], expect.m[i][j], 1e-6);
    D3DXVECTOR3 x(1, 0, 0), r;
    D3DXMATRIX quarter;
    // Fixes the direction of turn, which the comparison above cannot: a quarter turn about z takes
    // +x to +y, not to -y.
    D3DXMatrixRotationZ(&quarter, D3DX_PI / 2);
    D3DXVec3TransformNormal(&r, &x, &quarter);
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
}

TEST(D3DXMath, InverseNormalizeAndPlanes) {
    D3DXMATRIX m, inv, prod;
    D3DXMatrixRotationYawPitchRoll(&m, 0.2f, 0.4f, 0.6f);
    // The fourth row holds the translation. It leaves the determinant at 1, the value for a pure
    // rotation, but the inverse has to undo it.
    m._41 = 3;
    m._42 = -2;
    m._43 = 5;
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    EXPECT_NEAR(det, 1.0f, 1e-5);
    prod = m * inv;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(prod.m[i][j], i == j ? 1.0f : 0.0f, 1e-5);
    D3DXMATRIX singular;
    // Without an inverse the result is null, so callers must check the return value before using
    // the output.
    EXPECT_EQ(D3DXMatrixInverse(&inv, &det, &singular), nullptr);
    D3DXVECTOR3 zero(0, 0, 0), n;
    D3DXVec3Normalize(&n, &zero);
    // A vector of length 0 has no direction; it comes back as zero and not as the result of a
    // division by zero.
    EXPECT_EQ(n, zero);
    D3DXPLANE plane;
    D3DXVECTOR3 point(0, 2, 0), normal(0, 1, 0), a(0, 0, 0), b(0, 4, 0), c(1, 0, 0), hit;
    // The plane y = 2. The line from a to b runs along y and meets it at 2; the line from a to c
    // runs along x, parallel to the plane, and yields null.
    D3DXPlaneFromPointNormal(&plane, &point, &normal);
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &plane, &a, &b), nullptr);
    EXPECT_FLOAT_EQ(hit.y, 2.0f);
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &plane, &a, &c), nullptr);
}

TEST(D3DXMath, ProjectAndUnprojectAreInverse) {
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view, proj, world;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 2.0f, 1.0f, 11.0f);
    D3DXMatrixTranslation(&world, 1, 0, 0);
    const D3DVIEWPORT9 vp{10, 20, 200, 100, 0, 1};
    // The point in front of the eye at the near plane lands in the viewport's middle.
    D3DXVECTOR3 p(-1, 0, -4), s, back;
    D3DXVec3Project(&s, &p, &vp, &proj, &view, &world);
    EXPECT_NEAR(s.x, 110, 1e-4);
    EXPECT_NEAR(s.y, 70, 1e-4);
    EXPECT_NEAR(s.z, 0, 1e-6);
    const D3DXVECTOR3 points[] = {{0.5f, -0.25f, 2}, {3, 1, 5}, {-1, 2, 0}};
    for (const D3DXVECTOR3& q : points) {
        D3DXVec3Project(&s, &q, &vp, &proj, &view, &world);
        ASSERT_NE(D3DXVec3Unproject(&back, &s, &vp, &proj, &view, &world), nullptr);
        EXPECT_NEAR(back.x, q.x, 1e-4);
        EXPECT_NEAR(back.y, q.y, 1e-4);
        EXPECT_NEAR(back.z, q.z, 1e-4);
    }
    // Screen y grows downwards: a point above the axis lands above the middle.
    D3DXVECTOR3 above(-1, 1, 0);
    // In view space this is (0, 1, 5), which projects to y = 1 / 5 = 0.2. On screen that is 20 +
    // (1 - 0.2) * 50 = 60, above 70.
    D3DXVec3Project(&s, &above, &vp, &proj, &view, &world);
    EXPECT_LT(s.y, 70);
    D3DXMATRIX singular;  // all zero
    EXPECT_EQ(D3DXVec3Unproject(&back, &s, &vp, &singular, nullptr, nullptr), nullptr);
}

TEST(D3DXMath, ProjectUnprojectArraysAndBoundingSphere) {
    // World (translate x by 10), view (scale 2), projection (identity): the
    // world applies first, then the viewport maps -1..1 to its pixels.
    D3DXMATRIX world, view;
    D3DXMatrixTranslation(&world, 10, 0, 0);
    D3DXMatrixScaling(&view, 2, 2, 1);
    D3DVIEWPORT9 vp{100, 50, 200, 100, 0.25f, 0.75f};
    // The extra float makes the stride 16 bytes, not the 12 of a bare vector, so code that ignored
    // the stride would misread the second element.
    struct Pt {
        D3DXVECTOR3 v;
        float pad;
    } in[2] = {{D3DXVECTOR3(-10, 0.25f, 0.5f), 7}, {D3DXVECTOR3(-10.5f, -0.5f, 1), 7}}, out[2];
    // The first point becomes (0, 0.5, 0.5) and the second (-1, -1, 1). The viewport's depth range
    // then maps z to 0.25 + z * 0.5, giving 0.5 and 0.75.
    D3DXVec3ProjectArray(&out[0].v, sizeof(Pt), &in[0].v, sizeof(Pt), &vp, nullptr, &view, &world, 2);
    EXPECT_FLOAT_EQ(out[0].v.x, 200);  // x 0 -> the viewport's middle
    EXPECT_FLOAT_EQ(out[0].v.y, 75);   // y 0.5 -> a quarter down
    EXPECT_FLOAT_EQ(out[0].v.z, 0.5f);
    EXPECT_FLOAT_EQ(out[1].v.x, 100);
    EXPECT_FLOAT_EQ(out[1].v.y, 150);
    EXPECT_FLOAT_EQ(out[1].v.z, 0.75f);
    D3DXVECTOR3 back;
    ASSERT_NE(D3DXVec3Unproject(&back, &out[1].v, &vp, nullptr, &view, &world), nullptr);
    EXPECT_NEAR(back.x, -10.5f, 1e-5);
    EXPECT_NEAR(back.y, -0.5f, 1e-5);
    EXPECT_NEAR(back.z, 1.0f, 1e-5);
    D3DXMATRIX flat;
    // Scaling y by 0 flattens space, so the original y cannot be recovered and the call returns
    // null.
    D3DXMatrixScaling(&flat, 1, 0, 1);
    EXPECT_EQ(D3DXVec3Unproject(&back, &out[1].v, &vp, &flat, nullptr, nullptr), nullptr);

    // Transformed in place, with a stride.
    D3DXVec3TransformCoordArray(&in[0].v, sizeof(Pt), &in[0].v, sizeof(Pt), &world, 2);
    // -10.5 + 10 = -0.5. The float between the vectors must come through the in-place pass
    // untouched.
    EXPECT_EQ(in[1].v, D3DXVECTOR3(-0.5f, -0.5f, 1));
    EXPECT_EQ(in[1].pad, 7.0f);

    D3DXVECTOR3 square[4] = {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {4, 2, 0}}, centre;
    float radius = 0;
    ASSERT_EQ(D3DXComputeBoundingSphere(square, 4, sizeof(D3DXVECTOR3), &centre, &radius), D3D_OK);
    // The centre is the middle of the 4 x 2 rectangle, and each corner lies sqrt(2 * 2 + 1 * 1)
    // away from it.
    EXPECT_EQ(centre, D3DXVECTOR3(2, 1, 0));
    EXPECT_FLOAT_EQ(radius, std::sqrt(5.0f));
    // No points, no sphere: an empty set is an error and not a sphere of radius 0.
    EXPECT_EQ(D3DXComputeBoundingSphere(square, 0, sizeof(D3DXVECTOR3), &centre, &radius), D3DERR_INVALIDCALL);
}

}  // namespace
