/*
 * Pins the bytes of the packed format and checks that the decoder reads them back. A type byte
 * holds the kind in its low four bits and a size code above them, while the bit 0x80 closes a
 * scope. A nested scope is a writer of its own on the root's output and closes when destroyed, so
 * the C++ blocks decide where closes fall. The last test generates trees from a fixed random
 * state, writes them with and without a dictionary, decodes them and compares node by node.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/system/random.h"
#include "foundation/values/value_tree.h"

namespace {

using namespace ronsel;
using bytes_t = std::vector<uint8_t>;

bytes_t finished(packed_writer_t& w) {
    bytes_t out;
    w.finish(out, true);
    return out;
}

bytes_t cat(bytes_t a, const bytes_t& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

template <class T>
bytes_t le_bytes(T v) {
    // Takes the host's byte order, so it gives little-endian bytes only on a little-endian
    // machine. The copy keeps the exact bits of a NaN.
    bytes_t b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

TEST(ValueTreeWriter, GoldenVectors) {
    {
        packed_writer_t root;
        // 09 opens the object, then keys and values alternate. 17 02 6C 76 is a text of two bytes,
        // 14 05 a one-byte integer, 24 2C 01 the two-byte 0x012C = 300, and 80 the close.
        root.begin_object();
        root.write_string("lv");
        root.write_int32(5);
        root.write_string("hp");
        root.write_int32(300);
        EXPECT_EQ(finished(root),
                  (bytes_t{0x09, 0x17, 0x02, 0x6C, 0x76, 0x14, 0x05, 0x17, 0x02, 0x68, 0x70, 0x24, 0x2C, 0x01, 0x80}));
    }
    {
        packed_writer_t root;
        root.begin_array();
        { packed_writer_t inner = root.begin_element_array(); }
        // The inner array is closed by now, and its close is joined to the next type byte: 0x80 |
        // 0x03 (true) gives 0x83. The root's close has no value after it and stays a plain 80.
        root.write_bool(true);
        EXPECT_EQ(finished(root), (bytes_t{0x08, 0x08, 0x83, 0x80}));
    }
    {
        // With the dictionary on, the texts come first: 00, the length 02, the two letters, 00.
        // Only then follows the root's 08. At the end two closes stand as separate bytes, since no
        // value follows to take them in.
        packed_writer_t root(true);
        root.begin_array();
        {
            packed_writer_t a = root.begin_element_object();
            a.write_string("id");
            a.write_int32(1);
        }
        {
            packed_writer_t b = root.begin_element_object();
            b.write_string("id");
            b.write_int32(2);
        }
        // One entry "id", two items 0B; the second object's type byte absorbs the first one's close.
        EXPECT_EQ(finished(root), (bytes_t{0x00, 0x02, 0x69, 0x64, 0x00, 0x08, 0x09, 0x0B, 0x14, 0x01, 0x89, 0x0B,
                                           0x14, 0x02, 0x80, 0x80}));
    }
}

// One value written into an array: the bytes between 08 and the final 80.
template <class F>
bytes_t item(F write) {
    packed_writer_t root;
    root.begin_array();
    write(root);
    bytes_t out = finished(root);
    return bytes_t(out.begin() + 1, out.end() - 1);
}

// Reals take the shortest form that keeps the numeric value. A whole one in range becomes an
// integer: 2.0f gives 14 02. The range is 32 bits for a float and 64 for a double, so 3e9f stays
// real while 2^40 does not. Otherwise a double shrinks to four bytes if a float holds it exactly,
// as with 0.5 and 2^63; 0.1 and 1e300 need eight.
TEST(ValueTreeWriter, SizeCodes) {
    // Size codes 1, 2, 3 and 4 mean 1, 2, 4 and 8 bytes, and 0 means no payload, so integer 0 is
    // the lone byte 04. Signed 40000 is above 32767 and takes four bytes; unsigned 255 still fits
    // in one. For a text the code gives the width of its length.
    struct Case {
        const char* what;
        bytes_t got, want;
    } cases[] = {
        {"int32 -1", item([](auto& w) { w.write_int32(-1); }), {0x14, 0xFF}},
        {"int32 0", item([](auto& w) { w.write_int32(0); }), {0x04}},
        {"int32 -129", item([](auto& w) { w.write_int32(-129); }), {0x24, 0x7F, 0xFF}},
        {"int32 40000", item([](auto& w) { w.write_int32(40000); }), {0x34, 0x40, 0x9C, 0, 0}},
        {"uint32 255", item([](auto& w) { w.write_uint32(255); }), {0x15, 0xFF}},
        {"uint32 256", item([](auto& w) { w.write_uint32(256); }), {0x25, 0x00, 0x01}},
        {"uint32 0", item([](auto& w) { w.write_uint32(0); }), {0x05}},
        {"int64 2^32", item([](auto& w) { w.write_int64(int64_t(1) << 32); }), cat({0x44}, le_bytes(int64_t(1) << 32))},
        {"int64 -5", item([](auto& w) { w.write_int64(-5); }), {0x14, 0xFB}},
        {"float 2.0", item([](auto& w) { w.write_float(2.0f); }), {0x14, 0x02}},
        {"float 0.5", item([](auto& w) { w.write_float(0.5f); }), cat({0x36}, le_bytes(0.5f))},
        {"float 3e9", item([](auto& w) { w.write_float(3e9f); }), cat({0x36}, le_bytes(3e9f))},
        {"float nan", item([](auto& w) { w.write_float(std::numeric_limits<float>::quiet_NaN()); }),
         cat({0x36}, le_bytes(std::numeric_limits<float>::quiet_NaN()))},
        {"float inf", item([](auto& w) { w.write_float(INFINITY); }), cat({0x36}, le_bytes(float(INFINITY)))},
        {"double 0.1", item([](auto& w) { w.write_double(0.1); }), cat({0x46}, le_bytes(0.1))},
        {"double 0.5", item([](auto& w) { w.write_double(0.5); }), cat({0x36}, le_bytes(0.5f))},
        {"double 2^40", item([](auto& w) { w.write_double(0x1p40); }), cat({0x44}, le_bytes(int64_t(1) << 40))},
        {"double 2^63", item([](auto& w) { w.write_double(0x1p63); }), cat({0x36}, le_bytes(float(0x1p63)))},
        {"double 1e300", item([](auto& w) { w.write_double(1e300); }), cat({0x46}, le_bytes(1e300))},
        {"double -inf", item([](auto& w) { w.write_double(-INFINITY); }), cat({0x36}, le_bytes(-float(INFINITY)))},
        {"empty string", item([](auto& w) { w.write_string(""); }), {0x07}},
        {"null text", item([](auto& w) { w.write_string(nullptr); }), {0x07}},
        {"counted", item([](auto& w) { w.write_string("abcdef", 2); }), {0x17, 0x02, 'a', 'b'}},
        {"false", item([](auto& w) { w.write_bool(false); }), {0x02}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    std::string big(300, 'q');
    bytes_t long_string = item([&](auto& w) { w.write_string(big.c_str()); });
    EXPECT_EQ(long_string.size(), 3u + 300u);
    EXPECT_EQ(long_string[0], 0x27);
}

TEST(ValueTreeWriter, DictionaryOnlyForTextsOf1To255Bytes) {
    std::string big(256, 'b');
    packed_writer_t root(true);
    root.begin_array();
    // Neither the empty text (07) nor the 256-byte one (27, length 00 01, low byte first) enters
    // the table. The pointer and the shared string spell the same k, so both become the same 0B.
    root.write_string("");
    root.write_string(big.c_str());
    root.write_string("k");
    root.write_string(basic_string_t<char>("k"));
    bytes_t out = finished(root);
    std::string want = std::string("\x00\x01k\x00\x08\x07\x27\x00\x01", 9) + big + "\x0B\x0B\x80";
    EXPECT_EQ(out, bytes_t(want.begin(), want.end()));
}

TEST(ValueTreeWriter, FinishIsOnceAndScopesCloseThemselves) {
    packed_writer_t root;
    root.begin_object();
    packed_writer_t list = root.begin_member_array("list");
    list.write_int32(1);
    bytes_t out = {0xEE};
    root.finish(out, false);  // appends; the root closes, the open child is left as it stands
    EXPECT_EQ(out, (bytes_t{0xEE, 0x09, 0x17, 0x04, 'l', 'i', 's', 't', 0x08, 0x14, 0x01, 0x80}));
    // The output was handed over by finish, so a late write, a late end and a second finish add
    // nothing.
    list.write_int32(2);  // ignored after finish
    list.end();
    bytes_t again;
    root.finish(again, true);
    EXPECT_TRUE(again.empty());
}

// ---- round trips over generated trees ----

struct Node {
    // kind tells which field holds the value: i serves I32 and I64, and containers use children,
    // whose keys stay empty in an array.
    enum Kind { Null, Bool, I32, U32, I64, F32, F64, Str, Arr, Obj } kind = Null;
    int64_t i = 0;
    uint32_t u = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    std::string s;
    std::vector<std::pair<std::string, Node>> children;
};

struct Gen {
    xorshift128_t rng{0x1234u, 0x5678u, 0x9ABCu, 0xDEF0u};
    uint32_t below(uint32_t n) { return rng.next() % n; }
    std::string text() {
        static const char* pool[] = {"a", "id", "name", "\x83\x41\x83\x43", "", "hp", "mp", "x y"};
        // One text in six is a run of 0 to 299 equal letters, which crosses the 255-byte limit of
        // the one-byte length and of the dictionary.
        if (below(6) == 0) return std::string(size_t(below(300)), char('a' + below(26)));
        return pool[below(8)];
    }
    Node scalar() {
        Node n;
        switch (below(8)) {
            case 0: n.kind = Node::Null; break;
            case 1: n.kind = Node::Bool; n.b = below(2); break;
            // The random shift spreads the values over all widths: a shift by 24 leaves -128 to
            // 127, which fits one byte. Unshifted, nearly every number would need four.
            case 2: n.kind = Node::I32; n.i = int32_t(rng.next()) >> below(32); break;
            case 3: n.kind = Node::U32; n.u = rng.next() >> below(32); break;
            case 4: n.kind = Node::I64; n.i = int64_t((uint64_t(rng.next()) << 32) | rng.next()) >> below(64); break;
            case 5: {
                n.kind = Node::F32;
                // A NaN would fail the == in the comparison, so none is listed. -0.0f counts as
                // whole, comes back as an integer and still equals 0.
                static const float pool[] = {0.5f, 2.0f, -1.25f, 3e9f, 1e-3f, -0.0f, 7.0f, INFINITY};
                n.f = pool[below(8)];
                break;
            }
            case 6: {
                n.kind = Node::F64;
                static const double pool[] = {0.1, 0.5, 1e300, -2.0, 0x1p40, 0x1p63, 1.0 / 3.0, -INFINITY};
                n.d = pool[below(8)];
                break;
            }
            default: n.kind = Node::Str; n.s = text(); break;
        }
        return n;
    }
    Node container(int depth) {
        Node n;
        n.kind = below(2) ? Node::Arr : Node::Obj;
        uint32_t count = below(6);
        for (uint32_t k = 0; k < count; ++k) {
            // Containers nest to depth 4 at most, so the recursion ends after five levels.
            Node child = (depth < 4 && below(3) == 0) ? container(depth + 1) : scalar();
            // The index at the end makes keys unique and never empty, so a lookup can find only
            // this child. Long texts push some keys past 255 bytes.
            std::string key = n.kind == Node::Obj ? text() + std::to_string(k) : std::string();
            n.children.emplace_back(key, std::move(child));
        }
        return n;
    }
};

void write_value(packed_writer_t& w, const Node& n);

void write_children(packed_writer_t& scope, const Node& n) {
    for (const auto& [key, child] : n.children) {
        bool obj = n.kind == Node::Obj;
        if (child.kind == Node::Arr || child.kind == Node::Obj) {
            // The begin call writes the key of a container member itself, unlike the plain values
            // below. c is destroyed at the end of this pass, which closes the container before the
            // next sibling is written.
            packed_writer_t c = obj ? (child.kind == Node::Arr ? scope.begin_member_array(key.c_str())
                                                               : scope.begin_member_object(key.c_str()))
                                    : (child.kind == Node::Arr ? scope.begin_element_array()
                                                               : scope.begin_element_object());
            write_children(c, child);
        } else {
            if (obj) scope.write_string(key.c_str(), ptrdiff_t(key.size()));
            write_value(scope, child);
        }
    }
}

void write_value(packed_writer_t& w, const Node& n) {
    switch (n.kind) {
        case Node::Null: w.write_type(kPackedNull, 0); break;
        case Node::Bool: w.write_bool(n.b); break;
        case Node::I32: w.write_int32(int32_t(n.i)); break;
        case Node::U32: w.write_uint32(n.u); break;
        case Node::I64: w.write_int64(n.i); break;
        case Node::F32: w.write_float(n.f); break;
        case Node::F64: w.write_double(n.d); break;
        case Node::Str: w.write_string(n.s.c_str(), ptrdiff_t(n.s.size())); break;
        default: break;
    }
}

// An ASSERT here leaves only the current call. It guards the lookups that follow it, such as the
// size before indexing, and the test itself has to ask for fatal failures.
void expect_same(const Node& n, const packed_value_t& v, const std::string& where) {
    SCOPED_TRACE(where);
    switch (n.kind) {
        case Node::Null: EXPECT_TRUE(v.is_null()); break;
        case Node::Bool: EXPECT_EQ(v.as_bool(), std::make_pair(n.b, true)); break;
        case Node::I32:
        case Node::I64:
            EXPECT_TRUE(v.is_int());
            EXPECT_EQ(v.as_int64_ok(), std::make_pair(n.i, true));
            break;
        case Node::U32:
            EXPECT_TRUE(v.is_uint());
            EXPECT_EQ(v.as_uint32(), std::make_pair(n.u, true));
            break;
        case Node::F32:
            // Mirrors the writer's choice: 7.0f is whole and below 2^31, so it must read as an
            // integer, while 3e9f must stay real.
            if (std::isfinite(n.f) && n.f == std::trunc(n.f) && std::fabs(n.f) < 0x1p31) {
                EXPECT_TRUE(v.is_int());  // whole reals come back as integers
                EXPECT_EQ(v.as_double(), double(n.f));
            } else {
                EXPECT_TRUE(v.is_real());
                EXPECT_EQ(v.as_float(), std::make_pair(n.f, true));
            }
            break;
        case Node::F64:
            if (std::isfinite(n.d) && n.d == std::trunc(n.d) && std::fabs(n.d) < 0x1p63) {
                EXPECT_TRUE(v.is_int());
                EXPECT_EQ(double(v.as_int64()), n.d);
            } else {
                EXPECT_TRUE(v.is_real());
                EXPECT_EQ(v.as_double(), n.d);  // survives the float conversion or is stored whole
            }
            break;
        case Node::Str: EXPECT_EQ(v.as_string_ok(), std::make_pair(basic_string_t<char>(n.s), true)); break;
        case Node::Arr:
            ASSERT_TRUE(v.is_array());
            ASSERT_EQ(v.size(), n.children.size());
            for (size_t k = 0; k < n.children.size(); ++k)
                expect_same(n.children[k].second, v.at(k), where + "/" + std::to_string(k));
            break;
        case Node::Obj:
            ASSERT_TRUE(v.is_object());
            ASSERT_EQ(v.size(), n.children.size());
            for (size_t k = 0; k < n.children.size(); ++k) {
                const auto& [key, child] = n.children[k];
                EXPECT_EQ((*v.members())[k].first.view(), key);  // members keep the written order
                const packed_value_t* m = v.find(basic_string_t<char>(std::string_view(key)));
                ASSERT_NE(m, nullptr) << key;
                expect_same(child, *m, where + "/" + key);
            }
            break;
    }
}

TEST(ValueTreeWriter, RoundTripsOverGeneratedTrees) {
    Gen gen;
    for (int round = 0; round < 300; ++round) {
        Node tree = gen.container(0);
        for (bool dict : {false, true}) {
            packed_writer_t root(dict);
            if (tree.kind == Node::Arr) root.begin_array();
            else root.begin_object();
            write_children(root, tree);
            bytes_t out = finished(root);
            // Without a dictionary the first byte must be the root's type. With one, 00 may come
            // first, but a tree that has no text for the table can start with its type too.
            if (!dict || out[0] != 0x00) {
                ASSERT_TRUE(out[0] == 0x08 || out[0] == 0x09);
            }
            const uint8_t* cursor = out.data();
            deserialize_status_t status;
            packed_value_t back = deserialize(cursor, out.data() + out.size(), false, &status);
            ASSERT_EQ(status, deserialize_status_t::ok) << round;
            ASSERT_EQ(cursor, out.data() + out.size()) << "the root's close ends decoding";
            expect_same(tree, back, "round " + std::to_string(round) + (dict ? " dict" : ""));
            // A fatal failure in expect_same does not end this test, so the loop stops here by
            // itself.
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
