#include "foundation/values/cached_value.h"

#include <gtest/gtest.h>

namespace {

TEST(CachedValue, RefreshesOnlyWhenTheSourceCounterMoves) {
    ronsel::cached_value_t<float> cache;
    int calls = 0;
    auto refresh = [&calls] { return float(++calls) * 10.0f; };
    EXPECT_EQ(ronsel::refresh_cached_value(cache, 0, refresh), 0.0f);  // nothing seen yet: 0 is current
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ronsel::refresh_cached_value(cache, 3, refresh), 10.0f);
    EXPECT_EQ(ronsel::refresh_cached_value(cache, 3, refresh), 10.0f);  // no change: at most one call
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cache.last_seen, 3);
    EXPECT_EQ(ronsel::refresh_cached_value(cache, 2, refresh), 20.0f);  // any difference counts
    EXPECT_EQ(calls, 2);
}

}  // namespace
