// A test game whose start script runs a piece of Lua on every step (one step
// a frame), with `step` counting the steps from 1, and the settings and input
// script a run of the built program reads.
#pragma once
#include <cstdlib>
#include <string>

#include "tests/support/fake_platform.h"
#include "tests/support/program_run.h"

namespace stepgame {

inline void WriteStepGame(const testsupport::ScratchDir& scratch, const std::string& each_step) {
    scratch.Write("game/script/_global.scb",
                  "function reload() end\nfunction init() end\nfunction initialized(full) end\n");
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n" +
                      each_step +
                      "end\n"
                      "function _start_exist_(label) return true end\n");
}

// Settings of section "main" that show text at once and fade nothing, then `more` (registry lines).
inline void WriteInstantTextSettings(const testsupport::ScratchDir& scratch, const std::string& more = "") {
    scratch.Write("config/Quellmoor/registry.reg",
                  "REGEDIT4\n[Software\\Quellmoor\\orven4\\main]\n\"TextSpeed\"=dword:0000000c\n"
                  "\"AdvEffectEnable\"=dword:00000000\n" +
                      more);
}

// RunUntilCaptured with the input script `input` (ORVEN4_INPUT lines).
inline bool RunWithInput(const testsupport::ScratchDir& scratch, const std::string& input, const std::string& captures,
                         int* status) {
    scratch.Write("input.txt", input);
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    const bool ran = testsupport::RunUntilCaptured(scratch, captures, status);
    unsetenv("ORVEN4_INPUT");
    return ran;
}

}  // namespace stepgame
