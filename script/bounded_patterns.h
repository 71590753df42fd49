// string.find, string.match, string.gmatch and string.gsub with the pattern
// matcher's work counted: the same patterns and results as the Lua library,
// but every step of matching and backtracking is charged to the instruction
// budget of the host call under way (and its wall-clock limit), and the
// matcher nests at most kMaxPatternDepth deep, so a backtracking pattern on a
// long text fails with a script error instead of freezing the frame.
#pragma once
#include <cstdint>

extern "C" {
#include <lua.h>
}

namespace script_host {

// Pattern items the matcher may nest (each costs native stack).
inline constexpr int kMaxPatternDepth = 200;
// Steps between two charges to the budget.
inline constexpr uint64_t kPatternStepsPerCharge = 4096;

// Replaces find, match, gmatch and gsub of the string table on top of L.
void RegisterBoundedPatterns(lua_State* L);

}  // namespace script_host
