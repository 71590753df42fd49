/*
 * Sets up a script host over in-memory files and gives tests its log and its answers. SetUp routes
 * script loading through a reader that looks paths up in files_, then starts the host and empties
 * the log, so a test sees only what it caused itself. Run and Eval hand source text to that host.
 */
#include "tests/script/script_fixture.h"

#include <fstream>
#include <sstream>

#include "foundation/system/log.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/windows.h"
#include "script/script_files.h"

namespace scripttest {

void ScriptTest::SetUp() {
    FakePlatformTest::SetUp();
    CreateDirectoryA("\\documents\\Quellmoor", nullptr);
    CreateDirectoryA("\\documents\\Quellmoor\\orven4", nullptr);
    script_files::SetScriptReader([this](const std::string& path, std::string* text) {
        // Counted before the lookup, so requests for absent paths count as well.
        ++reads_;
        auto it = files_.find(path);
        if (it == files_.end()) return false;
        *text = it->second;
        return true;
    });
    host = std::make_unique<LuaScript>();
    ASSERT_TRUE(host->Init());
    ClearLog();
}

void ScriptTest::TearDown() {
    // The host goes first, while the reader it may call still exists.
    host.reset();
    script_files::SetScriptReader(nullptr);
    FakePlatformTest::TearDown();
}

std::string ScriptTest::Log() { return platform::fake::Files().ReadFile(get_log_path()).value_or(""); }

void ScriptTest::ClearLog() { platform::fake::Files().WriteFile(get_log_path(), ""); }

std::vector<std::string> ScriptTest::LogLines() {
    std::vector<std::string> lines;
    std::string all = Log();
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find("\r\n", pos);
        // A last line without CR LF is kept; a trailing CR LF adds no empty line.
        if (end == std::string::npos) {
            lines.push_back(all.substr(pos));
            break;
        }
        lines.push_back(all.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

bool ScriptTest::Run(const std::string& code) { return host->DoBuffer(code.data(), code.size(), "test"); }

std::string ScriptTest::Eval(const std::string& expr) {
    // tostring lets nil and tables come back as text too.
    std::string code = "return tostring(" + expr + ")";
    ScriptValueList results;
    if (!host->DoBuffer(code.data(), code.size(), "eval", &results, 1)) return "<error>";
    return results.empty() ? "<none>" : results[0].text;
}

std::string SampleScript(const std::string& name) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(std::string(ORVEN4_BINARY_DIR) + "/game/script/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace scripttest
