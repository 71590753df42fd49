// A fake platform with the user folder made, so log lines can be read back.
#pragma once
#include <string>

#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace valuestest {

class LogTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        foundation::reset_state("foundation.log");
        set_logging_enabled(1);
        platform::fake::Files().WriteFile(get_log_path(), "");
    }
    std::string Log() { return testsupport::LogText(); }
};

}  // namespace valuestest
