// The image cache over the fake file system and clock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "media/d3d/image_cache.h"
#include "platform/d3dx/image_codec.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/virtual_clock.h"
#include "tests/support/fake_platform.h"
#include "tests/media/d3d/image_fixtures.h"

using namespace imagetest;

namespace {

// Writes pictures to a fake file system, looks them up through the image cache and checks what is
// kept, shared and evicted. An entry is a decoded block of 44 bytes and 4 bytes per pixel, so a 16
// x 16 picture takes 1068, and the budgets below are multiples of that. The returned ImageBytes
// pins its entry until it is released or destroyed, and pinned entries are not evicted. Among the
// others the least recently used goes first, by the fake clock. The cache is one shared instance,
// so the fixture clears it around a test and restores its budget.
constexpr size_t kBlock16 = 44 + 16 * 16 * 4;  // decoded block of a 16 x 16 image

class ImageCacheTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        // Entries left by an earlier test would upset the counts. The budget is saved because
        // tests lower it and the instance outlives them.
        cache().Clear();
        saved_budget_ = cache().budget();
    }
    void TearDown() override {
        cache().Clear();
        cache().set_budget(saved_budget_);
        FakePlatformTest::TearDown();
    }
    static ImageCache& cache() { return ImageCache::Instance(); }
    // Files are written below \\game\\, while the names given to Lookup leave that folder out.
    void Put(const std::string& name, const Bytes& bytes) {
        platform::fake::Files().WriteFile("\\game\\" + name, Str(bytes));
    }
    // The blue value marks the picture: it comes back as the low byte of the first pixel.
    void PutPng(const std::string& name, uint32_t blue, uint32_t side = 16) {
        Put(name, Encode(win::dximage::kFilePng, side, side, Pattern(side, side, false, blue)));
    }
    // Takes a decoded block as well as file bytes, and gives 0 when there are no pixels.
    static uint32_t FirstPixel(const ImageBytes& b) {
        win::dximage::DecodedImage img;
        EXPECT_TRUE(win::dximage::DecodeImage(b.data(), b.size(), &img));
        return img.pixels.empty() ? 0 : img.pixels[0];
    }
    // Separates the times of use; lookups without a tick between them carry the same time.
    static void Tick() { platform::fake::Clock().AdvanceSeconds(1); }
    int32_t saved_budget_ = 0;
};

TEST_F(ImageCacheTest, PathsDifferingInCaseShareOneDecodedEntry) {
    PutPng("cg\\Face.png", 0x11);
    ImageBytes a = cache().Lookup(resource_path_t::program_built("cg\\Face.png"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a.from_cache());
    EXPECT_TRUE(win::dximage::IsDecodedBlock(a.data(), a.size()));
    EXPECT_EQ(a.size(), kBlock16);
    ImageBytes b = cache().Lookup(resource_path_t::program_built("CG\\FACE.PNG"));
    // The same address shows that the second lookup got the existing block and not another decode.
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(cache().entry_count(), 1u);
    EXPECT_EQ(cache().used_bytes(), int32_t(kBlock16));
    // One pin for each handle held. Releasing them takes the count to 0 but leaves the entry
    // cached.
    EXPECT_EQ(cache().PinCount("cg\\face.png"), 2);
    a.Release();
    b.Release();
    EXPECT_EQ(cache().PinCount("cg\\face.png"), 0);
    EXPECT_EQ(FirstPixel(cache().Lookup(resource_path_t::program_built("cg\\face.png"))) & 0xFF, 0x11u);
}

TEST_F(ImageCacheTest, BudgetEvictsTheLeastRecentlyUsed) {
    cache().set_budget(int32_t(kBlock16 * 2));
    PutPng("a.png", 1), PutPng("b.png", 2), PutPng("c.png", 3);
    // The returned handle is dropped at the end of the statement, so the entry is unpinned at once
    // and can be evicted later.
    cache().Lookup(resource_path_t::program_built("a.png"));
    Tick();
    cache().Lookup(resource_path_t::program_built("b.png"));
    Tick();
    cache().Lookup(resource_path_t::program_built("a.png"));  // a is now the more recent one
    Tick();
    // The third block needs room in a budget for two. The last use of b is older than the second
    // use of a, so b goes.
    cache().Lookup(resource_path_t::program_built("c.png"));
    EXPECT_TRUE(cache().Contains("a.png"));
    EXPECT_FALSE(cache().Contains("b.png"));
    EXPECT_TRUE(cache().Contains("c.png"));
    EXPECT_EQ(cache().used_bytes(), int32_t(kBlock16 * 2));
}

TEST_F(ImageCacheTest, EqualTimesEvictTheEarlierEntryAndOversizedImagesStayAlone) {
    cache().set_budget(int32_t(kBlock16 * 2));
    PutPng("a.png", 1), PutPng("b.png", 2), PutPng("big.png", 3, 40);
    cache().Lookup(resource_path_t::program_built("a.png"));
    cache().Lookup(resource_path_t::program_built("b.png"));  // same clock reading as a
    // A 40 x 40 picture takes 6444 bytes against a budget of 2136. It is cached all the same,
    // after the other entries have been evicted.
    cache().Lookup(resource_path_t::program_built("big.png"));
    EXPECT_EQ(cache().entry_count(), 1u);
    EXPECT_TRUE(cache().Contains("big.png"));
    EXPECT_EQ(cache().used_bytes(), int32_t(44 + 40 * 40 * 4));

    cache().Clear();
    cache().Lookup(resource_path_t::program_built("a.png"));
    cache().Lookup(resource_path_t::program_built("b.png"));
    PutPng("c.png", 4);
    // Again a and b carry the same time and only one has to go; the tie falls on the one cached
    // first.
    cache().Lookup(resource_path_t::program_built("c.png"));
    EXPECT_FALSE(cache().Contains("a.png"));
    EXPECT_TRUE(cache().Contains("b.png"));
}

TEST_F(ImageCacheTest, AnImageStillBeingReadIsNeverEvicted) {
    cache().set_budget(int32_t(kBlock16));
    PutPng("held.png", 0x21), PutPng("next.png", 0x22), PutPng("third.png", 0x23);
    ImageBytes held = cache().Lookup(resource_path_t::program_built("held.png"));
    Tick();
    ImageBytes next = cache().Lookup(resource_path_t::program_built("next.png"));
    // Over budget rather than freeing bytes a loader is reading.
    EXPECT_TRUE(cache().Contains("held.png"));
    // The entry held is pinned, so the second block is added on top: 2136 bytes against a budget
    // of 1068.
    EXPECT_EQ(cache().used_bytes(), int32_t(kBlock16 * 2));
    EXPECT_EQ(FirstPixel(held) & 0xFF, 0x21u);
    held.Release();
    next.Release();
    Tick();
    // Both older entries are unpinned now, so this one lookup evicts the two of them and brings
    // the cache back within its budget.
    cache().Lookup(resource_path_t::program_built("third.png"));
    EXPECT_FALSE(cache().Contains("held.png"));
    EXPECT_FALSE(cache().Contains("next.png"));
    EXPECT_EQ(cache().used_bytes(), int32_t(kBlock16));
}

TEST_F(ImageCacheTest, LoadersOnTwoThreadsKeepTheirBytes) {
    // Eight pictures compete for room for three, so entries are evicted while the threads run.
    // Each thread pins at most one, so the budget can be kept.
    cache().set_budget(int32_t(kBlock16 * 3));
    for (int i = 0; i < 8; ++i) PutPng("t" + std::to_string(i) + ".png", uint32_t(0x30 + i));
    std::atomic<int> bad{0};
    auto worker = [&](int first) {
        for (int round = 0; round < 40; ++round) {
            // Each thread cycles through four pictures of its own. With first 4 and round 6 this
            // is 4 + 2, so t6.png with blue 0x36.
            int i = first + (round % 4);
            std::string name = "t" + std::to_string(i) + ".png";
            ImageBytes b = cache().Lookup(resource_path_t::program_built(name.c_str()));
            // The handle b is alive, so its entry must show at least one pin.
            if (cache().PinCount(name.c_str()) < 1) bad++;
            win::dximage::DecodedImage img;
            // The decode is tested first, so a failure never reaches the pixel index.
            if (!win::dximage::DecodeImage(b.data(), b.size(), &img) || (img.pixels[0] & 0xFF) != uint32_t(0x30 + i))
                bad++;
        }
    };
    std::thread t1(worker, 0), t2(worker, 4);
    t1.join();
    t2.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_LE(cache().used_bytes(), int32_t(kBlock16 * 3));
}

TEST_F(ImageCacheTest, ThreadsWantingOnePictureShareOneDecodedBlock) {
    PutPng("same.png", 0x44, 64);
    PutPng("other.png", 0x45);
    constexpr int kThreads = 6;
    // The slots exist before the threads start and each thread writes only its own, so no lock is
    // needed. They also keep the pins counted below.
    std::vector<ImageBytes> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Threads 2 and 5 load another picture first, which accounts for the second entry.
            if (t % 3 == 2) cache().Lookup(resource_path_t::program_built("other.png"));
            got[size_t(t)] = cache().Lookup(resource_path_t::program_built("same.png"));
        });
    for (auto& t : threads) t.join();
    // One decode: every thread holds the same block, cached once and pinned by all.
    for (const ImageBytes& b : got) {
        ASSERT_TRUE(b.from_cache());
        EXPECT_EQ(b.data(), got[0].data());
    }
    EXPECT_EQ(cache().entry_count(), 2u);
    EXPECT_EQ(cache().PinCount("same.png"), kThreads);
    EXPECT_EQ(cache().used_bytes(), int32_t(kBlock16 + 44 + 64 * 64 * 4));
}

TEST_F(ImageCacheTest, UndecodableAndMissingFiles) {
    Put("broken.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    ImageBytes b = cache().Lookup(resource_path_t::program_built("broken.png"));
    ASSERT_TRUE(b);
    // Bytes that cannot be decoded are returned as they are, all seven of them, and are not
    // cached. A missing file or a null name gives an empty handle.
    EXPECT_FALSE(b.from_cache());
    EXPECT_EQ(b.size(), 7u);
    EXPECT_EQ(cache().entry_count(), 0u);
    EXPECT_FALSE(cache().Lookup(resource_path_t::program_built("missing.png")));
    EXPECT_FALSE(cache().Lookup(resource_path_t::program_built(nullptr)));
    EXPECT_EQ(cache().used_bytes(), 0);
}

TEST_F(ImageCacheTest, ReadWithoutCacheAndClearWhileHeld) {
    PutPng("direct.png", 5);
    // With false the file's own bytes come back undecoded and no entry is made.
    ImageBytes raw = cache().Read(resource_path_t::program_built("direct.png"), false);
    ASSERT_TRUE(raw);
    EXPECT_FALSE(raw.from_cache());
    EXPECT_FALSE(win::dximage::IsDecodedBlock(raw.data(), raw.size()));
    EXPECT_EQ(cache().entry_count(), 0u);

    ImageBytes held = cache().Read(resource_path_t::program_built("direct.png"), true);
    cache().Clear();
    EXPECT_EQ(cache().entry_count(), 0u);
    EXPECT_EQ(cache().used_bytes(), 0);
    EXPECT_EQ(FirstPixel(held) & 0xFF, 5u);  // still readable until released
    // Clear has already taken these bytes off the total, so the release must not subtract them
    // again and push it below 0.
    held.Release();
    EXPECT_EQ(cache().used_bytes(), 0);
}

// Leaving a scope brings back the value it found, not simply false: after the inner scope the flag
// is true again.
TEST_F(ImageCacheTest, BypassScopeRestoresTheFlag) {
    EXPECT_FALSE(ImageCacheBypassed());
    {
        ImageCacheBypass outer(true);
        EXPECT_TRUE(ImageCacheBypassed());
        {
            ImageCacheBypass inner(false);
            EXPECT_FALSE(ImageCacheBypassed());
        }
        EXPECT_TRUE(ImageCacheBypassed());
    }
    EXPECT_FALSE(ImageCacheBypassed());
}

TEST(ImageCacheBudget, FromMemoryAndAddressSpace) {
    const uint64_t MiB = 1ull << 20, GiB = 1ull << 30;
    // The budget is an eighth of physical memory, kept within limits. 512 MiB gives 64, raised to
    // 128; 4 GiB gives 512, cut to 256 in a 2 GiB address space but kept at 0xA0000000, which is
    // 2.5 GiB; 16 GiB gives 2 GiB, cut to 512 MiB.
    struct Case { uint64_t physical, virt; int64_t budget; } cases[] = {
        {512 * MiB, 2 * GiB, 128 * MiB},        // floor
        {1536 * MiB, 2 * GiB, 192 * MiB},       // one eighth
        {4 * GiB, 2 * GiB, 256 * MiB},          // small address space cap
        {4 * GiB, 0xA0000000ull, 512 * MiB},    // large address space: eighth of 4 GiB
        {16 * GiB, 4 * GiB, 512 * MiB},         // large cap
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageCache::ComputeBudget(c.physical, c.virt), c.budget) << c.physical << " " << c.virt;
}

}  // namespace
