#include "tests/support/fake_application.h"

#include "media/d3d/presentation_parameters.h"

namespace testsupport {

using namespace win;

void FakeApplicationTest::SetUp() {
    FakePlatformTest::SetUp();
    MakeUserFolder();
}

void FakeApplicationTest::TearDown() {
    D3DApplication::Delete();
    FakePlatformTest::TearDown();
}

D3DApplication* FakeApplicationTest::MakeDevice(DWORD behavior) {
    EXPECT_TRUE(D3DApplication::Create());
    D3DApplication* app = D3DApplication::Get();
    EXPECT_EQ(app->SetDevice(nullptr, &presentation_parameters(), 0, D3DDEVTYPE_HAL, behavior), D3D_OK);
    return app;
}

}  // namespace testsupport
