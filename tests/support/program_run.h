// The built program run headless as a child process on a test game folder.
#pragma once
#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/fake_platform.h"

namespace testsupport {

// The built program (ORVEN4_TEST_BINARY_DIR, else the given build folder).
std::string ProgramBinary(const char* build_dir);

// Starts the program on the game folder with offscreen video, the silent
// sound device and a quiet log; its output goes nowhere. 0 on failure.
pid_t StartProgram(const std::string& binary, const std::string& game_dir);

// Polls the log (relative to the scratch folder) until it holds `text`.
bool WaitForLogText(const ScratchDir& scratch, const std::string& log_rel, const std::string& text,
                    int timeout_ms = 20000);

// Waits for the program to end; false (after killing it) when it did not end in time.
bool WaitForExit(pid_t pid, int* status, int timeout_ms = 20000);

// The log of a run, where the scratch folder's XDG data folder puts it.
inline constexpr const char* kProgramLog = "data/Quellmoor/orven4/orven4.log";

// The names on the list of the stand-ins the program may still call
// (contracts/stand_ins.txt, "NAME => ISSUE TITLE" lines).
std::set<std::string> ListedStandIns();
// The stand-ins a run's log says were called ("NAME: not built yet").
std::set<std::string> StandInsCalled(const std::string& log);
// Those of them that are not on the list; a run of the program must call none.
std::vector<std::string> UnlistedStandIns(const std::string& log);

}  // namespace testsupport
