// The missing-value vectors: every component has the quiet NaN bits.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "rlib/nan_vectors.h"

namespace {

TEST(NanVectors, EveryComponentIsTheQuietNaN) {
    auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    for (float f : ronsel::nan_vectors::v2) EXPECT_EQ(bits(f), 0x7FC00000u);
    for (float f : ronsel::nan_vectors::v3) EXPECT_EQ(bits(f), 0x7FC00000u);
    for (float f : ronsel::nan_vectors::v4) EXPECT_EQ(bits(f), 0x7FC00000u);
    for (float f : ronsel::nan_vectors::v6) EXPECT_EQ(bits(f), 0x7FC00000u);
}

}  // namespace
