/*
 * Makes the Direct3D object and its device on the installed fakes and releases both before the
 * fakes go.
 */
#include "tests/support/fake_device.h"

namespace testsupport {

using namespace win;

void FakeD3DDeviceTest::SetUp() {
    FakePlatformTest::SetUp();
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x46, &pp_, &dev_), D3D_OK);
}

void FakeD3DDeviceTest::TearDown() {
    // Either may be null when an assertion ended SetUp early.
    if (dev_) dev_->Release();
    if (d3d_) d3d_->Release();
    FakePlatformTest::TearDown();
}

}  // namespace testsupport
