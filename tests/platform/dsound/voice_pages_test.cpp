// Giving back the untouched pages of a sound context's voices: a block laid
// out as OpenAL Soft lays out its voice table and voices, made here.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dsound/real/voice_pages.h"

namespace {

namespace vp = win::backend::voice_pages;

const size_t kPage = size_t(sysconf(_SC_PAGESIZE));

// A private mapping of `pages` pages, every page written (so resident),
// between two inaccessible pages: the kernel never joins it with a
// neighbouring mapping, so a range that runs past its end is never read as
// lying in the same mapping.
struct Block {
    explicit Block(size_t pages) : size(pages * kPage) {
        void* p = mmap(nullptr, size + 2 * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        reserved = static_cast<uint8_t*>(p);
        if (mprotect(reserved + kPage, size, PROT_READ | PROT_WRITE) != 0) return;
        base = reserved + kPage;
        std::memset(base, 0, size);  // cleared as the library clears it: every page resident
    }
    ~Block() {
        if (reserved) munmap(reserved, size + 2 * kPage);
    }
    uint8_t* reserved = nullptr;
    size_t Resident() const {
        std::vector<unsigned char> in(size / kPage);
        mincore(base, size, in.data());
        size_t n = 0;
        for (unsigned char c : in) n += c & 1;
        return n;
    }
    bool PageResident(size_t i) const {
        unsigned char c = 0;
        mincore(base + i * kPage, kPage, &c);
        return c & 1;
    }
    uint8_t* base = nullptr;
    size_t size;
};

// A voice table of `voices` entries at the block's start, the voices after it
// at `stride`, each voice's first word written (the library sets a few fields
// of every voice); a context object that holds the table's address among
// other words.
struct VoiceLayout {
    VoiceLayout(Block& b, size_t voices, size_t stride) : block(b) {
        auto* table = reinterpret_cast<uintptr_t*>(b.base);
        const size_t table_bytes = (voices * 8 + 15) / 16 * 16;
        first = reinterpret_cast<uintptr_t>(b.base) + table_bytes;
        for (size_t i = 0; i < voices; ++i) {
            table[i] = first + i * stride;
            *reinterpret_cast<uint64_t*>(table[i]) = 0x1234;
        }
        context = {0, 0x10, reinterpret_cast<uintptr_t>(&context), 0xdeadbeef000, 7, reinterpret_cast<uintptr_t>(table), 0};
    }
    Block& block;
    uintptr_t first = 0;
    std::vector<uintptr_t> context;
};

TEST(VoicePages, ZeroPagesOfTheVoicesGoBackAndEveryByteReadsTheSame) {
    // 256 voices of 30,320 bytes, as the library makes them without sends.
    constexpr size_t kVoices = 256, kStride = 30320;
    Block block((kVoices * 8 + kVoices * kStride) / kPage + 2);
    ASSERT_TRUE(block.base);
    VoiceLayout layout(block, kVoices, kStride);
    block.base[block.size / 2 + 100] = 0x5a;  // a voice written in its middle
    std::vector<uint8_t> before(block.base, block.base + block.size);
    const size_t resident = block.Resident();
    ASSERT_EQ(resident, block.size / kPage);

    const size_t given = vp::GiveBackUnusedVoicePages(layout.context.data(), layout.context.size() * 8);

    // Each voice's page with its first word stays, and so does the table's
    // page and the written middle; the pages between go back.
    EXPECT_GT(given, block.size * 3 / 4);
    EXPECT_EQ(block.Resident(), resident - given / kPage);
    EXPECT_TRUE(block.PageResident(0));
    EXPECT_TRUE(block.PageResident((block.size / 2 + 100) / kPage));
    EXPECT_TRUE(block.PageResident((layout.first + 3 * kStride - reinterpret_cast<uintptr_t>(block.base)) / kPage));
    // Read last: reading a page given back maps the shared zero page, which
    // the residency check above would count.
    EXPECT_EQ(std::memcmp(before.data(), block.base, block.size), 0);
}

// 1,100 voices of two pages each, only the first word of each written: every
// voice leaves one zero page between two written ones, 1,100 runs of one page,
// more than one list of ranges holds (the system takes at most 1,024 at once).
// The table (8,800 bytes) fills pages 0 to 2; voice i starts at byte
// 8,800 + 8,192 i, in page 2 + 2i, so the zero pages are 3, 5, ..., 2,201.
TEST(VoicePages, EveryRunGoesBackWhenThereAreMoreThanOneListHolds) {
    constexpr size_t kVoices = 1100, kStride = 8192;
    ASSERT_EQ(kPage, 4096u) << "the expected pages are worked out for 4 KiB pages";
    Block block(2204);
    ASSERT_TRUE(block.base);
    VoiceLayout layout(block, kVoices, kStride);
    std::vector<uint8_t> before(block.base, block.base + block.size);

    const size_t given = vp::GiveBackUnusedVoicePages(layout.context.data(), layout.context.size() * 8);

    EXPECT_EQ(given, 1100u * 4096u);
    EXPECT_EQ(block.Resident(), 2204u - 1100u);
    for (size_t page : {size_t(2), size_t(3), size_t(4), size_t(2045), size_t(2201), size_t(2202), size_t(2203)})
        EXPECT_EQ(block.PageResident(page), page % 2 == 0 || page > 2201) << "page " << page;
    EXPECT_EQ(std::memcmp(before.data(), block.base, block.size), 0);
}

TEST(VoicePages, NothingGoesBackWithoutAVoiceTable) {
    constexpr size_t kVoices = 64, kStride = 8192;
    struct Case {
        const char* what;
        void (*spoil)(Block&, VoiceLayout&);
    };
    const Case cases[] = {
        {"a voice out of step", [](Block& b, VoiceLayout&) { reinterpret_cast<uintptr_t*>(b.base)[10] += 16; }},
        {"voices not right after the table",
         [](Block& b, VoiceLayout&) {
             auto* t = reinterpret_cast<uintptr_t*>(b.base);
             for (size_t i = 0; i < kVoices; ++i) t[i] += 64;
         }},
        {"a stride under 256 bytes",
         [](Block& b, VoiceLayout& l) {
             auto* t = reinterpret_cast<uintptr_t*>(b.base);
             for (size_t i = 0; i < kVoices; ++i) t[i] = l.first + i * 128;
         }},
        {"too few voices", [](Block&, VoiceLayout& l) { l.context[5] += (kVoices - 8) * 8; }},
        {"the table's address unaligned", [](Block&, VoiceLayout& l) { l.context[5] += 8; }},
        {"the table unmapped", [](Block&, VoiceLayout& l) { l.context[5] = 0x10; }},
        {"the last voice past the mapping's end",
         [](Block& b, VoiceLayout&) {
             auto* t = reinterpret_cast<uintptr_t*>(b.base);
             const uintptr_t big = 1 << 20;
             for (size_t i = 0; i < kVoices; ++i) t[i] = t[0] + i * big;
         }},
    };
    for (const Case& c : cases) {
        Block block((kVoices * 8 + kVoices * kStride) / kPage + 2);
        ASSERT_TRUE(block.base);
        VoiceLayout layout(block, kVoices, kStride);
        c.spoil(block, layout);
        const size_t resident = block.Resident();
        EXPECT_EQ(vp::GiveBackUnusedVoicePages(layout.context.data(), layout.context.size() * 8), 0u) << c.what;
        EXPECT_EQ(block.Resident(), resident) << c.what;
    }
    // An object that ends at an unmapped page is read as far as it goes.
    Block edge(2);
    ASSERT_TRUE(edge.base);
    munmap(edge.base + kPage, kPage);
    EXPECT_EQ(vp::GiveBackUnusedVoicePages(edge.base + kPage - 64, 1024), 0u);
    munmap(edge.base, kPage);
    edge.base = nullptr;
}

}  // namespace
