/*
 * Runs tests on a real Direct3D device and copies what they drew into ordinary memory for
 * comparison. FrameReadback holds one system-memory surface that Read refills from the current
 * render target, so a test can draw and read repeatedly. One fixture creates the bare device
 * itself and owns it, the other borrows it from D3DApplication; both free the read-back surface
 * before that device goes.
 */
#include "tests/support/rendered_frame.h"

#include <cstring>

#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"

namespace testsupport {

using namespace win;

D3DPRESENT_PARAMETERS WindowedBackBuffer(UINT width, UINT height, bool depth_stencil, DWORD flags) {
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    if (depth_stencil) {
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    }
    pp.Flags = flags;
    return pp;
}

HRESULT FrameReadback::Create(IDirect3DDevice9* dev, UINT width, UINT height) {
    // Calling Create again drops the earlier surface first, so it does not leak.
    Release();
    dev_ = dev;
    width_ = width;
    height_ = height;
    // GetRenderTargetData neither scales nor converts and writes only to system memory, so size,
    // format and pool must suit the render target.
    return dev->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &surface_, nullptr);
}

void FrameReadback::Release() {
    if (surface_) surface_->Release();
    // The null lets Release run again, as it does when the destructor follows a TearDown.
    surface_ = nullptr;
}

std::vector<uint32_t> FrameReadback::Read() {
    IDirect3DSurface9* bb = nullptr;
    EXPECT_EQ(dev_->GetRenderTarget(0, &bb), D3D_OK);
    EXPECT_EQ(dev_->GetRenderTargetData(bb, surface_), D3D_OK);
    // GetRenderTarget added a reference to the surface; without this each Read would keep one
    // more.
    bb->Release();
    D3DLOCKED_RECT lr;
    EXPECT_EQ(surface_->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> px(width_ * height_);
    // Rows are copied singly because Pitch may exceed the pixel bytes: a row 3 wide holds 12
    // bytes, yet the next may start at 16.
    for (UINT y = 0; y < height_; ++y)
        std::memcpy(&px[y * width_], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, width_ * 4);
    surface_->UnlockRect();
    return px;
}

void OffscreenDeviceTest::SetUp() {
    platform::fake::Uninstall();
    foundation::reset_all_state();
    SetDebugOutputEnabled(false);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    // A failed ASSERT leaves SetUp at once, but gtest still calls TearDown, which is why TearDown
    // checks its pointers.
    ASSERT_NE(d3d_, nullptr) << "no OpenGL 4.5 context (SDL_VIDEODRIVER=offscreen with Mesa expected)";
    D3DPRESENT_PARAMETERS pp =
        WindowedBackBuffer(width_, height_, depth_stencil_, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_),
              D3D_OK);
    ASSERT_EQ(frame_.Create(dev_, width_, height_), D3D_OK);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
}

void OffscreenDeviceTest::TearDown() {
    // The member's destructor would run only after TearDown, when the device is already released,
    // so the surface is freed here.
    frame_.Release();
    if (dev_) dev_->Release();
    if (d3d_) d3d_->Release();
    foundation::reset_all_state();
    SetDebugOutputEnabled(true);
}

void OffscreenApplicationTest::SetUp() {
    platform::fake::Uninstall();
    foundation::reset_all_state();
    SetDebugOutputEnabled(false);
    scratch_ = std::make_unique<ScratchDir>();
    ASSERT_TRUE(D3DApplication::Create());
    D3DPRESENT_PARAMETERS pp = WindowedBackBuffer(width_, height_, true);
    D3DApplication* app = D3DApplication::Get();
    ASSERT_EQ(app->SetDevice(device_window_, &pp, 0, D3DDEVTYPE_HAL, 0x46), D3D_OK)
        << "no OpenGL 4.5 context (SDL_VIDEODRIVER=offscreen with Mesa expected)";
    dev_ = app->device;
    ASSERT_EQ(frame_.Create(dev_, width_, height_), D3D_OK);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
}

void OffscreenApplicationTest::TearDown() {
    if (dev_) dev_->EndScene();
    frame_.Release();
    foundation::reset_all_state();
    D3DApplication::Delete();
    scratch_.reset();
    SetDebugOutputEnabled(true);
}

}  // namespace testsupport
