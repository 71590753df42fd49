// The restricted formatter for data texts: allowed conversions with typed
// arguments, and every other form given back as it stands.
#include <gtest/gtest.h>

#include <string>

#include "foundation/system/safe_format.h"

namespace {

using foundation::safe_format;

TEST(SafeFormat, AllowedConversionsFormatTheirArguments) {
    EXPECT_EQ(safe_format("[%s]", {"Aki"}), "[Aki]");
    EXPECT_EQ(safe_format("%d/%i/%u", {-3, 4, 5u}), "-3/4/5");
    EXPECT_EQ(safe_format("%x %X %#x", {255, 255, 255}), "ff FF 0xff");
    EXPECT_EQ(safe_format("%05d|%-4d|%+d| %d", {42, 7, 3, 9}), "00042|7   |+3| 9");
    EXPECT_EQ(safe_format("%.2f %e %g", {1.5, 100.0, 0.25}), "1.50 1.000000e+02 0.25");
    EXPECT_EQ(safe_format("%c%c", {65, 66}), "AB");
    EXPECT_EQ(safe_format("%ld %lld %hd", {1, 2, 3}), "1 2 3");
    EXPECT_EQ(safe_format("100%%", {}), "100%");
    // Widths count bytes, as CP932 rows expect.
    EXPECT_EQ(safe_format("%6s|", {"\x82\xA0\x82\xA2"}), "  \x82\xA0\x82\xA2|");
    EXPECT_EQ(safe_format("%.2s", {"abc"}), "ab");
    // A long string is not cut.
    const std::string longer(5000, 'x');
    EXPECT_EQ(safe_format("<%s>", {longer}), "<" + longer + ">");
}

TEST(SafeFormat, AnythingElseComesBackAsItStands) {
    const char* refused[] = {"%n", "%p", "%*d", "%1$s", "%s%s", "%q", "%", "abc%", "%99999d", "%.99999f", "%ls%"};
    for (const char* f : refused) EXPECT_EQ(safe_format(f, {"x"}), f) << f;
    EXPECT_EQ(safe_format("%d", {"x"}), "%d") << "kind must fit";
    EXPECT_EQ(safe_format("%s", {1}), "%s");
    EXPECT_EQ(safe_format("%f", {1}), "%f");
    EXPECT_EQ(safe_format("plain", {"x"}), "plain") << "more arguments than conversions";
    EXPECT_EQ(safe_format("%s and 100%%", {}), "%s and 100%%");
}

}  // namespace
