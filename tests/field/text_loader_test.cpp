// The keyword text reader: tokens (delimiters, quotes, comments, double-byte
// characters), the line of an error, and the error line itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field/text_loader.h"
#include "foundation/files/resource_path.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/support/fake_platform.h"

namespace {

// Collects every token; reports an error at the token numbered `fail_at`
// (counting from 0), or after the last token when it is past the end.
class TokenReader : public CTextLoader {
public:
    // The default -1 matches no token number and also skips the check after the loop, so such a
    // reader takes the whole text and Parse returns true.
    explicit TokenReader(int fail_at = -1) : CTextLoader("Reader"), fail_at_(fail_at) {}
    bool Parse(const char* first) override {
        first_was_null = first == nullptr;
        int n = 0;
        for (const char* t = first; t; t = NextToken(), ++n) {
            // The failing token is reported before it is stored and before another is read, so the
            // reader still stands on it when the error line is built.
            if (n == fail_at_) {
                ReportError("bad %s", t);
                return false;
            }
            tokens.push_back(t);
        }
        // Here NextToken has already returned null, so the error carries the line where the text
        // ended. With the text "a" and fail_at 99, n stops at 1 and the report comes from here.
        if (fail_at_ >= 0) {
            ReportError("missing %s", "null");
            return false;
        }
        return true;
    }
    // Catches the finished error line in memory, so the tests can compare it without going through
    // the log.
    void Output(const char* text) override { errors.push_back(text); }

    std::vector<std::string> tokens;
    std::vector<std::string> errors;
    bool first_was_null = false;

private:
    int fail_at_;
};

// An empty token stays visible as a bare separator: {"", "x"} gives "|x", while {"x"} gives "x".
std::string Join(const std::vector<std::string>& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) out += (i ? "|" : "") + v[i];
    return out;
}

struct TokenCase {
    const char* name;
    // A std::string, not a char pointer, because one case holds a zero byte inside the text and
    // needs its full length of 7 passed on.
    std::string text;
    const char* tokens;  // joined with "|"
};

TEST(TextLoaderTest, SplitsTokens) {
    // In the double-byte case the second byte 0x5c is also the ASCII backslash; it must stay part
    // of its character. A lone lead byte at the end must not make the reader step past the text.
    const TokenCase cases[] = {
        {"space", "@blend copy", "@blend|copy"},
        {"comma", "@blend,copy", "@blend|copy"},
        {"tab", "@blend\tcopy", "@blend|copy"},
        {"runs of delimiters", " ,\r\n@a ,, b\r\n", "@a|b"},
        {"quoted with spaces", "\"a b\" c", "a b|c"},
        {"quoted delimiters", "\"x,\ty\"", "x,\ty"},
        {"empty quotes", "\"\" x", "|x"},
        {"comment to end of line", "a //x y\nb", "a|b"},
        {"comment with CR LF", "a\r\n// note\r\nb // c\r\nd", "a|b|d"},
        {"comment with CR only", "a //x\rb", "a|b"},
        {"slashes inside a token", "copy//x y", "copy//x|y"},
        {"comment on the last line", "a\n//x", "a"},
        {"unclosed quote runs to the end", "a \"b c", "a|b c"},
        {"double-byte quote content", "\"\x83\x5c\x82\xa0\" z", "\x83\x5c\x82\xa0|z"},
        {"lead byte at the very end", "\"\x83", "\x83"},
        {"zero byte ends the text", std::string("a b\0c d", 7), "a|b"},
    };
    for (const auto& c : cases) {
        TokenReader r;
        EXPECT_TRUE(r.ParseText(c.text.data(), c.text.size())) << c.name;
        EXPECT_EQ(Join(r.tokens), c.tokens) << c.name;
    }
}

TEST(TextLoaderTest, OnlyACommentGivesNoFirstToken) {
    for (std::string text : {"// nothing here", "", "  \r\n"}) {
        TokenReader r;
        r.ParseText(text.data(), text.size());
        // The flag starts out false, so this also proves that Parse is called, with null, when
        // there is no token at all.
        EXPECT_TRUE(r.first_was_null) << text;
    }
}

TEST(TextLoaderTest, PushBackReturnsTheSameTokenOnce) {
    struct Reader : CTextLoader {
        Reader() : CTextLoader("R") {}
        bool Parse(const char* first) override {
            seen.push_back(first);
            // Pushing back makes the next NextToken repeat "@a"; the call after that moves on to
            // "b".
            PushBack();
            seen.push_back(NextToken());
            seen.push_back(NextToken());
            return true;
        }
        std::vector<std::string> seen;
    } r;
    std::string text = "@a b";
    r.ParseText(text.data(), text.size());
    EXPECT_EQ(Join(r.seen), "@a|@a|b");
}

TEST(TextLoaderTest, LexicalTests) {
    TokenReader r;
    EXPECT_TRUE(r.IsComment("//x"));
    EXPECT_FALSE(r.IsComment("/x"));
    EXPECT_TRUE(r.IsKeyword("@blend"));
    EXPECT_FALSE(r.IsKeyword("blend"));
    // The first character decides: "9x" and a lone "-" pass, while ".5" fails here and is accepted
    // only by IsReal.
    for (const char* n : {"0", "9x", "+1", "-", "1.5"}) EXPECT_TRUE(r.IsNumber(n)) << n;
    for (const char* n : {".5", "x", "", "e3"}) EXPECT_FALSE(r.IsNumber(n)) << n;
    EXPECT_TRUE(r.IsReal(".5"));
    EXPECT_FALSE(r.IsReal("x"));
}

struct LineCase {
    const char* name;
    const char* text;
    // Token number as TokenReader counts it; 99 lies past the end of each text here and gives the
    // "missing" error.
    int fail_at;
    int line;
};

TEST(TextLoaderTest, ErrorLinesCarryTheLineOfTheToken) {
    const LineCase cases[] = {
        {"first token", "a b\nc", 0, 1},
        {"third line", "a\nb\r\nc d", 3, 3},
        {"after a comment line", "a\n// x\nb", 1, 3},
        {"CR line ends", "a\rb\rc", 2, 3},
        {"missing at the end", "a\nb\nc", 99, 3},
        {"missing, final line end", "a\nb\r\n", 99, 2},
        {"missing, blank last lines", "a\n\n\n", 99, 3},
        {"missing in a one-line text", "a", 99, 1},
    };
    for (const auto& c : cases) {
        TokenReader r(c.fail_at);
        EXPECT_FALSE(r.ParseText(c.text, std::strlen(c.text))) << c.name;
        ASSERT_EQ(r.errors.size(), 1u) << c.name;
        // Text parsed from memory has no path, so the file shows as "*". Only this prefix is
        // compared, which leaves the message after it free.
        std::string want = "Reader: error: file(*): line(" + std::to_string(c.line) + "): ";
        EXPECT_EQ(r.errors[0].substr(0, want.size()), want) << c.name << ": " << r.errors[0];
    }
}

class TextLoaderFileTest : public testsupport::FakePlatformTest {};

TEST_F(TextLoaderFileTest, LoadNamesTheFileAndLogsTheLine) {
    testsupport::MakeUserFolder();
    platform::fake::Files().WriteFile("\\game\\data\\cave.txt", "@texture a\n\n  x y\n");
    // Output is not overridden here, so the error line takes the base class's way into the log.
    struct Reader : CTextLoader {
        Reader() : CTextLoader("CXFileExtend") {}
        bool Parse(const char*) override {
            NextToken();
            NextToken();
            ReportError("word %s", token());
            return false;
        }
    } r;
    EXPECT_FALSE(r.Load(resource_path_t::program_built("\\game\\data\\cave.txt")));
    EXPECT_NE(testsupport::LogText().find("CXFileExtend: error: file(\\game\\data\\cave.txt): line(3): word x\n"),
              std::string::npos)
        << testsupport::LogText();
}

TEST_F(TextLoaderFileTest, MissingOrEmptyFileFailsWithoutAnErrorLine) {
    testsupport::MakeUserFolder();
    platform::fake::Files().WriteFile("\\game\\empty.txt", "");
    TokenReader r;
    EXPECT_FALSE(r.Load(resource_path_t::program_built("\\game\\empty.txt")));
    EXPECT_FALSE(r.Load(resource_path_t::program_built("\\game\\none.txt")));
    EXPECT_TRUE(r.errors.empty());
    // A failed load leaves the path at its initial "*".
    EXPECT_EQ(r.path(), "*");
}

}  // namespace
