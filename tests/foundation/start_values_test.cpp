// Values that exist before the entry point for the sprite subsystem.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/system/start_values.h"

namespace {

TEST(StartValues, CornerNamesMirrorsAndCacheLock) {
    const char* expected[4] = {"RB", "LB", "RT", "LT"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(corner_element_names[i], expected[i]);
    // Mirror in x, then mirror in y: scaling matrices with -1 on one axis.
    for (int m = 0; m < 2; ++m)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const float want = r != c ? 0.0f : (r == m ? -1.0f : 1.0f);
                EXPECT_EQ(mirror_matrices[m][r][c], want) << m << r << c;
            }
    // One lock, re-entrant.
    std::recursive_mutex& lock = articulated_cache_lock();
    EXPECT_EQ(&lock, &articulated_cache_lock());
    std::lock_guard<std::recursive_mutex> outer(lock);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(StartValues, WalkableLimitIsTheFloatCosineOfNinetyDegrees) {
    // The float pi/2 lies just above pi/2, so its cosine is a little below 0:
    // a face whose normal has y = 0 still counts as walkable.
    EXPECT_FLOAT_EQ(walkable_cos_limit, -4.371139e-08f);
    EXPECT_LT(walkable_cos_limit, 0.0f);
    EXPECT_GT(0.0f, walkable_cos_limit);
    EXPECT_FALSE(-1e-7f > walkable_cos_limit);
}

}  // namespace
