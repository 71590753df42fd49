// Display texts built printf-style into framework strings, and copied out.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "battle/presentation/text_format.h"

namespace {

using ronsel::basic_string_t;
using ronsel::string_format;
using ronsel::text_value_to_string;

std::string Str(const basic_string_t<char>& s) { return std::string(s.view()); }

TEST(StringFormat, SignedPercentAndIconForms) {
    basic_string_t<char> s;
    EXPECT_EQ(Str(string_format(s, "%+d", 5)), "+5");
    EXPECT_EQ(Str(string_format(s, "%+d", 0)), "+0");
    EXPECT_EQ(Str(string_format(s, "%+d", -5)), "-5");
    string_format(s, "%d%%", 40);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(Str(s), "40%");
    EXPECT_EQ(Str(string_format(s, "{%x}%s", 0x1f, "Ann")), "{1f}Ann");
    EXPECT_EQ(Str(string_format(s, "{%02x}%s%s", 5, "a", "b")), "{05}ab");
    EXPECT_EQ(Str(string_format(s, "%sLv%d", "Bo", 12)), "BoLv12");
    // A colour with an alpha byte gives an eight-digit tag (read as ARGB),
    // one without gives six digits (read as RGB with alpha FF).
    EXPECT_EQ(Str(string_format(s, "[%06x]%s", 0xFFA1A1A1u, "t")), "[ffa1a1a1]t");
    EXPECT_EQ(Str(string_format(s, "[%06x]%s", 0x00A1A1A1u, "t")), "[a1a1a1]t");
}

TEST(StringFormat, ReturnsTheSameStringAndDropsTheOldBuffer) {
    basic_string_t<char> s("old text");
    basic_string_t<char> other = s;  // shares the old buffer
    EXPECT_EQ(other.use_count(), 2u);
    basic_string_t<char>& r = string_format(s, "%d", 7);
    EXPECT_EQ(&r, &s);
    EXPECT_EQ(Str(s), "7");
    EXPECT_EQ(s.use_count(), 1u);
    EXPECT_EQ(other.use_count(), 1u);
    EXPECT_EQ(Str(other), "old text");
}

TEST(StringFormat, NoCharactersLeaveNoBuffer) {
    basic_string_t<char> s("was here");
    string_format(s, "%s", "");
    EXPECT_EQ(s.buffer(), nullptr);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s, basic_string_t<char>());
}

TEST(StringFormat, AFormattingFailureGivesTheEmptyString) {
    // In the C locale a wide character outside ASCII cannot be converted:
    // the C library reports a negative count.
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = locale ? locale : "C";
    std::setlocale(LC_CTYPE, "C");
    const wchar_t wide[] = {wchar_t(0x3042), 0};
    char probe[8];
    ASSERT_LT(std::snprintf(probe, sizeof probe, "%ls", wide), 0);
    basic_string_t<char> s("before");
    string_format(s, "x%lsy", wide);
    EXPECT_EQ(s.buffer(), nullptr);
    EXPECT_EQ(Str(s), "");
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(StringFormat, LongTexts) {
    const std::string long_text(5000, 'q');
    basic_string_t<char> s;
    string_format(s, "<%s>", long_text.c_str());
    EXPECT_EQ(Str(s), "<" + long_text + ">");
    EXPECT_EQ(s.c_str()[s.size()], '\0');
}

TEST(TextValueToString, CopiesTheStoredLength) {
    EXPECT_EQ(text_value_to_string(basic_string_t<char>()), "");
    const basic_string_t<char> with_zero = basic_string_t<char>::make("a\0b", 3);
    const std::string copy = text_value_to_string(with_zero);
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy, std::string("a\0b", 3));
    EXPECT_EQ(text_value_to_string(basic_string_t<char>("name")), "name");
}

}  // namespace
