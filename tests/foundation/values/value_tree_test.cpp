/*
 * Checks the decoder of the packed value format against hand-written bytes, and against
 * packed_writer_t output for wide objects. decode() runs deserialize and keeps bytes, tree, status
 * and consumed length together, because scalar nodes point into the bytes. The test bytes share
 * one layout: the low four bits of an item give its type, the next three the width of its value or
 * length field (0 for none, then 1, 2, 4, 8 and on by doubling), and the top bit closes the
 * innermost open container. Views made with packed_value_t::scalar test single items without a
 * tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "foundation/values/value_tree.h"

namespace {

using namespace ronsel;
using bytes_t = std::vector<uint8_t>;

// Moving one keeps the vector's storage and so the views; a copy would pair the new bytes with a
// root that still points into the old ones.
struct Decoded {
    bytes_t bytes;
    packed_value_t root;
    deserialize_status_t status = deserialize_status_t::ok;
    size_t consumed = 0;
};

// Keeps the bytes alive next to the tree (scalars are views into them).
Decoded decode(bytes_t b, bool lower = false) {
    Decoded d;
    d.bytes = std::move(b);
    // Taken after the move, so that the views point into d.bytes. deserialize moves the cursor
    // forward, and its distance from the start is the consumed length.
    const uint8_t* cursor = d.bytes.data();
    d.root = deserialize(cursor, d.bytes.data() + d.bytes.size(), lower, &d.status);
    d.consumed = size_t(cursor - d.bytes.data());
    return d;
}

bytes_t with_float(bytes_t head, float f) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    head.insert(head.end(), b, b + 4);
    return head;
}

// The dumps pin down the less obvious bytes. 04 and 07 carry no value field and mean 0 and the
// empty string. In 08 08 83 80 the 83 does two things: its top bit closes the inner array, then
// its type 3 adds true to the outer one, giving [[],true]. Two arrays under one name are joined,
// so a: [1] and a: [2] read as a: [1,2].
TEST(ValueTreeReader, GoldenVectors) {
    struct Case {
        bytes_t bytes;
        const char* dump;
    } cases[] = {
        {{0x08, 0x14, 0x01, 0x15, 0x02, 0x80}, "[1,2]"},
        {{0x08, 0x04, 0x80}, "[0]"},
        {{0x00, 0x01, 0x61, 0x00, 0x09, 0x0B, 0x03, 0x80}, "{\"a\":true}"},
        {{0x09, 0x17, 0x01, 0x41, 0x01, 0x80}, "{\"A\":null}"},
        {{0x09, 0x17, 0x01, 0x61, 0x08, 0x14, 0x01, 0x80, 0x17, 0x01, 0x61, 0x08, 0x14, 0x02, 0x80, 0x80},
         "{\"a\":[1,2]}"},
        {{0x08, 0x01}, "[null]"},
        {{0x09, 0x17, 0x01, 0x6B, 0x08, 0x14, 0x01, 0x17, 0x01, 0x78, 0x80, 0x80}, "{\"k\":[1,\"x\"]}"},
        {{0x08, 0x08, 0x83, 0x80}, "[[],true]"},
        {{0x08, 0x1A, 0x03, 'a', 'b', 'c', 0x0C, 0x07, 0x80}, "[(binary:3),(error),\"\"]"},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.bytes);
        EXPECT_EQ(d.root.dump_text(), c.dump);
    }
    Decoded a = decode({0x08, 0x14, 0x01, 0x15, 0x02, 0x80});
    ASSERT_TRUE(a.root.is_array());
    EXPECT_TRUE(a.root.at(0).is_int());
    EXPECT_TRUE(a.root.at(1).is_uint());
    EXPECT_EQ(a.status, deserialize_status_t::ok);
    EXPECT_EQ(a.consumed, 6u);
}

TEST(ValueTreeReader, DictionaryAndLowerCaseKeys) {
    // The leading 00 opens a dictionary of length-prefixed texts that a zero length ends: 01 61 is
    // entry 0, "a". The object after it takes its key from that entry.
    Decoded d = decode({0x00, 0x01, 0x61, 0x00, 0x09, 0x0B, 0x03, 0x80});
    ASSERT_TRUE(d.root.dictionary());
    EXPECT_EQ(d.root.dictionary()->size(), 1u);
    EXPECT_EQ(d.root["a"].as_bool(), std::make_pair(true, true));

    Decoded up = decode({0x09, 0x17, 0x01, 0x41, 0x01, 0x80}, false);
    EXPECT_TRUE(up.root["A"].is_null());
    // The lower flag changes names while decoding, not lookups: "A" is stored as "a", and find
    // still compares exactly.
    Decoded low = decode({0x09, 0x17, 0x01, 0x41, 0x01, 0x80}, true);
    EXPECT_TRUE(low.root["a"].is_null());
    EXPECT_EQ(low.root.find("A"), nullptr);

    // Dictionary strings: 0B is entry 0; 1B 05 is past the end of the dictionary.
    Decoded x = decode({0x00, 0x01, 'x', 0x00, 0x08, 0x0B, 0x1B, 0x05, 0x80});
    auto [s0, ok0] = x.root.at(0).as_string_ok();
    EXPECT_EQ(s0.view(), "x");
    EXPECT_TRUE(ok0);
    EXPECT_FALSE(x.root.at(1).as_string_ok().second);
    // A dictionary string without a dictionary.
    Decoded none = decode({0x08, 0x0B, 0x80});
    EXPECT_FALSE(none.root.at(0).as_string_ok().second);
}

TEST(ValueTreeReader, ScalarConversions) {
    Decoded d = decode([] {
        // The items, in order: real 2.9, text 42, true, false, -1, 256 (25 00 01, low byte first)
        // and a real without value bytes.
        bytes_t b = with_float({0x08, 0x36}, 2.9f);
        bytes_t tail = {0x17, 0x02, '4', '2', 0x03, 0x02, 0x14, 0xFF, 0x25, 0x00, 0x01, 0x06, 0x80};
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    }());
    ASSERT_EQ(d.root.size(), 7u);
    const packed_value_t& real = d.root.at(0);
    EXPECT_EQ(real.as_int32(), std::make_pair(2, true));
    EXPECT_EQ(real.as_float(), std::make_pair(2.9f, true));
    EXPECT_EQ(d.root.at(1).as_int32(), std::make_pair(42, false));  // text parses, never ok
    EXPECT_EQ(d.root.at(1).as_double_ok(), std::make_pair(42.0, false));
    EXPECT_EQ(d.root.at(2).as_int32(), std::make_pair(0, false));
    EXPECT_EQ(d.root.at(2).as_bool(), std::make_pair(true, true));
    EXPECT_EQ(d.root.at(3).as_bool(), std::make_pair(false, true));
    EXPECT_EQ(d.root.at(4).as_int32(), std::make_pair(-1, true));
    EXPECT_EQ(d.root.at(4).as_uint32(), std::make_pair(0xFFFFFFFFu, true));  // low bits
    EXPECT_EQ(d.root.at(4).as_int64(), -1);
    EXPECT_EQ(d.root.at(5).as_uint32(), std::make_pair(256u, true));
    EXPECT_EQ(d.root.at(5).as_string_ok(), std::make_pair(basic_string_t<char>("256"), true));
    EXPECT_EQ(d.root.at(6).as_double_ok(), std::make_pair(0.0, true));  // 06: real 0.0
    EXPECT_EQ(d.root.at(4).as_string().view(), "-1");
    EXPECT_EQ(real.as_string().view(), "2.9");
    // Containers and the empty node convert to nothing.
    EXPECT_EQ(d.root.as_int32(), std::make_pair(0, false));
    EXPECT_EQ(packed_value_t().as_bool(), std::make_pair(false, false));
    EXPECT_EQ(d.root.as_string_ok(), std::make_pair(basic_string_t<char>(), false));
    EXPECT_EQ(packed_value_t().as_string_ok(), std::make_pair(basic_string_t<char>(), false));
    bytes_t arr = {0x09};  // a container type met as a scalar view: its dump, not ok
    EXPECT_EQ(packed_value_t::scalar(arr.data(), arr.data() + 1, nullptr).as_string_ok(),
              std::make_pair(basic_string_t<char>("(object?)"), false));
}

TEST(ValueTreeReader, RealsOutOfRangeNeverReachAnUndefinedConversion) {
    auto one = [](double v) {
        bytes_t b = {0x08, 0x46};
        uint8_t raw[8];
        std::memcpy(raw, &v, 8);
        b.insert(b.end(), raw, raw + 8);
        b.push_back(0x80);
        return b;
    };
    // The expected value of each real: NaN gives 0, anything past a type's range gives its nearest
    // limit, so 1e20 becomes INT32_MAX and -5.5 as unsigned becomes 0; within range the fraction
    // is cut toward zero, -5.5 to -5. A plain C++ cast would be undefined for the out-of-range
    // ones.
    struct Case {
        double v;
        int32_t i32;
        int16_t i16;
        uint32_t u32;
    } cases[] = {{NAN, 0, 0, 0}, {INFINITY, INT32_MAX, INT16_MAX, UINT32_MAX},
                 {-INFINITY, INT32_MIN, INT16_MIN, 0}, {1e20, INT32_MAX, INT16_MAX, UINT32_MAX},
                 {-5.5, -5, -5, 0}};
    for (const Case& c : cases) {
        Decoded d = decode(one(c.v));
        const packed_value_t& v = d.root.at(0);
        EXPECT_EQ(v.as_int32().first, c.i32) << c.v;
        EXPECT_FALSE(v.as_int32().second && !std::isfinite(c.v));
        EXPECT_EQ(v.as_int16().first, c.i16) << c.v;
        EXPECT_EQ(v.as_uint32().first, c.u32) << c.v;
        // None of the five fits an unsigned 32-bit integer, so ok is false each time even where
        // the value is clamped.
        EXPECT_FALSE(v.as_uint32().second) << c.v;
        (void)v.as_int64();
        (void)v.as_uint64();
    }
    // A NaN real counts as true.
    Decoded n = decode(one(NAN));
    EXPECT_EQ(n.root.at(0).as_bool(), std::make_pair(true, true));
}

TEST(ValueTreeReader, ShortItemsReportNotOk) {
    // A string item 17 03 followed by only two bytes (the array is left open).
    bytes_t b = {0x08, 0x17, 0x03, 'a', 'b'};
    // Starts at the string item, one byte past the array's opening byte; scalar takes an item and
    // the end it must not read past.
    packed_value_t view = packed_value_t::scalar(b.data() + 1, b.data() + b.size(), nullptr);
    EXPECT_FALSE(view.as_string_ok().second);
    packed_value_t shortint = packed_value_t::scalar(b.data() + 1, b.data() + 2, nullptr);
    EXPECT_FALSE(shortint.as_int32().second);
    // 34 declares a four-byte integer and two bytes follow: the result is 0, not the number the
    // two bytes would form.
    bytes_t i = {0x34, 0x01, 0x02};
    packed_value_t i32 = packed_value_t::scalar(i.data(), i.data() + i.size(), nullptr);
    EXPECT_EQ(i32.as_int32(), std::make_pair(0, false));
    EXPECT_EQ(i32.as_string_ok().second, false);
    bytes_t bin = {0x1A, 0x05, 1, 2};
    packed_value_t blob = packed_value_t::scalar(bin.data(), bin.data() + bin.size(), nullptr);
    EXPECT_FALSE(blob.as_binary().second);
    bytes_t bin_ok = {0x1A, 0x02, 1, 2};
    packed_value_t blob_ok = packed_value_t::scalar(bin_ok.data(), bin_ok.data() + bin_ok.size(), nullptr);
    auto [range, ok] = blob_ok.as_binary();
    EXPECT_TRUE(ok);
    EXPECT_EQ(range.second - range.first, 2);
    EXPECT_EQ(blob_ok.as_string_ok(), std::make_pair(basic_string_t<char>("binary(size:2)"), false));
}

TEST(ValueTreeReader, SizesThatDoNotFitEndDecodingWithAnError) {
    // Wherever a size field or payload runs past the end: the result is the
    // empty node and the status says overrun.
    const bytes_t cases[] = {
        {0x08, 0x17, 0x05, 'a', 'b'},                 // string payload
        {0x08, 0x1A, 0x09, 1, 2, 3},                  // binary payload
        {0x08, 0x27, 0x05},                           // string size field
        {0x08, 0x34, 0x01, 0x02},                     // integer size field
        {0x08, 0x46, 0, 0, 0},                        // double
        {0x08, 0x78},                                 // 64-byte size field on an array
        {0x09, 0x17, 0x09, 'k'},                      // key payload
        {0x09, 0x17, 0x01, 'k', 0x27, 0x01},          // member value size field
        {0x08, 0x08, 0xA0, 0x01},                     // a close byte's size field
        {0x08, 0x80 | 0x37, 0x03},                    // the root's close item
        {0x00, 0x03, 'a', 'b'},                       // dictionary entry
        {0x00, 0x01, 'a', 0x05, 'b', 0x00, 0x08, 0x80},  // second dictionary entry
        {0x08, 0x47, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},  // 8-byte length, low 32 bits
    };
    for (const bytes_t& b : cases) {
        Decoded d = decode(b);
        EXPECT_TRUE(d.root.is_empty()) << d.root.dump_text();
        // b[1] labels a failure, so every row needs at least two bytes.
        EXPECT_EQ(d.status, deserialize_status_t::overrun) << int(b[1]);
        // The cursor must not pass the end of the input even when a declared length, such as FF FF
        // FF FF in eight bytes, lies far beyond it.
        EXPECT_LE(d.consumed, b.size());
    }
}

TEST(ValueTreeReader, StructuralEndings) {
    // Input that ends between items keeps what was read and is truncated: an open array and object
    // holding a: true are both dumped, and a name without a value is dropped, leaving {}. no_root
    // means no array or object was found, so a lone integer 14 05 counts too. A close byte before
    // any root is stopped. Bytes behind the root's close are ignored, so 08 14 01 80 14 02 is [1]
    // and ok.
    struct Case {
        bytes_t bytes;
        const char* dump;
        deserialize_status_t status;
    } cases[] = {
        {{}, "(empty)", deserialize_status_t::no_root},
        {{0x00, 0x01, 'a', 0x00}, "(empty)", deserialize_status_t::no_root},
        {{0x14, 0x05}, "(empty)", deserialize_status_t::no_root},
        {{0x80}, "(empty)", deserialize_status_t::stopped},
        {{0x08, 0x09, 0x17, 0x01, 'a', 0x03}, "[{\"a\":true}]", deserialize_status_t::truncated},
        {{0x09, 0x17, 0x01, 'a'}, "{}", deserialize_status_t::truncated},
        {{0x08, 0x14, 0x01, 0x80, 0x14, 0x02}, "[1]", deserialize_status_t::ok},
        // A later array under a scalar's name: its items stop decoding.
        {{0x09, 0x17, 0x01, 'a', 0x03, 0x17, 0x01, 'a', 0x08, 0x14, 0x01, 0x80, 0x80}, "{\"a\":true}",
         deserialize_status_t::stopped},
        // A later object of the same name adds its members to the first one.
        {{0x09, 0x17, 0x01, 'o', 0x09, 0x17, 0x01, 'x', 0x14, 0x01, 0x80, 0x17, 0x01, 'o', 0x09, 0x17, 0x01, 'y',
          0x14, 0x02, 0x17, 0x01, 'x', 0x14, 0x03, 0x80, 0x80},
         "{\"o\":{\"x\":1,\"y\":2}}", deserialize_status_t::ok},
        // Unusual size codes are stepped over by their declared width.
        {{0x08, 0x51, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x80}, "[null,false]",
         deserialize_status_t::ok},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.bytes);
        EXPECT_EQ(d.root.dump_text(), c.dump);
        EXPECT_EQ(d.status, c.status) << c.dump;
    }
}

TEST(ValueTreeReader, DeepNestingIsRefused) {
    // Parentheses matter: they make that many bytes of 08, each opening one array inside the last;
    // braces would make a vector of two bytes.
    bytes_t deep(kMaxPackedDepth + 1, 0x08);
    Decoded d = decode(deep);
    EXPECT_TRUE(d.root.is_empty());
    EXPECT_EQ(d.status, deserialize_status_t::too_deep);
    bytes_t fine(kMaxPackedDepth, 0x08);
    Decoded f = decode(fine);
    EXPECT_TRUE(f.root.is_array());
    EXPECT_EQ(f.status, deserialize_status_t::truncated);
}

TEST(ValueTreeReader, CopiesAreDeepAndShareTheDictionary) {
    Decoded d = decode({0x00, 0x01, 'a', 0x00, 0x09, 0x0B, 0x08, 0x14, 0x01, 0x80, 0x80});
    packed_value_t copy = d.root;
    EXPECT_EQ(copy.dictionary(), d.root.dictionary());
    const packed_value_t* list = copy.find("a");
    ASSERT_NE(list, nullptr);
    const_cast<packed_value_t*>(list)->elements()->push_back(packed_value_t());
    EXPECT_EQ(d.root["a"].size(), 1u);
    EXPECT_EQ(copy["a"].size(), 2u);
    // Scalars are not duplicated: both trees point at the same input byte, which is why the bytes
    // must outlive the copies too.
    EXPECT_EQ(d.root["a"].at(0).position(), copy["a"].at(0).position());
}

TEST(ValueTreeReader, DumpOfEveryScalarType) {
    // 24 00 80 is the two-byte signed 0x8000, -32768; 25 FF FF is unsigned, 65535. The outer array
    // has no close byte, and the dump still shows it whole.
    bytes_t b = {0x08, 0x00, 0x01, 0x02, 0x03, 0x24, 0x00, 0x80, 0x25, 0xFF, 0xFF, 0x06, 0x09, 0x80};
    // 0x00 inside an array is a type-0 item: "(unknown)".
    Decoded d = decode(b);
    EXPECT_EQ(d.root.dump_text(), "[(unknown),null,false,true,-32768,65535,0,{}]");
    bytes_t s = {0x2C};
    EXPECT_EQ(packed_value_t::scalar(s.data(), s.data() + 1, nullptr).dump_text(), "(error)");
    bytes_t arr = {0x08};
    EXPECT_EQ(packed_value_t::scalar(arr.data(), arr.data() + 1, nullptr).dump_text(), "(array?)");
    EXPECT_EQ(packed_value_t::scalar(arr.data(), arr.data(), nullptr).dump_text(), "(unknown)");
}

}  // namespace

namespace {

// An object of n members "k0".."k{n-1}" (value = number), then the names in
// dupes again with value -1, a nested object "o" given twice, and the same
// under upper-case names when upper.
bytes_t wide_object(int n, std::vector<int> dupes, bool dictionary, bool upper = false) {
    packed_writer_t root(dictionary);
    root.begin_object();
    auto name = [&](int i) { return std::string(upper ? "K" : "k") + std::to_string(i); };
    for (int i = 0; i < n; ++i) {
        root.write_string(name(i).c_str());
        root.write_int32(i);
    }
    for (int i : dupes) {
        root.write_string(name(i).c_str());
        root.write_int32(-1);
    }
    // The two parts overlap: the first gives names 0 to 11 the values 0 to 11, the second gives 6
    // to 17 the values 100 to 111. Merged that is 18 names, where 6 to 11 keep the first part's
    // values.
    for (int part = 0; part < 2; ++part) {
        packed_writer_t o = root.begin_member_object(upper ? "O" : "o");
        for (int i = 0; i < 12; ++i) {
            o.write_string(name(part * 6 + i).c_str());
            o.write_int32(part * 100 + i);
        }
    }
    std::vector<uint8_t> out;
    root.finish(out, true);
    return out;
}

}  // namespace

TEST(ValueTreeReader, WideObjectsFindEveryNameAndKeepTheFirst) {
    for (int n : {3, 8, 9, 300}) {
        for (bool dictionary : {false, true}) {
            for (bool upper : {false, true}) {
                // The repeated names are the first, last and middle one; with n = 3 that is all of
                // them. Upper-case input is decoded with lower set, so the lookups below are the
                // same in both runs.
                Decoded d = decode(wide_object(n, {0, n - 1, n / 2}, dictionary, upper), upper);
                SCOPED_TRACE(::testing::Message() << n << (dictionary ? " dict" : "") << (upper ? " upper" : ""));
                ASSERT_TRUE(d.root.is_object());
                EXPECT_EQ(d.status, deserialize_status_t::ok);
                for (int i = 0; i < n; ++i) {
                    const packed_value_t* v = d.root.find(("k" + std::to_string(i)).c_str());
                    ASSERT_NE(v, nullptr) << i;
                    // i and not -1: the repeats written later must not replace the first value.
                    EXPECT_EQ(v->as_int32().first, i);
                    EXPECT_EQ((*d.root.members())[size_t(i)].first.view(), "k" + std::to_string(i));
                }
                EXPECT_EQ(d.root.find("missing"), nullptr);
                // The second "o" adds its new names to the first and keeps the first values.
                const packed_value_t& o = d.root["o"];
                ASSERT_EQ(o.size(), 18u);
                EXPECT_EQ(o["k0"].as_int32().first, 0);
                EXPECT_EQ(o["k11"].as_int32().first, 11);
                // k12 occurs only in the second part, as its seventh name (6 + 6), hence 100 + 6;
                // k11 occurs in both and keeps 11, not 105.
                EXPECT_EQ(o["k12"].as_int32().first, 106);
                EXPECT_EQ(o["k17"].as_int32().first, 111);
                EXPECT_EQ(d.root.size(), size_t(n) + 1);

                // A copy is deep and finds the same; inserting grows only the copy.
                packed_value_t copy = d.root;
                for (int i = 0; i < 40; ++i) copy.insert(("new" + std::to_string(i)).c_str(), d.root["k0"]);
                EXPECT_FALSE(copy.insert("k1", packed_value_t()).second);
                // n names, "o" and 40 new ones; the refused k1 adds nothing. For n = 3 that is 44.
                EXPECT_EQ(copy.size(), size_t(n) + 41);
                EXPECT_EQ(d.root.size(), size_t(n) + 1);
                EXPECT_EQ(copy["new39"].position(), d.root["k0"].position());
                EXPECT_EQ(copy[("k" + std::to_string(n - 1)).c_str()].as_int32().first, n - 1);
            }
        }
    }
}

TEST(ValueTreeReader, NodesOutliveTheirTree) {
    bytes_t b = wide_object(20, {}, true);
    packed_value_t kept, list;
    {
        Decoded d = decode(b);
        kept = d.root["k7"];
        list = d.root["o"];
        // Moving the vector hands its storage over without relocating it, so kept and list still
        // point at valid bytes after d is destroyed.
        b = std::move(d.bytes);  // the bytes stay alive; the tree does not
    }
    EXPECT_EQ(kept.as_int32().first, 7);
    EXPECT_EQ(kept.bytes_end() != nullptr, true);
    EXPECT_EQ(list["k3"].as_int32().first, 3);
    // The copied node keeps the dictionary alive on its own, without the root.
    EXPECT_EQ(list.dictionary()->empty(), false);
}

TEST(ValueTreeReader, DecodedContainersGrowAndTheirItemsOutliveTheTree) {
    // ["x" (dictionary string), [1,2], {}, 5]
    bytes_t b = {0x00, 0x01, 'x', 0x00, 0x08, 0x0B, 0x08, 0x14, 0x01, 0x14, 0x02, 0x80, 0x09, 0x80, 0x14, 0x05, 0x80};
    packed_value_t word, number, list, grown;
    {
        Decoded d = decode(b);
        ASSERT_EQ(d.root.dump_text(), "[\"x\",[1,2],{},5]");
        packed_value_t::array_t& items = *d.root.elements();
        // The pushed value lives in the array that grows, so push_back must copy it before it
        // gives up the old storage. Four items plus six make ten, the last seven of them 5.
        for (int i = 0; i < 6; ++i) items.push_back(items[3]);  // past the decoded room
        items[2].insert("k", items[1]);                         // into a decoded empty object
        EXPECT_EQ(d.root.dump_text(), "[\"x\",[1,2],{\"k\":[1,2]},5,5,5,5,5,5,5]");
        word = d.root.at(0);
        number = d.root.at(3);
        list = d.root.at(1);
        grown = d.root;
        b = std::move(d.bytes);  // the bytes stay alive; the tree does not
    }
    EXPECT_EQ(word.as_string_ok(), std::make_pair(basic_string_t<char>("x"), true));
    ASSERT_TRUE(word.dictionary());
    EXPECT_EQ(number.as_int32(), std::make_pair(5, true));
    EXPECT_EQ(list.dump_text(), "[1,2]");
    EXPECT_EQ(grown.dump_text(), "[\"x\",[1,2],{\"k\":[1,2]},5,5,5,5,5,5,5]");
}
