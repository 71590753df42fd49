// CP932 / UTF-16 / UTF-8 conversions, character stepping, case mapping and
// byte-order marks.
#include <gtest/gtest.h>

#include "foundation/system/encoding.h"
#include "platform/win32/windows.h"

namespace {

std::string ToCp932(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

TEST(Text, MultiByteToWideCharSizesAndTerminators) {
    std::string s = ToCp932("aあ表");
    // A null buffer asks for the room needed: three characters and the terminator, though the
    // CP932 text itself takes five bytes.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0), 4);  // with the terminator
    WCHAR buf[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, buf, 8), 4);
    EXPECT_EQ(std::u16string(buf), u"aあ表");
    EXPECT_EQ(MultiByteToWideChar(CP_THREAD_ACP, 0, s.c_str(), int(s.size()), buf, 3), 3);
    SetLastError(0);
    // Two units cannot take the four needed, so the call returns 0. The last error was cleared
    // first, so the code read next comes from this call.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, buf, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, s.c_str(), -1, buf, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Text, SubstitutionBothWays) {
    // An invalid trail consumes only the lead byte; an unmapped lead gives U+30FB.
    const char bad[] = "\x82 A\xA0\x82\x41";
    WCHAR buf[8] = {};
    // Six bytes give five units: 82 before a space has a bad trail and is replaced alone, the
    // space and A survive, A0 is replaced, and 82 41 is a well-formed but unmapped pair that gives
    // a single mark.
    int n = MultiByteToWideChar(CP_ACP, 0, bad, 6, buf, 8);
    EXPECT_EQ(std::u16string(buf, size_t(n)), u"\u30FB A\u30FB\u30FB");
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bad, 6, buf, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);

    const WCHAR wide[] = u"x\u00E9\U0001F600\xD800y";
    BOOL used = FALSE;
    char out[16] = {};
    // Length -1 converts the terminator too. The surrogate pair counts as one character and gets
    // one #, as do U+00E9 and the lone surrogate, so m is 6.
    int m = WideCharToMultiByte(CP_ACP, 0, wide, -1, out, 16, "#", &used);
    EXPECT_EQ(std::string(out, size_t(m)), std::string("x###y\0", 6));
    EXPECT_TRUE(used);
    m = WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", 1, out, 16, nullptr, nullptr);
    EXPECT_EQ(std::string(out, size_t(m)), "\xC3\xA9");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 16, "?", nullptr), 0);
}

TEST(Text, Utf8Boundaries) {
    WCHAR buf[8] = {};
    // C3 needs a continuation byte and the ( after it is not one, so only C3 is replaced and ( is
    // kept. The emoji takes two units, so n is 5.
    int n = MultiByteToWideChar(CP_UTF8, 0, "a\xC3(\xF0\x9F\x98\x80", 7, buf, 8);
    EXPECT_EQ(std::u16string(buf, size_t(n)), u"a\uFFFD(\U0001F600");
    EXPECT_FALSE(win::text::IsValidUtf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(win::text::IsValidUtf8("\xC0\xAF"));      // overlong
    EXPECT_TRUE(win::text::IsValidUtf8("\xE3\x81\x82"));
}

TEST(Text, CharacterSteppingAndFolding) {
    std::string s = ToCp932("ソA");  // 0x83 0x5C then 'A'
    // The literal is split because a hex escape runs on through hex digits and would swallow the
    // A.
    ASSERT_EQ(s, "\x83\x5C" "A");
    EXPECT_EQ(CharNextA(s.c_str()), s.c_str() + 2);
    EXPECT_EQ(CharPrevA(s.c_str(), s.c_str() + 3), s.c_str() + 2);
    std::string t = ToCp932("アBｃＤ");  // 0x83 0x41: the trail is 'A' and must not fold
    std::string folded = t;
    // Only the ASCII B folds here; the full-width Ｄ keeps its case, unlike in LCMapStringA and
    // LowerCase below.
    CharLowerBuffA(folded.data(), DWORD(folded.size()));
    EXPECT_EQ(folded, ToCp932("アbｃＤ"));
    EXPECT_EQ(lstrcmpiA(ToCp932("アB").c_str(), ToCp932("アb").c_str()), 0);
    EXPECT_NE(lstrcmpiA(ToCp932("ア").c_str(), ToCp932("ビ").c_str()), 0);  // 0x83 0x41 vs 0x83 0x72

    char lower[32] = {};
    std::string mixed = ToCp932("AbＡΣЖЯ");
    int n = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_LOWERCASE, mixed.c_str(), int(mixed.size()), lower, 32);
    EXPECT_EQ(std::string(lower, size_t(n)), ToCp932("abａσжя"));
    EXPECT_EQ(win::text::LowerCase(ToCp932("ＡＺア")), ToCp932("ａｚア"));
}

TEST(Text, ByteOrderMarks) {
    // FF FE begins both the UTF-32 and the UTF-16 little-endian marks, so the longer one has to
    // win: FF FE 00 00 gives 2, FF FE 41 gives 4. The rows built with a length hold inner zeros,
    // at which a plain literal would be cut.
    struct Case {
        std::string bytes;
        int code;
    } cases[] = {
        {std::string("\xFF\xFE\0\0\x41\0", 6), 2}, {"\xFF\xFE\x41\0", 4}, {"\xEF\xBB\xBF\x41", 5},
        {"\xEF\xBB", 0}, {"\xFE\xFF", 3}, {std::string("\0\0\xFE\xFF", 4), 1}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(detect_text_encoding(c.bytes.data(), c.bytes.size()), c.code);
    EXPECT_EQ(detect_text_encoding(nullptr, 4), 0);
}

TEST(Encoding, WideAndMultibyteStrings) {
    EXPECT_EQ(to_wide_string(CP_THREAD_ACP, nullptr, -1), u"");
    EXPECT_EQ(to_wide_string(CP_THREAD_ACP, "abc", -1), u"abc");
    EXPECT_EQ(to_wide_string(CP_THREAD_ACP, "abc", 0), u"");
    EXPECT_EQ(to_wide_string(CP_UTF8, "\xE3\x81\x82", -1), u"あ");
    EXPECT_EQ(to_multibyte_string(CP_THREAD_ACP, u"あい", -1), ToCp932("あい"));
    EXPECT_EQ(to_multibyte_string(CP_THREAD_ACP, u"\U0001F600", -1), "?");
    EXPECT_EQ(swap_utf16_bytes(u"\x1234\x00AB", -1), u"\x3412\xAB00");
}

TEST(Encoding, LineBreaksAndTrimming) {
    EXPECT_EQ(normalize_line_breaks(u"a\rb\nc\r\nd", -1), u"a\r\nb\r\nc\r\nd");
    // LF then CR is two breaks; only CR followed by LF counts as one.
    EXPECT_EQ(normalize_line_breaks(u"\n\r", -1), u"\r\n\r\n");
    EXPECT_EQ(trim_white_space(u"  x y \t", -1), u"x y");
    EXPECT_EQ(trim_white_space(u"   ", -1), u"");
    EXPECT_EQ(trim_white_space(u"\u3000x\u00A0", -1), u"x");
    EXPECT_EQ(trim_white_space(nullptr, -1), u"");
}

TEST(Encoding, TextFilesForDisplay) {
    std::string cp = ToCp932("あ\nb");
    // The same two lines in UTF-16 little-endian, UTF-16 big-endian, marked UTF-8 and unmarked
    // CP932; the output is CP932 with CR LF whichever came in.
    struct Case {
        std::string bytes;
    } cases[] = {
        {std::string("\xFF\xFE", 2) + std::string("\x42\x30\n\0b\0", 6)},
        {std::string("\xFE\xFF", 2) + std::string("\x30\x42\0\n\0b\x01", 7)},  // odd tail byte dropped
        {"\xEF\xBB\xBF\xE3\x81\x82\nb"},
        {cp},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_text_for_display(c.bytes.data(), c.bytes.size()), ToCp932("あ\r\nb"));
    EXPECT_EQ(decode_text_for_display("\xEF\xBB\xBF", 3), "");
}

}  // namespace
