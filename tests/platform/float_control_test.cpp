// The floating-point control word: a notional per-thread word that reads back
// what was set and changes no arithmetic.
#include <gtest/gtest.h>

#include "platform/win32/float_control.h"

namespace {

TEST(FloatControl, SetsTheMaskedBitsAndLeavesArithmeticAlone) {
    unsigned int start = 0;
    ASSERT_EQ(win::_controlfp_s(&start, 0, 0), 0);  // mask 0 only reads
    unsigned int now = 0;
    ASSERT_EQ(win::_controlfp_s(&now, win::PC_24, win::MCW_PC), 0);
    EXPECT_EQ(now & win::MCW_PC, win::PC_24);
    EXPECT_EQ(now & ~win::MCW_PC, start & ~win::MCW_PC);
    volatile double third = 1.0 / 3.0;
    EXPECT_EQ(third * 3.0, 1.0);            // double stays double
    EXPECT_NE(third, double(float(third)));  // no rounding to 24 bits
    EXPECT_EQ(win::_controlfp_s(nullptr, start, win::MCW_PC), 0);
    ASSERT_EQ(win::_controlfp_s(&now, 0, 0), 0);
    EXPECT_EQ(now, start);
}

}  // namespace
