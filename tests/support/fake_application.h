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

}  // namespace testsupport
