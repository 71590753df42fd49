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
double ResidentShare(void* p, size_t n) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n + page - 1) / page * page;
    std::vector<unsigned char> in((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) return -1;
    size_t resident = 0;
    for (unsigned char v : in) resident += v & 1;
    return double(resident) / double(in.size());
}

// While the heap written ahead is held, a block taken lies on fresh pages
// (none of it is taken); once it is released, a block lies on written ones.
TEST(HeapWrittenAhead, HeldUntilReleasedThenTakenWritten) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no heap of this kind";
#else
    app::SetAllocatorLimits();  // as the program: blocks of these sizes come from the heap
    constexpr size_t kBlock = size_t(4) << 20;
    malloc_trim(0);
    app::HeapWrittenAhead ahead(size_t(8) << 20);
    ASSERT_EQ(ahead.held(), 8u);
    void* while_held = std::malloc(kBlock);
    ASSERT_NE(while_held, nullptr);
    const double held_share = ResidentShare(while_held, kBlock);
    std::free(while_held);
    malloc_trim(0);

    // The writing uses idle processor time: wait for it.
    for (int i = 0; i < 6000 && ahead.written() < ahead.held(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ahead.written(), 8u);
    ahead.Release();
    EXPECT_EQ(ahead.held(), 0u);
    EXPECT_EQ(ahead.written(), 0u);
    void* after = std::malloc(kBlock);
    ASSERT_NE(after, nullptr);
    EXPECT_LT(held_share, 0.1);
    EXPECT_EQ(ResidentShare(after, kBlock), 1.0);
    std::free(after);
#endif
}

}  // namespace
