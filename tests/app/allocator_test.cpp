#include "app/allocator.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// The share of the pages of [p, p + n) that are resident.
double ResidentShare(const void* p, size_t n) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n + page - 1) / page * page;
    std::vector<unsigned char> in((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) return -1;
    size_t resident = 0;
    for (unsigned char v : in) resident += v & 1;
    return double(resident) / double(in.size());
}

bool Inside(const void* p, const std::vector<const char*>& blocks) {
    for (const char* b : blocks)
        if (static_cast<const char*>(p) >= b && static_cast<const char*>(p) < b + app::HeapWrittenAhead::kBlockBytes)
            return true;
    return false;
}

// The blocks are held while written (a block of their size taken meanwhile
// lies outside them), end up written whole, and are let go at the release.
TEST(HeapWrittenAhead, HeldWhileWrittenThenLetGo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no heap of this kind";
#else
    app::SetAllocatorLimits();  // as the program: blocks of this size come from the heap
    malloc_trim(0);
    app::HeapWrittenAhead ahead(size_t(8) << 20);
    const std::vector<const char*> blocks = ahead.held();
    ASSERT_EQ(blocks.size(), 8u);
    void* other = std::malloc(app::HeapWrittenAhead::kBlockBytes);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(Inside(other, blocks));
    std::free(other);

    // The writing uses idle processor time: wait for it.
    for (int i = 0; i < 6000 && ahead.written() < blocks.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ahead.written(), 8u);
    for (const char* b : blocks) EXPECT_EQ(ResidentShare(b, app::HeapWrittenAhead::kBlockBytes), 1.0);
    ahead.Release();
    EXPECT_TRUE(ahead.held().empty());
#endif
}

}  // namespace
