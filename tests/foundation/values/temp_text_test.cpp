// The rotating text slots: a text stays readable for the next 31 calls.
#include <gtest/gtest.h>

#include <string>

#include "foundation/values/temp_text.h"

namespace {

TEST(TempTextRing, ATextLivesUntilItsSlotComesRoundAgain) {
    const char* first = temp_text_ring("first");
    const char* kept[31];
    for (int k = 0; k < 31; ++k) kept[k] = temp_text_ring("t" + std::to_string(k));
    EXPECT_STREQ(first, "first") << "31 later calls leave it alone";
    for (int k = 0; k < 31; ++k) EXPECT_EQ(std::string(kept[k]), "t" + std::to_string(k));
    EXPECT_STREQ(temp_text_ring(""), "");
}

}  // namespace
