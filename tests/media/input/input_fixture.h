// Shared pieces of the input tests: the fake platform with a logging folder,
// pad descriptions and the log's text.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "foundation/system/log.h"
#include "platform/dinput/fake/fake_input.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace inputtest {

// Makes distinct, repeatable GUIDs: n is added to Data1, so PadGuid(2) starts with 0xC0DE0002.
// Data4[7] keeps only the low byte of n.
inline win::GUID PadGuid(uint32_t n) {
    win::GUID g;
    g.Data1 = 0xC0DE0000u + n;
    g.Data2 = 0x1234;
    g.Data4[7] = BYTE(n);
    return g;
}

// Pads built here share the product PadGuid(100) and differ in their instance, as several pads of
// one model would.
inline win::backend::PadDescription Pad(uint32_t n, DWORD joystickId, DWORD axes = 2, DWORD buttons = 12,
                                        DWORD povs = 1) {
    win::backend::PadDescription d;
    d.instance = PadGuid(n);
    d.product = PadGuid(100);
    std::snprintf(d.productName, sizeof d.productName, "Test Pad");
    std::snprintf(d.instanceName, sizeof d.instanceName, "Test Pad %u", unsigned(n));
    d.axes = axes;
    d.buttons = buttons;
    d.povs = povs;
    d.joystickId = joystickId;
    return d;
}

class FakeInputTest : public testsupport::FakePlatformTest {
protected:
    // The folder is made after the platform is set up. A derived fixture that overrides SetUp has
    // to call this one first.
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
    }
    platform::fake::FakeInput& fake() { return platform::fake::Input(); }
    std::string Log() { return testsupport::LogText(); }
};

}  // namespace inputtest
