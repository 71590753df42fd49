// What _setregistry may write: never the script budgets, the engine's own
// settings only within the ranges the game reads them with, and only plain
// names.
#include <string>

#include "foundation/system/settings.h"
#include "shell/script_services.h"
#include "tests/support/script_fixture.h"

namespace {

class ScriptSettings : public scripttest::ScriptTest {};

// Each row runs one call in Lua and then reads the setting back. Rows share one store, so the
// refused values of a name stand before its accepted one: ScreenWidth tries 1000000000 and 0
// first, while nothing is stored yet, and 1280 last.
TEST_F(ScriptSettings, BudgetsRangesAndNames) {
    const struct {
        const char* call;
        // Null where the Lua code builds the name with string.rep; the loop then rebuilds it as 64
        // letters (accepted) or 65 (refused).
        const char* name;
        bool written;
        // Compared only when written is true. A negative number is read back as unsigned, so -1
        // gives 0xFFFFFFFF.
        uint32_t stored;
    } cases[] = {
        {"_setregistry('ScriptMemoryLimit', 4294967295)", "ScriptMemoryLimit", false, 0},
        {"_setregistry('scriptmemorylimit', 2048)", "ScriptMemoryLimit", false, 0},
        {"_setregistry('ScriptInstructionLimit', 1e15)", "ScriptInstructionLimit", false, 0},
        {"_setregistry('ScriptInstructionLimit', 5)", "ScriptInstructionLimit", false, 0},
        {"_setregistry('ScreenWidth', 1e9)", "ScreenWidth", false, 0},
        {"_setregistry('ScreenWidth', 0)", "ScreenWidth", false, 0},
        {"_setregistry('ScreenWidth', 1280)", "ScreenWidth", true, 1280},
        {"_setregistry('ScreenHeight', 16385)", "ScreenHeight", false, 0},
        {"_setregistry('ScreenHeight', 16384)", "ScreenHeight", true, 16384},
        {"_setregistry('MusicVolume', 101)", "MusicVolume", false, 0},
        {"_setregistry('MusicVolume', -1)", "MusicVolume", false, 0},
        {"_setregistry('MusicVolume', 100)", "MusicVolume", true, 100},
        {"_setregistry('TextSpeed', 13)", "TextSpeed", false, 0},
        {"_setregistry('TextSpeed', 12)", "TextSpeed", true, 12},
        {"_setregistry('../../x', 1)", "../../x", false, 0},
        {"_setregistry('a b', 1)", "a b", false, 0},
        {"_setregistry('', 1)", "", false, 0},
        {"_setregistry(string.rep('n', 65), 1)", nullptr, false, 0},
        {"_setregistry(string.rep('n', 64), 1)", nullptr, true, 1},
        {"_setregistry('Flag_2', -1)", "Flag_2", true, 0xFFFFFFFFu},
        {"_setregistry('\\130\\160', 3)", "\x82\xA0", true, 3},  // a double-byte name
    };
    for (const auto& c : cases) {
        ClearLog();
        // A refused call must not raise a Lua error: the chunk still succeeds, and the refusal
        // shows only in the log.
        ASSERT_TRUE(Run(c.call)) << c.call;
        const std::string name = c.name ? c.name : std::string(c.written ? 64 : 65, 'n');
        if (c.written) {
            EXPECT_EQ(read_setting_dword("Main", name.c_str()), c.stored) << c.call;
        } else {
            // Getting the fallback value back shows that nothing was stored under the name.
            EXPECT_EQ(read_setting_dword_or("Main", name.c_str(), 0xDEADBEEFu), 0xDEADBEEFu) << c.call;
            EXPECT_NE(Log().find("_setregistry"), std::string::npos) << c.call << "\n" << Log();
        }
    }
    // The scenario command of the same name goes through the same check.
    EXPECT_EQ(shell::script_set_registry("ScriptMemoryLimit", 4096), 0);
    // The same value 4096 is refused with 0 for the budget name and accepted with 1 here, so the
    // name decides.
    EXPECT_EQ(shell::script_set_registry("Flag", 4096), 1);
}

}  // namespace
