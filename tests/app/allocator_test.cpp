// The heap's start range: large pages from the allocator's settings at the
// start until the first frames are drawn, read back from the kernel's own
// account of this process's mappings.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/allocator.h"

namespace {

// The advice flags ("hg" large pages asked for, "nh" refused) of each
// mapping of the heap, from /proc/self/smaps.
std::vector<std::string> HeapAdvice() {
    std::ifstream smaps("/proc/self/smaps");
    std::vector<std::string> advice;
    std::string line;
    bool heap = false;
    while (std::getline(smaps, line)) {
        if (line.rfind("VmFlags:", 0) != 0) {
            // A mapping's first line: "START-END PERMS OFFSET DEVICE INODE [NAME]".
            if (line.find('-') < line.find(' '))
                heap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
            continue;
        }
        if (!heap) continue;
        std::string flags;
        if (line.find(" hg") != std::string::npos) flags += "hg";
        if (line.find(" nh") != std::string::npos) flags += "nh";
        advice.push_back(flags);
    }
    return advice;
}

bool Holds(const std::vector<std::string>& advice, const std::string& flag) {
    for (const std::string& a : advice)
        if (a.find(flag) != std::string::npos) return true;
    return false;
}

TEST(StartHeap, GrowsInLargePagesUntilTheStartEnds) {
    // A sanitizer's allocator takes no memory through the heap's end.
    if (dlsym(RTLD_DEFAULT, "__asan_init") || dlsym(RTLD_DEFAULT, "__tsan_init"))
        GTEST_SKIP() << "the allocator is a sanitizer's";
    if (std::getenv("MALLOC_TOP_PAD_")) GTEST_SKIP() << "MALLOC_TOP_PAD_ sets the heap's growth";
    const bool large_pages = std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
    const uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
    app::SetAllocatorLimits();
    ASSERT_EQ(app::StartHeapInLargePages(), large_pages);
    if (!large_pages) GTEST_SKIP() << "the kernel has no large pages to ask for";
    // Grown in one step of 64 MiB, which asks for large pages.
    EXPECT_GE(reinterpret_cast<uintptr_t>(sbrk(0)) - before, uintptr_t(64) << 20);
    EXPECT_TRUE(Holds(HeapAdvice(), "hg"));

    // The end of the start: no part of the heap asks for them any more, and
    // neither a second end nor a give-back asks for them again.
    app::EndTheStartPages();
    EXPECT_FALSE(app::StartHeapInLargePages());
    const std::vector<std::string> after = HeapAdvice();
    EXPECT_FALSE(Holds(after, "hg"));
    EXPECT_TRUE(Holds(after, "nh"));
    app::EndTheStartPages();
    app::GiveBackHeapAside();
    EXPECT_FALSE(app::StartHeapInLargePages());
    EXPECT_FALSE(Holds(HeapAdvice(), "hg"));
}

}  // namespace
