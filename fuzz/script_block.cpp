// libFuzzer: the "SCR " block and the replay block of a save from hostile
// bytes. A block that reads is written again and must read back the same;
// one that does not read leaves no variables (and the replay state as it was).
#include <cstdint>
#include <vector>

#include "foundation/system/log.h"
#include "platform/win32/debug.h"
#include "scenario/scenario_state.h"
#include "scenario/script_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        return true;
    }();
    (void)once;
    scenario::VariableMap read;
    size_t total = 0;
    if (scenario::SetScriptData(read, data, size, &total)) {
        if (total < 12 || total > size) __builtin_trap();
        scenario::script_variables() = read;
        std::vector<uint8_t> again;
        scenario::SaveVar(again);
        scenario::VariableMap back;
        if (!scenario::SetScriptData(back, again.data(), again.size(), &total) || total != again.size() ||
            back != read)
            __builtin_trap();
    } else if (!read.empty()) {
        __builtin_trap();
    }

    scenario::ScenarioState& s = scenario::scenario_state();
    s.choiceHistory = {{7, 7}};
    s.pagesSinceSavePoint = 1;
    const uint8_t* after = scenario::LoadReplayBlock(data, size);
    if (!after) {
        if (s.choiceHistory.size() != 1 || s.pagesSinceSavePoint != 1) __builtin_trap();
        return 0;
    }
    if (after < data || after > data + size) __builtin_trap();
    s.savePointReplayable = true;
    s.systemFlags[11] = false;
    const std::vector<scenario::ChoiceRecord> history = s.choiceHistory;
    std::vector<uint8_t> again;
    scenario::SaveReplayBlock(again);
    if (scenario::LoadReplayBlock(again.data(), again.size()) != again.data() + again.size()) __builtin_trap();
    if (s.choiceHistory.size() != history.size()) __builtin_trap();
    return 0;
}
