// The peak resident memory of the test process, for tests that show an input
// is handled in bounded memory (a wide margin, never a tight figure).
#pragma once
#include <fstream>
#include <string>
#include <cstddef>

// AddressSanitizer's allocator, when the program runs under it (tests are
// compiled without the sanitizer, so its presence is seen at run time).
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace testsupport {

// Whether this build's resident memory says what the code itself holds.
// ThreadSanitizer keeps a shadow several times the size of every block the
// program touched and does not give it back when the block is freed, so under
// it the figures measure the sanitizer.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentMemoryMeasured = false;
#else
inline constexpr bool kResidentMemoryMeasured = true;
#endif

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

// What the heap holds of this process now, in KB, for tests that show memory
// is given back (-1 when the system does not say). Under AddressSanitizer
// freed blocks wait in its quarantine and stay resident, so there the
// allocator's live bytes stand for it.
inline long HeldHeapKb() {
    if (__sanitizer_get_current_allocated_bytes) return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
    return PeakResidentKb(true);
}

}  // namespace testsupport
