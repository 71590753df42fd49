// The JSON form of the vtree tool, and the cross-check of the engine's writer
// against the reference encoder in tests/foundation/values/reference_encoder.py.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/json.h"
#include "tools/common/vtree_json.h"

namespace {

// The environment variable wins over the compiled-in path, so an already built test binary can be
// pointed at another source tree. The check is for null alone: a variable that is set but empty
// gives an empty path.
std::string source_dir() {
    if (const char* d = std::getenv("ORVEN4_TEST_SOURCE_DIR")) return d;
    // Not __FILE__: with compiler caching it can be relative to the build folder.
    return ORVEN4_SOURCE_DIR;
}

std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The reference file is one JSON array with a document per item. A parse error is recorded as a
// non-fatal failure, so the caller goes on with whatever items were read.
std::vector<toolsjson::value> reference_docs() {
    toolsjson::value all;
    std::string error;
    std::string text = read_text(source_dir() + "/tests/foundation/values/reference_trees.json");
    EXPECT_TRUE(toolsjson::parser(text).parse(all, error)) << error;
    return all.items;
}

std::string hex(const vtreejson::bytes_t& b) { return vtreejson::to_hex(b.data(), b.size()); }

vtreejson::bytes_t encode_ok(const toolsjson::value& doc) {
    vtreejson::bytes_t out;
    std::string error;
    vtreejson::encoder enc;
    EXPECT_TRUE(enc.encode(doc, out, error)) << error;
    return out;
}

// An empty result stands for failure, whether the parser or the encoder refused the text. The
// short circuit keeps the message of the step that failed first, and error_out is left untouched
// on success.
vtreejson::bytes_t encode_text(const std::string& text, std::string* error_out = nullptr) {
    toolsjson::value doc;
    std::string error;
    vtreejson::bytes_t out;
    if (!toolsjson::parser(text).parse(doc, error) || !vtreejson::encoder().encode(doc, out, error)) {
        if (error_out) *error_out = error;
        return {};
    }
    return out;
}

std::string to_json(const vtreejson::bytes_t& bytes, int* unexpressed = nullptr) {
    const uint8_t* cursor = bytes.data();
    ronsel::packed_value_t root = ronsel::deserialize(cursor, bytes.data() + bytes.size(), false);
    vtreejson::decoder dec;
    toolsjson::value doc = dec.document(root);
    // The count belongs to the decoder that did the conversion, so it is read after document() has
    // run.
    if (unexpressed) *unexpressed = dec.unexpressed();
    std::string out;
    toolsjson::write(out, doc);
    return out;
}

TEST(ReferenceEncoder, AgreesWithTheEngineWriterOnATableOfTrees) {
    if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    std::string cmd = "python3 '" + source_dir() + "/tests/foundation/values/reference_encoder.py' '" + source_dir() +
                      "/tests/foundation/values/reference_trees.json'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    // A script that exits with an error makes pclose return non-zero, and this stops the test
    // before partial output is compared.
    ASSERT_EQ(pclose(p), 0) << output;
    std::vector<toolsjson::value> docs = reference_docs();
    // The script prints one line of hex per document, in the order of the reference file, so line
    // k is matched with docs[k].
    std::istringstream lines(output);
    std::string line;
    size_t k = 0;
    while (std::getline(lines, line)) {
        // Stops before docs[k] runs past the end when the script prints too many lines; the check
        // after the loop catches too few.
        ASSERT_LT(k, docs.size());
        EXPECT_EQ(hex(encode_ok(docs[k])), line) << "document " << k;
        ++k;
    }
    EXPECT_EQ(k, docs.size());
}

TEST(VtreeJson, EveryReferenceTreeComesBackByteForByte) {
    for (const toolsjson::value& doc : reference_docs()) {
        vtreejson::bytes_t first = encode_ok(doc);
        // Starts at -1 so that the expected 0 has to come from the decoder.
        int unexpressed = -1;
        std::string json = to_json(first, &unexpressed);
        EXPECT_EQ(unexpressed, 0);
        std::string error;
        vtreejson::bytes_t second = encode_text(json, &error);
        // The bytes are compared, not the JSON, so a value that came back equal but in another
        // width would still fail.
        EXPECT_EQ(hex(second), hex(first)) << json << error;
    }
}

// Each row is checked in both directions. The tag follows from the stored form and not from the
// value alone: 0.5 is bare in one row but needs $f64 in another. A key that itself starts with a
// dollar sign gets a second one, so "$a" is written "$$a" and cannot be taken for a tag.
TEST(VtreeJson, ItemsOfUnusualWidthGetExactTags) {
    struct Case {
        vtreejson::bytes_t bytes;
        const char* json;
    } cases[] = {
        {{0x08, 0x34, 0x05, 0, 0, 0, 0x80}, R"([{"$i32": 5}])"},
        {{0x08, 0x15, 0x05, 0x80}, R"([{"$u": 5}])"},
        {{0x08, 0x25, 0x05, 0x00, 0x80}, R"([{"$u16": 5}])"},
        {{0x08, 0x36, 0, 0, 0x80, 0x3F, 0x80}, R"([{"$f32": 1.0}])"},
        {{0x08, 0x46, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0x80}, R"([{"$f64": 0.5}])"},
        {{0x08, 0x36, 0, 0, 0, 0x3F, 0x80}, "[0.5]"},
        {{0x08, 0x06, 0x80}, R"([{"$f0": 0}])"},
        {{0x09, 0x17, 0x02, '$', 'a', 0x14, 0x01, 0x80}, R"({"$$a": 1})"},
        {{0x08, 0x0B, 0x80}, R"([{"$ref": 0}])"},
        {{0x08, 0x17, 0x01, 0x82, 0x80}, R"([{"$strx": "82"}])"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_json(c.bytes), c.json);
        EXPECT_EQ(hex(encode_text(c.json)), hex(c.bytes)) << c.json;
    }
    // This item has no JSON form: it becomes null and is counted as unexpressed. As null does not
    // carry the original item, the way back is not checked.
    int unexpressed = 0;
    EXPECT_EQ(to_json({0x08, 0x0C, 0x80}, &unexpressed), "[null]");
    EXPECT_EQ(unexpressed, 1);
}

// Some rows fail in the parser and others in the encoder, but both report through the same string.
// Messages are compared whole, so a change of wording needs a change here. The numeric rows sit
// outside their ranges: 128 is one more than a signed byte holds, and the twenty nines exceed
// 18446744073709551615, the largest unsigned 64-bit value.
TEST(VtreeJson, EncoderErrors) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {"5", "the root must be an array or an object"},
        {"[1,", "line 1, column 4: syntax error while parsing value - unexpected end of input; expected '[', '{', or "
                "a literal"},
        {"[{\"$nope\": 1}]", "unknown tag $nope"},
        {"[{\"$i8\": 128}]", "$i8 out of range: 128"},
        {"[{\"$u8\": -1}]", "$u8 needs an unsigned integer"},
        {"[99999999999999999999]", "integer out of range (use a tag): 99999999999999999999"},
        {"[{\"$bin\": \"0g\"}]", "$bin needs hexadecimal digits"},
        {"{\"$vtree\": {\"dictionary\": [\"a\", \"a\"], \"root\": []}}", "dictionary entry listed twice: a"},
        {"[\"\\ud800\"]",
         "line 1, column 9: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be "
         "followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'"},
        {"[\"\xF0\x9F\x98\x80\"]", "text cannot be written in CP932: \xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(encode_text(c.json, &error).empty()) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
}

}  // namespace
