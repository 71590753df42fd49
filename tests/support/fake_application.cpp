/*
 * Creates the Direct3D application and its device on the fake Direct3D, and counts the calls
 * recorded there. The fixture makes the user folder only once the fakes are installed.
 */
#include "tests/support/fake_application.h"

#include "media/d3d/presentation_parameters.h"
#include "platform/d3d9/fake/fake_d3d9.h"

namespace testsupport {

using namespace win;

void FakeApplicationTest::SetUp() {
    FakePlatformTest::SetUp();
    MakeUserFolder();
}

void FakeApplicationTest::TearDown() {
    // The application has to go while the fakes it was built on are still installed.
    D3DApplication::Delete();
    FakePlatformTest::TearDown();
}

D3DApplication* FakeApplicationTest::MakeDevice(DWORD behavior) { return MakeFakeDevice(behavior); }

D3DApplication* MakeFakeDevice(DWORD behavior) {
    EXPECT_TRUE(D3DApplication::Create());
    D3DApplication* app = D3DApplication::Get();
    EXPECT_EQ(app->SetDevice(nullptr, &presentation_parameters(), 0, D3DDEVTYPE_HAL, behavior), D3D_OK);
    return app;
}

int D3DCallCount(const std::string& name, const char* args) {
    int n = 0;
    // Without args every call of that name counts.
    for (const platform::fake::D3DCall& c : platform::fake::D3D9().calls())
        n += c.name == name && (!args || c.args == args);
    return n;
}

}  // namespace testsupport
