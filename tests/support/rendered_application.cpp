/*
 * Starts D3DApplication on the real platform before each test and takes it down afterwards. SetUp
 * leaves a scene open for the test body to draw in; TearDown ends it and frees the read-back
 * surface while the device still exists.
 */
#include "tests/support/rendered_application.h"

#include "media/d3d/d3d_application.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"

namespace testsupport {

using namespace win;

void OffscreenApplicationTest::SetUp() {
    platform::fake::Uninstall();
    SetDebugOutputEnabled(false);
    scratch_ = std::make_unique<ScratchDir>();
    ASSERT_TRUE(D3DApplication::Create());
    D3DPRESENT_PARAMETERS pp = WindowedBackBuffer(width_, height_, true);
    D3DApplication* app = D3DApplication::Get();
    ASSERT_EQ(app->SetDevice(nullptr, &pp, 0, D3DDEVTYPE_HAL, 0x46), D3D_OK)
        << "no OpenGL 4.5 context (SDL_VIDEODRIVER=offscreen with Mesa expected)";
    // Borrowed from the application and so not released here; it stays null when SetDevice fails,
    // and TearDown then skips EndScene.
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
    D3DApplication::Delete();
    scratch_.reset();
    SetDebugOutputEnabled(true);
}

}  // namespace testsupport
