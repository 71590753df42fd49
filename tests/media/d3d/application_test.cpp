// D3DApplication on the fake device: device creation and its report, the
// lost-device protocol, the frame's device handling, presentation parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/system/log.h"
#include "foundation/system/settings.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_frame.h"
#include "media/d3d/d3d_texture_contents.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/support/fake_application.h"

namespace {

using platform::fake::D3D9;

class D3DApp : public testsupport::FakeApplicationTest {
protected:
    // Returns the arguments of the first device creation the fake recorded, or an empty string
    // when there was none.
    std::string CreateDeviceArgs() {
        for (auto& c : D3D9().calls())
            if (c.name == "IDirect3D9::CreateDevice") return c.args;
        return "";
    }
};

TEST_F(D3DApp, SetDeviceLogsTheDeviceReportAndDisplayMode) {
    // The version packs four 16-bit words from the top down: 6, 3, 7 and 42. The report pads the
    // second and third to two digits and the last to four, which gives 6.03.07.0042. The final
    // argument, 1, produces the WHQL line.
    D3D9().SetAdapterStrings("Test GPU", "testgpu.dll", (LONGLONG(6) << 48) | (LONGLONG(3) << 32) | (LONGLONG(7) << 16) | 42, 1);
    D3DApplication* app = MakeDevice();
    // 0x46 is hardware vertex processing (0x40) with the multithreaded (0x4) and FPU-preserve
    // (0x2) flags.
    EXPECT_EQ(CreateDeviceArgs(), "0, 1, (nil), 0x46");
    for (const char* line : {"Display Driver Name: Test GPU", "Driver File Name: testgpu.dll",
                             "Driver Version: 6.03.07.0042", "WHQL Certified.", "Device Type: HAL",
                             "Behavior: Hardware vp", "Pixel Shader: 2.0", "Vertex Shader: 2.0",
                             "Desktop: 1920x1080x32(60Hz)", "\nChanged windowed mode: 1024x576x32:60Hz",
                             "Back Buffer:  1024x576(X8R8G8B8)", "Depth Buffer: 1024x576(D16)"})
        EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
    EXPECT_EQ(app->viewport.Width, 1024u);
    EXPECT_EQ(app->viewport.Height, 576u);
    EXPECT_EQ(app->ModeSupport, 3u);
}

TEST_F(D3DApp, VertexShader11FallsBackToSoftwareVertexProcessing) {
    D3D9().SetCapsProfile(platform::fake::kCapsVertexShader11);
    MakeDevice(0);
    // Compared with 0x46, the hardware bit 0x40 has given way to the software bit 0x20, while the
    // two low flags stay.
    EXPECT_EQ(CreateDeviceArgs(), "0, 1, (nil), 0x26");
    EXPECT_TRUE(Logged("Behavior: Software vp"));
    EXPECT_TRUE(Logged("Vertex Shader: 1.1"));
}

TEST_F(D3DApp, ZeroRefreshRateAndNoWhqlShortenTheLines) {
    D3D9().SetDesktopMode({1280, 720, 0, D3DFMT_X8R8G8B8});
    D3D9().SetAdapterStrings("Plain", "plain.dll", 0, 0);
    MakeDevice();
    EXPECT_TRUE(Logged("Desktop: 1280x720x32"));
    // Absence is looked for in the whole log, since a WHQL level of 0 must leave the line out and
    // not print another text.
    EXPECT_EQ(Log().find("WHQL"), std::string::npos);
}

TEST_F(D3DApp, ModeSupportBitsFromTheDeviceTypeChecks) {
    struct Case { unsigned profile; DWORD bits; bool ok; };
    // Bit 1 of the mask means 32-bit full screen works and bit 2 means windowed mode works, so
    // losing full screen leaves 2 and losing windowed leaves 1. Windowed support alone decides
    // success: the row with 2 passes, the rows with 1 and 0 fail.
    const Case cases[] = {{0, 3, true},
                          {platform::fake::kCapsNoFullscreen32, 2, true},
                          {platform::fake::kCapsNoWindowed, 1, false},
                          {platform::fake::kCapsNoWindowed | platform::fake::kCapsNoFullscreen32, 0, false}};
    for (const Case& c : cases) {
        // The fake and the application are both renewed for each row, so a capability profile,
        // mask or device from the row before cannot satisfy the checks.
        D3D9().Reset();
        D3D9().SetCapsProfile(c.profile);
        ASSERT_TRUE(D3DApplication::Create());
        D3DApplication* app = D3DApplication::Get();
        // The reference device type is passed because it differs from HAL: a record left at HAL
        // would fail the device_type check below.
        HRESULT hr = app->SetDevice(nullptr, &presentation_parameters(), 0, D3DDEVTYPE_REF, 0x46);
        EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.profile;
        EXPECT_EQ(app->ModeSupport, c.bits) << c.profile;
        // The probe records adapter and device type even when the windowed check fails.
        EXPECT_EQ(app->device_type, D3DDEVTYPE_REF) << c.profile;
        EXPECT_EQ(app->device != nullptr, c.ok);
    }
    EXPECT_TRUE(Logged(": D3DERR_NOTAVAILABLE"));
    EXPECT_TRUE(Logged("D3DApp::SetDevice: D3DERR_NOTAVAILABLE"));
}

// The hook is a lambda without captures, so it reports its findings through these two globals.
bool g_resource_lock_free_in_hook = false;
bool g_hook_ran = false;

TEST_F(D3DApp, TeardownHooksBeforeTheResourcesRunOutsideTheResourceLock) {
    // The models' release takes the model lock and then (through their
    // textures) the resource lock: it must not run under the resource lock.
    static bool added = false;
    // The test does not take the hook out again, so the static flag keeps a repeated run in the
    // same process from adding it twice.
    if (!added) {
        D3D_AddTeardownHook(
            [] {
                g_hook_ran = true;
                // The lock is tried from a second thread because a try from the tearing-down
                // thread proves nothing: a recursive mutex would let its own holder in, and a
                // plain one does not allow the attempt.
                std::thread probe([] {
                    g_resource_lock_free_in_hook = ResourceLock().try_lock();
                    if (g_resource_lock_free_in_hook) ResourceLock().unlock();
                });
                // Joining here makes the attempt happen while the hook is still running, and makes
                // the result visible before the test reads it.
                probe.join();
            },
            nullptr);
        added = true;
    }
    // The hook stays registered once added, so a teardown in another test may have set these flags
    // already.
    g_hook_ran = false;
    g_resource_lock_free_in_hook = false;
    MakeDevice();
    D3DApplication::Get()->Destroy();
    EXPECT_TRUE(g_hook_ran);
    EXPECT_TRUE(g_resource_lock_free_in_hook);
}

TEST_F(D3DApp, CreateTwiceDestroysTheFirstInstance) {
    // Counts live objects through the caller's integer and deletes itself at the third Release, so
    // the test can tell a teardown that releases once from one that goes on until the object is
    // gone.
    struct Counted : D3DResource {
        explicit Counted(int* alive) : D3DResource(D3DResourceKind::Texture), alive_(alive) { ++*alive_; }
        ~Counted() override { --*alive_; }
        LONG Release() override {
            LONG n = --refs;
            if (n == 0) delete this;
            return n;
        }
        int* alive_;
        LONG refs = 3;
    };
    int alive = 0;
    MakeDevice();
    // No pointer is kept. The objects register through their D3DResource base, and the teardown
    // has to find them there.
    new Counted(&alive);
    new Counted(&alive);
    ASSERT_EQ(alive, 2);
    // The second Create must tear down the first instance together with its resources. Each
    // Counted needs three releases, so alive reaches 0 only if the teardown repeats them.
    ASSERT_TRUE(D3DApplication::Create());
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(D3D_ResourceList(D3DResourceKind::Texture).empty());
    // Create makes the application object without a device; that takes a separate SetDevice.
    EXPECT_EQ(D3DApplication::Get()->device, nullptr);
}

// ---- the reset protocol

std::vector<std::string>* g_events = nullptr;

// Writes one event such as "A 1/0": the tag passed as user data, then the phase, then the success
// flag. Phase 0 comes before the device reset and phase 1 after it; success is meaningful in phase
// 1.
void Callback(int phase, int success, void* user) {
    g_events->push_back(std::string(static_cast<const char*>(user)) + " " + std::to_string(phase) + "/" +
                        std::to_string(success));
}

// A resource that records its lost and restore calls under a name and answers a restore with a
// chosen result. It starts with one reference and deletes itself when that is released, so it must
// be made with new.
class Item : public D3DResource {
public:
    Item(D3DResourceKind kind, std::string name, HRESULT restore = S_OK)
        : D3DResource(kind), name_(std::move(name)), restore_(restore) {}
    LONG Release() override {
        LONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    void OnLostDevice() override { g_events->push_back(name_ + " lost"); }
    // The event is written before the result is returned, so a restore that fails still shows in
    // the list.
    HRESULT OnResetDevice() override {
        g_events->push_back(name_ + " restore");
        return restore_;
    }

private:
    std::string name_;
    HRESULT restore_;
    LONG refs_ = 1;
};

// A default-pool texture whose contents matter: it keeps a CPU copy made when
// the contents were produced and refills the recreated texture from it.
class ContentTexture : public D3DResource {
public:
    // Needs 16 texels for the 4x4 texture. They are written to a system-memory texture, captured
    // into contents_, and then put into the default-pool texture by the same Recreate that a reset
    // uses. The source can go afterwards, as later restores work from the captured copy.
    ContentTexture(IDirect3DDevice9* dev, const std::vector<uint32_t>& texels) : D3DResource(D3DResourceKind::Texture), dev_(dev) {
        IDirect3DTexture9* src = nullptr;
        EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &src, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        src->LockRect(0, &lr, nullptr, 0);
        // Rows are copied one at a time, 4 texels of 4 bytes each, because the locked pitch may be
        // larger than 16.
        for (int y = 0; y < 4; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[y * 4], 16);
        src->UnlockRect(0);
        EXPECT_EQ(contents_.CaptureFrom(src), D3D_OK);
        Recreate();
        src->Release();
    }
    // tex_ is null between a loss and a successful recreation, and the object may be destroyed in
    // that state.
    ~ContentTexture() override {
        if (tex_) tex_->Release();
    }
    // There is no count: the first Release destroys the object.
    LONG Release() override {
        delete this;
        return 0;
    }
    // Direct3D 9 refuses a reset while default-pool resources are alive, so the texture must go
    // here. Setting the pointer to null lets a second loss without a restore in between, or the
    // destructor, pass without releasing it twice.
    void OnLostDevice() override {
        g_events->push_back("texture lost");
        if (tex_) tex_->Release();
        tex_ = nullptr;
    }
    HRESULT OnResetDevice() override {
        g_events->push_back("texture restore");
        return Recreate();
    }
    // Overwrites tex_ without releasing it, so it may run only when no texture is held: from the
    // constructor or after OnLostDevice. When creation fails, the refill is skipped and the
    // creation's error is returned.
    HRESULT Recreate() {
        HRESULT hr = dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex_, nullptr);
        if (SUCCEEDED(hr)) hr = contents_.RestoreInto(dev_, tex_);
        return hr;
    }
    // Reads the pixels through the fake's own accessor, since a default-pool texture of this kind
    // cannot be locked. Rows are packed from the surface pitch down to 16 bytes.
    std::vector<uint32_t> Texels() {
        IDirect3DSurface9* s = nullptr;
        tex_->GetSurfaceLevel(0, &s);
        UINT pitch = 0;
        auto bytes = platform::fake::FakeD3D9::SurfaceBytes(s, &pitch);
        // GetSurfaceLevel added a reference. Left unreleased, it would keep the default-pool
        // texture alive and the next reset would be refused.
        s->Release();
        std::vector<uint32_t> out(16);
        for (int y = 0; y < 4; ++y) std::memcpy(&out[y * 4], bytes.data() + y * pitch, 16);
        return out;
    }
    IDirect3DTexture9* tex_ = nullptr;

private:
    IDirect3DDevice9* dev_;
    D3DTextureContents contents_;
};

class ResetProtocol : public D3DApp {
protected:
    void SetUp() override {
        D3DApp::SetUp();
        // Set before the callbacks are registered, because Callback and the resources write
        // through this pointer without checking it.
        g_events = &events_;
        app_ = MakeDevice();
        D3D_AddLostDeviceCallback(Callback, const_cast<char*>("A"));
        D3D_AddLostDeviceCallback(Callback, const_cast<char*>("B"));
    }
    // The callbacks are removed first and the pointer is cleared last, so a resource that is told
    // of a loss during the base teardown still has a list to write to.
    void TearDown() override {
        D3D_RemoveLostDeviceCallback(Callback, const_cast<char*>("A"));
        D3D_RemoveLostDeviceCallback(Callback, const_cast<char*>("B"));
        D3DApp::TearDown();
        g_events = nullptr;
    }
    std::vector<std::string> events_;
    D3DApplication* app_ = nullptr;
};

TEST_F(ResetProtocol, RunsEveryStepInOrder) {
    // Made in an order unlike the protocol's, which goes by kind.
    new Item(D3DResourceKind::Texture, "tex1");
    new Item(D3DResourceKind::Plane, "plane");
    new Item(D3DResourceKind::Surface, "surface");
    new Item(D3DResourceKind::Effect, "effect");
    new Item(D3DResourceKind::Texture, "tex2");
    // Drops the calls made while creating the device, so that the count of Reset calls below
    // covers this one reset.
    D3D9().ClearCalls();
    ASSERT_EQ(app_->Reset(&presentation_parameters()), D3D_OK);
    // Losing goes effect, surface, plane, texture; restoring goes effect, texture, plane, surface,
    // so textures are back before planes and surfaces. Within a kind the order of creation holds
    // both ways, as tex1 and tex2 show. The callbacks enclose the whole sequence and keep their
    // order of registration in both phases.
    const std::vector<std::string> want = {"A 0/0", "B 0/0", "effect lost", "surface lost", "plane lost",
                                           "tex1 lost", "tex2 lost", "effect restore", "tex1 restore",
                                           "tex2 restore", "plane restore", "surface restore", "A 1/1", "B 1/1"};
    EXPECT_EQ(events_, want);
    auto names = D3D9().call_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Reset"), 1);
    EXPECT_TRUE(Logged("\nChanged windowed mode: 1024x576x32:60Hz"));
}

TEST_F(ResetProtocol, FirstFailingRestoreStopsAndCallbacksSeeFailure) {
    new Item(D3DResourceKind::Effect, "effect", E_FAIL);  // effect results are not looked at
    new Item(D3DResourceKind::Texture, "tex1");
    new Item(D3DResourceKind::Texture, "tex2", E_OUTOFMEMORY);
    new Item(D3DResourceKind::Texture, "tex3");
    new Item(D3DResourceKind::Plane, "plane");
    new Item(D3DResourceKind::Surface, "surface");
    EXPECT_EQ(app_->Reset(nullptr), E_OUTOFMEMORY);
    // All six resources are told of the loss, but restoring ends at tex2: tex3, the plane and the
    // surface get no restore call. The callbacks still run phase 1, with success 0, so they can
    // tell that the set is incomplete. The effect's E_FAIL stops nothing, and Reset returns the
    // error of tex2.
    const std::vector<std::string> want = {"A 0/0", "B 0/0", "effect lost", "surface lost", "plane lost",
                                           "tex1 lost", "tex2 lost", "tex3 lost", "effect restore",
                                           "tex1 restore", "tex2 restore", "A 1/0", "B 1/0"};
    EXPECT_EQ(events_, want);
    EXPECT_TRUE(Logged("D3DApplication::Reset: E_OUTOFMEMORY"));
}

TEST_F(ResetProtocol, LostDeviceLeavesEverythingAlone) {
    new Item(D3DResourceKind::Texture, "tex");
    // Reset asks for the cooperative level before it does anything else. While the device is still
    // lost it returns that result, with no callback run and no resource released.
    D3D9().ScriptCooperativeLevel({D3DERR_DEVICELOST});
    EXPECT_EQ(app_->Reset(nullptr), D3DERR_DEVICELOST);
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(Logged("D3DApplication::Reset: D3DERR_DEVICELOST"));
}

TEST_F(ResetProtocol, FailingDeviceResetRestoresNothing) {
    new Item(D3DResourceKind::Texture, "tex");
    D3D9().ScriptCooperativeLevel({D3DERR_DEVICENOTRESET});
    // The next two device resets fail and the third goes through.
    D3D9().FailNext("Reset", D3DERR_INVALIDCALL, 2);
    EXPECT_EQ(app_->Reset(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(app_->Reset(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(app_->Reset(nullptr), D3D_OK);
    // Each attempt runs the loss phase again, so "tex lost" comes three times before the single
    // restore. OnLostDevice must therefore stand repeated calls with no restore in between. The
    // failed attempts end with phase 1 and success 0, which gives each phase 0 its counterpart.
    const std::vector<std::string> want = {"A 0/0", "B 0/0", "tex lost", "A 1/0", "B 1/0",
                                           "A 0/0", "B 0/0", "tex lost", "A 1/0", "B 1/0",
                                           "A 0/0", "B 0/0", "tex lost", "tex restore", "A 1/1", "B 1/1"};
    EXPECT_EQ(events_, want);
}

TEST_F(ResetProtocol, DefaultPoolTextureGetsItsContentsBack) {
    std::vector<uint32_t> texels(16);
    // Gives 16 different colours with full alpha. The largest product, 15 * 0x0F0E0D = 0xE1D2C3,
    // stays within the lower 24 bits and leaves the alpha byte alone.
    for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | uint32_t(i * 0x0F0E0D);
    auto* t = new ContentTexture(app_->device, texels);
    // Checked before the reset too, so that a wrong first upload is not mistaken for a failed
    // restore.
    ASSERT_EQ(t->Texels(), texels);
    ASSERT_EQ(app_->Reset(nullptr), D3D_OK);
    // The fake fills re-created default-pool textures with its marker colour;
    // the restore must have replaced it.
    EXPECT_EQ(t->Texels(), texels);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "texture restore"), 1);
}

TEST_F(ResetProtocol, DeviceRefusesResetWhileDefaultPoolResourcesLive) {
    // A bare device texture has no D3DResource behind it, so the loss phase cannot release it. The
    // device refuses until the test lets go of it, and the next Reset then succeeds without the
    // device being made anew.
    IDirect3DTexture9* leaked = nullptr;
    ASSERT_EQ(app_->device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &leaked, nullptr), D3D_OK);
    EXPECT_EQ(app_->Reset(nullptr), D3DERR_INVALIDCALL);
    leaked->Release();
    EXPECT_EQ(app_->Reset(nullptr), D3D_OK);
}

TEST_F(ResetProtocol, CallbackRemovalMatchesBothMembers) {
    // The return value is the number of entries removed. The function alone matches two entries
    // here, but with the user pointer "C" it matches none, and "A" is gone after its first
    // removal. The reset then reaches B alone.
    EXPECT_EQ(D3D_RemoveLostDeviceCallback(Callback, const_cast<char*>("C")), 0);
    EXPECT_EQ(D3D_RemoveLostDeviceCallback(Callback, const_cast<char*>("A")), 1);
    EXPECT_EQ(D3D_RemoveLostDeviceCallback(Callback, const_cast<char*>("A")), 0);
    app_->Reset(nullptr);
    EXPECT_EQ(events_, (std::vector<std::string>{"B 0/0", "B 1/1"}));
}

// ---- the frame's device handling

TEST_F(D3DApp, FrameSeesLostThenResettableDevice) {
    MakeDevice();
    // Scripted answers are used up in order: the first three go to the three checks below, and
    // D3D_OK is left for the reset that follows them.
    D3D9().ScriptCooperativeLevel({D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3D_OK});
    EXPECT_EQ(D3D_CheckDevice(), D3DDeviceState::kLost);
    EXPECT_EQ(D3D_CheckDevice(), D3DDeviceState::kLost);
    EXPECT_EQ(D3D_CheckDevice(), D3DDeviceState::kNeedsReset);
    EXPECT_EQ(D3DApplication::Get()->Reset(&presentation_parameters()), D3D_OK);
    EXPECT_EQ(D3D_CheckDevice(), D3DDeviceState::kReady);
}

TEST_F(D3DApp, DriverInternalErrorAtPresentResetsTheDevice) {
    MakeDevice();
    ASSERT_EQ(D3D_BeginScene(), D3D_OK);
    ASSERT_EQ(D3D_ClearTarget(0xFF000000), D3D_OK);
    ASSERT_EQ(D3D_EndScene(), D3D_OK);
    D3D9().ClearCalls();
    // A driver internal error is treated as curable: the frame call resets the device and reports
    // D3D_OK, so the caller learns of it from the log alone.
    D3D9().FailNext("Present", D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(D3D_PresentFrame(), D3D_OK);
    auto names = D3D9().call_names();
    auto present = std::find(names.begin(), names.end(), "Present");
    ASSERT_NE(present, names.end());
    // The search starts at the Present call, so a Reset recorded earlier would not count.
    EXPECT_NE(std::find(present, names.end(), "Reset"), names.end());
    EXPECT_TRUE(Logged("D3DApplication::Present: D3DERR_DRIVERINTERNALERROR"));
    // Another failure is logged, not reset.
    D3D9().ClearCalls();
    // E_FAIL is handed back to the caller, and the device is not reset.
    D3D9().FailNext("Present", E_FAIL);
    EXPECT_EQ(D3D_PresentFrame(), E_FAIL);
    names = D3D9().call_names();
    EXPECT_EQ(std::find(names.begin(), names.end(), "Reset"), names.end());
    EXPECT_TRUE(Logged("D3D_Present E_FAIL"));
    // Ending a scene that was not begun is logged.
    EXPECT_EQ(D3D_EndScene(), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Logged("D3D_EndScene D3DERR_INVALIDCALL"));
}

TEST_F(D3DApp, ReportShowsZeroesWhenTheVideoMemoryQueryFails) {
    MakeDevice();
    // The third argument makes the memory query itself fail. The report must log the error and go
    // on with zeroes, not stop or print leftover numbers.
    D3D9().SetVideoMemory(0, 0, true);
    D3DApplication::Get()->Report(1);
    EXPECT_TRUE(Logged(": E_FAIL"));
    EXPECT_TRUE(Logged("Video Memory            : 0byte(free: 0byte)")) << Log();
    EXPECT_TRUE(Logged("Texture Memory          : 0byte(free: 0byte)"));
}

// ---- presentation parameters

struct PresentationSettings {
    // Values for the Fullcolor, DepthFormat and Vsync settings of one case. A depth_format of 0
    // means that no format was chosen, which leaves the choice to the fallback order.
    DWORD fullcolor, depth_format, vsync;
};

TEST_F(D3DApp, PresentationRecordStartValues) {
    const D3DPRESENT_PARAMETERS& p = presentation_parameters();
    EXPECT_EQ(p.BackBufferWidth, 1024u);
    EXPECT_EQ(p.BackBufferHeight, 576u);
    EXPECT_TRUE(p.Windowed);
    EXPECT_TRUE(p.EnableAutoDepthStencil);
    // The record starts with D16, which is also what the device report shows in the first test;
    // D24S8 appears after derive_presentation_parameters has run.
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER | D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
}

TEST_F(D3DApp, PresentationDerivation) {
    // The fields from what to ms set the scene, and the want_ fields are the parts of the record
    // expected after derivation.
    struct Case {
        const char* what;
        unsigned profile;
        D3DFORMAT desktop;
        BOOL windowed;
        PresentationSettings settings;
        D3DMULTISAMPLE_TYPE ms;
        D3DFORMAT want_bb, want_depth;
        UINT want_interval, want_refresh;
        D3DMULTISAMPLE_TYPE want_ms;
    };
    using namespace platform::fake;
    // Windowed rows take the desktop's format even with Fullcolor 1, as the 16-bit row shows, and
    // have a refresh rate of 0. Full-screen rows take the current rate, 75, and drop to R5G6B5
    // when either the adapter lacks 32-bit modes or Fullcolor is 0. Vsync 1 gives the default
    // interval and 0 the immediate one. A multisample type survives unless the adapter refuses it.
    const Case cases[] = {
        {"windowed 32-bit", 0, D3DFMT_X8R8G8B8, TRUE, {1, 0, 1}, D3DMULTISAMPLE_NONE, D3DFMT_X8R8G8B8, D3DFMT_D24S8,
         D3DPRESENT_INTERVAL_DEFAULT, 0, D3DMULTISAMPLE_NONE},
        {"windowed on a 16-bit desktop", 0, D3DFMT_R5G6B5, TRUE, {1, 0, 1}, D3DMULTISAMPLE_NONE, D3DFMT_R5G6B5,
         D3DFMT_D24S8, D3DPRESENT_INTERVAL_DEFAULT, 0, D3DMULTISAMPLE_NONE},
        {"full screen, no 32-bit", kCapsNoFullscreen32, D3DFMT_X8R8G8B8, FALSE, {1, 0, 0}, D3DMULTISAMPLE_NONE,
         D3DFMT_R5G6B5, D3DFMT_D24S8, D3DPRESENT_INTERVAL_IMMEDIATE, 75, D3DMULTISAMPLE_NONE},
        {"full screen, Fullcolor 0", 0, D3DFMT_X8R8G8B8, FALSE, {0, 0, 1}, D3DMULTISAMPLE_NONE, D3DFMT_R5G6B5,
         D3DFMT_D24S8, D3DPRESENT_INTERVAL_DEFAULT, 75, D3DMULTISAMPLE_NONE},
        {"no 24-bit depth", kCapsNoDepth24, D3DFMT_X8R8G8B8, TRUE, {1, 0, 1}, D3DMULTISAMPLE_NONE, D3DFMT_X8R8G8B8,
         D3DFMT_D15S1, D3DPRESENT_INTERVAL_DEFAULT, 0, D3DMULTISAMPLE_NONE},
        {"chosen depth format", 0, D3DFMT_X8R8G8B8, TRUE, {1, D3DFMT_D24X8, 1}, D3DMULTISAMPLE_NONE, D3DFMT_X8R8G8B8,
         D3DFMT_D24X8, D3DPRESENT_INTERVAL_DEFAULT, 0, D3DMULTISAMPLE_NONE},
        {"chosen depth without stencil formats", kCapsNoStencil, D3DFMT_X8R8G8B8, TRUE, {1, D3DFMT_D24X4S4, 1},
         D3DMULTISAMPLE_NONE, D3DFMT_X8R8G8B8, D3DFMT_D15S1, D3DPRESENT_INTERVAL_DEFAULT, 0, D3DMULTISAMPLE_NONE},
        {"multisample kept", 0, D3DFMT_X8R8G8B8, TRUE, {1, 0, 1}, D3DMULTISAMPLE_4_SAMPLES, D3DFMT_X8R8G8B8,
         D3DFMT_D24S8, D3DPRESENT_INTERVAL_DEFAULT, 0, D3DMULTISAMPLE_4_SAMPLES},
        {"multisample refused", kCapsNoMultisample, D3DFMT_X8R8G8B8, TRUE, {1, 0, 1}, D3DMULTISAMPLE_4_SAMPLES,
         D3DFMT_X8R8G8B8, D3DFMT_D24S8, D3DPRESENT_INTERVAL_DEFAULT, 0, D3DMULTISAMPLE_NONE},
    };
    for (const Case& c : cases) {
        D3D9().Reset();
        // Profile and desktop mode have to be in place before ProbeCaps, which gathers what the
        // derivation works from.
        D3D9().SetCapsProfile(c.profile);
        D3D9().SetDesktopMode({1920, 1080, 60, c.desktop});
        // The presentation record is shared by the whole process, so without this a row would
        // start from the results of the one before.
        reset_presentation_parameters();
        ASSERT_TRUE(D3DApplication::Create());
        D3DApplication::Get()->ProbeCaps(0, D3DDEVTYPE_HAL);
        write_setting_dword("main", "Fullcolor", c.settings.fullcolor);
        write_setting_dword("main", "DepthFormat", c.settings.depth_format);
        write_setting_dword("Main", "Vsync", c.settings.vsync);
        // 75 differs from the desktop's 60, so the expected refresh rate shows which of the two
        // was used.
        current_refresh_rate() = 75;
        // A reference to the shared record: the inputs set through it are seen by the derivation,
        // and the checks read its results in the same place.
        D3DPRESENT_PARAMETERS& p = presentation_parameters();
        p.Windowed = c.windowed;
        p.MultiSampleType = c.ms;
        derive_presentation_parameters();
        EXPECT_EQ(p.BackBufferFormat, c.want_bb) << c.what;
        EXPECT_EQ(p.AutoDepthStencilFormat, c.want_depth) << c.what;
        EXPECT_EQ(p.PresentationInterval, c.want_interval) << c.what;
        EXPECT_EQ(p.FullScreen_RefreshRateInHz, c.want_refresh) << c.what;
        EXPECT_EQ(p.MultiSampleType, c.want_ms) << c.what;
    }
}

// The depth buffer: the "DepthFormat" setting when the adapter takes it with
// the back-buffer format, else D24S8, else D24X4S4, else D15S1 unasked.
TEST_F(D3DApp, DepthFormatFallbackChain) {
    // refused lists the formats the fake turns down, and asked lists the formats that must be
    // queried, in order. With D24X8 set and both it and D24S8 refused, the queries are D24X8,
    // D24S8, D24X4S4, and the last one is taken. If that is refused too, D15S1 is the result
    // without a query, even in the row where the fake would refuse it.
    struct Case {
        D3DFORMAT desktop;
        DWORD setting;
        std::vector<D3DFORMAT> refused;
        std::vector<D3DFORMAT> asked;
        D3DFORMAT want;
    } cases[] = {
        {D3DFMT_X8R8G8B8, 0, {}, {D3DFMT_D24S8}, D3DFMT_D24S8},
        {D3DFMT_X8R8G8B8, 0, {D3DFMT_D24S8}, {D3DFMT_D24S8, D3DFMT_D24X4S4}, D3DFMT_D24X4S4},
        {D3DFMT_X8R8G8B8, 0, {D3DFMT_D24S8, D3DFMT_D24X4S4}, {D3DFMT_D24S8, D3DFMT_D24X4S4}, D3DFMT_D15S1},
        {D3DFMT_R5G6B5, 0, {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1}, {D3DFMT_D24S8, D3DFMT_D24X4S4},
         D3DFMT_D15S1},
        {D3DFMT_X8R8G8B8, D3DFMT_D16, {}, {D3DFMT_D16}, D3DFMT_D16},
        {D3DFMT_R5G6B5, D3DFMT_D16, {D3DFMT_D16}, {D3DFMT_D16, D3DFMT_D24S8}, D3DFMT_D24S8},
        {D3DFMT_X8R8G8B8, D3DFMT_D24X8, {D3DFMT_D24X8, D3DFMT_D24S8}, {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4},
         D3DFMT_D24X4S4},
        {D3DFMT_X8R8G8B8, D3DFMT_D24X8, {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4},
         {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4}, D3DFMT_D15S1},
    };
    for (const Case& c : cases) {
        D3D9().Reset();
        D3D9().SetDesktopMode({1920, 1080, 60, c.desktop});
        for (D3DFORMAT f : c.refused) D3D9().FailCheckDeviceFormat(f);
        reset_presentation_parameters();
        ASSERT_TRUE(D3DApplication::Create());
        D3DApplication::Get()->ProbeCaps(0, D3DDEVTYPE_HAL);
        write_setting_dword("main", "DepthFormat", c.setting);
        // Whatever the probe asked is dropped here, so the list below holds the derivation's own
        // queries.
        D3D9().ClearCalls();
        derive_presentation_parameters();
        std::vector<std::string> asked, want_asked;
        for (auto& call : D3D9().calls())
            if (call.name == "IDirect3D9::CheckDepthStencilMatch") asked.push_back(call.args);
        // Adapter 0, HAL, the back-buffer format as adapter and render-target format.
        for (D3DFORMAT f : c.asked)
            want_asked.push_back("0, 1, " + std::to_string(c.desktop) + ", " + std::to_string(c.desktop) + ", " +
                                 std::to_string(f));
        // Comparing the whole lists also catches a query too many, such as going on after a format
        // was accepted.
        EXPECT_EQ(asked, want_asked) << c.setting << " on " << c.desktop;
        EXPECT_EQ(presentation_parameters().AutoDepthStencilFormat, c.want) << c.setting << " on " << c.desktop;
    }
}

TEST_F(D3DApp, MultisampleDroppedWithOtherSwapEffects) {
    ASSERT_TRUE(D3DApplication::Create());
    D3DApplication::Get()->ProbeCaps(0, D3DDEVTYPE_HAL);
    // Direct3D 9 allows multisampling with the discard swap effect alone. No capability is taken
    // away here, so the swap effect is what drops the type.
    presentation_parameters().SwapEffect = D3DSWAPEFFECT_COPY;
    presentation_parameters().MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
    derive_presentation_parameters();
    EXPECT_EQ(presentation_parameters().MultiSampleType, D3DMULTISAMPLE_NONE);
}

// ---- transforms

TEST_F(D3DApp, ViewportMatrixMapsClipCornersToPixels) {
    D3DApplication* app = MakeDevice();
    D3DXMATRIX ident;
    D3DXMatrixIdentity(&ident);
    // With identity view and projection, the points below are already in clip space, and the
    // viewport part is tested alone.
    D3D_SetTransform(D3DTS_VIEW, &ident);
    D3D_SetTransform(D3DTS_PROJECTION, &ident);
    D3DVIEWPORT9 vp{0, 0, 1024, 576, 0.0f, 1.0f};
    D3D_SetViewport(&vp);
    D3D_UpdateViewProjection();
    // Clip y points up and pixel y down, so (-1, 1) is the top left corner. For x, (-1 + 1) * 512
    // = 0 and (1 + 1) * 512 = 1024; for y, (1 - 1) * 288 = 0 and (1 + 1) * 288 = 576.
    D3DXVECTOR4 a(-1, 1, 0, 1), b(1, -1, 0, 1), r;
    D3DXVec4Transform(&r, &a, &app->viewport_matrix);
    EXPECT_FLOAT_EQ(r.x, 0.0f);
    EXPECT_FLOAT_EQ(r.y, 0.0f);
    D3DXVec4Transform(&r, &b, &app->viewport_matrix);
    EXPECT_FLOAT_EQ(r.x, 1024.0f);
    EXPECT_FLOAT_EQ(r.y, 576.0f);
}

TEST_F(D3DApp, ProjectPointClipsBehindTheFarPlane) {
    D3DApplication* app = MakeDevice();
    D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    ASSERT_EQ(D3D_SetViewLookAt(&eye, &at, &up), D3D_OK);
    ASSERT_EQ(D3D_SetPerspective(D3DX_PI / 4, 1024.0f / 576.0f, 1.0f, 100.0f), D3D_OK);
    D3D_UpdateViewProjection();
    // 512 is half the back-buffer width: the scale turns a size at unit depth into pixels.
    EXPECT_FLOAT_EQ(app->pixel_scale, app->projection._11 * 512.0f);
    D3DXVECTOR4 out;
    // The eye is at z = -10, so the centre lies at depth 10 and lands in the middle of the screen,
    // while the far point lies at depth 210, beyond the far plane at 100. The last argument of
    // D3D_ProjectPoint switches that rejection on, so the same point is accepted without it.
    D3DXVECTOR3 centre(0, 0, 0), far_point(0, 0, 200);
    ASSERT_TRUE(D3D_ProjectPoint(&out, &centre, nullptr, true));
    EXPECT_NEAR(out.x, 512.0f, 1e-3);
    EXPECT_NEAR(out.y, 288.0f, 1e-3);
    EXPECT_FALSE(D3D_ProjectPoint(&out, &far_point, nullptr, true));
    EXPECT_TRUE(D3D_ProjectPoint(&out, &far_point, nullptr, false));
}

TEST_F(D3DApp, TextureTransformChangesNoCopy) {
    D3DApplication* app = MakeDevice();
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    // The application keeps its own world and view matrices beside the device's. A texture
    // transform must reach the device and leave these two as they were.
    D3DXMATRIX before_world = app->world, before_view = app->view;
    ASSERT_EQ(D3D_SetTransform(D3DTS_TEXTURE0, &t), D3D_OK);
    EXPECT_TRUE(app->world == before_world);
    EXPECT_TRUE(app->view == before_view);
    D3DMATRIX got;
    ASSERT_EQ(D3D_GetTransform(D3DTS_TEXTURE0, &got), D3D_OK);
    // Direct3D matrices keep the translation in the fourth row, so _41 is the x offset.
    EXPECT_EQ(got._41, 1.0f);
}

TEST_F(D3DApp, ColorFillWithoutRectangleCoversTheBackBuffer) {
    MakeDevice();
    // A viewport smaller than the back buffer, and away from its corner, tells a fill of the whole
    // buffer from one that follows the viewport.
    D3DVIEWPORT9 vp{100, 50, 200, 100, 0.0f, 1.0f};
    D3D_SetViewport(&vp);
    D3D_SetDrawDepth(0.25f);
    D3D_BeginScene();
    D3D9().ClearCalls();
    ASSERT_EQ(D3D_ColorFill(static_cast<const RECT*>(nullptr), 0x80102030), D3D_OK);
    // A copy of the call record, so the iterators found in it stay valid whatever the fake records
    // later.
    auto calls = D3D9().calls();
    auto draw = std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.name == "DrawPrimitiveUP"; });
    ASSERT_NE(draw, calls.end());
    // Primitive type 5 is a triangle strip; 2 triangles with a stride of 20 bytes use 4 vertices,
    // hence the 80 bytes of data.
    EXPECT_EQ(draw->args, "5, 2, 20");
    ASSERT_EQ(draw->data.size(), 80u);
    // Has to match the drawn vertex byte for byte: four floats and a 32-bit colour make 20 bytes.
    struct V { float x, y, z, rhw; DWORD c; } v[4];
    std::memcpy(v, draw->data.data(), 80);
    // The strip starts at the top left and ends at the bottom right, so the first and last
    // vertices give the covered area. The depth comes from D3D_SetDrawDepth.
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_EQ(v[3].x, 1024.0f);
    EXPECT_EQ(v[3].y, 576.0f);
    EXPECT_EQ(v[1].z, 0.25f);
    EXPECT_EQ(v[2].c, 0x80102030u);
    // 0x44 combines the pre-transformed position (0x4) with a diffuse colour (0x40), so the
    // coordinates are pixels and no matrix moves them.
    EXPECT_NE(std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.name == "SetFVF" && c.args == "0x44"; }),
              calls.end());
}

// ---- small services

TEST(D3DNames, FormatNamesAndBits) {
    struct Case { D3DFORMAT f; const char* name; int bits; };
    // Formats without a fixed size per pixel, such as DXT1, and numbers that are not known report
    // 0 bits.
    const Case cases[] = {{D3DFMT_A8R8G8B8, "A8R8G8B8", 32}, {D3DFMT_X8R8G8B8, "X8R8G8B8", 32},
                          {D3DFMT_R5G6B5, "R5G6B5", 16},     {D3DFMT_R8G8B8, "R8G8B8", 24},
                          {D3DFMT_D24S8, "D24S8", 32},       {D3DFMT_DXT1, "DXT1", 0},
                          {D3DFMT_VERTEXDATA, "VERTEXDATA", 0}, {D3DFMT_A32B32G32R32F, "A32B32G32R32F", 128},
                          {D3DFMT_CxV8U8, "CxV8U8", 16},     {D3DFMT_MULTI2_ARGB8, "MULTI2_ARGB8", 0},
                          {D3DFORMAT(42), "Unknown", 0},     {D3DFMT_UNKNOWN, "Unknown", 0}};
    for (const Case& c : cases) {
        // Starts at -1 so that an expected 0 must have been written by the call.
        int bits = -1;
        EXPECT_STREQ(D3D_FormatName(c.f, &bits), c.name);
        EXPECT_EQ(bits, c.bits) << c.name;
    }
    // The bit count is optional: a null pointer asks for the name alone.
    EXPECT_STREQ(D3D_FormatName(D3DFMT_L8, nullptr), "L8");
}

TEST(D3DNames, NextPowerOfTwoIsStrictlyGreater) {
    EXPECT_EQ(D3D_NextPowerOfTwo(0), 1u);
    EXPECT_EQ(D3D_NextPowerOfTwo(1), 2u);
    // A power of two moves on to the next one, so 4 gives 8 and not 4. The last case gives the
    // highest power that 32 bits can hold; from 0x80000000 upwards there is no 32-bit answer.
    EXPECT_EQ(D3D_NextPowerOfTwo(4), 8u);
    EXPECT_EQ(D3D_NextPowerOfTwo(5), 8u);
    EXPECT_EQ(D3D_NextPowerOfTwo(0x7FFFFFFFu), 0x80000000u);
}

TEST(D3DNames, ResultNamesAreRegistered) {
    // The names must be registered before ResultName is asked for them.
    RegisterD3D9ResultNames();
    EXPECT_STREQ(ResultName(D3DERR_DEVICELOST), "D3DERR_DEVICELOST");
    EXPECT_STREQ(ResultName(HRESULT(0x88760827u)), "D3DERR_DRIVERINTERNALERROR");
    EXPECT_STREQ(ResultName(D3DERR_INVALIDCALL), "D3DERR_INVALIDCALL");
    EXPECT_STREQ(ResultName(D3DXERR_INVALIDDATA), "D3DXERR_INVALIDDATA");
}

}  // namespace

namespace {

TEST_F(D3DApp, CubeTextureContentsSurviveAReset) {
    D3DApplication* app = MakeDevice();
    IDirect3DDevice9* dev = app->device;
    IDirect3DCubeTexture9* source = nullptr;
    ASSERT_EQ(dev->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &source, nullptr), D3D_OK);
    for (int f = 0; f < 6; ++f) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(source->LockRect(D3DCUBEMAP_FACES(f), 0, &lr, nullptr, 0), D3D_OK);
        // Each texel has its own value: the face goes in the high digit and the position, 0 to 3,
        // in the low one. The pitch is in bytes and is divided by 4 to step over 32-bit texels.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF000000u | uint32_t(f * 0x10 + y * 2 + x);
        source->UnlockRect(D3DCUBEMAP_FACES(f), 0);
    }
    D3DTextureContents contents;
    ASSERT_EQ(contents.CaptureFrom(source), D3D_OK);
    // Released before the reset, so the later restore has to work from the captured copy and not
    // from the source.
    source->Release();
    ASSERT_EQ(app->Reset(nullptr), D3D_OK);
    IDirect3DCubeTexture9* remade = nullptr;
    // Made after the reset, because a live default-pool texture would have made the device refuse
    // it.
    ASSERT_EQ(dev->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &remade, nullptr), D3D_OK);
    ASSERT_EQ(contents.RestoreInto(dev, remade), D3D_OK);
    for (int f = 0; f < 6; ++f) {
        IDirect3DSurface9* s = nullptr;
        ASSERT_EQ(remade->GetCubeMapSurface(D3DCUBEMAP_FACES(f), 0, &s), D3D_OK);
        UINT pitch = 0;
        auto bytes = platform::fake::FakeD3D9::SurfaceBytes(s, &pitch);
        s->Release();
        uint32_t px;
        // One row down and one texel in is the position x = 1, y = 1, so its low digit is 1 * 2 +
        // 1 = 3. Face 2, for example, must read 0xFF000023, which shows that faces were not
        // swapped.
        std::memcpy(&px, bytes.data() + pitch + 4, 4);
        EXPECT_EQ(px, 0xFF000000u | uint32_t(f * 0x10 + 3)) << "face " << f;
    }
    // A plain texture's copy does not go into a cube texture.
    IDirect3DTexture9* plain = nullptr;
    // Size, format and level count equal those of the cube texture, so the kind of texture is what
    // the refusal rests on.
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
    D3DTextureContents flat;
    ASSERT_EQ(flat.CaptureFrom(plain), D3D_OK);
    EXPECT_EQ(flat.RestoreInto(dev, remade), E_INVALIDARG);
    plain->Release();
    remade->Release();
}

}  // namespace
