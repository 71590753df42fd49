// The peak resident memory of the test process, for tests that show an input
// is handled in bounded memory (a wide margin, never a tight figure).
#pragma once
#include <fstream>
#include <string>

namespace testsupport {

// Peak resident memory of this process since the last reset, in KB (-1 when
// the system does not say); the reset (clear_refs 5) makes the peak the
// present size.
inline long PeakResidentKb(bool reset) {
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace testsupport
