/*
 * Gives each test a fresh Lua host on the fake platform and turns script results and log output
 * into plain strings. Run and Eval both hand their text to the host's DoBuffer, while files added
 * with AddScript wait in the fake file system until something loads them.
 */
#include "tests/support/script_fixture.h"

#include <fstream>
#include <sstream>

#include "app/wiring.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/windows.h"

namespace scripttest {

void ScriptTest::SetUp() {
    FakePlatformTest::SetUp();
    testsupport::MakeUserFolder();
    app::wire_script_bindings();
    host = std::make_unique<LuaScript>();
    ASSERT_TRUE(host->Init());
    // Drops whatever the setup logged, so a test sees only its own lines.
    ClearLog();
}

void ScriptTest::TearDown() {
    // The host goes while the fakes it ran on are still installed.
    host.reset();
    FakePlatformTest::TearDown();
}

void ScriptTest::AddScript(const std::string& path, const std::string& text) {
    platform::fake::Files().WriteFile("\\game\\" + path, text);
}

std::string ScriptTest::PathOf(const std::string& name) { return make_path(12, name.c_str()); }

std::string ScriptTest::Log() { return testsupport::LogText(); }

void ScriptTest::ClearLog() { platform::fake::Files().WriteFile(get_log_path(), ""); }

// Empty lines inside the log are kept, but a final newline adds none: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> ScriptTest::LogLines() {
    std::vector<std::string> lines;
    std::string all = Log();
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find("\n", pos);
        if (end == std::string::npos) {
            lines.push_back(all.substr(pos));
            break;
        }
        lines.push_back(all.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

bool ScriptTest::Run(const std::string& code) { return host->DoBuffer(code.data(), code.size(), "test"); }

std::string ScriptTest::Eval(const std::string& expr) { return EvalLua(*host, expr); }

std::string EvalLua(LuaScript& host, const std::string& expr) {
    // With tostring, nil and numbers also come back as text: "1+1" runs as "return tostring(1+1)"
    // and gives "2".
    std::string code = "return tostring(" + expr + ")";
    ScriptValueList results;
    if (!host.DoBuffer(code.data(), code.size(), "eval", &results, 1)) return "<error>";
    return results.empty() ? "<none>" : results[0].text;
}

std::string SampleScript(const std::string& name) {
    // Binary mode keeps the bytes unchanged; a file that cannot be opened gives an empty string,
    // not an error.
    std::ifstream in(std::string(ORVEN4_BINARY_DIR) + "/game/script/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace scripttest
