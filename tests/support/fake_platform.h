// Test fixtures: the fake platform, and a scratch folder for real-backend tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/fake/install.h"

namespace testsupport {

// Installs every fake before the test and the real backends after it; the
// process-wide state is reset (foundation::reset_all_state) after installing
// the fakes and again before uninstalling them. After the reset it installs
// what the wiring installs first at start-up: the media layer's settings
// source (shell::media_settings_view) and the script host's message handler.
class FakePlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Makes the user folder ("\documents\Quellmoor\orven4") in the fake file
// system, so the log has somewhere to go.
void MakeUserFolder();

// The log file's text in the fake file system ("" when there is none).
std::string LogText();

// A fresh temporary folder (native path), removed afterwards; HOME, TMPDIR and
// the XDG folders point into it for the test's duration.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& path() const { return path_; }
    std::string Read(const std::string& relative) const;
    void Write(const std::string& relative, const std::string& bytes) const;

private:
    std::string path_;
    std::string saved_[5];
    bool had_[5] = {};
};

}  // namespace testsupport
