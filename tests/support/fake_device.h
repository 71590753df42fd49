// A device on the scriptable Direct3D fake.
#pragma once
#include "platform/d3d9/d3d9.h"
#include "tests/support/fake_platform.h"

namespace testsupport {

// Every fake installed, and a windowed, discarding device made on the fake
// Direct3D with pp_; a fixture may add to pp_ in its constructor.
class FakeD3DDeviceTest : public FakePlatformTest {
protected:
    FakeD3DDeviceTest() {
        pp_.Windowed = win::TRUE;
        pp_.SwapEffect = win::D3DSWAPEFFECT_DISCARD;
    }
    void SetUp() override;
    void TearDown() override;

    win::D3DPRESENT_PARAMETERS pp_;
    win::IDirect3D9* d3d_ = nullptr;
    win::IDirect3DDevice9* dev_ = nullptr;
};

}  // namespace testsupport
