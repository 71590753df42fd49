// Where a test's road through the sample begins: a copy of the built sample
// (testsupport::CopyBuiltSample) whose start script hands over to the story's
// chapter a test plays instead of showing its title.
#pragma once
#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "tests/support/program_run.h"

namespace sampleroad {

// The start script, at each of `labels` (its own "top" by default, or labels
// it then has beside its own), runs the Lua `steps` with `label` the label
// entered; `steps` answers as a script's loop function answers (nil waits, or
// a code and a script and label to go to). Every other label is the title's.
void CopySampleStartingAt(const testsupport::ScratchDir& scratch, const std::string& steps,
                          const std::vector<std::string>& labels = {"top"});

// An ORVEN4_INPUT line: a click at the picture's (x, y) at the frame (the
// window's menu strip lies above the picture).
inline std::string ClickLine(int frame, int x, int y) {
    return std::to_string(frame) + " click " + std::to_string(x) + " " + std::to_string(y + win::kMenuStripHeight) +
           "\n";
}

}  // namespace sampleroad
