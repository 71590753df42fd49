#include <gtest/gtest.h>

#include <string>

#include "shell/net/text_encoders.h"

namespace {

using shell::base64_encode;
using shell::url_escape;

TEST(UrlEscapeTest, EscapesReservedBlanksHighBytesAndWholeDoubleByteCharacters) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a b/\x82\xA0", "a%20b%2F%82%A0"},  // "a b/" and the double-byte character 0x82 0xA0
        {"AZaz09_~-.!*'()", "AZaz09_~-.!*'()"},
        {";/?:@&=+,$#%<>\"", "%3B%2F%3F%3A%40%26%3D%2B%2C%24%23%25%3C%3E%22"},
        {"\t\r\n\x7F", "%09%0D%0A%7F"},
        {"\xB1", "%B1"},            // a single-byte (half-width) character from 0x80
        {"\x81\x5C", "%81%5C"},     // a trail byte '\' is part of the character
        {"x\x82", "x%82"},          // a lead byte at the end stands alone
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(url_escape(c.in), c.out) << c.in;
}

TEST(UrlEscapeTest, ALeadByteAtTheEndNeverTakesTheTerminator) {
    // The script function sees the text up to its terminator; the lead byte
    // is escaped alone and nothing after it is read.
    const char text[] = {'a', '\x82', '\0', 'Z', '\0'};
    EXPECT_STREQ(shell::url_encode_text(text), "a%82");
}

TEST(UrlEscapeTest, UtfEightTextsAreEscapedByteByByteKeepingLettersAndDigits) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"orven4", "orven4"},
        {"\xC3\xA9 a/\xC3\xBC", "%C3%A9%20a%2F%C3%BC"},  // "é a/ü"
        // U+0101 ends in 0x81, a CP932 lead byte: the letter after it stays.
        {"\xC4\x81" "A9", "%C4%81A9"},
        {"\xE3\x81\x82&x", "%E3%81%82%26x"},  // "あ&x"
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::url_escape_bytes(c.in), c.out) << c.in;
}

TEST(Base64Test, StandardVectorsAndPadding) {
    EXPECT_EQ(base64_encode("abc", 3, false), "YWJj");
    EXPECT_EQ(base64_encode("ab", 2, false), "YWI=");
    EXPECT_EQ(base64_encode("a", 1, false), "YQ==");
    EXPECT_EQ(base64_encode("", 0, false), "");
    EXPECT_STREQ(shell::encode_base64_text("abc", false), "YWJj");
}

TEST(Base64Test, LinesBreakAfterEvery76WrittenBytes) {
    const std::string bytes57(57, 'x');
    const std::string out57 = base64_encode(bytes57.data(), bytes57.size(), false);
    EXPECT_EQ(out57.size(), 78u);
    EXPECT_EQ(out57.substr(76), "\r\n");
    EXPECT_EQ(out57.find('='), std::string::npos);
    // 114 bytes give 152 characters: 76, a break, then 74 (the break counts
    // toward the next line's 76), a break, then the last 2.
    const std::string bytes114(114, 'x');
    const std::string out = base64_encode(bytes114.data(), bytes114.size(), false);
    ASSERT_EQ(out.size(), 152u + 4u);
    EXPECT_EQ(out.substr(76, 2), "\r\n");
    EXPECT_EQ(out.substr(78 + 74, 2), "\r\n");
    EXPECT_EQ(out.find('\r', 78 + 74 + 2), std::string::npos);
}

TEST(Base64Test, EscapeWritesPlusAndSlashAsLowerCasePercentCodes) {
    const unsigned char plus[] = {0xFB, 0xEF, 0xBE};   // "++++"
    const unsigned char slash[] = {0xFF, 0xFF, 0xFF};  // "////"
    EXPECT_EQ(base64_encode(plus, 3, false), "++++");
    EXPECT_EQ(base64_encode(plus, 3, true), "%2b%2b%2b%2b");
    EXPECT_EQ(base64_encode(slash, 3, true), "%2f%2f%2f%2f");
    // Escapes count as written bytes for the line breaks: 76 written bytes
    // hold 25 escapes and the first byte of the 26th.
    const std::string many(30, '\xFF');
    const std::string out = base64_encode(many.data(), many.size(), true);
    std::string first_line;
    for (int i = 0; i < 25; ++i) first_line += "%2f";
    first_line += "%";
    EXPECT_EQ(out.substr(0, 76), first_line);
    EXPECT_EQ(out.substr(76, 2), "\r\n");
}

TEST(Base64Test, LongTextsAreNotCut) {
    const std::string text(10000, 'q');
    const std::string out = shell::encode_base64_text(text.c_str(), false);
    EXPECT_GT(out.size(), 13333u);
}

}  // namespace
