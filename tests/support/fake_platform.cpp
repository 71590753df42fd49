#include "tests/support/fake_platform.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/wiring.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "foundation/values/lua_helpers.h"
#include "media/settings_view.h"
#include "platform/dinput/dinput.h"
#include "platform/win32/debug.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/files.h"
#include "script/lua_message_handler.h"
#include "shell/game_settings.h"

namespace testsupport {

namespace {
const char* kVars[5] = {"HOME", "TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};

// What the program's wiring installs first at start-up and every module's
// tests rely on: the media layer reads the game settings, and protected script
// calls get the script host's message handler.
void InstallStartUpSources() {
    set_media_settings_source(&shell::media_settings_view);
    ronsel::lua::set_message_handler_source(&GetLuaMessageHandler);
    // The battle's data and system reach the rooms above them as in the program.
    app::wire_battle_rooms();
}
}  // namespace

void FakePlatformTest::SetUp() {
    // DirectInput and DirectShow name two codes alike (0x80040154, 0x80040209)
    // and the family that registers first keeps the name. Start-up makes the
    // input object before any movie plays; so do the tests, in any order.
    win::RegisterDInputResultNames();
    win::SetDebugOutputEnabled(false);
    platform::fake::Install();
    foundation::reset_all_state();
    InstallStartUpSources();
}

void FakePlatformTest::TearDown() {
    // What the test left (the log file among it) goes while the fakes serve it.
    foundation::reset_all_state();
    platform::fake::Uninstall();
    win::SetDebugOutputEnabled(true);
}

void MakeUserFolder() {
    win::CreateDirectoryA("\\documents\\Quellmoor", nullptr);
    win::CreateDirectoryA("\\documents\\Quellmoor\\orven4", nullptr);
}

std::string LogText() { return platform::fake::Files().ReadFile(get_log_path()).value_or(""); }

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orven4-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    path_ = made ? made : tmpl;
    for (int i = 0; i < 5; ++i) {
        const char* v = std::getenv(kVars[i]);
        had_[i] = v != nullptr;
        if (v) saved_[i] = v;
    }
    std::filesystem::create_directories(path_ + "/home");
    std::filesystem::create_directories(path_ + "/tmp");
    std::filesystem::create_directories(path_ + "/data");
    std::filesystem::create_directories(path_ + "/config");
    std::filesystem::create_directories(path_ + "/run");
    setenv("HOME", (path_ + "/home").c_str(), 1);
    setenv("TMPDIR", (path_ + "/tmp").c_str(), 1);
    setenv("XDG_DATA_HOME", (path_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (path_ + "/run").c_str(), 1);
}

ScratchDir::~ScratchDir() {
    for (int i = 0; i < 5; ++i) {
        if (had_[i]) setenv(kVars[i], saved_[i].c_str(), 1);
        else unsetenv(kVars[i]);
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::Read(const std::string& relative) const {
    std::ifstream in(path_ + "/" + relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void ScratchDir::Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p(path_ + "/" + relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

}  // namespace testsupport
