/*
 * Checks the shared string and the numeric helpers at their edges. A string is a handle to a
 * counted buffer that also caches the hash; copies share the buffer, a case change moves to a new
 * one, and an empty text has none. The numeric checks fix what happens at range limits, on NaN and
 * on infinity, where a bare C++ conversion would be undefined. Expected values are written out, so
 * a changed rounding or hash shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "foundation/values/numeric.h"
#include "foundation/values/shared_string.h"

namespace {

using ronsel::basic_string_t;
using str = basic_string_t<char>;

TEST(SharedString, EmptyTextsHaveNoBuffer) {
    EXPECT_EQ(str().buffer(), nullptr);
    EXPECT_EQ(str("").buffer(), nullptr);
    EXPECT_EQ(str(static_cast<const char*>(nullptr)).buffer(), nullptr);
    EXPECT_EQ(str::make("abc", 0).buffer(), nullptr);
    EXPECT_EQ(str::allocate(0).buffer(), nullptr);
    // The null buffer stays hidden from callers: c_str still gives a readable empty text, and the
    // hash is the FNV start value.
    EXPECT_STREQ(str().c_str(), "");
    EXPECT_EQ(str().hash(), 0x811c9dc5u);
}

TEST(SharedString, AllocationFailureSaysBadAllocation) {
    try {
        str::allocate(size_t(1) << 40);
        FAIL() << "no throw";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
}

TEST(SharedString, MakeTakesACountOrUpToTheZero) {
    EXPECT_EQ(str::make("abcdef", 3).view(), "abc");
    EXPECT_EQ(str::make("abcdef", -1).view(), "abcdef");
    str with_zero = str::make("a\0b", 3);
    // The given count wins over the zero inside, and one more zero follows the counted bytes.
    EXPECT_EQ(with_zero.size(), 3u);
    EXPECT_EQ(with_zero.c_str()[3], '\0');
    str a = str::allocate(4);
    EXPECT_EQ(a.size(), 4u);
    EXPECT_EQ(a.use_count(), 1u);
    // 0 in the buffer means that no hash has been computed yet.
    EXPECT_EQ(a.buffer()->hash.load(), 0u);
}

TEST(SharedString, HashFollowsTheSampledFnvVariant) {
    EXPECT_EQ(str("a").hash(), 0x050c5d7eu);
    // A byte 0x82 enters as 0xFFFFFF82.
    EXPECT_EQ(str("\x82").hash(), (0x811c9dc5u * 16777619u) ^ 0xFFFFFF82u);
    // 25 bytes: step 3, bytes 0, 3, ..., 24.
    std::string text = "abcdefghijklmnopqrstuvwxy";
    uint32_t h = 0x811c9dc5u;
    for (size_t i = 0; i < 25; i += 3) h = (h * 16777619u) ^ uint32_t(text[i]);
    EXPECT_EQ(str(text.c_str()).hash(), h);
    // Bytes between the samples do not change the hash.
    std::string other = text;
    // Index 1 lies between the samples 0 and 3. Texts with equal hashes can therefore differ, so
    // equality needs the byte comparison.
    other[1] = 'Z';
    EXPECT_EQ(str(other.c_str()).hash(), h);
    // The hash is cached in the buffer.
    str s("abc");
    uint32_t first = s.hash();
    EXPECT_EQ(s.buffer()->hash.load(), first);
    EXPECT_EQ(ronsel::shared_string_hash("abc", 3), first);
}

TEST(SharedString, CopiesShareAndTheLastReleaseFrees) {
    str a("hello");
    {
        str b = a;
        EXPECT_EQ(b.buffer(), a.buffer());
        EXPECT_EQ(a.use_count(), 2u);
        // release has to leave b empty, or its destructor would drop the count a second time.
        b.release();
        EXPECT_TRUE(b.empty());
    }
    EXPECT_EQ(a.use_count(), 1u);
    EXPECT_EQ(a.view(), "hello");
    a.copy_assign(a);
    EXPECT_EQ(a.use_count(), 1u);
    str c;
    c.move_assign(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(c.view(), "hello");
}

TEST(SharedString, CopiesMadeAndDroppedOnSeveralThreads) {
    str s("shared by threads");
    // Computes and caches the hash before any thread starts.
    EXPECT_EQ(s.hash(), ronsel::shared_string_hash("shared by threads", 17));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&s] {
            for (int i = 0; i < 20000; ++i) {
                // The copy and its destruction change the shared count from four threads at once.
                // A lost update would leave the final count off 1 or free the buffer too early.
                str copy = s;
                str moved = std::move(copy);
                if (moved.hash() == 0) std::abort();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(s.use_count(), 1u);
}

TEST(SharedString, DiffersComparesTheBytes) {
    EXPECT_FALSE(str::differs(str("abc"), str("abc")));
    EXPECT_TRUE(str::differs(str("abc"), str("abd")));
    EXPECT_TRUE(str::differs(str("abc"), str("ab")));
    EXPECT_FALSE(str::differs(str(), str("")));
    EXPECT_TRUE(str::differs(str::make("a\0b", 3), str::make("a\0c", 3)));
}

TEST(SharedString, CaseConversionMakesANewBufferAndKeepsDoubleByteCharacters) {
    str a("abc");
    // The second owner proves that the change goes to a new buffer and not into the shared one.
    str shared = a;
    a.to_upper();
    EXPECT_EQ(a.view(), "ABC");
    EXPECT_EQ(shared.view(), "abc");
    EXPECT_NE(a.buffer(), shared.buffer());
    // "\x83\x61" is one double-byte character whose trail byte is 'a'.
    str sjis("X\x83\x61Y");
    sjis.to_lower();
    EXPECT_EQ(sjis.view(), "x\x83\x61y");
    str e;
    e.to_upper();
    EXPECT_TRUE(e.empty());
}

TEST(Numeric, FmodPositive) {
    // A negative remainder is lifted by y: -7.5 by 2 leaves -1.5, then 0.5. An exact -3 by 3 stays
    // 0 rather than becoming 3. A y of zero or below gives 0.
    struct Case {
        double x, y, want;
    } cases[] = {{-1, 3, 2}, {-3, 3, 0}, {5, 0, 0}, {5, -2, 0}, {7, 3, 1}, {-7.5, 2, 0.5},
                 {INFINITY, 2, 2}, {-INFINITY, 2, 0}};
    for (const Case& c : cases) EXPECT_EQ(fmod_positive(c.x, c.y), c.want) << c.x << " % " << c.y;
    EXPECT_TRUE(std::isnan(fmod_positive(NAN, 1)));
    EXPECT_TRUE(std::isnan(fmod_positive(1, NAN)));
    EXPECT_TRUE(std::isnan(fmod_positive(1, INFINITY)));
}

TEST(Numeric, RoundHalfEven) {
    // Ties go to the even neighbour: 2.5 to 2, 3.5 to 4. From 2^23 on a float has no fraction, so
    // 8388609 must come back unchanged.
    struct Case {
        float x, want;
    } cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-2.7f, -3}, {2.4f, 2}, {0.5f, 0}, {-0.5f, 0},
                 {1.5f, 2}, {-3.5f, -4}, {8388609.0f, 8388609.0f}};
    for (const Case& c : cases) EXPECT_EQ(round_half_even(c.x), c.want) << c.x;
}

TEST(Numeric, TruncationChecksTheRangeFirst) {
    // Truncation goes toward zero, so values up to a fraction beyond the limits still fit:
    // -2147483648.9 gives INT32_MIN with ok true, while -2147483649 fails. A failure returns the
    // nearest limit, or 0 for NaN.
    struct Case {
        double v;
        int32_t want;
        bool ok;
    } cases[] = {{-1.7, -1, true},
                 {2.9, 2, true},
                 {2147483647.9, 2147483647, true},
                 {2147483648.0, INT32_MAX, false},
                 {-2147483648.9, INT32_MIN, true},
                 {-2147483649.0, INT32_MIN, false},
                 {NAN, 0, false},
                 {INFINITY, INT32_MAX, false},
                 {-INFINITY, INT32_MIN, false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the wanted flag, so a call that never writes it fails.
        bool ok = !c.ok;
        EXPECT_EQ(trunc_to_int32(c.v, &ok), c.want) << c.v;
        EXPECT_EQ(ok, c.ok) << c.v;
    }
    bool ok = false;
    // -2^63 is itself an int64 and passes; 2^63 is the first value above the range.
    EXPECT_EQ(trunc_to_int64(-0x1p63, &ok), INT64_MIN);
    EXPECT_TRUE(ok);
    EXPECT_EQ(trunc_to_int64(0x1p63, &ok), INT64_MAX);
    EXPECT_FALSE(ok);
    // -0.5 truncates to 0 and is valid for an unsigned type; -1.0 is not.
    EXPECT_EQ(trunc_to_uint32(-0.5, &ok), 0u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(trunc_to_uint32(-1.0, &ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(trunc_to_uint64(0x1p64, &ok), UINT64_MAX);
    EXPECT_FALSE(ok);
    EXPECT_EQ(trunc_to_int16(40000.0, &ok), INT16_MAX);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(is_whole_int32(-2147483648.0));
    EXPECT_FALSE(is_whole_int32(2147483648.0));
    EXPECT_FALSE(is_whole_int64(NAN));
    EXPECT_FALSE(is_whole_int64(0x1p63));
    EXPECT_TRUE(is_whole_int64(-0x1p63));
}

TEST(Numeric, NarrowToFloatSaturatesToInfinity) {
    EXPECT_EQ(narrow_to_float(1e300), INFINITY);
    EXPECT_EQ(narrow_to_float(-1e300), -INFINITY);
    EXPECT_EQ(narrow_to_float(0.5), 0.5f);
    // The largest float is still in range and must not turn into infinity.
    EXPECT_EQ(narrow_to_float(double(std::numeric_limits<float>::max())), std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isnan(narrow_to_float(NAN)));
}

TEST(Numeric, FormatToBufferNeverWritesPastTheBuffer) {
    char buf[kFormatBufferSize];
    EXPECT_EQ(format_to_buffer(buf, "%u:%s", 3u, "not array"), 11);
    EXPECT_STREQ(buf, "3:not array");
    std::string big(5000, 'x');
    // A text that does not fit returns -1, yet the buffer keeps the part that fits and its closing
    // zero.
    EXPECT_EQ(format_to_buffer(buf, "%s", big.c_str()), -1);
    EXPECT_EQ(std::string(buf).size(), size_t(kFormatBufferSize - 1));
}

}  // namespace
