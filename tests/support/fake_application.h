// D3DApplication on the fake platform.
#pragma once
#include <string>

#include "media/d3d/d3d_application.h"
#include "tests/support/fake_platform.h"

namespace testsupport {

// Every fake installed, the user folder made and the presentation parameters
// at their defaults; the application is deleted afterwards.
class FakeApplicationTest : public FakePlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the application and its device from the current presentation parameters.
    D3DApplication* MakeDevice(win::DWORD behavior = 0x46);
    std::string Log() { return LogText(); }
    // Whether the log holds this whole line.
    bool Logged(const std::string& line) { return Log().find(line + "\n") != std::string::npos; }
};

// Creates the Direct3D application and its device on the fake Direct3D from
// the current presentation parameters; D3DApplication::Delete ends them.
D3DApplication* MakeFakeDevice(win::DWORD behavior = 0x46);

// How many calls named `name` the fake Direct3D recorded since its last
// ClearCalls, only those with the arguments `args` when given.
int D3DCallCount(const std::string& name, const char* args = nullptr);

}  // namespace testsupport
